#pragma once

#include "terminal/core/errors.h"
#include "terminal/core/port_prm.h"
#include "terminal/core/serial_driver.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <memory>

class TReadThread;
class TWriteThread;

// One serial port: opening with the chosen line settings, a read thread that
// reports everything that arrives, a write thread that repeats a text, the
// modem lines and a dump of the port's control block. All calls and all
// signals happen in the thread that owns the port.
class TComPort : public QObject {
    Q_OBJECT

public:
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
    void DeliverRead(quint64 session, const QByteArray& data, const QDateTime& time);
    void DeliverWrite(quint64 session, const QByteArray& data, const QDateTime& time);
    void DeliverSignal(quint64 session, bool cts, bool dsr, bool ring, bool rlsd);
    void DeliverError(quint64 session, const TErrorInfo& error);

signals:
    void OnRead(bool isRead, const QByteArray& data, const QDateTime& time);
    void OnWrite(const QByteArray& data, const QDateTime& time);
    void OnError(const TErrorInfo& error);
    void OnSignal(bool cts, bool dsr, bool ring, bool rlsd);
    // A refused call; the window shows it as a warning box.
    void Warning(const QString& text);

private:
    bool CheckConnected();

    std::unique_ptr<TSerialDriver> FDriver;
    TPortPrm FPrm;
    QStringList FDcbInfo;
    bool FConnected = false;
    bool FDTRState = false;
    bool FRTSState = false;
    TReadThread* FReadThread = nullptr;
    TWriteThread* FWriteThread = nullptr;
    // Changes at every close, so that late results of a closed session are dropped.
    quint64 FSession = 1;
};
