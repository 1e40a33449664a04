#pragma once

#include "terminal/core/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>

class TComPort;
class TSerialDriver;

// Base of the port's two workers. A worker stops when asked or on the first
// exception, which it keeps and hands to the port in the port's thread.
class TPortThread : public QThread {
public:
    TPortThread(TComPort* port, TSerialDriver& driver, quint64 session);

    void RequestStop();
    bool StopRequested() const { return FStop; }

    TErrorInfo FException;

protected:
    void run() final;
    virtual void Execute() = 0;
    // Sleeps up to `ms`, waking early when a stop is requested.
    void Pause(unsigned long ms);

    TComPort* FPort;
    TSerialDriver& FDriver;
    const quint64 FSession;

private:
    std::atomic<bool> FStop{false};
    QMutex FPauseMutex;
    QWaitCondition FPauseWake;
};

// Waits for port events; hands every received piece to the port and waits
// until it has been handled, so pieces arrive in order.
class TReadThread final : public TPortThread {
public:
    TReadThread(TComPort* port, TSerialDriver& driver, quint64 session);

    QByteArray Data;
    QDateTime DataTime;
    bool CTS = false;
    bool DSR = false;
    bool RING = false;
    bool RLSD = false;

private:
    void Execute() override;
    void ReadModemStatus();
};

// Writes one text again and again with a pause between the writes.
class TWriteThread final : public TPortThread {
public:
    TWriteThread(TComPort* port, TSerialDriver& driver, quint64 session, QByteArray text,
                 quint32 pause);

private:
    void Execute() override;

    const QByteArray FText;
    const quint32 FPause;
};
