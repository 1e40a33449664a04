/*
 * Polls the devices of one serial port in a loop: `run` opens the port and repeats `Cycle`, which
 * pauses, may broadcast, then calls `Try` until a packet has gone out. `ChooseFrame` picks the
 * device, a command or request is put into `FBufferTx`, and `Transmit` writes it and waits in
 * `ServicePort`. Bytes read there go to the receive handler, whose callbacks `BroadcastAnswer` and
 * `FrameReply` set the flags that end the wait. Frames are shared with the main thread under their
 * own mutex, which must be released before `FMainThread.Run`, because the queued work takes it
 * too.
 */
#include "bus/link_thread.h"

#include "bus/crc.h"
#include "bus/frame_directory.h"
#include "data/clock.h"
#include "data/text_logs.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSerialPort>
#include <cstring>
#include <exception>

using bus::Dump;
using bus::Hex2;

namespace {

// Packet codes, carried in byte 1 of a packet; byte 0 holds the device address.
constexpr quint8 kCodeCard = 0x53;
constexpr quint8 kCodeStatus = 0x50;
constexpr quint8 kCodeReturn = 0x80;
constexpr quint8 kCodeSumma = 0x81;
// Longest single sleep in the port, so that a stop is noticed soon.
constexpr qint64 kWaitSliceMs = 50;
// A cycle that sent nothing (no port, no device to serve) waits this long
// before the next one instead of spinning.
constexpr qint64 kIdleCycleMs = 50;
constexpr int kWriteTimeoutMs = 1000;
// `ChooseFrame` ends a priority turn once the step exceeds 9, so storing 10 closes the turn at the
// next choice.
constexpr int kStepFinished = 10;

} // namespace

// `this` serves as the context for main-thread calls: a QThread object lives in the thread that
// created it, not in the one that executes `run`.
TLinkThread::TLinkThread(const TLinkSettings& ASettings, TFrameDirectory& ADirectory,
                         QObject* AParent)
    : QThread(AParent), FSettings(ASettings), FDirectory(ADirectory), FMainThread(this),
      FReceive(ADirectory, *this) {}

// The thread must have ended before the members it works with are destroyed.
TLinkThread::~TLinkThread() {
    Stop();
}

// The order matters: `wait` blocks the main thread, so a link thread waiting for the main thread
// to run its work would hang both. `RequestStop` releases it first.
void TLinkThread::Stop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the sleeper's
        // check of `FStop` and its sleep, where it would be lost.
        std::lock_guard lock(FStopMutex);
        FStop = true;
    }
    FStopWake.notify_all();
    FMainThread.RequestStop();
    wait();
}

TDateTime TLinkThread::Now() const {
    return CurrentClock().NowValue();
}

// Stamps count in days, so a difference of half a day gives 43200000. A stamp still at its default
// 0 has the clock's whole value as its age.
qint64 TLinkThread::MsSince(TDateTime AWhen) const {
    // Rounded: the day fraction does not hold whole milliseconds exactly.
    return qRound64((Now() - AWhen) * date_time::kMsPerDay);
}

void TLinkThread::Log(const QString& AText) const {
    Logs().WriteLinkLog(AText);
}

void TLinkThread::Trace(const QString& AMarker) const {
    if (FLogOn) {
        Log(Id + ":" + AMarker);
    }
}

// `Id` counts from 0 but is shown from 1: `Id` 0 at address 5 gives "(Пост №1/5)".
QString TLinkThread::DeviceNote(const TFrameTemplate& AFrame) const {
    return " (Пост №" + QString::number(AFrame.Id + 1) + "/" + QString::number(AFrame.NetAddr) +
           ")";
}

// The strict comparison keeps the first of equals: priorities 2, 5, 5 give the second frame. The
// frames are locked one after another, so the caller must not hold a frame's lock.
TFrameTemplate* TLinkThread::GetPriorityFrame() const {
    TFrameTemplate* best = nullptr;
    quint8 bestPriority = 0;
    for (int i = 0; i < NumberDevices && i < FrameArr.size(); ++i) {
        TFrameTemplate* frame = FrameArr[i];
        std::lock_guard lock(frame->Mutex());
        if (frame->NotUse == 0 && frame->Priority > bestPriority) {
            best = frame;
            bestPriority = frame->Priority;
        }
    }
    return best;
}

TFrameTemplate* TLinkThread::GetFrameByNetAddr(quint8 ANetAddr) const {
    for (int i = 0; i < NumberDevices && i < FrameArr.size(); ++i) {
        if (FrameArr[i]->NetAddr == ANetAddr) {
            return FrameArr[i];
        }
    }
    return nullptr;
}

// The predicate is checked again after every wake-up, so a spurious one does not cut the sleep
// short. Negative times count as 0.
bool TLinkThread::SleepUnlessStopped(qint64 AMs) {
    std::unique_lock lock(FStopMutex);
    return FStopWake.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(AMs, 0)),
                              [this] { return FStop.load(); });
}

// The receive handler's callbacks run inside this loop, so `AFlag` can change between two reads
// without any locking. A 120 ms wait in silence is split into 50, 50 and 20 ms.
void TLinkThread::ServicePort(qint64 AMs, const bool* AFlag) {
    const QDeadlineTimer deadline(AMs);
    while (!Stopping() && !(AFlag && *AFlag)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) {
            return;
        }
        if (!ComPortLink) {
            SleepUnlessStopped(left);
            continue;
        }
        // Buffered bytes are checked first because `waitForReadyRead` reports new arrivals and
        // would sleep over data already there.
        if (ComPortLink->bytesAvailable() == 0 &&
            !ComPortLink->waitForReadyRead(static_cast<int>(qMin(left, kWaitSliceMs)))) {
            if (ComPortLink->error() != QSerialPort::TimeoutError &&
                ComPortLink->error() != QSerialPort::NoError) {
                // A broken port returns at once; sleep instead of spinning
                // until the watchdog re-opens it.
                ComPortLink->clearError();
                SleepUnlessStopped(qMin(left, kWaitSliceMs));
            }
            continue;
        }
        const QByteArray bytes = ComPortLink->readAll();
        FReceive.HandleBytes(reinterpret_cast<const quint8*>(bytes.constData()),
                             static_cast<int>(bytes.size()));
    }
}

// The port gets no parent, since this object belongs to another thread and Qt does not allow
// parents across threads. Call it with no port open: the old pointer would be overwritten.
void TLinkThread::OpenPort() {
    auto* port = new QSerialPort();
    port->setPortName(ComPortName);
    port->setBaudRate(PortBaudRate(FSettings.ComPortSpeed));
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        delete port;
        return;
    }
    // Set after a successful open, so a non-null pointer means a port that was opened; the other
    // methods rely on that.
    ComPortLink = port;
}

void TLinkThread::ClosePort() {
    if (ComPortLink) {
        ComPortLink->close();
        delete ComPortLink;
        ComPortLink = nullptr;
    }
}

// Needs an open port; `Cycle` checks this before any sending. The counter rises even if the write
// fails, so it counts attempts.
qint64 TLinkThread::WritePort(const quint8* AData, int ALen) {
    ++FWritesDone;
    // Drops leftover bytes, so that a late reply to the previous packet is not read as the answer
    // to this one.
    ComPortLink->clear(QSerialPort::AllDirections);
    const qint64 written = ComPortLink->write(reinterpret_cast<const char*>(AData), ALen);
    if (written > 0) {
        ComPortLink->waitForBytesWritten(kWriteTimeoutMs);
    }
    return written;
}

void TLinkThread::run() {
    FLogOn = Logs().IsEnabled();
    // The receive handler gets its settings before the port opens and the first byte can reach it.
    FReceive.SetLinkId(Id);
    FReceive.SetDevVersion(FSettings.DevVersion);
    FReceive.SetUseRFID(FSettings.UseRFID);
    FReceive.SetUseBroadcastCode0(FSettings.UseBroadcastCode0);
    FBroadcastCode = FSettings.BroadcastCode;
    FReceive.SetBroadcastCode(FBroadcastCode);
    NumberDevices = qBound(0, NumberDevices, static_cast<int>(FrameArr.size()));
    // The silence watchdog counts from here; left at 0, the stamp would make the first cycle
    // reopen the port.
    FLastRxTime = Now();

    OpenPort();
    FCurrentDevIndex = 0;
    // Moves the start to a frame in use. The step limit ends the search when all frames are
    // switched off.
    for (int step = 0; step < NumberDevices && FrameArr[FCurrentDevIndex]->NotUse == 1; ++step) {
        FCurrentDevIndex = (FCurrentDevIndex + 1) % NumberDevices;
    }
    if (!SleepUnlessStopped(FSettings.StartDelayMs)) {
        Log(Id + " Begin Link");
    }
    while (!Stopping()) {
        // A failed cycle is logged and the loop goes on, instead of the exception leaving `run`
        // and taking the thread down.
        try {
            Cycle();
        } catch (const std::exception& error) {
            Log(Id + " ERROR: " + QString::fromUtf8(error.what()));
        }
    }
    // Closed here because the port object was created on this thread and has to be used and
    // deleted on it.
    ClosePort();
}

void TLinkThread::Cycle() {
    FLogOn = Logs().IsEnabled();
    if (MsSince(FLastRxTime) >= kPortSilenceReopenMs) {
        Log(" REINIT COM PORT!!!! ");
        ClosePort();
        OpenPort();
        if (!ComPortLink) {
            Log("ERROR REINIT COM PORT!!!! [2200]");
        }
        // Restarted even when the open failed, so the next attempt comes 30 seconds later and not
        // in each cycle.
        FLastRxTime = Now();
    }
    // The pause still reads the port, so bytes arriving between packets reach the receive handler.
    if (FSettings.DeviceLinkTimeout > 0) {
        ServicePort(FSettings.DeviceLinkTimeout, nullptr);
    }
    ++FCurrentCicleCounter;
    const qint64 writesBefore = FWritesDone;
    if (ComPortLink && !Stopping()) {
        // While a priority turn is running the address is non-zero, and no new broadcast may
        // overwrite its answer.
        if (!FSettings.DontUseBroadcastPriority && AddrBroadcastRx == 0 &&
            MsSince(FTimeLastBroadcastTx) >= FSettings.TimeBroadcastTx) {
            Broadcast();
        }
        ++FPriorityCicleCounter;
        if (NumberDevices > 0) {
            LinkMode = bus::TDeviceKind::Post;
            FCountTx = 0;
            FTxDone = false;
            FTxSearchCount = 0;
            // A turn may send nothing, for instance for an offline device, so further turns follow
            // until a packet is out or as many turns as devices have been tried.
            while (!FTxDone && FTxSearchCount < NumberDevices && !Stopping()) {
                Try();
            }
        }
    }
    // With the default pause of 20 ms and no port, a cycle takes about 70 ms; a pause of 50 ms or
    // more needs no addition.
    if (FWritesDone == writesBefore && FSettings.DeviceLinkTimeout < kIdleCycleMs) {
        ServicePort(kIdleCycleMs, nullptr);
    }
    Trace("-25-");
}

// Clears the old answer first, so that whatever stands in these fields after the wait came from
// this call.
void TLinkThread::Broadcast() {
    FTimeLastBroadcastTx = Now();
    AddrBroadcastRx = 0;
    CodeBroadcastRx = 0;
    TimeStartBroadcastRx = 0;
    // The stamp starts at 0, so the first broadcast fetches the code; later ones do so after 3599
    // seconds.
    if (MsSince(FTimeLastUpdateBroadcastCode) > kBroadcastCodeRefreshMs) {
        FTimeLastUpdateBroadcastCode = Now();
        quint8 code = FBroadcastCode;
        // Capturing the local by reference works because `Run` returns after the work is done, or
        // false with the work never to be run. In that case no broadcast is sent.
        if (!FMainThread.Run([&] { code = FDirectory.GetBroadcastCode(); })) {
            return;
        }
        FBroadcastCode = code;
        FReceive.SetBroadcastCode(code);
        Log(Id + " GET Broadcast: " + Hex2(code));
    }
    quint8 code = FBroadcastCode;
    // Calls alternate when this is on: counter 0 sends code 0, counter 1 the configured code,
    // counter 2 code 0 again.
    if (FSettings.UseBroadcastCode0 && FBroadcastCallCounter % 2 == 0) {
        code = 0;
    }
    ++FBroadcastCallCounter;
    const QByteArray call = bus::MakeBroadcastCall(code);
    const auto* bytes = reinterpret_cast<const quint8*>(call.constData());
    // The answer must start a fresh packet, not follow the last reply.
    FReceive.ResetCount();
    const qint64 written = WritePort(bytes, static_cast<int>(call.size()));
    if (written != call.size()) {
        Log("ERROR SEND BROADCAST!!!! [2201]");
    }
    if (FLogOn) {
        Log(Id + " TxBroadcast: " + Dump(bytes, static_cast<int>(call.size())) + " :" +
            QString::number(call.size()) + " sent: " + QString::number(written));
    }
    FBroadcastReceived = false;
    ServicePort(FSettings.TimeWaitBroadcastRx, &FBroadcastReceived);
    if (FBroadcastReceived && AddrBroadcastRx != 0) {
        StartPriorityTurn();
    }
}

void TLinkThread::StartPriorityTurn() {
    Log(Id + " PRIORITY START " + " answer addr: " + QString::number(AddrBroadcastRx) +
        " code: " + Hex2(CodeBroadcastRx) + " [2001] ");
    TFrameTemplate* frame = GetFrameByNetAddr(AddrBroadcastRx);
    if (!frame) {
        // No device of this port has that address: nobody to serve.
        Log(Id + " PRIORITY CANCEL !!! NO DEVICE " + QString::number(AddrBroadcastRx));
        AddrBroadcastRx = 0;
        CodeBroadcastRx = 0;
        TimeStartBroadcastRx = 0;
        return;
    }
    // Taken before the main-thread call, so the time spent there counts towards the 2000 ms of the
    // turn.
    TimeStartBroadcastRx = Now();
    const quint8 bits = CodeBroadcastRx;
    FMainThread.Run([frame, bits] {
        std::lock_guard lock(frame->Mutex());
        frame->StepBroadcastRx = 0;
        const bool post = frame->Kind() == bus::TDeviceKind::Post;
        // The lowest set bit wins: 3 is handled as 1, and 6 as 2. With none of the three bits set
        // the step stays 0, which does not finish the turn, so the timeout has to.
        if (bits & 1) {
            frame->StepBroadcastRx = 1;
            if (post) {
                frame->SendCommand(kCodeCard, 1);
            }
        } else if (bits & 2) {
            if (post) {
                frame->NewCheckProduce();
            }
            frame->StepBroadcastRx = kStepFinished;
        } else if (bits & 4) {
            if (post) {
                frame->SendCommand(kCodeStatus, 1);
            }
            frame->StepBroadcastRx = 5;
        }
    });
}

// Address 0 means that no turn is running, which lets `Cycle` broadcast again. The frame's own
// step is not touched here; `ChooseFrame` resets it.
void TLinkThread::EndPriorityTurn() {
    AddrBroadcastRx = 0;
    CodeBroadcastRx = 0;
    TimeStartBroadcastRx = 0;
}

// A running priority turn comes first, then the frame with the highest priority, then the one at
// the round-robin index. Needs at least one device, which `Cycle` ensures.
TFrameTemplate* TLinkThread::ChooseFrame() {
    TFrameTemplate* frame = nullptr;
    if (AddrBroadcastRx != 0) {
        Trace("-1-" + QString::number(AddrBroadcastRx));
        frame = GetFrameByNetAddr(AddrBroadcastRx);
        if (MsSince(TimeStartBroadcastRx) < kPriorityTurnMs) {
            Trace("-2-");
            bool finished = !frame;
            if (frame) {
                std::lock_guard lock(frame->Mutex());
                if (frame->StepBroadcastRx > 9) {
                    frame->StepBroadcastRx = 0;
                    finished = true;
                }
            }
            if (finished) {
                EndPriorityTurn();
                Log(Id + " PRIORITY FINISH  [2003] ");
                // The turn is over, so this choice falls through to the round-robin frame.
                frame = nullptr;
            }
        } else {
            // `frame` is kept on a timeout: the device loses its priority turn but is still the
            // one chosen this time.
            if (frame) {
                std::lock_guard lock(frame->Mutex());
                frame->StepBroadcastRx = 0;
            }
            EndPriorityTurn();
            Log(Id + " PRIORITY CANCEL !!! TIMEOUT [2002] ");
        }
    } else {
        Trace("-3-");
        // In every fourth cycle priorities are ignored and the round-robin index decides.
        if (FPriorityCicleCounter % 4 != 0) {
            frame = GetPriorityFrame();
            Trace("-4-");
        }
    }
    if (frame) {
        if (FLogOn) {
            Log(Id + " pr");
        }
    } else {
        Trace("-5-" + QString::number(FCurrentDevIndex));
        frame = FrameArr[FCurrentDevIndex];
    }
    return frame;
}

// Gives one frame a chance to send. If nothing is sent, `FCountTx` stays 0 and `Cycle` tries
// again; the round-robin index moves on in either case.
void TLinkThread::Try() {
    TFrameTemplate* frame = ChooseFrame();
    LinkMode = frame->Kind();
    FReceive.SetLinkMode(LinkMode);
    if (FLogOn) {
        static const char* const kKindNames[] = {" dev", " exch", " dust"};
        Log(Id + ":" + QString::number(frame->Id) + kKindNames[static_cast<int>(LinkMode)]);
    }
    const auto frameTag = [&] { return Id + " " + QString::number(frame->Id) + ":"; };

    // Held while the packet is chosen, because the main thread works on the same frame when it
    // takes replies.
    std::unique_lock lock(frame->Mutex());
    bool allowed = false;
    if (frame->IsOnline()) {
        Trace("-6-");
        allowed = true;
        if (frame->LastReqCode != 0 && !frame->IsLastReqAnswd) {
            Trace("-7-");
            if (bus::IsLoggedCode(frame->LastReqCode)) {
                Log(frameTag() + "Нет ответа на опрос " + Hex2(frame->LastReqCode) +
                    DeviceNote(*frame));
            }
            frame->LastReqCode = 0;
            Trace("-8-");
        }
        // An answer to either a request or a command within 9999 ms keeps the device online. Even
        // when it is set offline here, it still gets this turn.
        if (MsSince(frame->TimeLastReqAnsw) > kOfflineAfterMs &&
            MsSince(frame->TimeLastCmdAnsw) > kOfflineAfterMs) {
            Trace("-9-");
            // The queued work locks this same mutex while this thread waits for it, so keeping the
            // lock would be a deadlock.
            lock.unlock();
            FMainThread.Run([frame] {
                std::lock_guard frameLock(frame->Mutex());
                frame->SetState(0);
                frame->ShowState();
            });
            lock.lock();
            if (bus::IsLoggedCode(frame->LastReqCode)) {
                Log(frameTag() + "Нет связи " + Hex2(frame->LastReqCode) + DeviceNote(*frame));
            }
        }
    } else {
        Trace("-10-");
        // An offline device is tried when the counter passes 10. Restarting at a random 0 to 9
        // gives a gap of 11 down to 2 turns, so that silent devices do not all come due together.
        ++frame->ReqStepOff;
        if (frame->ReqStepOff == -1) {
            allowed = true;
        } else if (frame->ReqStepOff > 10) {
            frame->ReqStepOff = static_cast<qint32>(QRandomGenerator::global()->bounded(10));
            allowed = true;
        }
        if (!allowed) {
            // A command with this mark at the head of the ring goes out even when it is not the
            // offline device's time.
            const PBuf head = frame->GetStartTxBuf();
            allowed = head && head->NoCRC == 1;
        }
    }

    if (allowed) {
        PBuf toSend = nullptr;
        PBuf heldBack = nullptr;
        if (PBuf head = frame->GetStartTxBuf()) {
            Trace("-11-" + QString::number(frame->StartTx) + ":" + QString::number(head->Len));
            Trace("-12-");
            const QString codes = Hex2(frame->LastCmdCode) + Hex2(frame->LastReqCode);
            const bool logged = bus::IsLoggedCode(frame->LastCmdCode);
            // `SendSlot` sets state 1, so a head still in that state was sent before and has not
            // been cleared from the ring.
            if (head->State == 1) {
                Trace("-13-");
                if (head->NoRetry) {
                    if (logged) {
                        Log(frameTag() + "Без повторов " + codes + DeviceNote(*frame));
                    }
                    frame->ClearTxBuf(frame->StartTx);
                    frame->IncTxStartBuf();
                    toSend = frame->GetStartTxBuf();
                } else if (head->RetryTxCount < kMaxRetries) {
                    Trace("-15-");
                    if (logged) {
                        Log(frameTag() + "Повтор команды " + codes + DeviceNote(*frame));
                    }
                    ++head->RetryTxCount;
                    toSend = head;
                } else {
                    Trace("-14-");
                    // The code is read before `ClearTxBuf`, as the slot is given up afterwards.
                    // The next command, if there is one, takes over this turn.
                    frame->ErrorLastCmdNoTx = head->Buf[1];
                    ++frame->ErrorCmdNoTxCount;
                    if (logged) {
                        Log(frameTag() + "Нет ответа на команду " + codes + DeviceNote(*frame));
                    }
                    frame->ClearTxBuf(frame->StartTx);
                    frame->IncTxStartBuf();
                    toSend = frame->GetStartTxBuf();
                }
            } else {
                Trace("-16-");
                // Four new commands may go out in a row; the fifth is held back so that a request
                // gets its turn and resets the counter.
                ++frame->TxCmdWoReqCounter;
                if (frame->TxCmdWoReqCounter > kMaxCommandsBeforeRequest) {
                    Trace("-17-");
                    heldBack = head;
                } else {
                    toSend = head;
                }
            }
        }
        if (toSend) {
            SendSlot(*frame, toSend);
        } else {
            Trace("-20-");
            Trace("-21-");
            // The limit leaves room for the checksum that `Transmit` appends in the same buffer.
            const int len = frame->GetNextRequest(FBufferTx, kBufferSize - bus::kCrcSize);
            if (len > 0) {
                Trace("-22-");
                FCountTx = qMin(len, kBufferSize - bus::kCrcSize);
                frame->LastReqCode = FBufferTx[1];
                frame->IsLastReqAnswd = false;
                frame->TxCmdWoReqCounter = 0;
            } else if (heldBack) {
                // A device with nothing to ask would otherwise never get its
                // commands: the counter only falls back with a request.
                frame->TxCmdWoReqCounter = 1;
                SendSlot(*frame, heldBack);
            }
        }
    }
    if (FCountTx > 0) {
        FTxDone = true;
        Trace("-23-");
        const TDateTime now = Now();
        frame->TimeTx = now;
        frame->TimeLastCmd = now;
        // `Transmit` waits for the reply, which the main thread stores under this mutex; holding
        // it would block both threads.
        lock.unlock();
        Transmit(*frame);
    }
    ++FTxSearchCount;
    AdvanceDevIndex();
}

// Called with the frame's lock held. The slot stays in the ring, marked as sent, so that `Try` can
// repeat or drop it later.
void TLinkThread::SendSlot(TFrameTemplate& AFrame, PBuf ASlot) {
    Trace("-18-");
    std::memcpy(FBufferTx, ASlot->Buf, ASlot->Len);
    FCountTx = ASlot->Len;
    AFrame.LastTxCmdBuf = ASlot;
    AFrame.LastCmdCode = ASlot->Buf[1];
    AFrame.IsLastCmdAnswd = false;
    ASlot->State = 1;
    if (AddrBroadcastRx != 0 && ASlot->Buf[0] == AddrBroadcastRx && AFrame.StepBroadcastRx != 0) {
        Trace("-19-");
        Trace("контроль этапа " + Hex2(ASlot->Buf[1]) + " этап " +
              QString::number(AFrame.StepBroadcastRx));
        // At step 3, sending one of these two codes completes the priority turn; the reply is not
        // waited for to decide that.
        if ((ASlot->Buf[1] == kCodeReturn || ASlot->Buf[1] == kCodeSumma) &&
            AFrame.StepBroadcastRx == 3) {
            AFrame.StepBroadcastRx = kStepFinished;
        }
    }
}

// Expects `FCountTx` bytes in the buffer and the frame's lock released. Returns on a reply or
// after `TimeWaitLinkRx`; an unanswered packet is dealt with at the frame's next turn.
void TLinkThread::Transmit(TFrameTemplate& AFrame) {
    const int len = bus::AppendCrc(FBufferTx, FCountTx);
    const quint8 code = FBufferTx[1];
    // Discards a partly collected packet, so the reply is parsed from its first byte.
    FReceive.ResetCount();
    const qint64 written = WritePort(FBufferTx, len);
    ++FPacketsSent;
    if (written < 0) {
        Log("ERROR SEND !!!! [2202]");
    } else if (written != len) {
        Log("ERROR SEND COUNT !!!! " + Id + " Tx need: " + QString::number(len) +
            " sent: " + QString::number(written) + " [2203]");
    }
    if (FLogOn && bus::IsLoggedCode(code)) {
        std::lock_guard lock(AFrame.Mutex());
        Log(Id + " Tx: " + Dump(FBufferTx, len) + " :" + QString::number(len) +
            " S/E: " + QString::number(AFrame.StartTx) + "/" + QString::number(AFrame.EndTx) +
            " sent: " + QString::number(written));
    }
    FPacketReceived = false;
    ServicePort(FSettings.TimeWaitLinkRx, &FPacketReceived);
    if (!FPacketReceived) {
        Trace("  >> Tx not answered");
    }
    FCountTx = 0;
}

// With three devices, index 2 and device 0 switched off, the index becomes 1. If none is in use,
// the full round brings it back to where it was.
void TLinkThread::AdvanceDevIndex() {
    for (int step = 0; step < NumberDevices; ++step) {
        FCurrentDevIndex = (FCurrentDevIndex + 1) % NumberDevices;
        if (FrameArr[FCurrentDevIndex]->NotUse == 0) {
            return;
        }
    }
}

// Puts off the reopening of the port, which `Cycle` does after 30 seconds without this call.
void TLinkThread::ValidRx() {
    FLastRxTime = Now();
}

void TLinkThread::BroadcastAnswer(quint8 AAddr, quint8 ACode) {
    AddrBroadcastRx = AAddr;
    CodeBroadcastRx = ACode;
    FBroadcastReceived = true;
}

// Runs inside `ServicePort` and blocks until the main thread has processed the reply, so `AData`
// stays valid for the queued work.
void TLinkThread::FrameReply(TFrameTemplate& AFrame, const quint8* AData, int ACount) {
    // Set before the call, so the wait in `Transmit` ends even if the main thread does not take
    // the reply.
    FPacketReceived = true;
    TFrameTemplate* frame = &AFrame;
    const int count = qMin(ACount, TFrameTemplate::kRxBufferSize);
    const bool taken = FMainThread.Run([this, frame, AData, count] {
        {
            std::lock_guard lock(frame->Mutex());
            std::memcpy(frame->BufferRx, AData, static_cast<size_t>(count));
            frame->CountRx = count;
            frame->RxData();
            frame->ShowState();
        }
        // Called after the frame's lock is released, so the directory's code may lock the frame
        // itself.
        FDirectory.FrameReplied(*frame);
    });
    if (taken) {
        ++FRepliesHandled;
    }
}
