#pragma once

#include "sim_port.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace devsim {

// The serial fiscal register on its own line: the same framing and CRC as
// the station's side, a fiscal shift, receipts and correction receipts,
// money counters. Faults are scripted: refuse a command with an error code,
// corrupt the CRC of the next replies, split replies in two pieces, stay
// silent, answer late, or let the shift expire (sales are refused with
// error 0x16 until the shift is closed and opened again).
//
// Runs on its own thread; every method is thread-safe.
class TSimFiscalRegister {
public:
    // A request as the register received it.
    struct TRequest {
        quint8 Cmd = 0;
        QByteArray Data;
        QByteArray Frame;
    };
    // A receipt the register printed.
    struct TPrinted {
        bool Correction = false;
        bool Cash = false;
        qint64 Total = 0; // hundredths
    };

    TSimFiscalRegister() = default;
    ~TSimFiscalRegister();
    TSimFiscalRegister(const TSimFiscalRegister&) = delete;
    TSimFiscalRegister& operator=(const TSimFiscalRegister&) = delete;

    // Creates the pseudo-terminal pair; the station opens `StationPath`.
    bool Open(QString* AError) { return FPort.OpenPseudoTerminal(AError); }
    QString StationPath() const { return FPort.StationPath(); }
    void Start();
    void Stop();

    // Scripted faults.
    void RefuseNext(quint8 ACmd, quint8 AErrorCode, int ATimes = 1);
    void CorruptCrc(int ATimes);
    // Each reply goes out in two pieces, `AGapMs` apart (0: whole replies).
    void SplitReplies(int AGapMs);
    void SetSilent(bool ASilent);
    void SetReplyDelayMs(int AMs);
    void ExpireSmena();
    void SetSmenaOpen(bool AOpen);

    QList<TRequest> Requests() const;
    // Only the receipt and shift requests, without the state polls.
    QList<TRequest> Operations() const;
    void ClearRequests();
    QList<TPrinted> Printed() const;
    bool IsSmenaOpen() const;
    qint32 SmenaNumber() const;
    bool IsReceiptOpen() const;

    // The reply to one request frame (exposed for tests of the framing).
    QByteArray Answer(quint8 ACmd, const QByteArray& AData);

private:
    void Run();
    void HandleFrame(const QByteArray& AFrame);
    void Send(const QByteArray& AFrame);
    QByteArray Done(const QByteArray& AData = {}) const;
    QByteArray Refused(quint8 ACode) const;

    TSimPort FPort;
    std::thread FThread;
    std::atomic<bool> FStop{false};

    mutable std::mutex FMutex;
    std::map<quint8, std::pair<quint8, int>> FRefuse;
    int FCorruptCrc = 0;
    int FSplitGapMs = 0;
    bool FSilent = false;
    int FReplyDelayMs = 0;
    bool FSmenaOpen = true;
    bool FSmenaExpired = false;
    qint32 FSmenaNumber = 1;
    qint32 FCheckCount = 0;
    qint32 FLastSmenaNumber = 0;
    qint32 FLastCheckCount = 0;
    bool FReceiptOpen = false;
    bool FReceiptCorrection = false;
    bool FReceiptCash = true;
    qint64 FCashTotal = 0;
    qint64 FBeznalTotal = 0;
    QList<TRequest> FRequests;
    QList<TPrinted> FPrinted;
};

} // namespace devsim
