/*
 * Implements the test doubles for a device frame and for the directory that owns the frames. The
 * frame offers a fixed request, stores each reply, updates its times and state under its mutex and
 * passes the acknowledgement on to the base class. The directory looks frames up by address and
 * supplies the broadcast code. Both note when a checked call comes from a thread other than the
 * main one, so a test can examine that at the end.
 */
#include "test_frame.h"

#include "bus/crc.h"
#include "data/clock.h"

#include <QCoreApplication>
#include <QThread>

namespace {

constexpr quint8 kCodeCard = 0x53;
constexpr int kStepFinished = 10;

// Needs a living QCoreApplication, since instance() is null without one.
bool OnMainThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Address 0 finds nothing. The loop does not stop at a hit, so of two frames with address 5 the
// later one is returned.
TFrameTemplate* LastWithAddr(const QList<TFrameTemplate*>& AFrames, quint8 ANetAddr) {
    if (ANetAddr == 0) {
        return nullptr;
    }
    TFrameTemplate* found = nullptr;
    for (TFrameTemplate* frame : AFrames) {
        if (frame->NetAddr == ANetAddr) {
            found = frame;
        }
    }
    return found;
}

} // namespace

TTestFrame::TTestFrame(bus::TDeviceKind AKind, qint32 AId, quint8 ANetAddr, quint8 ARequestCode)
    : TFrameTemplate(AKind), RequestCode(ARequestCode) {
    Id = AId;
    NetAddr = ANetAddr;
}

// The flag is sticky: one call from another thread clears it, and nothing here sets it again.
void TTestFrame::CheckThread() {
    if (!OnMainThread()) {
        OnlyMainThread = false;
    }
}

// Writes address and code without a CRC and returns the byte count. Returning 0 means no request,
// so a RequestCode of 0 makes a silent frame. The thread is not checked here.
int TTestFrame::GetNextRequest(quint8* ABuffer, int ACapacity) {
    if (ACapacity < 2 || RequestCode == 0) {
        return 0;
    }
    ABuffer[0] = NetAddr;
    ABuffer[1] = RequestCode;
    return 2;
}

void TTestFrame::RxData() {
    CheckThread();
    std::lock_guard lock(Mutex());
    Replies.append(QByteArray(reinterpret_cast<const char*>(BufferRx), CountRx));
    const quint8 code = BufferRx[1];
    const int dataSize = CountRx - 4;
    // "Ok" counts at the end or at the start of the data. A four-byte reply has dataSize 0, so the
    // positions are -2 and 0, and both are refused.
    const bool acknowledged = CheckPacketCodeOk(BufferRx + 2, dataSize, dataSize - 2) ||
                              CheckPacketCodeOk(BufferRx + 2, dataSize, 0);
    const TDateTime now = CurrentClock().NowValue();
    TimeLastReqAnsw = now;
    TimeLastCmdAnsw = now;
    // Sets only the lowest bit and keeps the others, unlike GoOnline, which replaces the whole
    // state.
    State |= 1;
    if (code == kCodeCard && StepBroadcastRx == 1) {
        StepBroadcastRx = kStepFinished;
    }
    AcceptAnswer(code, acknowledged);
}

void TTestFrame::ShowState() {
    CheckThread();
    ++ShowStateCalls;
}

void TTestFrame::SetState(qint32 ANewState) {
    CheckThread();
    std::lock_guard lock(Mutex());
    ++SetStateCalls;
    // Compares with the old state, so it must run before the assignment below; repeated calls with
    // 0 count only one loss.
    if (ANewState == 0 && State != 0) {
        ++StatisticOffline;
        ReqStepOff = -2;
    }
    State = ANewState;
}

void TTestFrame::Queue(quint8 ACode, const QByteArray& AData, quint8 APriority, bool ANoRetry,
                       quint8 ANoCRC) {
    QByteArray packet;
    packet.append(static_cast<char>(NetAddr));
    packet.append(static_cast<char>(ACode));
    packet.append(AData);
    // The packet is queued without CRC bytes; ANoCRC is only passed along.
    QueueCommand(packet, APriority, ANoRetry, false, ANoCRC);
}

void TTestFrame::GoOnline() {
    std::lock_guard lock(Mutex());
    State = 1;
    TimeLastReqAnsw = CurrentClock().NowValue();
    TimeLastCmdAnsw = TimeLastReqAnsw;
}

TFrameTemplate* TTestDirectory::GetDevByNetAddr(quint8 ANetAddr) const {
    return LastWithAddr(Posts, ANetAddr);
}

TFrameTemplate* TTestDirectory::GetExtDevByNetAddr(quint8 ANetAddr) const {
    return LastWithAddr(Exchanges, ANetAddr);
}

TFrameTemplate* TTestDirectory::GetDustDevByNetAddr(quint8 ANetAddr) const {
    return LastWithAddr(Dusts, ANetAddr);
}

quint8 TTestDirectory::GetBroadcastCode() {
    if (!OnMainThread()) {
        OnlyMainThread = false;
    }
    ++BroadcastCodeCalls;
    // A configured code wins; 0 turns to the vote, where the order of the three lists matters
    // because ties go to the earlier request.
    if (ConfiguredCode != 0) {
        return ConfiguredCode;
    }
    QList<const TFrameTemplate*> frames;
    for (const auto* list : {&Posts, &Exchanges, &Dusts}) {
        for (const TFrameTemplate* frame : *list) {
            frames.append(frame);
        }
    }
    return VoteBroadcastCode(frames);
}

void TTestDirectory::FrameReplied(TFrameTemplate&) {
    if (!OnMainThread()) {
        OnlyMainThread = false;
    }
    ++RepliedCalls;
}
