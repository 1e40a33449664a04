/*
 * Checks the setup logic of the wash posts and the statistics of a post, both without their
 * dialogs. TDevSetup works on Edit, the settings of the opened post; sending or saving moves
 * values from there to the ticked posts, that is to their records in Config, the DeviceConfig of
 * their frames, config.xml and the transmit rings. Address changes and statistics resets count
 * only after an answer, so the tests play the post by marking the head of the ring as sent and
 * replying with or without "Ok". The time comes from the fixture's clock, which stands at
 * 14:07:09.
 */
#include "devices/post/dev_setup.h"
#include "devices/post/post_statistic.h"
#include "post_test_support.h"
#include "support/temp_folder.h"
#include "test_frame.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Length is the slot's Len and includes the address and code bytes: 05 d1 00 07 08 09 is code 0xD1
// with length 6.
struct TPacket {
    int Code;
    int Length;
    bool operator==(const TPacket&) const = default;
};

// GoogleTest finds this function through the argument's namespace, so it must stay in the same one
// as TPacket; without it a failed comparison would print raw bytes. std::dec ends the hex mode
// before the length, which gives 0x56/38.
void PrintTo(const TPacket& APacket, std::ostream* AOut) {
    *AOut << std::hex << "0x" << APacket.Code << std::dec << "/" << APacket.Length;
}

// Two posts (addresses 5 and 6) and an exchange terminal at address 7, the
// setup logic open on the first post.
class DevSetupTest : public PostFixture {
protected:
    void SetUp() override {
        // The base fixture comes first: FFrame and the record of the first post must exist before
        // the code below extends them.
        PostFixture::SetUp();
        Config.Update([this](TConfigData& c) {
            c.XMLConfigFilePath = FFolder.Path();
            TDeviceData second = DefaultDeviceData();
            second.NetAddr = 6;
            second.Title = "Второй";
            second.ConfigServerId = "22";
            c.DeviceData.push_back(second);
            c.DevicesCount = 2;
            c.DeviceData[0].Title = "Первый";
        });
        // The title of the first post has just changed, so its frame has to read the record again.
        FFrame->LoadDeviceConfig();
        FOther = std::make_unique<TFrameDevice>(1, 6);
        // Address checks find the other devices through this directory: 6 is taken by the second
        // post and 7 by the exchange terminal.
        FDirectory.Posts = {FFrame.get(), FOther.get()};
        FDirectory.Exchanges = {&FExchange};
        FSetup = std::make_unique<TDevSetup>(QList<TFrameDevice*>{FFrame.get(), FOther.get()},
                                             &FDirectory);
        // Opening a post ticks that post alone; tests that write to both set Ticked themselves.
        FSetup->Open(FFrame.get());
        FFrame->DevVersion = 80;
    }
    void TearDown() override {
        // FSetup holds raw pointers to both frames, so it goes before them.
        FSetup.reset();
        FOther.reset();
        PostFixture::TearDown();
    }

    QList<TPacket> Packets(const TFrameDevice& AFrame) const {
        QList<TPacket> packets;
        // Reads the slots as stored, not from StartTx, so the order matches the queue only while
        // it has not wrapped round.
        for (const TBuf& slot : AFrame.BufferTx) {
            if (slot.Len != 0) {
                packets.append({slot.Buf[1], slot.Len});
            }
        }
        return packets;
    }
    // The post acknowledges the command at the head of its ring.
    void Acknowledge(quint8 ACode) {
        MarkHeadSent();
        Reply(ACode, WithOk({}));
        // Lets work that the reply left in the event loop finish before the caller checks the
        // result.
        QCoreApplication::processEvents();
    }

    TTempFolder FFolder;
    std::unique_ptr<TFrameDevice> FOther;
    TTestFrame FExchange{bus::TDeviceKind::Exchange, 0, 7};
    TTestDirectory FDirectory;
    std::unique_ptr<TDevSetup> FSetup;
};

using K = TSetupGroupKind;

TEST_F(DevSetupTest, GroupButtonQueuesExactlyItsCommandsToTheTickedPosts) {
    struct TCase {
        TSetupGroup Group;
        int Version;
        QList<TPacket> Expected;
    };
    // Version 80 takes all prices in one packet of 38 bytes. At 60 and 66 that packet has 30
    // bytes, and four commands of three bytes follow, each with a single byte after address and
    // code. The last seven packets of the Settings group are the whole MDB group, so a change to
    // one list belongs in the other too.
    const TCase cases[] = {
        {{K::Prices}, 80, {{0x56, 38}}},
        {{K::Prices}, 60, {{0x56, 30}, {0x5D, 3}, {0x5E, 3}, {0x5F, 3}, {0x60, 3}}},
        {{K::Prices}, 66, {{0x56, 30}, {0x5D, 3}, {0x5E, 3}, {0x5F, 3}, {0x60, 3}}},
        {{K::Bonus}, 80, {{0xD1, 6}}},
        {{K::Settings},
         80,
         {{0xD0, 18},
          {0xD3, 4},
          {0x9A, 3},
          {0x9E, 3},
          {0x9C, 3},
          {0xCF, 4},
          {0x45, 3},
          {0x46, 3},
          {0xED, 4},
          {0xEE, 7},
          {0xF6, 5},
          {0xEF, 4},
          {0xF0, 4},
          {0xF4, 4},
          {0xE9, 4}}},
        {{K::MDB},
         80,
         {{0xED, 4}, {0xEE, 7}, {0xF6, 5}, {0xEF, 4}, {0xF0, 4}, {0xF4, 4}, {0xE9, 4}}},
        {{K::Pump2}, 80, {{0x55, 4}}},
        {{K::Climate}, 80, {{0xD2, 4}}},
        {{K::Inverter}, 80, {{0x30, 3}, {0x31, 17}, {0x33, 3}}},
        {{K::AdText}, 80, {{0x52, 2 + 5}}},
        {{K::Caption, 3}, 80, {{0xB3, 3 + 4}, {0xA3, 4}}},
        {{K::Colors, 3}, 80, {{0xB3, 3 + 4}, {0x2F, 20}}},
        {{K::Clock}, 80, {{0x51, 9}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Group.Kind));
        // The ring is emptied for each case, so the list compared below holds this group's
        // commands and no others.
        ClearQueue();
        FFrame->DevVersion = c.Version;
        // Texts go out with one byte per letter: 2 + 5 for this one, and 3 + 4 for the caption
        // below, whose packet has one byte more besides the text.
        FSetup->Edit.ConfigAdText = "Мойка";
        FSetup->Edit.Captions[3] = "Пена";
        EXPECT_EQ(FSetup->SetGroup(c.Group), TDevSetup::TSendResult::Sent);
        EXPECT_EQ(Packets(*FFrame), c.Expected);
        EXPECT_TRUE(Packets(*FOther).isEmpty()) << "only the edited post is ticked";
    }
    // An empty Ticked has its own result, so it is not mistaken for a successful send to nobody.
    FSetup->Ticked.clear();
    EXPECT_EQ(FSetup->SetGroup({K::Prices}), TDevSetup::TSendResult::NoPosts);
}

TEST_F(DevSetupTest, GroupCopiesItsValuesAndSendsThemInTheirWidths) {
    FSetup->Edit.ConfigPriceColdWater = 0x1234;
    FSetup->Edit.ConfigPriceMoney = 0x0102;
    FSetup->Edit.ConfigClimatTemperOn = 9; // another group: stays unsaved
    ASSERT_EQ(FSetup->SetGroup({K::Prices}), TDevSetup::TSendResult::Sent);
    const QByteArray prices = Queued().value(0);
    // Bytes 2 and 3 come right after address and code and hold the first price, high byte first.
    EXPECT_EQ(prices.mid(2, 2), QByteArray::fromHex("1234"));
    EXPECT_EQ(prices.right(2), QByteArray::fromHex("0102")) << "money price last, 16 bits";
    EXPECT_EQ(Config->DeviceData[0].ConfigPriceColdWater, 0x1234);
    EXPECT_EQ(FFrame->DeviceConfig.ConfigPriceMoney, 0x0102);
    // The temperature stayed behind in Edit: a group writes just its own fields to the
    // configuration.
    EXPECT_EQ(Config->DeviceData[0].ConfigClimatTemperOn, 0);
    EXPECT_EQ(Config->DeviceData[1].ConfigPriceColdWater, 0) << "the other post was not ticked";
    // Sending a group also saves the configuration file, not only the values in memory.
    EXPECT_TRUE(QFile::exists(FFolder.File("config.xml")));
}

TEST_F(DevSetupTest, BonusGroupSendsTheSetInForceAtThisHour) {
    // 14:07: the first set covers 08:00-09:59, the second 14:00-14:59.
    FSetup->Edit.ConfigBonusTimeStart1 = 9;
    // Hours are counted from 1 and both ends belong to the set: 9 to 10 means the clock hours 8
    // and 9, and 15 to 15 means hour 14 alone.
    FSetup->Edit.ConfigBonusTimeStop1 = 10;
    FSetup->Edit.ConfigBonusTicket1 = 1;
    FSetup->Edit.ConfigBonusPaper1 = 2;
    FSetup->Edit.ConfigBonusMoney1 = 3;
    FSetup->Edit.ConfigBonusTimeStart2 = 15;
    FSetup->Edit.ConfigBonusTimeStop2 = 15;
    FSetup->Edit.ConfigBonusTicket2 = 7;
    FSetup->Edit.ConfigBonusPaper2 = 8;
    FSetup->Edit.ConfigBonusMoney2 = 9;
    ASSERT_EQ(FSetup->SetGroup({K::Bonus}), TDevSetup::TSendResult::Sent);
    // 07 08 09 are the ticket, paper and money bonuses of the second set; the first set would have
    // given 01 02 03.
    EXPECT_EQ(Queued().value(0), QByteArray::fromHex("05d100070809"));
}

TEST_F(DevSetupTest, SettingsGoToOtherPostsWithoutTheirIdentity) {
    // This price is common to all posts, while the three fields after it belong to one post; only
    // the price may reach the second post.
    FSetup->Edit.ConfigPriceVosk = 77;
    FSetup->Edit.DeviceType = 2;
    FSetup->Edit.ConfigServerId = "11";
    FSetup->Edit.ScreenRow = 3;
    ASSERT_TRUE(FSetup->SaveToAll());
    for (const TDeviceData& post : Config->DeviceData) {
        EXPECT_EQ(post.ConfigPriceVosk, 77);
    }
    const TDeviceData& other = Config->DeviceData[1];
    EXPECT_EQ(other.NetAddr, 6);
    EXPECT_EQ(other.Title, "Второй");
    EXPECT_EQ(other.DeviceType, 0);
    EXPECT_EQ(other.ConfigServerId, "22");
    EXPECT_EQ(other.ScreenRow, 0);
    EXPECT_EQ(Config->DeviceData[0].DeviceType, 2) << "the edited post takes all";
    // The frame's own copy must change together with the configuration.
    EXPECT_EQ(FOther->DeviceConfig.ConfigPriceVosk, 77);

    // Writing everything to both ticked posts keeps the identities as well.
    FSetup->Ticked = {0, 1};
    FSetup->Edit.Title = "Переименован";
    FOther->DevVersion = 80;
    EXPECT_EQ(FSetup->SetAllSettings(), TDevSetup::TSendResult::Sent);
    EXPECT_EQ(Config->DeviceData[1].Title, "Второй");
    EXPECT_EQ(FOther->Caption, "Второй");
    EXPECT_EQ(Config->DeviceData[0].Title, "Переименован");
    // The flag marks a configuration batch being sent; RefreshTick() queues no requests while it
    // is set.
    EXPECT_TRUE(FOther->IsDataLoading);
    EXPECT_FALSE(Packets(*FOther).isEmpty());
}

TEST_F(DevSetupTest, FullRingEndsTheChainAndKeepsTheMoneyCommand) {
    // The money command is queued first and stands at the head, where an overflow of the ring
    // would lose it. The filler then leaves five free slots, fewer than a full write needs.
    ASSERT_TRUE(FFrame->SendSumma(500, true, false, 1));
    while (FreeTxRoom(*FFrame) > 5) {
        FFrame->SendCommand(0x50, 0);
    }
    EXPECT_EQ(FSetup->SetAllSettings(), TDevSetup::TSendResult::Failed);
    // The chain took the five slots that were left and stopped there: it may fill the ring to the
    // last slot but not go beyond it.
    EXPECT_EQ(FreeTxRoom(*FFrame), 0);
    EXPECT_EQ(Queued().value(0).at(1), char(0x81)) << "the ring never overflowed";
    EXPECT_EQ(FSetup->SetGroup({K::Inverter}), TDevSetup::TSendResult::Failed);
    EXPECT_EQ(Queued().value(0).at(1), char(0x81));
}

TEST_F(DevSetupTest, SetAllLeavesOutWhatIsNotInUse) {
    // With both flags at 0 the inverter commands 0x30, 0x31 and 0x33 and the climate command 0xD2
    // must be absent from the full write.
    FSetup->Edit.ConfigUseInverter = 0;
    FSetup->Edit.ConfigUseClimat = 0;
    ASSERT_EQ(FSetup->SetAllSettings(), TDevSetup::TSendResult::Sent);
    const QList<int> codes = QueuedCodes();
    for (const int code : {0x30, 0x31, 0x33, 0xD2, 0x45, 0xC4}) {
        EXPECT_FALSE(codes.contains(code)) << code;
    }
    for (const int code : {0x56, 0x52, 0xD0, 0xD1, 0xE9, 0xB0, 0xBF, 0x54, 0x6E, 0x2F}) {
        EXPECT_TRUE(codes.contains(code)) << code;
    }
    ClearQueue();
    FSetup->Edit.ConfigUseInverter = 1;
    // The board version switches the pump commands: at 5, 0xC4 goes out sixteen times and 0x54 not
    // at all, the reverse of the first half of the test.
    FFrame->DevBoardVersion = 5;
    ASSERT_EQ(FSetup->SetAllSettings(), TDevSetup::TSendResult::Sent);
    EXPECT_TRUE(QueuedCodes().contains(0x31));
    EXPECT_EQ(QueuedCodes().count(0xC4), 16);
    EXPECT_FALSE(QueuedCodes().contains(0x54)) << "new boards keep pumps per program";
}

TEST_F(DevSetupTest, RefreshAsksEveryStepOnceAndNeverQueuesAWaitingRequestAgain) {
    FFrame->State = TFrameDevice::kStateOnline;
    // Nine ticks make one full round. They queue eleven requests, so a single tick can queue more
    // than one.
    for (int tick = 0; tick < 9; ++tick) {
        FSetup->RefreshTick();
    }
    EXPECT_EQ(QueuedCodes(),
              QList<int>({0x62, 0x9D, 0x9B, 0x63, 0x4D, 0x64, 0x9F, 0x8C, 0x21, 0x26, 0x27}));
    // Two more rounds with the requests still in the ring must add nothing; otherwise a post that
    // is slow to answer would have its ring filled with repeats.
    for (int tick = 0; tick < 18; ++tick) {
        FSetup->RefreshTick();
    }
    EXPECT_EQ(QueuedCodes().size(), 11) << "nothing twice while it waits";

    ClearQueue();
    // The ring is empty again, so nothing but the loading flag can hold the requests back. State 0
    // is then tested the same way.
    FFrame->IsDataLoading = true;
    for (int tick = 0; tick < 9; ++tick) {
        FSetup->RefreshTick();
    }
    EXPECT_TRUE(QueuedCodes().isEmpty()) << "a configuration batch is being sent";
    FFrame->IsDataLoading = false;
    FFrame->State = 0;
    for (int tick = 0; tick < 9; ++tick) {
        FSetup->RefreshTick();
    }
    EXPECT_TRUE(QueuedCodes().isEmpty()) << "off line";
}

TEST_F(DevSetupTest, NewAddressRefusedWhenOutOfRangeOrTaken) {
    const QString wrong = "Вы указали неверный новый адрес устройтва!";
    const struct {
        int Addr;
        QString Error;
    } cases[] = {
        {0, wrong},
        {30, wrong},
        {6, "Адрес 0x06 уже занят другим устройством!"},
        {7, "Адрес 0x07 уже занят другим устройством!"},
        {29, ""},
        {5, ""},
    };
    // 29 is still accepted and 30 is out of range. 5 is the post's own address and passes, while 6
    // and 7 belong to the other post and the exchange terminal.
    for (const auto& c : cases) {
        EXPECT_EQ(FSetup->CheckNewAddress(c.Addr), c.Error) << c.Addr;
    }
    // Sending makes the same check itself and queues nothing when it fails, so it does not depend
    // on the caller having checked first.
    EXPECT_EQ(FSetup->SendNewAddress(6), "Адрес 0x06 уже занят другим устройством!");
    EXPECT_TRUE(Queued().isEmpty());
}

TEST_F(DevSetupTest, ConfigurationFollowsTheAddressOnlyWhenThePostConfirms) {
    QList<int> changed;
    QObject::connect(FSetup.get(), &TDevSetup::AddressChanged,
                     [&](int APost, quint8 AAddr) { changed << APost << AAddr; });
    EXPECT_EQ(FSetup->SendNewAddress(29), "Данные переданы");
    // The command goes to the old address 05, where the post still listens; d6 appears twice and
    // 1d is 29.
    EXPECT_EQ(Queued().value(0), QByteArray::fromHex("05d6d61d"));
    // An answer without "Ok" confirms nothing.
    MarkHeadSent();
    // The empty reply leaves the command at the head of the ring, so Acknowledge() below can
    // answer the same one. Until then Config and the frame must keep 5, or the program would
    // address a post that has not moved.
    Reply(0xD6, {});
    QCoreApplication::processEvents();
    EXPECT_EQ(Config->DeviceData[0].NetAddr, 5);
    EXPECT_EQ(FFrame->NetAddr, 5);

    Acknowledge(0xD6);
    EXPECT_EQ(FFrame->NetAddr, 29);
    EXPECT_EQ(Config->DeviceData[0].NetAddr, 29);
    // The signal came exactly once, with the post's index 0 and its new address.
    EXPECT_EQ(changed, QList<int>({0, 29}));
    EXPECT_TRUE(Queued().isEmpty()) << "acknowledged, not sent again";
    LoadConfig(FFolder.File("config.xml"));
    EXPECT_EQ(Config->DeviceData[0].NetAddr, 29) << "saved to the file";
}

TEST_F(DevSetupTest, RawPacketAndResetNeedTheAdministratorAndAWellFormedRequest) {
    EXPECT_EQ(FSetup->SendRawPacket("05 50"), "Доступ запрещен!");
    EXPECT_EQ(FSetup->SendReset(), "Доступ запрещен!");
    EXPECT_TRUE(Queued().isEmpty());

    FSetup->SetAdminMode(true);
    QStringList hundredAndOne;
    // Each of the 101 bytes is valid and the first is the post's address, so the length alone is
    // the reason for the refusal.
    for (int i = 0; i < 101; ++i) {
        hundredAndOne << "05";
    }
    const struct {
        QString Text;
        QString Message;
        QByteArray Queued;
    } cases[] = {
        {"05 50", "", QByteArray::fromHex("0550")},
        {"  05   2c ff ", "", QByteArray::fromHex("052cff")},
        {"05 ZZ", "Неверная строка", {}},
        {"05 100", "Неверная строка", {}},
        {"06 50", "Неверная строка", {}}, // another device's address
        {"05", "", {}},
        {"", "", {}},
        {hundredAndOne.join(' '), "Неверная строка", {}},
    };
    // Bytes are hexadecimal and may be separated by several spaces. 100 is more than one byte
    // holds and 06 is not the opened post, so both are refused. An empty line or an address alone
    // is ignored without a message.
    for (const auto& c : cases) {
        ClearQueue();
        EXPECT_EQ(FSetup->SendRawPacket(c.Text), c.Message) << c.Text.toStdString();
        EXPECT_EQ(Queued().value(0), c.Queued) << c.Text.toStdString();
    }
    ClearQueue();
    ASSERT_EQ(FSetup->SendRawPacket("05 50"), "");
    EXPECT_EQ(FFrame->BufferTx[FFrame->StartTx].NoCRC, 1);
    EXPECT_EQ(FFrame->TerminalState, 1) << "the next reply is captured";

    ClearQueue();
    EXPECT_EQ(FSetup->SendReset(), "");
    // The reset packet does not start with the post's address 05, so all four bytes are compared.
    EXPECT_EQ(Queued().value(0), QByteArray::fromHex("69886999"));
}

TEST_F(DevSetupTest, SupplyVoltageThatDoesNotParseIsRefusedAndNothingIsSent) {
    FSetup->Edit.ConfigMeasU = 1111;
    // 700 would be 70000 hundredths of a volt, more than the two bytes in the packet can hold. A
    // refusal must leave Edit alone as well, which the marker value 1111 shows.
    for (const QString text : {"abc", "", "12,5,1", "700", "-1"}) {
        EXPECT_EQ(FSetup->CalibrateSupplyVoltage(text), "Неверное значение напряжения!")
            << text.toStdString();
    }
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(FSetup->Edit.ConfigMeasU, 1111);

    // The post reports 12.00 and 12.5 is entered, so 1250 (04e2) is sent and stored and the offset
    // is 0.5. Comma and point both work as the decimal sign, and spaces round the number are
    // dropped.
    FFrame->DevMeasU = 1200;
    EXPECT_EQ(FSetup->CalibrateSupplyVoltage(" 12,5 "), "Данные переданы");
    EXPECT_EQ(Queued().value(0), QByteArray::fromHex("054f04e2"));
    EXPECT_EQ(Config->DeviceData[0].ConfigMeasU, 1250);
    EXPECT_DOUBLE_EQ(FSetup->MeasUOffset, 0.5);
    ClearQueue();
    EXPECT_EQ(FSetup->CalibrateSupplyVoltage("12.34"), "Данные переданы");
    EXPECT_EQ(Queued().value(0), QByteArray::fromHex("054f04d2"));
}

TEST_F(DevSetupTest, SerialNumberLinesAreQuotedWhereTheyMustBe) {
    FFrame->SerialNumberString = "sn: 0102";
    FFrame->SerialVersionString = "FW-01";
    // The caption holds a semicolon, quotes and a line break, any of which would upset a line
    // separated by semicolons. The field is therefore put in quotes and its inner quotes are
    // doubled.
    const QString line =
        TDevSetup::SerialNumberLine(*FFrame, "Бокс 3; \"правый\"\nвход", FClock.NowValue());
    EXPECT_TRUE(line.startsWith("sn: 0102 FW-01; ")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(";\"Бокс 3; \"\"правый\"\"\nвход\"")) << line.toStdString();

    const QString file = FFolder.File("sernumbers.csv");
    EXPECT_EQ(FSetup->AddSerialNumber(file, "a"), "Серийный номер добавлен");
    // The second call must append: the two line ends counted below show that the first line is
    // still there.
    EXPECT_EQ(FSetup->AddSerialNumber(file, "b"), "Серийный номер добавлен");
    QFile csv(file);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count('\n'), 2) << "appended, one line each";
}

TEST_F(DevSetupTest, ReportedValuesAreComparedWithTheConfiguredOnes) {
    const auto reported = [&](const char* AKey) {
        // The key must exist in the settings table, since the result of the search is dereferenced
        // directly. With true as the last argument prices have one decimal: 25 reads as 2.5.
        return ReportedSetupValue(*FindSetupSetting(AKey), FFrame->DeviceConfig, *FFrame, true);
    };
    FFrame->DeviceConfig.ConfigPriceColdWater = 25;
    FFrame->DevPrices[0] = 30;
    EXPECT_FALSE(reported("ConfigPriceColdWater").Matches);
    EXPECT_EQ(reported("ConfigPriceColdWater").Text, "3.0");
    FFrame->DevPrices[0] = 25;
    EXPECT_TRUE(reported("ConfigPriceColdWater").Matches);
    EXPECT_EQ(reported("ConfigPriceColdWater").Text, "2.5");

    FFrame->DeviceConfig.ConfigDisplayBright = 10;
    FFrame->DevDisplayBright = 3;
    EXPECT_FALSE(reported("ConfigDisplayBright").Matches);
    FFrame->DeviceConfig.ConfigDisplayControl = 1; // automatic
    EXPECT_TRUE(reported("ConfigDisplayBright").Matches);

    // The post reports 3 for both configured types, 4 here and 3 below, so the configured type has
    // to choose the name. A reported 40 has no name and gives an empty text.
    FFrame->DeviceConfig.ConfigInverterType = 4;
    FFrame->DevInverterType = 3;
    EXPECT_TRUE(reported("ConfigInverterType").Matches);
    EXPECT_EQ(reported("ConfigInverterType").Text, "ESQ-210");
    FFrame->DeviceConfig.ConfigInverterType = 3;
    EXPECT_EQ(reported("ConfigInverterType").Text, "Elhart EMD-MINI");
    FFrame->DevInverterType = 40;
    EXPECT_EQ(reported("ConfigInverterType").Text, "");

    // With the dosing flag set, the configured power 40 is not what the report is compared with;
    // 99 counts as a match.
    FFrame->DeviceConfig.ConfigDozatronPena = 1;
    FFrame->DeviceConfig.ConfigPowerPena = 40;
    FFrame->DevPowerPena = 99;
    EXPECT_TRUE(reported("ConfigPowerPena").Matches) << "a dosing pump runs at 99";
    FFrame->DevDisplayClock = 1;
    EXPECT_EQ(reported("ConfigDisplayClock").Text, "Вкл.");
    // Known is false here because there is no reported value to compare the text with.
    EXPECT_FALSE(reported("ConfigAdText").Known);
}

// The statistics of the post, with an option store in memory.
class PostStatisticTest : public PostFixture {
protected:
    // The two functions read and write one option. They look into FOptions when called, not when
    // created, which matters because the map is declared after FStatistic.
    TPostStatistic FStatistic{[this](const QString& AName) { return FOptions.value(AName); },
                              [this](const QString& AName, const QString& AValue) {
                                  FOptions.insert(AName, AValue);
                                  return true;
                              }};
    QMap<QString, QString> FOptions;
};

TEST_F(PostStatisticTest, RowsInWholeMinutesWithNamesAndShares) {
    FFrame->DeviceConfig.Captions[1] = " Вода ";
    FFrame->DeviceConfig.Captions[15] = "Тест";
    // Seconds are cut to whole minutes, not rounded: 119 gives 1, 120 gives 2 and 7200 gives 120,
    // together 123. Shares are worked out from these minutes: 120 of 123 is 97.56, given as 97.6.
    FFrame->DevStatistic[1] = 119;
    FFrame->DevStatistic[2] = 120;
    FFrame->DevStatistic[5] = 3600 * 2;
    const QList<TStatisticRow> rows = StatisticRows(*FFrame);
    ASSERT_EQ(rows.size(), 16);
    // Rows 0 and 15 have fixed names, so the caption set for 15 is ignored. Other captions lose
    // their outer spaces, and a row without one shows its number.
    EXPECT_EQ(rows[0].Name, "Пауза");
    EXPECT_EQ(rows[1].Name, "Вода");
    EXPECT_EQ(rows[3].Name, "3");
    EXPECT_EQ(rows[15].Name, "Уборка поста");
    EXPECT_EQ(rows[1].Minutes, 1u);
    EXPECT_EQ(rows[2].Minutes, 2u);
    EXPECT_EQ(rows[5].Minutes, 120u);
    EXPECT_DOUBLE_EQ(rows[1].Percent, 0.8); // 1 of 123 minutes
    EXPECT_DOUBLE_EQ(rows[5].Percent, 97.6);
    // With no time recorded the total is 0, and the share must be 0 rather than the result of a
    // division by zero.
    FFrame->DevStatistic = {};
    EXPECT_DOUBLE_EQ(StatisticRows(*FFrame)[5].Percent, 0);
}

TEST_F(PostStatisticTest, ResetTimeStoredOnlyWhenThePostAcknowledged) {
    // Opening asks the post for its figures at once; with no stored option the text has to say
    // that there is no data.
    FStatistic.Open(FFrame.get());
    EXPECT_EQ(QueuedCodes(), QList<int>({0x2C}));
    EXPECT_EQ(FStatistic.LastResetText(), "Последний сброс статистики:\r\nНет данных");
    ClearQueue();

    EXPECT_EQ(FStatistic.SendReset(), "Команда на сброс статистики отправлена");
    EXPECT_EQ(QueuedCodes(), QList<int>({0x2D}));
    EXPECT_TRUE(FOptions.isEmpty()) << "queued is not done";
    MarkHeadSent();
    // A reply without "Ok" must leave the command waiting, so that the next reply can still
    // complete it.
    Reply(0x2D, {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(FOptions.isEmpty()) << "no \"Ok\"";

    Reply(0x2D, WithOk({}));
    QCoreApplication::processEvents();
    // The option name ends with the post's index, 0, so each post has its own reset time.
    EXPECT_EQ(FOptions.value("LAST_RESET_STAT_0"), "05.03.2026 14:07:09");
    EXPECT_TRUE(QueuedCodes().isEmpty()) << "acknowledged once, not sent again";
    EXPECT_EQ(FStatistic.LastResetText(), "Последний сброс статистики:\r\n05.03.2026 14:07:09");

    // A full ring: nothing queued, nothing stored, nothing said.
    while (FreeTxRoom(*FFrame) > 0) {
        FFrame->SendCommand(0x50, 0);
    }
    FOptions.clear();
    // The empty text is how a caller learns that the command was not queued.
    EXPECT_EQ(FStatistic.SendReset(), "");
    EXPECT_FALSE(QueuedCodes().contains(0x2D));
}

} // namespace
