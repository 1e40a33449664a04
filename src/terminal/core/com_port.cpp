/*
 * Runs one serial port for its owning thread and leaves waiting on the line to a read and a write
 * thread. Open configures the driver, StartRead and StartWrite launch the workers, and their
 * results return through the Deliver calls, which compare session numbers before emitting signals.
 * Received pieces pass from the read thread through TakeReads and HandOn to OnRead. Close joins
 * both workers before it frees the driver and then starts a new session number.
 */
#include "terminal/core/com_port.h"

#include "terminal/core/port_threads.h"

#include <QScopeGuard>
#include <iterator>

namespace {

constexpr quint32 kReadEventMask = PortEvent::RxChar | PortEvent::TxEmpty | PortEvent::Cts |
                                   PortEvent::Dsr | PortEvent::Rlsd | PortEvent::Break |
                                   PortEvent::Err | PortEvent::Ring;

const QString kOpenPortFirst = QStringLiteral("Необходимо открыть порт!");

} // namespace

TComPort::TComPort(std::unique_ptr<TSerialDriver> driver, QObject* parent)
    : QObject(parent), FDriver(std::move(driver)), FPrm(this) {
    FReadTimer.setSingleShot(true);
    // A coarse timer may be off by some percent, so the short batch interval uses a precise one.
    FReadTimer.setTimerType(Qt::PreciseTimer);
    connect(&FReadTimer, &QTimer::timeout, this, &TComPort::TakeReads);
}

TComPort::~TComPort() {
    // Nothing is handed on to owners that are going away with the port.
    blockSignals(true);
    // Joins the threads while the driver still exists; members are destroyed only after this body.
    Close();
}

bool TComPort::CheckConnected() {
    if (!FConnected) {
        emit Warning(kOpenPortFirst);
    }
    return FConnected;
}

void TComPort::Open() {
    if (FConnected) {
        return;
    }
    // Checked before the driver is touched, so refused settings leave the port unopened.
    const QString refused =
        UnsupportedLineSettings(FPrm.BaudRate(), FPrm.ByteSize(), FPrm.StopBits(), FPrm.Parity());
    if (!refused.isEmpty()) {
        throw EComPortError(refused);
    }
    FDriver->Open(FPrm.Name());
    FDriver->SetQueueSizes(8192, 4000);

    TDcb dcb = FDriver->ReadDcb();
    FDcbInfo = QStringList{QStringLiteral("======="), QStringLiteral("Old DCB:"),
                           QStringLiteral("=======")};
    FDcbInfo << DcbDump(dcb);

    // Flags are assigned as a whole, so whatever flags the port had before are dropped. Fields not
    // set here keep the values just read.
    dcb.Flags = DcbFlag::Binary | (FPrm.Parity() != 0 ? DcbFlag::Parity : 0);
    dcb.BaudRate = FPrm.BaudRate();
    dcb.Parity = FPrm.Parity();
    dcb.ByteSize = FPrm.ByteSize();
    dcb.StopBits = FPrm.StopBits();
    dcb.XonLim = 4096;
    dcb.XoffLim = 1024;
    FDriver->WriteDcb(dcb);
    FDcbInfo << QString() << QStringLiteral("============") << QStringLiteral("Trelvin DCB:")
             << QStringLiteral("============") << DcbDump(dcb);

    FDriver->SetTimeouts(FPrm.Timeouts());
    // With NoRTSDTR set, neither line is driven and the remembered states stay as they were.
    if (!FPrm.NoRTSDTR()) {
        FDriver->SetDtr(FPrm.DTR());
        FDTRState = FPrm.DTR();
        FDriver->SetRts(FPrm.RTS());
        FRTSState = FPrm.RTS();
    }
    FDriver->Purge(true, true);
    // Set last, so a throw in an earlier step leaves the port counted as not connected even if the
    // driver is already open.
    FConnected = true;
}

void TComPort::Close() {
    if (Reading()) {
        StopRead();
    }
    if (Writing()) {
        StopWrite();
    }
    // Asks the driver and not FConnected, so this also frees a port whose Open failed halfway.
    if (FDriver->IsOpen()) {
        FDriver->Purge(true, true);
        FDriver->Close();
    }
    FConnected = false;
    // Calls the workers queued before this point carry the old number and are ignored when they
    // arrive.
    ++FSession;
}

void TComPort::StartRead() {
    if (!CheckConnected()) {
        return;
    }
    if (Reading()) {
        emit Warning(QStringLiteral("Поток чтения порта уже запущен!"));
        return;
    }
    // Input that piled up before the start is discarded and not reported as new.
    FDriver->Purge(true, false);
    FDriver->SetEventMask(kReadEventMask);
    FReadThread = new TReadThread(this, *FDriver, FSession);
    FReadThread->start();
}

void TComPort::StopRead() {
    if (!Reading()) {
        emit Warning(QStringLiteral("Поток чтения порта не запущен!"));
        return;
    }
    FReadTimer.stop();
    // The stop is requested before the driver calls, so a thread that they wake already finds the
    // request.
    FReadThread->RequestStop();
    FDriver->SetEventMask(0);
    FDriver->Purge(true, false);
    FReadThread->wait();
    // What was read before the stop is handed on all the same.
    std::vector<TReadPiece> pieces = FReadThread->TakePieces();
    delete FReadThread;
    // Cleared before the last pieces are handed on, so an OnRead handler sees Reading() as false
    // and may start a new read.
    FReadThread = nullptr;
    HandOn(std::move(pieces));
}

void TComPort::StartWrite(const QByteArray& data, quint32 pause) {
    if (!CheckConnected()) {
        return;
    }
    if (Writing()) {
        emit Warning(QStringLiteral("Поток записи в порт уже запущен!"));
        return;
    }
    FWriteThread = new TWriteThread(this, *FDriver, FSession, data, pause);
    FWriteThread->start();
}

void TComPort::StopWrite() {
    if (!Writing()) {
        emit Warning(QStringLiteral("Поток записи в порт не запущен!"));
        return;
    }
    FWriteThread->RequestStop();
    FDriver->Purge(false, true);
    FWriteThread->wait();
    delete FWriteThread;
    FWriteThread = nullptr;
}

void TComPort::Write(const QByteArray& data) {
    if (!CheckConnected()) {
        return;
    }
    const qint64 written = FDriver->Write(data);
    // A short write throws before OnWrite is emitted, so listeners hear only of complete writes.
    if (written < data.size()) {
        throw EComPortError(QStringLiteral("Записанны не все символы"));
    }
    emit OnWrite(data, QDateTime::currentDateTime());
}

void TComPort::SetDTR(bool on) {
    if (!CheckConnected()) {
        return;
    }
    // The driver goes first: if it throws, the remembered state still holds the last value that
    // was set.
    FDriver->SetDtr(on);
    FDTRState = on;
}

void TComPort::SetRTS(bool on) {
    if (!CheckConnected()) {
        return;
    }
    FDriver->SetRts(on);
    FRTSState = on;
}

void TComPort::DeliverReads(quint64 session) {
    if (session == FSession) {
        TakeReads();
    }
}

void TComPort::TakeReads() {
    if (!Reading()) {
        return;
    }
    std::vector<TReadPiece> pieces = FReadThread->TakePieces();
    if (pieces.empty()) {
        // Quiet: the thread wakes this port with its next piece.
        return;
    }
    // Counted before the hand-on, because the pieces are moved away there.
    qsizetype bytes = 0;
    for (const TReadPiece& piece : pieces) {
        bytes += piece.Data.size();
    }
    HandOn(std::move(pieces));
    // Tested again because an OnRead handler may have stopped the read or closed the port.
    if (Reading()) {
        // A batch of a quarter of what the reader holds at most: data come
        // faster than a screen shows them (a flood), and the reader soon
        // waits for room; the next batch is taken at once.
        FReadTimer.start(bytes >= TReadThread::MaxPendingBytes / 4 ? 0 : ReadBatchMs);
    }
}

void TComPort::HandOn(std::vector<TReadPiece> pieces) {
    // If a handler for piece A runs the event loop and C arrives while B waits, the inner call
    // only appends C and returns; the outer loop then emits B and C in order.
    std::move(pieces.begin(), pieces.end(), std::back_inserter(FHandingOn));
    if (FInHandOn) {
        return; // the call further down the stack goes on with these
    }
    FInHandOn = true;
    // The guard resets the flag even when a handler throws; otherwise later calls would only queue
    // pieces.
    const auto done = qScopeGuard([this] { FInHandOn = false; });
    const quint64 session = FSession;
    // A handler that closes the port changes the session, which ends the loop, and the pieces
    // still waiting are dropped below.
    while (!FHandingOn.empty() && session == FSession) {
        // Taken out before the signal, since a nested call may change the queue meanwhile.
        const TReadPiece piece = std::move(FHandingOn.front());
        FHandingOn.pop_front();
        emit OnRead(true, piece.Data, piece.Time);
    }
    FHandingOn.clear();
}

void TComPort::DeliverWrite(quint64 session, const QByteArray& data, const QDateTime& time) {
    if (session == FSession) {
        emit OnWrite(data, time);
    }
}

void TComPort::DeliverSignal(quint64 session, bool cts, bool dsr, bool ring, bool rlsd) {
    if (session == FSession) {
        emit OnSignal(cts, dsr, ring, rlsd);
    }
}

void TComPort::DeliverError(quint64 session, const TErrorInfo& error) {
    if (session == FSession) {
        // The pieces read before the error come first.
        TakeReads();
        emit OnError(error);
    }
}
