/*
 * Connects event producers with the server link's send queue through one global pointer. A
 * producer passes its filled event to QueueServerEvent, which encodes it and adds it to the
 * installed queue. While no queue is installed, events are logged and discarded, not kept for
 * later.
 */
#include "services/server_events.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/text_logs.h"
#include "services/server_event_queue.h"
#include "services/server_event_text.h"

#include <mutex>

namespace {

std::mutex gQueueMutex;
TServerEventQueue* gQueue = nullptr;

} // namespace

TServerData MakeServerEvent(qint32 APostId, qint32 AOperation) {
    // One clock reading, so the three time members name the same moment.
    const QDateTime now = CurrentClock().Now();
    TServerData data;
    data.postId = APostId;
    data.operation = AOperation;
    data.globalId = DosDateTime(now);
    data.timeOn = date_time::FromQDateTime(now);
    data.timeOff = data.timeOn;
    return data;
}

void InstallServerEventQueue(TServerEventQueue* AQueue) {
    std::lock_guard lock(gQueueMutex);
    gQueue = AQueue;
}

void RemoveServerEventQueue(TServerEventQueue* AQueue) {
    std::lock_guard lock(gQueueMutex);
    // Removing a queue that has already been replaced leaves its successor installed.
    if (gQueue == AQueue) {
        gQueue = nullptr;
    }
}

void QueueServerEvent(const TServerData& AData) {
    // Type and codes come from one snapshot, so they belong together, and the encoding is finished
    // before the lock is taken.
    const auto config = Config.Snapshot();
    const QString text = EncodeServerEvent(
        AData, config->ServerType, TServerIds{config->ServerClientCode, config->ServerStationCode});
    // The lock keeps the queue alive while the event goes in; the server
    // link removes it under the same lock before it is destroyed.
    std::lock_guard lock(gQueueMutex);
    if (!gQueue) {
        Logs().WriteDebugLog(QStringLiteral("Server link off, event not queued: operation ") +
                             QString::number(AData.operation));
        return;
    }
    gQueue->Queue(AData, text);
}
