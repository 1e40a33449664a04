/*
 * Runs the port's blocking reads and repeated writes in worker threads and hands the results over
 * by queued calls, which run in the port's thread. run wraps Execute, so an exception there ends
 * the worker and reaches the port as an error. Received pieces pass through FPieces under
 * FPiecesMutex: Keep adds them, TakePieces empties the store and makes room. RequestStop sets a
 * flag and wakes a pause, but does not itself end a blocking driver call.
 */
#include "terminal/core/port_threads.h"

#include "terminal/core/com_port.h"
#include "terminal/core/serial_driver.h"

#include <utility>

TPortThread::TPortThread(TComPort* port, TSerialDriver& driver, quint64 session)
    : FPort(port), FDriver(driver), FSession(session) {}

void TPortThread::RequestStop() {
    QMutexLocker lock(&FPauseMutex);
    // Set under the mutex that Pause holds while testing the flag; otherwise the wake could fall
    // between test and wait, and the full pause would run.
    FStop = true;
    FPauseWake.wakeAll();
}

void TPortThread::Pause(unsigned long ms) {
    QMutexLocker lock(&FPauseMutex);
    if (!FStop && ms > 0) {
        FPauseWake.wait(&FPauseMutex, ms);
    }
}

void TPortThread::run() {
    try {
        Execute();
    } catch (const std::exception& e) {
        FException = ErrorInfoOf(e, reinterpret_cast<quintptr>(this));
        FStop = true;
        QMetaObject::invokeMethod(
            FPort,
            [port = FPort, session = FSession, error = FException] {
                port->DeliverError(session, error);
            },
            Qt::QueuedConnection);
    }
}

TReadThread::TReadThread(TComPort* port, TSerialDriver& driver, quint64 session)
    : TPortThread(port, driver, session) {
    // Runs in the creating thread, so the line states are filled before the worker starts.
    ReadModemStatus();
}

void TReadThread::ReadModemStatus() {
    const quint32 status = FDriver.ModemStatus();
    CTS = status & ModemBit::Cts;
    DSR = status & ModemBit::Dsr;
    RING = status & ModemBit::Ring;
    RLSD = status & ModemBit::Rlsd;
}

std::vector<TReadPiece> TReadThread::TakePieces() {
    QMutexLocker lock(&FPiecesMutex);
    std::vector<TReadPiece> pieces;
    pieces.swap(FPieces);
    FPendingBytes = 0;
    FPortHurried = false;
    // Stays true after a take that found pieces: the port is then expected to come again by
    // itself. Only an empty take makes the next piece wake it.
    FPortAwake = !pieces.empty();
    FPiecesTaken.wakeAll();
    return pieces;
}

bool TReadThread::Keep(const QByteArray& data, const QDateTime& time) {
    QMutexLocker lock(&FPiecesMutex);
    if (FPendingBytes >= MaxPendingBytes && !std::exchange(FPortHurried, true)) {
        // Full: the port is asked to take the pieces now rather than at its
        // next turn.
        QMetaObject::invokeMethod(
            FPort, [port = FPort, session = FSession] { port->DeliverReads(session); },
            Qt::QueuedConnection);
    }
    // The owner may be stopping this thread right now and so not take the
    // pieces; look at the stop request now and then.
    while (FPendingBytes >= MaxPendingBytes) {
        if (StopRequested()) {
            return false;
        }
        FPiecesTaken.wait(&FPiecesMutex, 20);
    }
    // The limit is tested before adding, so one piece may pass it: with 262143 bytes held, a piece
    // of 4096 is accepted and makes 266239.
    FPieces.push_back({data, time});
    FPendingBytes += data.size();
    if (!std::exchange(FPortAwake, true)) {
        QMetaObject::invokeMethod(
            FPort, [port = FPort, session = FSession] { port->DeliverReads(session); },
            Qt::QueuedConnection);
    }
    return true;
}

void TReadThread::Execute() {
    while (!StopRequested()) {
        const quint32 events = FDriver.WaitEvent();
        // The wait may have ended only because of the stop, so its events are not acted on.
        if (StopRequested()) {
            break;
        }
        if (events & PortEvent::RxChar) {
            Data = FDriver.Read();
            // The instant only; it is turned into local time where it is shown.
            DataTime = QDateTime::currentDateTimeUtc();
            if (!Data.isEmpty() && !Keep(Data, DataTime)) {
                return;
            }
        }
        // The states are copied into the call, as this thread may change the fields before the
        // port runs it.
        if (events & PortEvent::ModemLines) {
            ReadModemStatus();
            QMetaObject::invokeMethod(
                FPort,
                [port = FPort, session = FSession, cts = CTS, dsr = DSR, ring = RING, rlsd = RLSD] {
                    port->DeliverSignal(session, cts, dsr, ring, rlsd);
                },
                Qt::QueuedConnection);
        }
    }
}

TWriteThread::TWriteThread(TComPort* port, TSerialDriver& driver, quint64 session, QByteArray text,
                           quint32 pause)
    : TPortThread(port, driver, session), FText(std::move(text)), FPause(pause) {}

void TWriteThread::Execute() {
    while (!StopRequested()) {
        const qint64 written = FDriver.Write(FText);
        if (StopRequested()) {
            break;
        }
        // A short write is not continued: the exception leaves the loop and run delivers it.
        if (written < FText.size()) {
            throw EComPortError(QStringLiteral("Записанны не все символы"));
        }
        QMetaObject::invokeMethod(
            FPort,
            [port = FPort, session = FSession, text = FText, time = QDateTime::currentDateTime()] {
                port->DeliverWrite(session, text, time);
            },
            Qt::QueuedConnection);
        Pause(FPause);
    }
}
