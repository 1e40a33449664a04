/*
 * Runs the station's connection thread and hands cloud cards to posts. Create() configures the
 * thread from the settings, Start() gives it the data block and runs it, and Stop() ends it;
 * without a thread the last two do nothing. A card answer goes through ApplyCloudCard(), which
 * logs and drops it when the post, the card or the handler is not there.
 */
#include "station/station_server_link.h"

#include "data/config.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "services/connect_thread.h"
#include "station/station.h"

#include <mutex>

TStationServerLink::TStationServerLink(TPostLookup APostLookup)
    : FPostLookup(std::move(APostLookup)) {}

TStationServerLink::~TStationServerLink() {
    Stop();
}

void TStationServerLink::Create() {
    const auto config = Config.Snapshot();
    // An existing thread is kept, so a second call neither replaces it nor applies new settings.
    if (config->SendDataToServer <= 0 || FThread) {
        return;
    }
    FThread = std::make_unique<TConnectThread>();
    FThread->HostUrl = config->ServerURL;
    // A configured period of 0 or less becomes 1.
    FThread->Timeout = std::max(1, config->ServerPeriod);
    FThread->Version = GetVersion();
    FThread->SetCloudCardHandler(
        [this](int ALocalPostId, const TRFIDCard& ACard) { ApplyCloudCard(ALocalPostId, ACard); });
}

void TStationServerLink::Start(TDataBlock* ADataBlock) {
    if (!FThread || FThread->isRunning()) {
        return;
    }
    FThread->SetDataBlock(ADataBlock);
    FThread->start();
}

void TStationServerLink::Stop() {
    if (FThread) {
        FThread->Stop();
    }
}

void TStationServerLink::ApplyCloudCard(int ALocalPostId, const TRFIDCard& ACard) {
    TFrameDevice* post = FPostLookup ? FPostLookup(ALocalPostId) : nullptr;
    const QString number = QString::number(ACard.Number);
    if (!post) {
        Logs().WriteLinkLog(
            QStringLiteral("Cloud card %1: no post %2").arg(number).arg(ALocalPostId + 1));
        return;
    }
    {
        // The block releases the lock before FCloudCardTarget runs, so the handler is not called
        // with the post's mutex held.
        std::lock_guard lock(post->Mutex());
        // The answer may come after the customer took the card away or
        // another card was laid on the reader.
        if (post->CardNumber != ACard.Number) {
            Logs().WriteLinkLog(
                QStringLiteral("Cloud card %1 no longer at post %2, answer not applied")
                    .arg(number)
                    .arg(ALocalPostId + 1));
            return;
        }
    }
    if (!FCloudCardTarget) {
        Logs().WriteLinkLog(QStringLiteral("Cloud card %1 for post %2: card handling at the post "
                                           "is not available, card not applied")
                                .arg(number)
                                .arg(ALocalPostId + 1));
        return;
    }
    FCloudCardTarget(*post, ACard);
}
