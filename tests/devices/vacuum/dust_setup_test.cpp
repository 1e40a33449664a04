/*
 * Checks how TDustSetup moves a set of edited values into the configuration, its file and the
 * frames' transmit rings. LoadValues takes the values from one post, Save stores them and hands
 * them to the checked frames, and WriteAll queues the commands for the checked posts. The
 * configuration is global, so the fixture replaces it for each test and puts the saved snapshot
 * back afterwards. No link runs here: what would be sent is read straight from the frames' ring
 * slots.
 */
#include "bus_test_support.h"
#include "data/config.h"
#include "devices/vacuum/dust_setup.h"
#include "devices/vacuum/frame_dust_device.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Two vacuum posts, the first in the old-price variant, with a wash post at
// address 5 and their frames; the configuration file in a temporary folder.
class DustSetup : public testing::Test {
protected:
    void SetUp() override {
        // The snapshot is taken before the first change, and shared ownership keeps it alive until
        // TearDown copies it back.
        FSaved = Config.Snapshot();
        Config.Update([this](TConfigData& c) {
            c = DefaultConfigData();
            c.XMLConfigFilePath = FFolder.Path() + "/";
            c.DevicesCount = 1;
            TDeviceData post = DefaultDeviceData();
            post.NetAddr = 5;
            c.DeviceData = {post};
            c.UseDust = 1;
            c.DustCount = 2;
            TDustDeviceData first = DefaultDustDeviceData();
            first.NetAddr = 35;
            first.ConfigIsNewPrice = 0;
            first.Title = "Левый";
            TDustDeviceData second = DefaultDustDeviceData();
            second.NetAddr = 36;
            second.ConfigIsNewPrice = 1;
            // A value unique to the second post, which shows later whether saving the first one
            // overwrites its neighbour.
            second.PortBits[3] = 0x0300;
            c.DustData = {first, second};
        });
        for (int i = 0; i < 2; ++i) {
            FFrames.push_back(std::make_unique<TFrameDustDevice>());
            FFrames.back()->SetId(i);
        }
    }
    void TearDown() override {
        // The frames go first, so none of them is alive when the configuration under them changes
        // back.
        FFrames.clear();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    // The lookup captures the fixture and finds the frame at the time of the call, so the setup
    // object must not outlive the test. An index outside the list gives nullptr.
    TDustSetup MakeSetup() {
        return TDustSetup([this](int AIndex) {
            return AIndex >= 0 && AIndex < int(FFrames.size()) ? FFrames[size_t(AIndex)].get()
                                                               : nullptr;
        });
    }
    // Collects the codes in slot order, which is the sending order just while the ring has not
    // wrapped. The tests therefore ask whether a code is present, not where.
    QList<int> Codes(int AIndex) {
        QList<int> codes;
        TFrameDustDevice& f = *FFrames[size_t(AIndex)];
        for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
            if (f.BufferTx[i].Len != 0) {
                codes.append(f.BufferTx[i].Buf[1]);
            }
        }
        return codes;
    }
    // Returns the first used slot with this code, or an empty array if there is none, which then
    // fails the hex comparison.
    QByteArray Packet(int AIndex, quint8 ACode) {
        TFrameDustDevice& f = *FFrames[size_t(AIndex)];
        for (const TBuf& slot : f.BufferTx) {
            if (slot.Len != 0 && slot.Buf[1] == ACode) {
                return QByteArray(reinterpret_cast<const char*>(slot.Buf), slot.Len);
            }
        }
        return {};
    }

    TTempFolder FFolder;
    TLinkLogCapture FLog;
    std::shared_ptr<const TConfigData> FSaved;
    std::vector<std::unique_ptr<TFrameDustDevice>> FFrames;
};

} // namespace

TEST_F(DustSetup, SaveKeepsEachPostsVariantAndIdentity) {
    TDustSetup setup = MakeSetup();
    TDustSetupValues values = TDustSetup::LoadValues(Config->DustData[0]);
    values.PriceMoney = 12;
    values.PortBits[0] = 0x0201;
    values.ScreenRow = 2;
    // The values belong to post 0, while the address list covers both posts and {0, 1} are the
    // checked ones. An empty string means success.
    ASSERT_EQ(setup.Save(2, false, {35, 37}, 0, values, {0, 1}), "");
    const auto config = Config.Snapshot();
    EXPECT_EQ(config->DustData[0].ConfigIsNewPrice, 0);
    EXPECT_EQ(config->DustData[1].ConfigIsNewPrice, 1);
    EXPECT_EQ(config->DustData[0].ConfigPriceMoney, 12);
    EXPECT_EQ(config->DustData[0].PortBits[0], 0x0201);
    EXPECT_EQ(config->DustData[0].Title, "Левый");
    EXPECT_EQ(config->DustData[1].NetAddr, 37);
    EXPECT_EQ(config->DustData[1].PortBits[3], 0x0300);
    // The second post gets its new address but none of the shown post's values in the
    // configuration. Its frame, being checked, does take the price of 12 below.
    EXPECT_EQ(config->DustData[1].ConfigPriceMoney, 0);
    EXPECT_EQ(config->DustData[0].ScreenRow, 2);
    // The checked frames took the values over, their variant untouched.
    EXPECT_EQ(FFrames[1]->ConfigPriceMoney, 12);
    EXPECT_EQ(FFrames[0]->ConfigIsNewPrice, 0);
    // And the file holds it.
    LoadConfig(FFolder.File("config.xml"));
    EXPECT_EQ(Config->DustData[0].ConfigIsNewPrice, 0);
    EXPECT_EQ(Config->DustData[1].ConfigIsNewPrice, 1);
    EXPECT_EQ(Config->DustData[1].NetAddr, 37);
}

TEST_F(DustSetup, AddressesMustBeFreeAndInRange) {
    TDustSetup setup = MakeSetup();
    const TDustSetupValues values = TDustSetup::LoadValues(Config->DustData[0]);
    // Three refusals in turn: the same address twice, then 34 and 56, which lie outside the
    // allowed range. None of them may leave a trace, so the second post is still at 36.
    EXPECT_FALSE(setup.Save(2, false, {35, 35}, 0, values, {}).isEmpty());
    EXPECT_FALSE(setup.Save(2, false, {35, 34}, 0, values, {}).isEmpty());
    EXPECT_FALSE(setup.Save(2, false, {35, 56}, 0, values, {}).isEmpty());
    EXPECT_EQ(Config->DustData[1].NetAddr, 36);
    EXPECT_EQ(TDustSetup::CheckNewAddress(0, 34), "Вы указали неверный новый адрес устройства!");
    EXPECT_EQ(TDustSetup::CheckNewAddress(0, 56), "Вы указали неверный новый адрес устройства!");
    // 36 is held by the other post and is refused, but a post may be given its own address 35
    // again.
    EXPECT_FALSE(TDustSetup::CheckNewAddress(0, 36).isEmpty());
    EXPECT_TRUE(TDustSetup::CheckNewAddress(0, 40).isEmpty());
    EXPECT_TRUE(TDustSetup::CheckNewAddress(0, 35).isEmpty());
}

TEST_F(DustSetup, WriteAllSendsTheCommandsOfTheLayout) {
    for (const bool version1 : {true, false}) {
        SCOPED_TRACE(version1);
        // Both turns use the same frames, so the slots and both ring indexes are reset; otherwise
        // the codes of the first turn would still be found in the second.
        for (int i = 0; i < 2; ++i) {
            for (int slot = 0; slot < TFrameTemplate::kTxRingSize; ++slot) {
                FFrames[size_t(i)]->ClearTxBuf(slot);
            }
            FFrames[size_t(i)]->StartTx = FFrames[size_t(i)]->EndTx = 0;
        }
        TDustSetup setup = MakeSetup();
        TDustSetupValues values = TDustSetup::LoadValues(Config->DustData[1]);
        values.PortBits[2] = 0x0201;
        values.PriceDustNew = 20;
        EXPECT_EQ(setup.WriteAll(version1, {35, 36}, values, {1}),
                  TDustSetup::TWriteResult::Written);
        const QList<int> codes = Codes(1);
        EXPECT_TRUE(Codes(0).isEmpty());
        // Version 1 sends the per-minute prices, among them the vacuum price 0x41. The other
        // layout sends the state prices from 0x56 on and the port masks instead.
        EXPECT_EQ(codes.contains(0x41), version1);
        EXPECT_EQ(codes.contains(0x5C), true); // air price, or state price 7
        EXPECT_EQ(codes.contains(0xA2), !version1);
        EXPECT_EQ(codes.contains(0x56), !version1);
        if (!version1) {
            // 0x24 is the post's address 36, and of the mask 0x0201 the low byte 01 is sent.
            EXPECT_EQ(Packet(1, 0xA2).toHex(), "24a201");
        }
        // The layout chosen for writing is remembered for all posts in DustVersion1 and leaves the
        // post's own price variant alone.
        EXPECT_EQ(Config->DustData[1].ConfigIsNewPrice, 1);
        EXPECT_EQ(Config->DustVersion1, version1 ? 1 : 0);
    }
    TDustSetup setup = MakeSetup();
    EXPECT_EQ(setup.WriteAll(true, {35, 36}, {}, {}), TDustSetup::TWriteResult::NothingChecked);
}

TEST_F(DustSetup, AWriteStopsAtAValueBeyondItsCommand) {
    TDustSetup setup = MakeSetup();
    TDustSetupValues values = TDustSetup::LoadValues(Config->DustData[0]);
    // A price travels in one byte, so 500 cannot be sent. Neither the paper price 0x5F nor the
    // settings packet 0xD0 may be queued after the refusal.
    values.PricePaper = 500;
    EXPECT_EQ(setup.WriteAll(true, {35, 36}, values, {0}), TDustSetup::TWriteResult::Failed);
    EXPECT_TRUE(setup.LastError.contains("500"));
    EXPECT_FALSE(Codes(0).contains(0x5F));
    EXPECT_FALSE(Codes(0).contains(0xD0));
}
