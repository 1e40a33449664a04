/*
 * Feeds raw reply bytes to a vacuum post's frame through TDustHarness and checks two results: the
 * fields the frame decoded and the command packets it queued in answer. The harness's first
 * argument picks the new-price or old-price variant, which differ in status layout and in what is
 * asked when the post comes on line. That first status queues a burst of requests, so many tests
 * send one status and clear the queue before the step they measure. Packets are compared as hex: a
 * leading byte, 0x28 here, then the command code and its data.
 */
#include "bus_test_support.h"
#include "dust_harness.h"

#include <gtest/gtest.h>

namespace {

class DustFrame : public testing::Test {
protected:
    void SetUp() override { InstallClock(&FClock); }
    // The clock is taken out while FClock still exists, because the fixture's members are
    // destroyed after TearDown and the installed pointer would outlive them.
    void TearDown() override { InstallClock(nullptr); }

    TManualClock FClock{QDateTime(QDate(2026, 4, 7), QTime(10, 15, 0))};
    TLinkLogCapture FLog;
};

// Builds a price or settings style payload: one byte per value, then the "Ok" mark that closes a
// good reply. The position of a value in the list is its byte offset in the reply.
QByteArray Prices(std::initializer_list<int> ABytes) {
    QByteArray data;
    for (const int value : ABytes) {
        data.append(char(value));
    }
    return data + "Ok";
}

} // namespace

TEST_F(DustFrame, NewPriceStatusGivesStateAndTileTexts) {
    struct TCase {
        quint8 Master;
        qint32 State;
        const char* Text;
        int DustType;
    } cases[] = {
        {0, 0x5, "Пауза", 0},    {5, 0x80001, "Воск", 0},       {6, 0x1001, "Осмос", 0},
        {7, 0x401, "Воздух", 0}, {8, 0x801, "Режим  Тест", 0},  {9, 0x1001, "Осмос", 0},
        {255, 0x3, "", 0},       {3, 0x1, "Пена под давл.", 0},
    };
    // A fresh harness for each row keeps the state of one status from leaking into the next.
    // Masters 6 and 9 both decode to 0x1001 and share a text, while 255 sets bit 1 and gives an
    // empty one. The sum is the same 123 throughout, so it must come through whatever the master
    // is.
    for (const TCase& item : cases) {
        // The cast makes the trace print a number; a quint8 would be streamed as a character.
        SCOPED_TRACE(int(item.Master));
        TDustHarness dust(true);
        dust.Reply(0x50, TDustHarness::NewStatus(item.Master, 123));
        EXPECT_EQ(dust.Frame().State, item.State);
        EXPECT_EQ(dust.Frame().StateText, QString::fromUtf8(item.Text));
        EXPECT_EQ(dust.Frame().Summa, 123);
        EXPECT_EQ(dust.Frame().IsTest, item.Master == 8);
    }
}

TEST_F(DustFrame, EmptyCaptionsFallBackToTheKindsNames) {
    TDustHarness dust(true);
    // With no captions set, the tile text comes from the names of kind 1. GetStateStr does not
    // follow the kind: for the same state from master 7 it still answers "Воздух" while StateText
    // says "Моющ. средс".
    dust.Frame().ConfigCaptions = {};
    dust.Frame().ConfigDustType = 1;
    dust.Reply(0x50, TDustHarness::NewStatus(6, 10));
    EXPECT_EQ(dust.Frame().StateText, "Пар+пылесос");
    dust.Reply(0x50, TDustHarness::NewStatus(7, 10));
    EXPECT_EQ(dust.Frame().StateText, "Моющ. средс");
    EXPECT_EQ(dust.Frame().GetStateStr(dust.Frame().State), "Воздух");
}

TEST_F(DustFrame, OldPriceStatusGivesStateAndPaidTime) {
    struct TCase {
        quint8 X, Master, Slave;
        int TimePaid;
        qint32 State;
        const char* Text;
        // An empty string here means that no money text may be shown. That is the case for a paid
        // time of 1002, while 95 is shown as "95 сек.".
        const char* Money;
    } cases[] = {
        {0, 0, 0, 0, 0x5, "---", "0"},
        {6, 0, 0, 95, 0x1001, "Пылесос", "95 сек."},
        {0, 0, 1, 95, 0x1001, "Пылесос", "95 сек."},
        {7, 0, 2, 40, 0x401, "Воздух", "40 сек."},
        {5, 2, 2, 1002, 0x80001, "---", ""},
        {6, 0, 0, 1002, 0x1001, "Пылесос", ""},
    };
    // The running function can come from X or from Slave: X 6 with slave 0 and X 0 with slave 1
    // both give 0x1001.
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Text);
        TDustHarness dust(false);
        dust.Reply(0x50,
                   TDustHarness::OldStatus(item.X, item.Master, item.Slave, 30, item.TimePaid));
        EXPECT_EQ(dust.Frame().State, item.State);
        EXPECT_EQ(dust.Frame().StateText, QString::fromUtf8(item.Text));
        const QString money = QString::fromUtf8(item.Money);
        // The empty case needs its own check, since startsWith with an empty string is true for
        // any text. For the rest just the beginning is compared.
        if (money.isEmpty()) {
            EXPECT_TRUE(dust.Frame().SummaText.isEmpty());
        } else {
            EXPECT_TRUE(dust.Frame().SummaText.startsWith(money));
        }
    }
}

TEST_F(DustFrame, ComingOnLineReadsVersionAndInTheNewVariantPricesAndSettings) {
    for (const bool newPrice : {true, false}) {
        SCOPED_TRACE(newPrice);
        TDustHarness dust(newPrice);
        dust.Reply(0x50,
                   newPrice ? TDustHarness::NewStatus(0, 0) : TDustHarness::OldStatus(0, 0, 0, 0));
        // The new variant asks for version, prices and settings; the old one asks for the version
        // alone, as its settings arrive inside the status.
        const QList<int> expected = newPrice ? QList<int>{0x21, 0x62, 0x64} : QList<int>{0x21};
        EXPECT_EQ(dust.QueuedCodes(), expected);
        dust.ClearQueue();
        dust.Reply(0x50,
                   newPrice ? TDustHarness::NewStatus(6, 5) : TDustHarness::OldStatus(6, 0, 0, 5));
        // The post was already on line, so a second status with another state must not start the
        // burst again.
        EXPECT_TRUE(dust.QueuedCodes().isEmpty());
        // Off line and back: the burst again.
        dust.Frame().SetState(0);
        dust.Frame().ShowState();
        EXPECT_EQ(dust.Frame().StateText, "---");
        dust.Reply(0x50,
                   newPrice ? TDustHarness::NewStatus(0, 0) : TDustHarness::OldStatus(0, 0, 0, 0));
        EXPECT_EQ(dust.QueuedCodes(), expected);
    }
}

TEST_F(DustFrame, PriceMismatchIsRepairedInBothLayouts) {
    {
        SCOPED_TRACE("per-minute layout");
        TDustHarness dust(true, true);
        auto& f = dust.Frame();
        f.ConfigPriceAirNew = 5;
        f.ConfigPriceDustNew = 6;
        f.ConfigPriceMoney = 10;
        f.ConfigPricePaper = 50;
        f.ConfigPriceTicket = 20;
        f.ConfigPriceMode3New = 7;
        // Mode 3 at 5, air at 6, ticket, paper, money, vacuum at 8..11.
        dust.Reply(0x62, Prices({0, 0, 0, 0, 0, 7, 4, 0, 20, 50, 1, 9}));
        // Three bytes differ: air at offset 6 is 4 instead of 5, money at 10 is 1 instead of 10,
        // vacuum at 11 is 9 instead of 6. Each gets its own command carrying the configured value,
        // and the matching mode 3, ticket and paper prices get none. The mismatch is logged once
        // for the reply, not once per price.
        EXPECT_EQ(dust.QueuedCodes(), (QList<int>{0x5C, 0x41, 0x60}));
        EXPECT_EQ(dust.Queued()[0].toHex(), "285c05");
        EXPECT_EQ(dust.Queued()[1].toHex(), "284106");
        EXPECT_EQ(dust.Queued()[2].toHex(), "28600a");
        EXPECT_EQ(FLog.Count("Цены не равны!!!!!"), 1);
        dust.ClearQueue();
        dust.Reply(0x62, Prices({0, 0, 0, 0, 0, 7, 5, 0, 20, 50, 10, 6}));
        EXPECT_TRUE(dust.QueuedCodes().isEmpty());
    }
    {
        SCOPED_TRACE("state price layout");
        TDustHarness dust(true, false);
        auto& f = dust.Frame();
        // Byte i of the reply belongs to state i + 1, so entry 0 is not compared with a reply
        // byte. Offset 2 holds 9 where state 3 wants 3, and offset 6 holds 8 where state 7 wants
        // 7. The command is 0x55 plus the state number: 0x58 and 0x5C. The same 0x5C carries the
        // air price in the per-minute layout. Paper at offset 9 is 49 instead of 50, hence 0x5F.
        f.ConfigPriceState = {0, 1, 2, 3, 4, 5, 6, 7};
        f.ConfigPricePaper = 50;
        f.ConfigPriceMoney = 10;
        dust.Reply(0x62, Prices({1, 2, 9, 4, 5, 6, 8, 0, 0, 49, 10, 0}));
        EXPECT_EQ(dust.QueuedCodes(), (QList<int>{0x58, 0x5C, 0x5F}));
        EXPECT_EQ(dust.Queued()[1].toHex(), "285c07");
        EXPECT_EQ(f.DevPriceState[3], 9);
    }
}

TEST_F(DustFrame, OldPriceSettingsAreRepairedAtEveryStatusButNotWhileACardIsRead) {
    TDustHarness dust(false);
    auto& f = dust.Frame();
    f.ConfigPriceMoney = 10;
    f.ConfigCreditTime = 30;
    f.ConfigPriceAir = 20;
    // The last three arguments are the money price, credit time and air price the post reports.
    // This first status takes the post on line, and its burst is dropped so that the loop sees
    // repairs alone.
    dust.Reply(0x50, TDustHarness::OldStatus(0, 0, 0, 0, 0, 0, 9, 30, 20));
    dust.ClearQueue();
    for (int turn = 0; turn < 2; ++turn) {
        dust.Reply(0x50, TDustHarness::OldStatus(0, 0, 0, 0, 0, 0, 9, 31, 20));
        // Money 9 against 10 gives 0x90 and credit 31 against 30 gives 0x91; the air price agrees.
        // The second turn expects both again, because the post still reports the old values.
        EXPECT_EQ(dust.QueuedCodes(), (QList<int>{0x90, 0x91}));
        dust.ClearQueue();
    }
    // A card at the reader: only the card is read.
    dust.Reply(0x50, TDustHarness::OldStatus(0, 0, 0, 0, 0, 1, 9, 31, 20));
    EXPECT_EQ(dust.QueuedCodes(), (QList<int>{0x53}));
}

TEST_F(DustFrame, ValuesBeyondTheirCommandAreRefusedNotCut) {
    TDustHarness dust(false);
    auto& f = dust.Frame();
    f.ConfigPriceMoney = 300; // from the settings file
    for (int turn = 0; turn < 3; ++turn) {
        // The reported 44 is what 300 becomes when cut to one byte (300 - 256), so a cut value
        // would pass here as a match. The refusal is logged once although three statuses raise it.
        dust.Reply(0x50, TDustHarness::OldStatus(0, 0, 0, 0, 0, 0, 44));
        dust.ClearQueue();
    }
    EXPECT_EQ(FLog.Count("не помещается в команду"), 1);
    EXPECT_FALSE(f.SetMoneyPostPrice(256));
    EXPECT_TRUE(f.LastError.contains("256"));
    EXPECT_FALSE(f.SetCreditTime(1000));
    EXPECT_TRUE(dust.QueuedCodes().isEmpty());
    EXPECT_EQ(f.ConfigCreditTime, 0);
    EXPECT_FALSE(f.SendSumma(70000));
    // 65535 is the largest sum that fits the two data bytes of 0x81; the refused 70000 leaves no
    // packet behind.
    EXPECT_TRUE(f.SendSumma(65535));
    EXPECT_EQ(dust.Queued().last().mid(1, 3).toHex(), "81ffff");
}

TEST_F(DustFrame, AcknowledgementOf0x80) {
    TDustHarness dust(true);
    dust.Reply(0x50, TDustHarness::NewStatus(0, 40));
    dust.ClearQueue();
    // Without "Ok" nothing changes.
    dust.Frame().SendCommand(0x80, 1);
    // The reply is matched against a command that has gone out, so the head slot is marked as sent
    // first. Clearing the burst above put 0x80 at the head.
    dust.MarkHeadSent();
    dust.Reply(0x80, "No");
    EXPECT_EQ(dust.Frame().Summa, 40);
    // The refused command keeps its slot, which lets the later "Ok" still complete it.
    EXPECT_EQ(dust.QueuedCodes(), (QList<int>{0x80}));
    EXPECT_EQ(FLog.Count("Answer Wrong "), 1);
    // The plain pay-out with "Ok" clears the sum and frees the slot.
    dust.Reply(0x80, "Ok");
    EXPECT_EQ(dust.Frame().Summa, 0);
    EXPECT_TRUE(dust.QueuedCodes().isEmpty());
    // An amount taken to a card leaves the sum to the next status reply.
    dust.Reply(0x50, TDustHarness::NewStatus(0, 40));
    dust.Frame().SendReturnSumma(30);
    dust.MarkHeadSent();
    dust.Reply(0x80, "Ok");
    EXPECT_EQ(dust.Frame().Summa, 40);
}

TEST_F(DustFrame, SettingsReplyInItsThreeForms) {
    // The offset of "Ok" tells the three forms apart: each longer form adds fields, and those a
    // shorter form lacks stay 0.
    for (const int okAt : {12, 16, 18}) {
        SCOPED_TRACE(okAt);
        TDustHarness dust(true);
        QByteArray data(okAt, char(0));
        data[0] = 1;
        data[11] = 1;
        if (okAt >= 16) {
            // The free pause time is two bytes, high byte first: 0x012C is 300. The length check
            // also keeps the index inside the shorter array.
            data[12] = 0x01;
            data[13] = 0x2C;
        }
        if (okAt >= 18) {
            data[17] = 9;
        }
        dust.Reply(0x64, data + "Ok");
        const auto& f = dust.Frame();
        EXPECT_EQ(f.DevDisplayType, 1);
        EXPECT_EQ(f.DevReturnBalance, 1);
        EXPECT_EQ(f.DevFreePauseTime, okAt >= 16 ? 300 : 0);
        EXPECT_EQ(f.DevDisplayBright, okAt >= 18 ? 9 : 0);
    }
}

TEST_F(DustFrame, RequestScheduleAndClock) {
    TDustHarness dust(true);
    auto& f = dust.Frame();
    quint8 buffer[16] = {};
    EXPECT_EQ(f.GetNextRequest(buffer, 16), 2);
    EXPECT_EQ(buffer[1], 0x50); // off line: status only
    dust.Reply(0x50, TDustHarness::NewStatus(0, 0));
    f.ReqStep = 0;
    QList<int> codes;
    for (int i = 0; i < 12; ++i) {
        const int len = f.GetNextRequest(buffer, 16);
        codes.append(buffer[1]);
        if (buffer[1] == 0x51) {
            EXPECT_EQ(len, 9);
            // Hour 10, minute 15, second 0, then the weekday counted from Monday as 0 (7 April
            // 2026 is a Tuesday, so 1), day 7, month 4 and year 26. With the two leading bytes
            // that makes 9.
            EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer + 2), 7).toHex(), "0a0f000107041a");
        }
    }
    // Step 7 is skipped; the twelfth call opens the next cycle, where the
    // hourly requests are not due yet.
    EXPECT_EQ(codes,
              (QList<int>{0x50, 0x62, 0x50, 0x4A, 0x50, 0x51, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50}));
}

TEST_F(DustFrame, SendersBuildTheirPackets) {
    TDustHarness dust(true);
    auto& f = dust.Frame();
    f.SendValuta(0, {}, 1);
    f.SendValuta(8, "BYN", 1);
    f.ConfigFreePauseTime = 600;
    f.ConfigWaitCredit = 3;
    f.SendDeviceConfig();
    EXPECT_TRUE(f.SetPortBit(0x0201, 2));
    EXPECT_TRUE(f.SetCaptionText("Пар", 6));
    const QList<QByteArray> q = dust.Queued();
    EXPECT_EQ(q[0].toHex(), "28dbdb00000000");
    EXPECT_EQ(q[1].toHex(), "28dbdbc842594e");
    // After the code 0xD0 come 16 data bytes. The credit wait of 3 sits at offset 6, and the pause
    // of 600 at offsets 12 and 13 as 0x0258, the same place it has in the settings reply.
    EXPECT_EQ(q[2].toHex(), "28d0"
                            "000000000000"
                            "03"
                            "0000000000"
                            "0258"
                            "0000");
    // Row 2 goes out as 0xA2 with the low byte of the mask, while the configuration keeps the full
    // 0x0201.
    EXPECT_EQ(q[3].toHex(), "28a201");
    // Caption 6 goes out as 0xB6, a space and the text in Windows-1251, where "Пар" is cf e0 f0.
    EXPECT_EQ(q[4].toHex(), "28b620cfe0f0");
    EXPECT_EQ(Config->DustData[0].PortBits[2], 0x0201);
    EXPECT_EQ(Config->DustData[0].Captions[6], "Пар");
    EXPECT_FALSE(f.SetAdText(QString(200, 'x')));
}
