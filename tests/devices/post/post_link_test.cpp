/*
 * Runs a real link thread against a simulated wash post and checks what the frame learns, what the
 * post receives and how both recover from lost or damaged replies. The fixture opens the simulator
 * first; each test then adjusts settings, hooks or the post, and starts the link last. From then
 * on the frame is shared with the link thread, so commands are queued under its mutex and results
 * are awaited by polling a condition. Time-outs measured in seconds are passed by moving the test
 * clock.
 */
#include "bus/link_thread.h"
#include "bus_test_support.h"
#include "device_simulator.h"
#include "post_test_support.h"
#include "sim_wash_post.h"
#include "test_frame.h"

using devsim::TSimWashPost;

// A post frame polled by a real link thread over a pseudo-terminal, with the
// simulated post on the other end.
class PostLink : public PostFixture {
protected:
    static constexpr quint8 kAddr = 5;

    void SetUp() override {
        PostFixture::SetUp();
        FSettings.StartDelayMs = 0;
        FSettings.DeviceLinkTimeout = 2;
        FSettings.TimeWaitLinkRx = 80;
        FSettings.TimeWaitBroadcastRx = 20;
        FSettings.DontUseBroadcastPriority = true;
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        auto post = std::make_unique<TSimWashPost>(kAddr, 80);
        post->Summa = 150;
        post->Program = 1;
        FSim.AddDevice(std::move(post));
        FSim.Start();
        FDirectory.Posts.append(FFrame.get());
    }
    // The link thread works with a raw pointer to the frame and with the simulator's port, so it
    // stops before either goes away. FLink is still null if a test ended before StartLink.
    void TearDown() override {
        if (FLink) {
            FLink->Stop();
            FLink.reset();
        }
        FSim.Stop();
        PostFixture::TearDown();
    }
    void StartLink() {
        FLink = std::make_unique<TLinkThread>(FSettings, FDirectory);
        FLink->Id = "0";
        // The path comes from the opened simulator, so SetUp must have run FSim.Open before this.
        FLink->ComPortName = FSim.StationPath();
        FLink->FrameArr.append(FFrame.get());
        FLink->NumberDevices = 1;
        FLink->start();
    }
    void Post(const std::function<void(TSimWashPost&)>& AWork) {
        FSim.WithDevice(kAddr, [&](devsim::TSimDevice& ADevice) {
            // The cast to a reference throws if the device at this address is of another type,
            // rather than yielding null.
            AWork(dynamic_cast<TSimWashPost&>(ADevice));
        });
    }
    QList<quint8> PostCommands() {
        QList<quint8> codes;
        // Copied inside the callback, so callers examine a snapshot while the post goes on
        // receiving.
        Post([&](TSimWashPost& APost) { codes = APost.Commands; });
        return codes;
    }
    QList<int> CodesReceived() const {
        QList<int> codes;
        for (const QByteArray& packet : FSim.ReceivedBy(kAddr)) {
            // Byte 1 holds the command code. Without the cast, a code such as 0x8C could turn
            // negative where char is signed and match nothing.
            codes.append(quint8(packet[1]));
        }
        return codes;
    }
    bool Online() {
        std::lock_guard lock(FFrame->Mutex());
        return FFrame->IsOnline();
    }
    // The codes of `AFirst` in order inside `ACodes` (other codes between them).
    static bool InOrder(const QList<int>& ACodes, const QList<int>& AFirst) {
        // Index of the next code to find. With {0x50, 0x53, 0x21} and {0x50, 0x21} it goes 1, 1, 2
        // and the result is true.
        int at = 0;
        for (const int code : ACodes) {
            if (at < AFirst.size() && code == AFirst[at]) {
                ++at;
            }
        }
        return at == AFirst.size();
    }

    devsim::TDeviceSimulator FSim;
    TTestDirectory FDirectory;
    TLinkSettings FSettings;
    std::unique_ptr<TLinkThread> FLink;
    TLinkLogCapture FLog;
};

TEST_F(PostLink, PolledPostComesOnLineAndIsReadAgain) {
    StartLink();
    // Until the information reply tells the version, the amount is read as
    // 16 bits; from then on as the 32 bits of this firmware.
    ASSERT_TRUE(WaitUntil([&] { return Online() && FFrame->Summa == 150; }));
    EXPECT_EQ(FFrame->DevVersion.load(), 80);
    EXPECT_EQ(FFrame->GetStateStr(FFrame->State), "Хол. вода");
    EXPECT_TRUE(WaitUntil([&] {
        return InOrder(CodesReceived(), {0x50, 0x21, 0x62, 0x63, 0x64, 0x8C, 0x99});
    }));

    // Silent for more than 10 s: off line.
    Post([](TSimWashPost& APost) { APost.Silent = true; });
    FClock.Advance(10500);
    ASSERT_TRUE(WaitUntil([&] { return !Online(); }));
    EXPECT_EQ(FFrame->StatisticOffline, 1);
    EXPECT_FALSE(FFrame->IsRxVersion);

    // Back: the identification and settings are read again.
    FSim.ClearReceived();
    Post([](TSimWashPost& APost) {
        APost.Silent = false;
        // The amount becomes 150 + 50 = 200, so the last check cannot be met by the amount read
        // before the silence.
        APost.InsertMoney(50);
    });
    ASSERT_TRUE(WaitUntil([&] { return Online() && FFrame->IsRxVersion; }, 10000));
    EXPECT_TRUE(WaitUntil([&] {
        return InOrder(CodesReceived(), {0x50, 0x21, 0x62, 0x63, 0x64, 0x8C, 0x99});
    }));
    ASSERT_TRUE(WaitUntil([&] { return FFrame->Summa == 200; }));
}

// A post whose identification request went unanswered on coming on line is
// asked again by the polling until it tells its version.
TEST_F(PostLink, LostIdentificationIsAskedForAgain) {
    Post([](TSimWashPost& APost) { APost.Unanswered = {0x21}; });
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return Online(); }));
    // Waits until no used slot holds 0x21, so a version that arrives later must come from a new
    // request, not from the one left unanswered.
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(FFrame->Mutex());
        for (const auto& slot : FFrame->BufferTx) {
            if (slot.Len != 0 && slot.Buf[1] == 0x21) {
                return false;
            }
        }
        return true;
    }));
    EXPECT_FALSE(FFrame->IsRxVersion);
    Post([](TSimWashPost& APost) { APost.Unanswered.clear(); });
    ASSERT_TRUE(WaitUntil([&] { return FFrame->IsRxVersion; }));
    EXPECT_EQ(FFrame->DevVersion.load(), 80);
}

TEST_F(PostLink, DifferingSettingsAreRepairedOnlyAfterTheFirstMinute) {
    Config.Update([](TConfigData& c) {
        c.DeviceData[0].ConfigPriceColdWater = 120;
        c.DeviceData[0].ConfigPriceState14 = 300;
        c.DeviceData[0].ConfigRazgon = 3;
    });
    FFrame->LoadDeviceConfig();
    // 20 s since the start is still within the first minute, when differences are logged but not
    // repaired.
    StartedAgo(20000);
    StartLink();
    ASSERT_TRUE(WaitUntil([&] {
        return FLog.Count("Цены не равны!!!!!") >= 1 &&
               InOrder(CodesReceived(), {0x62, 0x63, 0x64, 0x8C, 0x99});
    }));
    // A 0x50 after 0x99 shows that polling went on past the settings, which gives the two absence
    // checks below their meaning.
    ASSERT_TRUE(WaitUntil([&] { return InOrder(CodesReceived(), {0x99, 0x50}); }));
    EXPECT_FALSE(PostCommands().contains(0x56));
    EXPECT_FALSE(PostCommands().contains(0xD0));

    // A minute on, the next reading of the settings repairs them.
    StartedAgo(61000);
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->SendCommand(0x62, 0);
        FFrame->SendCommand(0x64, 0);
    }
    ASSERT_TRUE(WaitUntil([&] {
        const QList<quint8> codes = PostCommands();
        return codes.contains(0x56) && codes.contains(0xD0);
    }));
    Post([](TSimWashPost& APost) {
        EXPECT_EQ(APost.Prices[0], 120);
        // The array counts from 0, so the price of state 14 is at index 13.
        EXPECT_EQ(APost.Prices[13], 300);
        EXPECT_EQ(APost.Behaviour[4], 3);
        EXPECT_EQ(APost.Received.value(0x56).size(), 36); // 18 prices of 16 bits
        // Pumps matched: nothing else was repaired.
        EXPECT_FALSE(APost.Commands.contains(0x54));
    });
    // Read once more: everything matches now.
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->SendCommand(0x62, 0);
    }
    const int before = FLog.Count("Цены не равны!!!!!");
    // Waiting for bit 0x100 to clear comes before the log comparison; compared at once, the counts
    // could agree before the new reading was answered.
    ASSERT_TRUE(WaitUntil([&] { return (FFrame->ErrorCode & 0x100) == 0; }));
    EXPECT_EQ(FLog.Count("Цены не равны!!!!!"), before);
}

TEST_F(PostLink, RepliesWithoutOkWithBadCrcOrInPieces) {
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return Online() && FFrame->IsRxVersion; }));

    // Without "Ok": decoded by nobody, the command stays and is sent again.
    Post([](TSimWashPost& APost) { APost.WithoutOk = true; });
    FSim.ClearReceived();
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->SendSumma(40, true, false, 0);
    }
    // The received list was cleared beforehand, so two 0x81 packets mean this one command was sent
    // again.
    ASSERT_TRUE(WaitUntil([&] { return CodesReceived().count(0x81) >= 2; }));
    Post([](TSimWashPost& APost) { APost.WithoutOk = false; });
    // 150 + 40 = 190 is the least to expect; more is accepted because the command reached the post
    // at least twice.
    ASSERT_TRUE(WaitUntil([&] { return FFrame->Summa >= 190; }));

    // A bad CRC: the reply is dropped; the retry goes through.
    devsim::TFaults badCrc;
    badCrc.BadCrc = true;
    // One spoiled reply only, so the first retry succeeds and its counter rises by exactly 1.
    badCrc.Count = 1;
    FSim.SetFaults(kAddr, badCrc);
    const int okBefore = FFrame->StatisticCmdTxOk1Retry;
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->SendPrintParam(1, 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return FFrame->StatisticCmdTxOk1Retry == okBefore + 1; }));

    // The longest behaviour reply, in pieces.
    Post([](TSimWashPost& APost) {
        APost.BehaviourForm = 18;
        // Index 17 is the last of the 18 values, so DevDisplayBright turns 9 only if the reply was
        // joined through to its end.
        APost.Behaviour[17] = 9;
    });
    devsim::TFaults pieces;
    pieces.Pieces = {5, 9, 4};
    pieces.PieceGapMs = 10;
    FSim.SetFaults(kAddr, pieces);
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->SendCommand(0x64, 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return FFrame->DevDisplayBright == 9; }));
}

TEST_F(PostLink, CardThroughTheBroadcastAnswerAndReceiptBit) {
    Config.Update([](TConfigData& c) { c.UseRFID = 1; });
    FSettings.DontUseBroadcastPriority = false;
    FSettings.UseRFID = true;
    QList<quint32> produced;
    int receipts = 0;
    // Both hooks are set before the link starts, so they do not change under a running thread.
    FFrame->Hooks.ProduceRFIDCard = [&](bool) { produced.append(FFrame->CardNumber); };
    FFrame->Hooks.NewCheckProduce = [&] { ++receipts; };
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return Online() && FFrame->Summa == 150; }));

    Post([](TSimWashPost& APost) { APost.PresentCard(0x00ABCDEF); });
    ASSERT_TRUE(WaitUntil([&] { return !produced.isEmpty(); }));
    EXPECT_EQ(produced.first(), 0xABCDEFu);
    EXPECT_TRUE(CodesReceived().contains(0x53));

    Post([](TSimWashPost& APost) {
        // The card is taken away first, leaving the receipt request as the only thing the post
        // still asks for.
        APost.CardPresent = false;
        APost.ReceiptAsked = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return receipts > 0; }));
}
