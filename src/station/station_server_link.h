#pragma once

#include "data/rfid_card.h"

#include <functional>
#include <memory>

class TConnectThread;
class TDataBlock;
class TFrameDevice;

// The station's side of the server link: the thread exists while
// "send_data_server" is on, from the start-up on (events queue from then),
// runs from the start work on and stops at shutdown. Cloud cards the card
// service reports are handed to the post they were asked for, on the main
// thread, and only while that card is still at the post.
class TStationServerLink {
public:
    // The post with that index, or none.
    using TPostLookup = std::function<TFrameDevice*(int ALocalPostId)>;
    // The post's handling of a found card (it takes the card as its
    // `CardData` and runs the found-card steps).
    using TCloudCardTarget = std::function<void(TFrameDevice& APost, const TRFIDCard& ACard)>;

    explicit TStationServerLink(TPostLookup APostLookup);
    ~TStationServerLink();

    // Creates the thread (not yet running) when "send_data_server" > 0.
    void Create();
    // Runs the thread; it reads and merges cards through `ADataBlock`.
    void Start(TDataBlock* ADataBlock);
    // Ends the thread promptly, cutting a running transfer.
    void Stop();

    // None while the link is off.
    const TConnectThread* Thread() const { return FThread.get(); }
    TConnectThread* Thread() { return FThread.get(); }

    void SetCloudCardTarget(TCloudCardTarget ATarget) { FCloudCardTarget = std::move(ATarget); }

    // A cloud card the card service found for the post `ALocalPostId`.
    void ApplyCloudCard(int ALocalPostId, const TRFIDCard& ACard);

private:
    TPostLookup FPostLookup;
    TCloudCardTarget FCloudCardTarget;
    std::unique_ptr<TConnectThread> FThread;
};
