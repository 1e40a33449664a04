/*
 * Asks a post for its count of returned money and compares two readings of it. Request notes the
 * post's reply counts before it queues the command, and HasFreshReading accepts a reading once the
 * matching count has moved; KeepFresh uses both to ask again while nothing came. Reading and Paid
 * turn the counters into amounts, with -1 for no answer. The post's counters are read under its
 * mutex.
 */
#include "devices/post/post_return_counter.h"

#include "devices/post/frame_device.h"

namespace {

constexpr quint8 kCmdCounters = 0x85;
constexpr quint8 kCmdAcceptorCounters = 0x8A;
constexpr quint16 kNotCounted = 0xFFFF;
// Status replies without the asked-for reading before it is asked again.
constexpr quint32 kPatience = 5;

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
        // The baselines are taken before the command is queued; taken later, they could already
        // include the reply and it would never count as fresh.
        FWideRequested = Wide();
        FRepliesAtRequest = Replies(FWideRequested);
        FStatusAtRequest = FPost.StatusReplies;
    }
    FRequested = true;
    FPost.SendCommand(FWideRequested ? kCmdCounters : kCmdAcceptorCounters, 0);
    return true;
}

void TPostReturnCounter::KeepFresh() {
    if (HasFreshReading()) {
        return;
    }
    quint32 statusReplies = 0;
    {
        std::lock_guard lock(FPost.Mutex());
        statusReplies = FPost.StatusReplies;
    }
    // Unsigned subtraction keeps the distance right when StatusReplies wraps past its maximum.
    if (!FRequested || statusReplies - FStatusAtRequest >= kPatience) {
        Request();
    }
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

qint64 TPostReturnCounter::Paid(qint64 ABefore, qint64 AAfter) const {
    if (ABefore < 0 || AAfter < 0) {
        return -1;
    }
    // The counts wrap at their width; a step of more than half of it is a
    // count that went back.
    const quint64 mask = Wide() ? 0xFFFFFFFFu : 0xFFFFu;
    // The mask undoes a wrap: 65530 before and 4 after give 10 on a 16-bit post. A reset from 500
    // to 0 gives 65036, more than half of the range, hence -1.
    const quint64 step = quint64(AAfter - ABefore) & mask;
    return step <= mask / 2 ? qint64(step) : -1;
}
