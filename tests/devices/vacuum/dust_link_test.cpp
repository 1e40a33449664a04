#include "bus/link_thread.h"
#include "bus_test_support.h"
#include "device_simulator.h"
#include "dust_harness.h"
#include "sim_dust_post.h"
#include "test_frame.h"

#include <gtest/gtest.h>

using devsim::TSimDustPost;

namespace {

// A vacuum post frame polled by a real link thread over a pseudo-terminal,
// with the simulated post of the same variant on the other end.
class DustLink : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        InstallClock(&FClock);
        FDust = std::make_unique<TDustHarness>(GetParam(), true);
        FSettings.StartDelayMs = 0;
        FSettings.DeviceLinkTimeout = 2;
        FSettings.TimeWaitLinkRx = 80;
        FSettings.TimeWaitBroadcastRx = 20;
        FSettings.DontUseBroadcastPriority = true;
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        auto post = std::make_unique<TSimDustPost>(TDustHarness::kAddr, GetParam(), true);
        post->Summa = 30;
        post->Function = GetParam() ? TSimDustPost::kDust : 6;
        FSim.AddDevice(std::move(post));
        FSim.Start();
        FDirectory.Dusts.append(&FDust->Frame());
    }
    void TearDown() override {
        if (FLink) {
            FLink->Stop();
            FLink.reset();
        }
        FSim.Stop();
        FDust.reset();
        InstallClock(nullptr);
    }
    void StartLink() {
        FLink = std::make_unique<TLinkThread>(FSettings, FDirectory);
        FLink->Id = "0";
        FLink->ComPortName = FSim.StationPath();
        FLink->FrameArr.append(&FDust->Frame());
        FLink->NumberDevices = 1;
        FLink->start();
    }
    void Post(const std::function<void(TSimDustPost&)>& AWork) {
        FSim.WithDevice(TDustHarness::kAddr, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimDustPost&>(ADevice));
        });
    }
    QList<quint8> PostCommands() {
        QList<quint8> codes;
        Post([&](TSimDustPost& APost) { codes = APost.Commands; });
        return codes;
    }
    bool Online() {
        std::lock_guard lock(FDust->Frame().Mutex());
        return FDust->Frame().IsOnline();
    }
    // The burst of a post coming on line, in this order among other codes.
    bool BurstSeen() {
        const QList<quint8> codes = PostCommands();
        const QList<quint8> burst =
            GetParam() ? QList<quint8>{0x50, 0x21, 0x62, 0x64} : QList<quint8>{0x50, 0x21};
        int at = 0;
        for (const quint8 code : codes) {
            if (at < burst.size() && code == burst[at]) {
                ++at;
            }
        }
        return at == burst.size();
    }

    TManualClock FClock{QDateTime(QDate(2026, 4, 7), QTime(10, 15, 0))};
    TLinkLogCapture FLog;
    std::unique_ptr<TDustHarness> FDust;
    devsim::TDeviceSimulator FSim;
    TTestDirectory FDirectory;
    TLinkSettings FSettings;
    std::unique_ptr<TLinkThread> FLink;
};

} // namespace

TEST_P(DustLink, ComesOnLineGoesOffAfterTenSecondsAndIsReadAgain) {
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return Online() && FDust->Frame().Summa == 30; }));
    ASSERT_TRUE(WaitUntil([&] { return BurstSeen(); }));
    EXPECT_TRUE(WaitUntil([&] { return FDust->Frame().DevVersion.load() == 12; }));
    if (!GetParam()) {
        EXPECT_FALSE(PostCommands().contains(0x62));
    }

    // Silent: once 10 s have passed without a reply, the post is off line (a
    // reply still on its way restarts the count, so the clock moves on).
    Post([](TSimDustPost& APost) { APost.Silent = true; });
    ASSERT_TRUE(WaitUntil([&] {
        FClock.Advance(500);
        return !Online();
    }));
    EXPECT_EQ(FDust->Frame().StatisticOffline, 1);

    Post([](TSimDustPost& APost) {
        APost.Commands.clear();
        APost.Silent = false;
        APost.InsertMoney(20);
    });
    ASSERT_TRUE(WaitUntil([&] { return Online() && FDust->Frame().Summa == 50; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return BurstSeen(); }));
}

TEST_P(DustLink, CreditReachesThePostAndSettingsAreRepaired) {
    Config.Update([](TConfigData& c) {
        c.DustData[0].ConfigPriceMoney = 10;
        c.DustData[0].ConfigPriceAirNew = 4;
    });
    FDust->Frame().LoadDeviceConfig();
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return Online(); }));
    {
        std::lock_guard lock(FDust->Frame().Mutex());
        ASSERT_TRUE(FDust->Frame().SendSumma(25));
    }
    ASSERT_TRUE(WaitUntil([&] { return FDust->Frame().Summa == 55; }));
    // The old variant repairs the coin value from its status reply, the new
    // one from the price reply it reads on coming on line.
    ASSERT_TRUE(WaitUntil([&] {
        quint8 money = 0;
        Post([&](TSimDustPost& APost) { money = APost.PriceMoney; });
        return money == 10;
    }));
    if (GetParam()) {
        Post([](TSimDustPost& APost) { EXPECT_EQ(APost.PriceAir, 4); });
    }
}

INSTANTIATE_TEST_SUITE_P(BothVariants, DustLink, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& AInfo) {
                             return AInfo.param ? "NewPrice" : "OldPrice";
                         });
