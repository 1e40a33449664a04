#include "devices/post/post_return_counter.h"

#include "devices/post/frame_device.h"

namespace {

constexpr quint8 kCmdCounters = 0x85;
constexpr quint8 kCmdAcceptorCounters = 0x8A;
constexpr quint16 kNotCounted = 0xFFFF;

} // namespace

bool TPostReturnCounter::Wide() const {
    return FPost.DevVersion.load() >= TFrameDevice::kCountersVersion;
}

quint32 TPostReturnCounter::Replies(bool AWide) const {
    return AWide ? FPost.CounterReplies : FPost.AcceptorCounterReplies;
}

bool TPostReturnCounter::Request() {
    {
        std::lock_guard lock(FPost.Mutex());
        if (!FPost.IsRxVersion) {
            return false;
        }
        FWideRequested = Wide();
        FRepliesAtRequest = Replies(FWideRequested);
    }
    FRequested = true;
    FPost.SendCommand(FWideRequested ? kCmdCounters : kCmdAcceptorCounters, 0);
    return true;
}

bool TPostReturnCounter::HasFreshReading() const {
    std::lock_guard lock(FPost.Mutex());
    return FRequested && Wide() == FWideRequested && Replies(FWideRequested) != FRepliesAtRequest;
}

qint64 TPostReturnCounter::Reading() const {
    std::lock_guard lock(FPost.Mutex());
    if (Wide()) {
        return quint32(FPost.CounterSummaComputerReturn + FPost.CounterSummaRFIDReturn);
    }
    return FPost.DevReturnCounter == kNotCounted ? -1 : qint64(FPost.DevReturnCounter);
}

TPostReturnCounter::TMoved TPostReturnCounter::Compare(qint64 ABefore, qint64 AAfter) const {
    if (ABefore < 0 || AAfter < 0) {
        return TMoved::Unknown;
    }
    // The counts wrap at their width; a step of more than half of it is a
    // count that went back.
    const quint64 mask = Wide() ? 0xFFFFFFFFu : 0xFFFFu;
    const quint64 step = quint64(AAfter - ABefore) & mask;
    if (step == 0) {
        return TMoved::No;
    }
    return step <= mask / 2 ? TMoved::Yes : TMoved::Unknown;
}
