/*
 * Turns a cash movement at a post into one event for the remote service and hands it to the hook
 * of that post.
 */
#include "devices/post/post_server_events.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/dos_date_time.h"
#include "devices/post/frame_device.h"

namespace {

constexpr int kCash = 2;

} // namespace

void QueuePostCashEvent(TFrameDevice& APost, int AOperation, qint32 AAmount) {
    bool ok = false;
    const int serverId = APost.DeviceConfig.ConfigServerId.trimmed().toInt(&ok);
    // Text such as "12a" or an empty id fails the conversion, so nothing is queued.
    if (!ok || Config->SendDataToServer < 1 || !APost.Hooks.QueueServerEvent) {
        return;
    }
    TPostServerEvent event;
    event.postId = serverId;
    event.operation = AOperation;
    event.data1 = kCash;
    event.data2 = AAmount;
    event.globalId = DosDateTime(CurrentClock().Now());
    event.timeOn = event.timeOff = CurrentClock().NowValue();
    APost.Hooks.QueueServerEvent(event);
}
