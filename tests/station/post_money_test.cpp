/*
 * Tests the bonus timer on two posts with a manual clock. The fixture starts 30 seconds before the
 * band ends, and the test steps over that edge and reads each post's transmit ring.
 */
#include "data/clock.h"
#include "data/config.h"
#include "devices/post/frame_device.h"
#include "station/post_money.h"

#include <gtest/gtest.h>

namespace {

// Queued command codes of the post, head first.
QList<int> QueuedCodes(TFrameDevice& APost) {
    QList<int> codes;
    // Starts at the head and visits each slot once, wrapping at the ring's end. A slot of length 0
    // is free; byte 1 of a packet is its command code.
    int index = APost.StartTx;
    for (int step = 0; step < TFrameTemplate::kTxRingSize; ++step) {
        if (APost.BufferTx[index].Len != 0) {
            codes.append(APost.BufferTx[index].Buf[1]);
        }
        index = (index + 1) % TFrameTemplate::kTxRingSize;
    }
    return codes;
}

class StationPostMoney : public testing::Test {
protected:
    void SetUp() override {
        InstallClock(&FClock);
        FSaved = Config.Snapshot();
        Config.Update([](TConfigData& c) {
            c = DefaultConfigData();
            TDeviceData post = DefaultDeviceData();
            post.ConfigBonusTicket1 = 7;
            post.ConfigBonusTimeStart1 = 9; // 08:00 .. 11:59:59
            post.ConfigBonusTimeStop1 = 12;
            c.DeviceData = {post, post};
            c.DevicesCount = 2;
        });
        for (int i = 0; i < 2; ++i) {
            FPosts.push_back(std::make_unique<TFrameDevice>(i, quint8(i + 1)));
            // FMoney works on the posts by reference. The unique_ptr keeps each frame at its
            // address while the vector grows.
            FMoney.AddPost(*FPosts.back());
        }
    }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        // Removes the pointer to FClock before the fixture destroys it.
        InstallClock(nullptr);
    }

    TManualClock FClock{QDateTime(QDate(2026, 3, 5), QTime(11, 59, 30))};
    std::shared_ptr<const TConfigData> FSaved;
    std::vector<std::unique_ptr<TFrameDevice>> FPosts;
    TStationPostMoney FMoney;
};

} // namespace

TEST_F(StationPostMoney, BonusTimerSendsTheValuesOnlyWhenTheyChange) {
    FMoney.TimerBonusTimer();
    for (const auto& post : FPosts) {
        EXPECT_EQ(post->ConfigBonusTicket, 7);
        EXPECT_TRUE(QueuedCodes(*post).isEmpty()); // loaded with set 1: unchanged
    }
    FClock.Advance(60000); // 12:00:30: out of the band
    FMoney.TimerBonusTimer();
    for (const auto& post : FPosts) {
        EXPECT_EQ(post->ConfigBonusTicket, 0);
        EXPECT_EQ(QueuedCodes(*post), QList<int>({0xD1}));
    }
    FMoney.TimerBonusTimer();
    // The command from the second call is still queued, so a size of 1 shows that the third call
    // added nothing.
    EXPECT_EQ(QueuedCodes(*FPosts[0]).size(), 1);
}
