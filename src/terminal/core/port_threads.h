#pragma once

#include "terminal/core/com_port.h"
#include "terminal/core/errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <vector>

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

// Waits for port events and keeps every received piece, in order, until the
// port takes it. Waking the port's thread for each piece would cost two
// thread switches a piece; so the thread wakes the port only for the first
// piece after the port found nothing waiting, and the port takes what has
// come meanwhile at its own pace. Each piece keeps the time it was read at.
class TReadThread final : public TPortThread {
public:
    // Pieces held beyond this many bytes make the thread wait for the port
    // (the data wait in the system's queue meanwhile, as they would for a
    // reader that is busy).
    static constexpr qsizetype MaxPendingBytes = 256 * 1024;

    TReadThread(TComPort* port, TSerialDriver& driver, quint64 session);

    // Every piece read since the last call, oldest first. When there is none,
    // the thread wakes the port with its next piece.
    std::vector<TReadPiece> TakePieces();

    QByteArray Data;
    QDateTime DataTime;
    bool CTS = false;
    bool DSR = false;
    bool RING = false;
    bool RLSD = false;

private:
    void Execute() override;
    void ReadModemStatus();
    // Keeps a piece; false when asked to stop while waiting for room.
    bool Keep(const QByteArray& data, const QDateTime& time);

    QMutex FPiecesMutex;
    QWaitCondition FPiecesTaken;
    std::vector<TReadPiece> FPieces;
    qsizetype FPendingBytes = 0;
    // The port has been woken, or takes pieces on its own, and will call
    // TakePieces.
    bool FPortAwake = false;
    // The port has been asked to take the held pieces at once.
    bool FPortHurried = false;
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
