#pragma once

#include "bus/frame_template.h"

#include <QList>

// What the link threads need from the owner of the device frames (the main
// window): the frame lookups by bus address, the broadcast code and the
// notice that a frame took a reply.
//
// The lookups are called from link threads: they must only read lists that
// do not change once the threads run. `GetBroadcastCode` and `FrameReplied`
// are called on the main thread.
class TFrameDirectory {
public:
    virtual ~TFrameDirectory() = default;

    // The frame of that kind whose `NetAddr` is `ANetAddr` (the last one in
    // list order when several match); none for address 0 or no match.
    virtual TFrameTemplate* GetDevByNetAddr(quint8 ANetAddr) const = 0;
    virtual TFrameTemplate* GetExtDevByNetAddr(quint8 ANetAddr) const = 0;
    virtual TFrameTemplate* GetDustDevByNetAddr(quint8 ANetAddr) const = 0;

    // The broadcast code the link threads call with: the configured one, or
    // the one the devices voted for (`VoteBroadcastCode`).
    virtual quint8 GetBroadcastCode() = 0;

    // A reply has been handed to `AFrame` (after its `RxData` and
    // `ShowState`); the owner refreshes what shows the selected device.
    virtual void FrameReplied(TFrameTemplate& AFrame) = 0;

    // The post, else the exchange terminal, else the vacuum post with that
    // address; none for address 0.
    TFrameTemplate* GetFrameByNetAddr(quint8 ANetAddr) const;

    // The lookup of the kind that owns the address range of `ANetAddr`.
    TFrameTemplate* GetFrameOfAddressKind(quint8 ANetAddr) const;
};

// The broadcast code most asked for by the frames whose `IsBroadcastRequested`
// is set, in the order given (posts, exchange terminals, vacuum posts): the
// most requested code wins, the earlier-seen code wins a tie between non-zero
// codes, a non-zero code beats 0 at equal counts, and no request gives 0.
quint8 VoteBroadcastCode(const QList<const TFrameTemplate*>& AFrames);
