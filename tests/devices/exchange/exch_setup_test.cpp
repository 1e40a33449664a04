/*
 * Checks the setup logic of the exchange terminals without its dialog: saving, prices, addresses,
 * MDB settings, refresh requests and the comparison of reported values. A test edits a copy of one
 * terminal's record, hands it to TExchSetup with the ticked terminals, and then looks at the
 * places that must agree: the shared Config, the DeviceConfig of the frames and the packets
 * waiting in their transmit rings. No test here takes packets out of a ring, so what was queued
 * can be read back. Config is shared by the whole process, so it is saved before each test and put
 * back after it.
 */
#include "data/config.h"
#include "devices/exchange/exch_setup.h"
#include "devices/exchange/frame_ext_device.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Three terminals at 30..32 with their own captions and prices, a wash post
// at 33 and a vacuum post at 35; their frames; the configuration file in a
// temporary folder.
class ExchSetup : public testing::Test {
protected:
    void SetUp() override {
        // Keeps the configuration from before the test; TearDown() writes it back, since Config
        // outlives the fixture.
        FSaved = Config.Snapshot();
        Config.Update([this](TConfigData& c) {
            c = DefaultConfigData();
            // A save writes config.xml under this path, so it lands in the temporary folder and
            // LoadConfig() can read it back.
            c.XMLConfigFilePath = FFolder.Path();
            TDeviceData post = DefaultDeviceData();
            post.NetAddr = 33;
            c.DeviceData = {post};
            c.DevicesCount = 1;
            TDustDeviceData dust = DefaultDustDeviceData();
            dust.NetAddr = 35;
            c.DustData = {dust};
            c.UseExchange = 1;
            c.ExchangeCount = 3;
            c.ExchData.clear();
            for (int i = 0; i < 3; ++i) {
                TExchDeviceData d = DefaultExchDeviceData();
                // The values differ by index, so one copied to the wrong terminal shows: terminal
                // 2 (i = 1) gets address 31, hopper price 11 and ticket price 21.
                d.NetAddr = quint8(30 + i);
                d.Title = "Разменник у входа " + QString::number(i + 1);
                d.ConfigPriceMoney1Hoper = quint16(10 + i);
                d.ConfigPriceTicket = quint16(20 + i);
                d.ScreenRow = 3;
                c.ExchData.push_back(d);
            }
        });
        for (int i = 0; i < 3; ++i) {
            // The frames are made once the configuration is in place; SetId(i) ties each to the
            // ExchData record with the same index.
            FFrames.push_back(std::make_unique<TFrameExtDevice>());
            FFrames.back()->SetId(i);
        }
    }
    void TearDown() override {
        FFrames.clear();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    // The lookup captures the fixture and returns raw pointers to frames that FFrames owns, so the
    // setup object must not outlive the test. An index outside the list gives nullptr.
    TExchSetup MakeSetup() {
        return TExchSetup([this](int AIndex) {
            return AIndex >= 0 && AIndex < int(FFrames.size()) ? FFrames[size_t(AIndex)].get()
                                                               : nullptr;
        });
    }
    TFrameExtDevice& Frame(int AIndex) { return *FFrames[size_t(AIndex)]; }
    // Reads the ring from StartTx with wrap-around, so packets come out in queue order wherever
    // the head stands. A slot with Len 0 is empty and is skipped. The bytes are copied, so the
    // result stays valid when the ring changes.
    QList<QByteArray> Queued(int AIndex) {
        QList<QByteArray> packets;
        const TFrameExtDevice& f = Frame(AIndex);
        for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
            const TBuf& slot = f.BufferTx[(f.StartTx + i) % TFrameTemplate::kTxRingSize];
            if (slot.Len != 0) {
                packets.append(QByteArray(reinterpret_cast<const char*>(slot.Buf), slot.Len));
            }
        }
        return packets;
    }
    QList<int> Codes(int AIndex) {
        QList<int> codes;
        for (const QByteArray& packet : Queued(AIndex)) {
            // Byte 0 of a packet is the terminal's address and byte 1 the command code. The cast
            // keeps codes above 0x7F positive, 0xED for instance.
            codes.append(quint8(packet[1]));
        }
        return codes;
    }
    // The values the dialog shows for terminal `AIndex`.
    static TExchDeviceData Shown(int AIndex) { return Config->ExchData[size_t(AIndex)]; }

    TTempFolder FFolder;
    std::shared_ptr<const TConfigData> FSaved;
    std::vector<std::unique_ptr<TFrameExtDevice>> FFrames;
};

TEST_F(ExchSetup, SavingOneTerminalLeavesTheOthersTheirIdentityAndPrices) {
    TExchSetup setup = MakeSetup();
    // A copy, so editing it changes nothing until Save() gets it. Save() takes the terminal count,
    // the addresses, the index of the shown terminal, its values and the ticked indices; an empty
    // string means success.
    TExchDeviceData shown = Shown(1);
    shown.Title = "Новый";
    shown.NotUse = 1;
    shown.ConfigPriceMoney1Hoper = 50;
    shown.ConfigCreditTime = 40;
    shown.ScreenRow = 7;
    // Terminal 3 is ticked in the write list, terminal 1 is not.
    ASSERT_EQ(setup.Save(3, {30, 31, 34}, 1, shown, {2}), "");

    // Taken after Save(). The snapshot is held to the end of the test, so the references into it
    // stay valid even when LoadConfig() replaces the current configuration.
    const auto config = Config.Snapshot();
    // Terminal 1 is neither shown nor ticked, so it must still have its seeded values.
    const TExchDeviceData& first = config->ExchData[0];
    EXPECT_EQ(first.Title, "Разменник у входа 1");
    EXPECT_EQ(first.NotUse, 0);
    EXPECT_EQ(first.ConfigPriceMoney1Hoper, 10);
    EXPECT_EQ(first.ConfigCreditTime, DefaultExchDeviceData().ConfigCreditTime);
    EXPECT_EQ(first.ScreenRow, 3);

    const TExchDeviceData& selected = config->ExchData[1];
    EXPECT_EQ(selected.Title, "Новый");
    EXPECT_EQ(selected.NotUse, 1);
    EXPECT_EQ(selected.ConfigPriceMoney1Hoper, 50);
    EXPECT_EQ(selected.ScreenRow, 7);
    EXPECT_EQ(selected.NetAddr, 31);

    // The ticked terminal takes the settings, never the caption, the flag
    // or the screen place; it keeps its own grid address.
    const TExchDeviceData& ticked = config->ExchData[2];
    EXPECT_EQ(ticked.Title, "Разменник у входа 3");
    EXPECT_EQ(ticked.NotUse, 0);
    EXPECT_EQ(ticked.ConfigPriceMoney1Hoper, 50);
    EXPECT_EQ(ticked.ConfigCreditTime, 40);
    EXPECT_EQ(ticked.ScreenRow, 3);
    EXPECT_EQ(ticked.NetAddr, 34);
    // The frames must follow the configuration at once, and only where something was written:
    // frame 2 has the new price 50, frame 0 still 10.
    EXPECT_EQ(Frame(2).DeviceConfig.ConfigPriceMoney1Hoper, 50);
    EXPECT_EQ(Frame(2).NotUse, 0);
    EXPECT_EQ(Frame(0).DeviceConfig.ConfigPriceMoney1Hoper, 10);

    // And the file holds it.
    LoadConfig(FFolder.File("config.xml"));
    EXPECT_EQ(Config->ExchData[0].Title, "Разменник у входа 1");
    EXPECT_EQ(Config->ExchData[1].Title, "Новый");
    EXPECT_EQ(Config->ExchData[2].NetAddr, 34);
}

TEST_F(ExchSetup, AddressesMustBeFreeAndWithinTheTerminalRange) {
    TExchSetup setup = MakeSetup();
    const struct {
        QList<int> Addresses;
        bool Stored;
    } cases[] = {
        {{30, 31, 32}, true},  {{30, 31, 34}, true}, // the fifth address counts too
        {{30, 30, 32}, false},                       // twice
        {{30, 31, 33}, false},                       // the wash post's
        {{30, 31, 35}, false},                       // the vacuum post's, and beyond the range
        {{29, 31, 32}, false}, {{0, 31, 32}, false}, // an empty cell
    };
    // The cases run in order against one configuration. The second stores 34 for terminal 3, and
    // the refused ones after it must leave that in place, as the check after the loop shows.
    for (const auto& c : cases) {
        // Labels a failure with the first and last address, 3034 for {30, 31, 34}.
        SCOPED_TRACE(c.Addresses.first() * 100 + c.Addresses.last());
        EXPECT_EQ(setup.Save(3, c.Addresses, 0, Shown(0), {}).isEmpty(), c.Stored);
    }
    EXPECT_EQ(Config->ExchData[2].NetAddr, 34);

    // 32 is free here because the loop moved terminal 3 to 34. The check compares with the stored
    // configuration, so these results depend on the cases above.
    EXPECT_TRUE(TExchSetup::CheckNewAddress(0, 32).isEmpty());
    EXPECT_TRUE(TExchSetup::CheckNewAddress(2, 34).isEmpty()) << "its own address";
    EXPECT_EQ(TExchSetup::CheckNewAddress(0, 34), "Адрес 0x22 уже занят другим устройством");
    // 35 is both taken by the vacuum post and outside 30..34; getting the range message shows that
    // the range is tested first.
    EXPECT_EQ(TExchSetup::CheckNewAddress(0, 35), "Вы указали неверный новый адрес устройтва!");
    EXPECT_EQ(TExchSetup::CheckNewAddress(0, 29), "Вы указали неверный новый адрес устройтва!");
    EXPECT_EQ(TExchSetup::CheckNewAddress(0, 31), "Адрес 0x1F уже занят другим устройством");
    EXPECT_EQ(TExchSetup::CheckNewAddress(0, 33), "Адрес 0x21 уже занят другим устройством");
}

TEST_F(ExchSetup, WriteAllSendsTheShownPricesAndReportsEachTerminal) {
    // The version decides the width of a price: two bytes at 80, one at 60. So 300 fits the first
    // terminal and not the second.
    Frame(0).DevVersion = 80;
    Frame(1).DevVersion = 60;
    TExchSetup setup = MakeSetup();
    TExchDeviceData shown = Shown(0);
    shown.Title = "Чужое имя";
    shown.ConfigPriceMoney1Hoper = 7;
    shown.ConfigPriceTicket = 300; // too wide for a terminal below version 76
    shown.ConfigAdColor = 0x21;

    // One failed terminal makes the whole result Failed although the other was written; Results
    // has one entry per ticked terminal.
    EXPECT_EQ(setup.WriteAll({30, 31, 32}, shown, {0, 1}), TExchSetup::TWriteResult::Failed);
    ASSERT_EQ(setup.Results.size(), 2);
    EXPECT_TRUE(setup.Results[0].Ok);
    EXPECT_FALSE(setup.Results[1].Ok);
    EXPECT_EQ(setup.ResultText(),
              "Разменник 1: передано\nРазменник 2: Цена не передана: 300 вне 0..255");

    // Terminal 1 got the prices being saved, in its width, then the rest.
    const QList<QByteArray> sent = Queued(0);
    ASSERT_FALSE(sent.isEmpty());
    // 1e is address 30, 5b the command and 0007 the price 7, high byte first. In the next check
    // 012c is 300.
    EXPECT_EQ(sent[0].toHex(), "1e5b0007");
    EXPECT_TRUE(sent.contains(QByteArray::fromHex("1e5e012c")));
    // mid(6) passes over the first six packets, 0x5B and 0x5E among them, and pins the order of
    // the commands that follow the prices.
    EXPECT_EQ(Codes(0).mid(6), (QList<int>{0x52, 0x90, 0xD0, 0xD3, 0x2F}));
    EXPECT_EQ(quint8(Queued(0).last().back()), 0x21) << "the colours shown";
    EXPECT_EQ(Config->ExchData[0].ConfigPriceTicket, 300);

    // Terminal 2 stopped at the price it cannot take: nothing after it, and
    // the refused price is not kept (no endless repair by the price check).
    EXPECT_EQ(Codes(1), (QList<int>{0x5B, 0x5C, 0x5D}));
    EXPECT_EQ(Config->ExchData[1].ConfigPriceMoney1Hoper, 7);
    // 21 is the seeded 20 + 1. The hopper price 7 was accepted before the stop and is kept, so a
    // failed write can leave a terminal partly updated.
    EXPECT_EQ(Config->ExchData[1].ConfigPriceTicket, 21);
    EXPECT_EQ(Frame(1).DeviceConfig.ConfigPriceTicket, 21);
    // Neither takes another terminal's caption; terminal 3 was not ticked.
    EXPECT_EQ(Config->ExchData[1].Title, "Разменник у входа 2");
    EXPECT_TRUE(Codes(2).isEmpty());

    EXPECT_EQ(setup.WriteAll({30, 31, 32}, shown, {}), TExchSetup::TWriteResult::NothingChecked);
}

TEST_F(ExchSetup, AWriteStopsBeforeAFullRingInsteadOfEmptyingIt) {
    Frame(0).DevVersion = 80;
    // Leaves three free slots. The write fills them with its first three price commands and must
    // fail at the fourth, because adding to a full ring would lose the commands already waiting.
    for (int i = 0; i < TFrameTemplate::kTxRingSize - 3; ++i) {
        Frame(0).SendCommand(0x50, 0);
    }
    TExchSetup setup = MakeSetup();
    EXPECT_EQ(setup.WriteAll({30, 31, 32}, Shown(0), {0}), TExchSetup::TWriteResult::Failed);
    EXPECT_EQ(setup.ResultText(), "Разменник 1: буфер передатчика занят");
    EXPECT_EQ(Queued(0).size(), TFrameTemplate::kTxRingSize) << "what was queued is kept";
    // Skips the filler, so only the three commands that still found room are compared.
    EXPECT_EQ(Codes(0).mid(TFrameTemplate::kTxRingSize - 3), (QList<int>{0x5B, 0x5C, 0x5D}));
}

TEST_F(ExchSetup, MDBAndScreenWritesGoToTheTickedTerminals) {
    TExchSetup setup = MakeSetup();
    TExchDeviceData shown = Shown(0);
    shown.ConfigMDB = 1;
    shown.ConfigMDBSumma = 0x0102;
    shown.ConfigMDBPulseOff = 5;
    shown.ConfigScreenType = 2;
    shown.ConfigTimeType = 1;
    EXPECT_EQ(setup.WriteMDB(shown, {2}), TExchSetup::TWriteResult::Written);
    EXPECT_EQ(Codes(2), (QList<int>{0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xE9}));
    // 20 is address 32, the code ee appears twice, and 0102 is ConfigMDBSumma, high byte first.
    EXPECT_EQ(Queued(2)[1].toHex(), "20eeee01020000");
    EXPECT_EQ(Config->ExchData[2].ConfigMDBPulseOff, 5);
    EXPECT_EQ(Config->ExchData[2].Title, "Разменник у входа 3");
    EXPECT_TRUE(Codes(0).isEmpty());

    EXPECT_EQ(setup.WriteScreenType(shown, {0}), TExchSetup::TWriteResult::Written);
    // Address 1e, the code twice, then 02, the ConfigScreenType set above.
    EXPECT_EQ(Queued(0).last().toHex(), "1ee9e9020000");
    EXPECT_EQ(setup.WriteAdText("Мойка", {}), TExchSetup::TWriteResult::NothingChecked);
    EXPECT_EQ(setup.WriteTime({1}), TExchSetup::TWriteResult::Written);
    EXPECT_EQ(Codes(1), QList<int>{0x51});
}

TEST_F(ExchSetup, MoneyFieldsStoreTenthsWhenTheCurrencyHasOneDecimal) {
    const struct {
        int Valuta;
        int DotPos;
        bool OneDecimal;
    } currencies[] = {{0, 0, false}, {1, 0, true}, {7, 0, true}, {8, 1, true}, {9, 2, false}};
    // ValutaDotPos alone does not decide: with 0 the answer is true for Valuta 1 and 7 but false
    // for 0.
    for (const auto& c : currencies) {
        Config.Update([&](TConfigData& d) {
            d.Valuta = c.Valuta;
            d.ValutaDotPos = c.DotPos;
        });
        EXPECT_EQ(TExchSetup::OneDecimal(), c.OneDecimal) << c.Valuta;
    }
    EXPECT_EQ(TExchSetup::StoredMoney(1.5, true), 15);
    // 0.25 makes 2.5 tenths and goes to 2, while 3.5 below goes to 4; rounding half up would give
    // 3 here. 70000 does not fit 16 bits and is held at 0xFFFF.
    EXPECT_EQ(TExchSetup::StoredMoney(0.25, true), 2) << "halves to even";
    EXPECT_EQ(TExchSetup::StoredMoney(3.5, false), 4);
    EXPECT_EQ(TExchSetup::StoredMoney(70000, false), 0xFFFF);
    EXPECT_DOUBLE_EQ(TExchSetup::ShownMoney(15, true), 1.5);
}

TEST_F(ExchSetup, TheRefreshAsksOneStepAtATimeOnlyWhileTheTerminalIsOnLine) {
    TFrameExtDevice& f = Frame(0);
    TExchSetup::QueueStep(f, 2);
    EXPECT_TRUE(Codes(0).isEmpty()) << "off line";
    // State 1 means on line. Step 1 needs IsRxVersion as well, so the call stays silent here and
    // works once the flag is set.
    f.SetState(1);
    TExchSetup::QueueStep(f, 1);
    EXPECT_TRUE(Codes(0).isEmpty()) << "prices wait for the version";
    f.IsRxVersion = true;
    f.DevVersion = 48;
    TExchSetup::QueueStep(f, 1);
    f.DevVersion = 80;
    TExchSetup::QueueStep(f, 1);
    // Step 5 comes twice while its first request is still in the ring; the eight codes expected
    // below contain no repeat.
    for (int step : {2, 3, 4, 5, 0, 5}) {
        TExchSetup::QueueStep(f, step);
    }
    EXPECT_EQ(Codes(0), (QList<int>{0x62, 0x63, 0x61, 0x21, 0x4D, 0x26, 0x27, 0x64}))
        << "a request still waiting is not queued again";
    EXPECT_EQ(f.BufferTx[f.StartTx].Priority, 1);
}

TEST_F(ExchSetup, ReportedValuesDifferingFromTheConfigurationAreMarked) {
    TFrameExtDevice& f = Frame(0);
    f.DeviceConfig.ConfigCreditTime = 30;
    f.DevCreditTime = 31;
    f.DeviceConfig.ConfigDisplayBright = 5;
    f.DevDisplayBright = 9;
    f.DevPriceMoney1Hoper = f.DeviceConfig.ConfigPriceMoney1Hoper;
    // Finds a value by its caption and returns a copy; a missing caption gives a
    // default-constructed record.
    const auto find = [](const QList<TExchReported>& AValues, const QString& AName) {
        for (const TExchReported& value : AValues) {
            if (value.Name == AName) {
                return value;
            }
        }
        return TExchReported{};
    };
    QList<TExchReported> values = TExchSetup::ReportedValues(f);
    EXPECT_FALSE(find(values, "Время кредита").Equal);
    EXPECT_TRUE(find(values, "Хопер жетонов").Equal);
    EXPECT_FALSE(find(values, "Яркость").Equal);
    // Both sides of the control setting become 1, so the brightness pair 9 and 5, unequal a moment
    // ago, now counts as a match.
    f.DeviceConfig.ConfigDisplayControl = f.DevDisplayControl = 1;
    values = TExchSetup::ReportedValues(f);
    EXPECT_TRUE(find(values, "Яркость").Equal) << "automatic control: any level matches";
    EXPECT_EQ(find(values, "Управление").Text, "Автомат.");
}

} // namespace
