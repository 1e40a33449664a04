#pragma once

#include <QtGlobal>

class TFrameDevice;

// The post's own count of the money it paid back on the station's return
// commands. It moves only when the post carries such a command out, so a
// reading taken before a return went out and one taken after it tell
// whether the post paid, whatever it holds by then (a new customer may have
// put money in meanwhile).
//
// Posts from `TFrameDevice::kCountersVersion` on report it in their money
// counters (0x85: returns of cash and to cards), older posts in their 16-bit
// acceptor counters (0x8A), where 0xFFFF means not counted. Which one applies
// is known once the post reported its version.
class TPostReturnCounter {
public:
    explicit TPostReturnCounter(TFrameDevice& APost) : FPost(APost) {}

    // Queues the counter request that fits the post's firmware; false while
    // its version is not known (nothing is sent).
    bool Request();
    // A counter reply of the requested kind came after the last request.
    bool HasFreshReading() const;
    // Takes what was read so far as stale, until the next request.
    void Forget() { FRequested = false; }
    // Asks until a reading came: at once when none was asked for, again
    // after a few status replies without one (the post may have been
    // silent, or its answer lost).
    void KeepFresh();
    // The count as the post reported it last; -1 when the post does not
    // count returns.
    qint64 Reading() const;
    // What the post paid back between the two readings (0: nothing); -1
    // when they tell nothing (one is missing, or the count went back because
    // the post's counters were reset).
    qint64 Paid(qint64 ABefore, qint64 AAfter) const;

private:
    bool Wide() const;
    quint32 Replies(bool AWide) const;

    TFrameDevice& FPost;
    bool FRequested = false;
    bool FWideRequested = false;
    quint32 FRepliesAtRequest = 0;
    quint32 FStatusAtRequest = 0;
};
