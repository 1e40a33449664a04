#pragma once

#include <QtGlobal>
#include <mutex>
#include <optional>

// A device's own count of the money it paid back on the station's return
// commands (wash posts and exchange terminals). It moves only when the device
// carries such a command out, so a reading taken before a return went out and
// one taken after it tell whether, and how much, the device paid, whatever it
// holds by then (a new customer may have put money in, or spent some).
//
// Newer firmware reports it in the money counters (0x85: returns of cash and
// to cards, 32 bits each), older firmware in the 16-bit acceptor counters
// (0x8A), where 0xFFFF means not counted. Which one applies is known once the
// device reported its version.
//
// `TFrame` offers `Mutex()`, `IsRxVersion`, `DevVersion`, `StatusReplies`,
// `CounterReplies` and `AcceptorCounterReplies` (replies decoded so far),
// `CounterSummaComputerReturn`, `CounterSummaRFIDReturn`, `DevReturnCounter`
// and `SendCommand(code, priority)`. Everything here runs on the main thread.
template <class TFrame> class TReturnCounter {
public:
    TReturnCounter(TFrame& AFrame, int AWideFromVersion)
        : FFrame(AFrame), FWideFromVersion(AWideFromVersion) {}

    // Queues the counter request that fits the firmware; false while its
    // version is not known (nothing is sent).
    bool Request() {
        {
            std::lock_guard lock(FFrame.Mutex());
            if (!FFrame.IsRxVersion) {
                return false;
            }
            FWideRequested = Wide();
            FRepliesAtRequest = Replies(FWideRequested);
            FStatusAtRequest = FFrame.StatusReplies;
        }
        FRequested = true;
        FFrame.SendCommand(FWideRequested ? kCmdCounters : kCmdAcceptorCounters, 0);
        return true;
    }

    // A counter reply of the requested kind came after the last request.
    bool HasFreshReading() const {
        std::lock_guard lock(FFrame.Mutex());
        return FRequested && Wide() == FWideRequested &&
               Replies(FWideRequested) != FRepliesAtRequest;
    }

    // Takes what was read so far as stale, until the next request.
    void Forget() {
        FRequested = false;
        FUnanswered = 0;
    }

    // Asks until a reading came: at once when none was asked for, again
    // after a few status replies without one (the device may have been
    // silent, or its answer lost); a device that leaves a few requests
    // unanswered is taken as one that keeps no count.
    void KeepFresh() {
        if (HasFreshReading()) {
            FUnanswered = 0;
            return;
        }
        if (FUnanswered >= kRoundAsks) {
            return;
        }
        if (!FRequested) {
            Request();
        } else if (StatusReplies() - FStatusAtRequest >= kPatience && Request()) {
            ++FUnanswered;
        }
    }

    // A reading is on its way, or about to be asked for (the firmware is
    // known, none was read yet): a return that went out now would have no
    // count to be settled by.
    bool ReadingAwaited() const {
        if (FUnanswered >= kRoundAsks || HasFreshReading()) {
            return false;
        }
        std::lock_guard lock(FFrame.Mutex());
        return FRequested || FFrame.IsRxVersion;
    }

    // The count as the device reported it last; -1 when it does not count
    // returns.
    qint64 Reading() const {
        std::lock_guard lock(FFrame.Mutex());
        if (Wide()) {
            return quint32(FFrame.CounterSummaComputerReturn + FFrame.CounterSummaRFIDReturn);
        }
        return FFrame.DevReturnCounter == kNotCounted ? -1 : qint64(FFrame.DevReturnCounter);
    }

    // What the device paid back between the two readings (0: nothing); -1
    // when they tell nothing (one is missing, or the count went back because
    // the device's counters were reset).
    qint64 Paid(qint64 ABefore, qint64 AAfter) const {
        if (ABefore < 0 || AAfter < 0) {
            return -1;
        }
        // The counts wrap at their width; a step of more than half of it is
        // a count that went back.
        const quint64 mask = Wide() ? 0xFFFFFFFFu : 0xFFFFu;
        const quint64 step = quint64(AAfter - ABefore) & mask;
        return step <= mask / 2 ? qint64(step) : -1;
    }

    // What the device paid back since `ABefore` was read, from a reading
    // asked for now (after the return went out): none while it is awaited;
    // -1 when the count tells nothing or the device gives none. `EndRound`
    // makes the next call read again.
    std::optional<qint64> PaidSince(qint64 ABefore) {
        if (ABefore < 0) {
            return -1;
        }
        if (FRoundAskedAt >= 0 && HasFreshReading()) {
            return Paid(ABefore, Reading());
        }
        const qint64 replies = StatusReplies();
        if (FRoundAskedAt >= 0 && replies - FRoundAskedAt < qint64(kPatience)) {
            return std::nullopt;
        }
        if (FRoundAsks < kRoundAsks && Request()) {
            FRoundAskedAt = replies;
            ++FRoundAsks;
            return std::nullopt;
        }
        return -1;
    }
    void EndRound() {
        FRoundAskedAt = -1;
        FRoundAsks = 0;
    }

    // A return whose answer was lost, or that was found at start-up: booked
    // (`ABook` with what the device paid, -1 for the amount recorded) when
    // the count moved, dropped when it did not; without a count, booked when
    // the device shows itself empty. Nothing happens while the count is
    // awaited.
    template <class TBook, class TDrop>
    void SettleLost(qint64 ABefore, bool AEmpty, TBook ABook, TDrop ADrop) {
        const std::optional<qint64> paid = PaidSince(ABefore);
        if (!paid) {
            return;
        }
        if (*paid > 0 || (*paid < 0 && AEmpty)) {
            ABook(*paid);
        } else {
            ADrop();
        }
    }
    // An acknowledged return is booked in any case: with what the count says
    // the device paid (it pays out all it holds, which is more than the
    // station saw when a customer put money in just before), once read.
    template <class TBook> void SettleAcknowledged(qint64 ABefore, TBook ABook) {
        if (const std::optional<qint64> paid = PaidSince(ABefore)) {
            ABook(*paid);
        }
    }

private:
    static constexpr quint8 kCmdCounters = 0x85;
    static constexpr quint8 kCmdAcceptorCounters = 0x8A;
    static constexpr quint16 kNotCounted = 0xFFFF;
    // Status replies without the asked-for reading before it is asked again,
    // and the asks of one round before the count is given up.
    static constexpr quint32 kPatience = 5;
    static constexpr int kRoundAsks = 3;

    bool Wide() const { return FFrame.DevVersion.load() >= FWideFromVersion; }
    quint32 Replies(bool AWide) const {
        return AWide ? FFrame.CounterReplies : FFrame.AcceptorCounterReplies;
    }
    quint32 StatusReplies() const {
        std::lock_guard lock(FFrame.Mutex());
        return FFrame.StatusReplies;
    }

    TFrame& FFrame;
    const int FWideFromVersion;
    bool FRequested = false;
    bool FWideRequested = false;
    quint32 FRepliesAtRequest = 0;
    quint32 FStatusAtRequest = 0;
    int FUnanswered = 0;
    qint64 FRoundAskedAt = -1;
    int FRoundAsks = 0;
};
