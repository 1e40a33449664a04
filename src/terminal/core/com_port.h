#pragma once

#include "terminal/core/errors.h"
#include "terminal/core/port_prm.h"
#include "terminal/core/serial_driver.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>

class TReadThread;
class TWriteThread;

// One piece as the read thread read it, with the time it was read.
struct TReadPiece {
    QByteArray Data;
    QDateTime Time;
};

// One serial port: opening with the chosen line settings, a read thread that
// reports everything that arrives, a write thread that repeats a text, the
// modem lines and a dump of the port's control block. All calls and all
// signals happen in the thread that owns the port.
//
// Received pieces reach OnRead in the order they were read, each with the
// time it was read at. While data flow they are handed on in batches, at
// most every ReadBatchMs (a screen shows them no faster); the first piece
// after a quiet spell is handed on at once, and so is everything once data
// come faster than that (a flood).
class TComPort : public QObject {
    Q_OBJECT

public:
    static constexpr int ReadBatchMs = 40;

    explicit TComPort(std::unique_ptr<TSerialDriver> driver = CreateSystemSerialDriver(),
                      QObject* parent = nullptr);
    ~TComPort() override;

    TPortPrm& Prm() { return FPrm; }
    const TPortPrm& Prm() const { return FPrm; }
    const QStringList& DcbInfo() const { return FDcbInfo; }

    bool Connected() const { return FConnected; }
    bool Reading() const { return FReadThread != nullptr; }
    bool Writing() const { return FWriteThread != nullptr; }
    bool DTRState() const { return FDTRState; }
    bool RTSState() const { return FRTSState; }
    TReadThread* ReadThread() const { return FReadThread; }
    TWriteThread* WriteThread() const { return FWriteThread; }

    // Throws the system's error, or EComPortError for settings the system
    // cannot use; the port stays closed then (call Close to free it).
    void Open();
    // Stops both workers first, so no worker ever uses a closed port.
    void Close();

    void StartRead();
    void StopRead();
    void StartWrite(const QByteArray& data, quint32 pause);
    void StopWrite();
    // One write in the calling thread; throws on failure or a short write.
    void Write(const QByteArray& data);

    void SetDTR(bool on);
    void SetRTS(bool on);

    // Called through the workers' queued calls.
    void DeliverReads(quint64 session);
    void DeliverWrite(quint64 session, const QByteArray& data, const QDateTime& time);
    void DeliverSignal(quint64 session, bool cts, bool dsr, bool ring, bool rlsd);
    void DeliverError(quint64 session, const TErrorInfo& error);

signals:
    // `time`: when the piece was read (an instant; shown in local time).
    void OnRead(bool isRead, const QByteArray& data, const QDateTime& time);
    void OnWrite(const QByteArray& data, const QDateTime& time);
    void OnError(const TErrorInfo& error);
    void OnSignal(bool cts, bool dsr, bool ring, bool rlsd);
    // A refused call; the window shows it as a warning box.
    void Warning(const QString& text);

private:
    bool CheckConnected();
    // Hands on what the read thread has read; while pieces keep coming,
    // looks again after ReadBatchMs.
    void TakeReads();
    // Emits OnRead for the pieces in order, also when a handler re-enters
    // the event loop and more pieces are taken meanwhile.
    void HandOn(std::vector<TReadPiece> pieces);

    std::unique_ptr<TSerialDriver> FDriver;
    TPortPrm FPrm;
    QStringList FDcbInfo;
    bool FConnected = false;
    bool FDTRState = false;
    bool FRTSState = false;
    TReadThread* FReadThread = nullptr;
    TWriteThread* FWriteThread = nullptr;
    QTimer FReadTimer;
    std::deque<TReadPiece> FHandingOn;
    bool FInHandOn = false;
    // Changes at every close, so that late results of a closed session are dropped.
    quint64 FSession = 1;
};
