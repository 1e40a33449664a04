/*
 * Checks the terminal's bonus arithmetic as plain functions, then its protocol through a frame fed
 * with raw replies. The protocol tests compare whole packets or command codes in the transmit
 * ring, so both the content and the order of what the frame queues matter. Several tests depend on
 * a sequence of states: a counter reading or receipt word has meaning only against the one before
 * it. Configuration changed after SetUp reaches the frame's own copy through LoadDeviceConfig.
 */
#include "devices/exchange/exch_bonus.h"
#include "exch_fixture.h"

#include <QRegularExpression>

namespace {

// ---- Bonus tiers and helpers ----

TEST(ExchBonus, TiersWithTheirBounds) {
    TExchBonusSettings settings;
    settings.UseExchBonus = 1;
    // Each row is lower bound, upper bound, percent and type. The last row's upper bound of 0 does
    // not close it: 1000 still gets its 10 %.
    settings.Tiers = {{0, 199, 0, 0}, {200, 499, 5, 0}, {500, 0, 10, 0}};
    struct TCase {
        qint32 Summa;
        qint64 Expected;
    };
    const TCase cases[] = {
        {199, 199},   // top of the first tier, 0 %
        {200, 210},   // lower bound of the second tier gets its 5 %
        {300, 315},   // inside the second tier
        {499, 523},   // 499 * 5 / 100 = 24 (truncated)
        {500, 550},   // equal to the last tier's lower bound: that tier
        {1000, 1100}, // beyond the table: the last tier
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ExchCardNewBalance(settings, c.Summa, 0, 0), c.Expected) << c.Summa;
    }
    // The tier for 300 now has type 1, so its 5 % is not given and the result is the old balance
    // plus the sum, 50 + 300 = 350.
    settings.Tiers[1].BonusType = 1;
    EXPECT_EQ(ExchCardNewBalance(settings, 300, 50, 0), 350) << "a tier of another type: none";
    settings.UseExchBonus = 0;
    EXPECT_EQ(ExchCardNewBalance(settings, 1000, 50, 0), 1050);
    // With the tier table off, the percent comes from the last argument: 1000 + 50 + 7 % of 1000 =
    // 1120.
    settings.UseIndividualBonusRFID = 1;
    EXPECT_EQ(ExchCardNewBalance(settings, 1000, 50, 7), 1120) << "the card's own bonus";
}

TEST(ExchBonus, RoundingAndCardNumberText) {
    // Exact halves go to the even neighbour: 25.5 becomes 26 and 24.5 becomes 24. The third case,
    // 24.6, is no half and rounds up as usual.
    EXPECT_EQ(PercentRoundedEven(255, 10), 26);
    EXPECT_EQ(PercentRoundedEven(245, 10), 24);
    EXPECT_EQ(PercentRoundedEven(246, 10), 25);
    // The plain form is the whole number in decimal. The split form prints the byte above the low
    // 16 bits in three places and the low 16 bits in five: 0x01 and 0x002A give 1 and 42.
    EXPECT_EQ(FormatCardNumber(0xA1B2C3, false), "10597059");
    EXPECT_EQ(FormatCardNumber(0x01002A, true), "  1.   42");
}

// ---- Protocol ----

using ExchProtocol = ExchFixture;

TEST_F(ExchProtocol, StatusSumByVersion) {
    const QByteArray tail = QByteArray::fromHex("012C");
    // The same low half, 0x012C = 300, is read under both layouts. Version 80 adds the upper half
    // 0x0002, so 131072 + 300 = 131372.
    for (const auto& [version, expected] : {std::pair{80, 131372u}, std::pair{60, 300u}}) {
        Online(version);
        QByteArray d(version >= 76 ? 17 : 15, '\0');
        d[0] = char(0xFF);
        d[7] = 0x01;
        d[8] = 0x2C;
        d[13] = 0x00;
        d[14] = 0x02;
        // In the short reply "Ok" overwrites bytes 13 and 14, so the upper half set above exists
        // only in the long one.
        d.replace(version >= 76 ? 15 : 13, 2, "Ok");
        Reply(0x50, d);
        EXPECT_EQ(FFrame->Summa, expected) << version;
    }
}

TEST_F(ExchProtocol, StatusBeforeTheVersionIsKnownIsReadByItsLength) {
    // A terminal from version 76 on answers with "Ok" at 15 before the
    // station knows its version: it still comes on line and is asked for it.
    QByteArray d(17, '\0');
    d[0] = char(0xFF);
    d[8] = 0x05;
    // Byte 14 is the low byte of the upper half, so the sum is 0x00010005. Reading the reply by
    // the short layout would lose the 0x10000.
    d[14] = 0x01;
    d.replace(15, 2, "Ok");
    Reply(0x50, d);
    EXPECT_TRUE(FFrame->IsOnline());
    EXPECT_EQ(FFrame->Summa, 0x10005u);
    EXPECT_TRUE(QueuedCodes().contains(0x21));

    QByteArray version(31, '\0');
    // The version is the last data byte before "Ok". 80 = 0x50 comes back as the final byte of the
    // confirming packet 1E 2E 50.
    version[30] = 80;
    Reply(0x21, WithOk(version));
    EXPECT_TRUE(FFrame->IsRxVersion);
    EXPECT_EQ(FFrame->DevVersion.load(), 80);
    const QList<QByteArray> queued = Queued();
    EXPECT_TRUE(queued.contains(QByteArray::fromHex("1E2E50"))) << "the version is confirmed";
}

TEST_F(ExchProtocol, ShortVersionReplyIsVersionOneButAnswersNothing) {
    Online(0);
    // Online marks the version as received; taking that back makes the frame treat the next 0x21
    // reply as its first.
    FFrame->IsRxVersion = false;
    FFrame->SendCommand(0x21, 0);
    MarkHeadSent();
    // An empty reply has no "Ok", so it sets the version to 1 without completing the command,
    // which is why 0x21 is still at the head of the ring.
    Reply(0x21, {});
    EXPECT_EQ(FFrame->DevVersion.load(), 1);
    EXPECT_TRUE(FFrame->IsRxVersion);
    // The command stays in flight; the terminal's return count is asked for
    // in the acceptor counters of its old firmware.
    EXPECT_EQ(QueuedCodes(), (QList<int>{0x21, 0x8A}));
}

TEST_F(ExchProtocol, PriceMismatchRepairsOnlyTheDifferingPriceInItsWidth) {
    Config.Update([](TConfigData& c) {
        c.ExchData[0].ConfigPriceMoney1Hoper = 10;
        c.ExchData[0].ConfigPriceMoney2Hoper = 5;
        c.ExchData[0].ConfigPriceMoney3Hoper = 300;
        c.ExchData[0].ConfigPriceTicket = 20;
        c.ExchData[0].ConfigPricePaper = 100;
        c.ExchData[0].ConfigPriceMoney = 10;
    });
    // The frame compares against its loaded device configuration, so the new prices must be loaded
    // before the reply arrives.
    FFrame->LoadDeviceConfig();
    // Version 80: six 16-bit prices, the ticket price differs.
    Online(80);
    // The fourth price is 0x0019 = 25 while 20 is configured. The repair therefore carries 0x0014
    // in two bytes, and the five equal prices cause no packet.
    Reply(0x63, WithOk(QByteArray::fromHex("000A"
                                           "0005"
                                           "012C"
                                           "0019"
                                           "0064"
                                           "000A")));
    EXPECT_EQ(Queued(),
              (QList<QByteArray>{QByteArray::fromHex("1E5E0014"), QByteArray::fromHex("1E85")}))
        << "the repair, then the return count";

    // Version 60: one byte each (hopper 3 in two); the paper price differs.
    ClearQueue();
    Online(60);
    // Paper is 0x63 = 99 against 100, so one byte, 0x64, is sent. The hopper 3 price of 300 needs
    // its two bytes even in this old layout.
    Reply(0x63, WithOk(QByteArray::fromHex("0A00"
                                           "0500"
                                           "012C"
                                           "14"
                                           "63"
                                           "0A")));
    EXPECT_EQ(Queued(), QList<QByteArray>{QByteArray::fromHex("1E5F64")});

    // All equal: nothing.
    ClearQueue();
    Reply(0x63, WithOk(QByteArray::fromHex("0A00"
                                           "0500"
                                           "012C"
                                           "14"
                                           "64"
                                           "0A")));
    EXPECT_TRUE(Queued().isEmpty());
}

TEST_F(ExchProtocol, PriceAboveOneByteIsRefusedBelowVersion76) {
    Online(60);
    // 300 = 0x012C does not fit in the single price byte of version 60. The refusal comes before
    // both the queue and the configuration are touched, so station and terminal keep the same
    // price.
    EXPECT_FALSE(FFrame->SetTicketPrice(300));
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(Config->ExchData[0].ConfigPriceTicket, 20) << "not stored either";
    Online(80);
    EXPECT_TRUE(FFrame->SetTicketPrice(300));
    EXPECT_EQ(Queued(), QList<QByteArray>{QByteArray::fromHex("1E5E012C")});
    EXPECT_EQ(Config->ExchData[0].ConfigPriceTicket, 300);
}

TEST_F(ExchProtocol, TooLongAdTextSendsNothingAndSaysSo) {
    EXPECT_FALSE(FFrame->SetAdText(QString(199, 'A')));
    EXPECT_FALSE(FFrame->LastError.isEmpty());
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_TRUE(FFrame->SetAdText(QStringLiteral("Я")));
    // The letter goes out as its Windows-1251 byte DF, followed by a space (20), so one character
    // gives two data bytes.
    EXPECT_EQ(Queued(), QList<QByteArray>{QByteArray::fromHex("1E52DF20")});
}

TEST_F(ExchProtocol, ScheduleOnLineAsksStatusAndCountersOnly) {
    Online(80);
    const TDateTime now = CurrentClock().NowValue();
    // Setting the last times to the current clock value keeps the periodic requests from falling
    // due. The manual clock stands still during the loop, so only the fixed schedule shows.
    FFrame->TimePriceChecking = FFrame->TimeOptionsReq = FFrame->TimeSynhronTime = now;
    FFrame->IsBroadcastRequested = true;
    QList<int> codes;
    // One pass is 11 requests, ten for status and one for counters, so 22 calls cover two passes
    // and show that the step wraps round.
    for (int i = 0; i < 22; ++i) {
        quint8 buffer[16] = {};
        ASSERT_EQ(FFrame->GetNextRequest(buffer, 16), 2);
        EXPECT_EQ(buffer[0], 30);
        codes.append(buffer[1]);
    }
    QList<int> expected;
    for (int pass = 0; pass < 2; ++pass) {
        // Steps 0..8, 10, 11 (9 is skipped).
        expected << 0x50 << 0x50 << 0x50 << 0x50 << 0x50 << 0x50 << 0x50 << 0x50 << 0x50 << 0x50
                 << 0x8A;
    }
    EXPECT_EQ(codes, expected);
}

TEST_F(ExchProtocol, ReceiptWordPrintsOnceAndResetsOnce) {
    Online(80);
    // The top bit selects pay type 4 and the lower bits are the sum: 0x8064 is 0x64 = 100. The
    // second, identical word must neither print nor queue another reset.
    Status(0xFF, 0, 0, 0, 0x8064);
    Status(0xFF, 0, 0, 0, 0x8064);
    ASSERT_EQ(FReceipts.size(), 1);
    EXPECT_EQ(FReceipts[0].Summa, 100);
    EXPECT_EQ(FReceipts[0].PayType, 4);
    EXPECT_EQ(FReceipts[0].Item, "Мойка авто");
    EXPECT_EQ(QueuedCodes().count(0xDD), 1);
    // A zero word ends the first receipt, so the next non-zero one counts as new. 0x0032 has no
    // top bit: 50 with pay type 1.
    Status(0xFF, 0, 0, 0, 0);
    Status(0xFF, 0, 0, 0, 0x0032);
    ASSERT_EQ(FReceipts.size(), 2);
    EXPECT_EQ(FReceipts[1].PayType, 1);
    EXPECT_EQ(QueuedCodes().count(0xDD), 2);
}

TEST_F(ExchProtocol, DispensingAcrossACounterWrapCountsTheTokens) {
    Online(80);
    const auto counters = [](quint16 AHoper1) {
        QByteArray d(14, '\0');
        d[10] = char(AHoper1 >> 8);
        d[11] = char(AHoper1);
        return WithOk(d);
    };
    // The order matters: the reading taken while idle is the baseline, the sum of 100 is seen
    // before dispensing starts, and the count is worked out from the reading after the terminal is
    // idle again.
    Status(0xFF, 0);
    Reply(0x8A, counters(65534)); // idle snapshot
    Status(0xFF, 100);
    Status(0x01, 0); // dispensing tokens
    Status(0xFF, 0);
    // In 16 bits 3 - 65534 is 5, so the wrap needs no special case in the expected result. 100 at
    // a price of 20 also gives 5.
    Reply(0x8A, counters(3)); // 65534 + 5 wrapped
    EXPECT_EQ(FFrame->CountLastHoper1, 5);
    EXPECT_EQ(FFrame->View.ValText, "5 / 5");
    const QStringList reports = LogTexts(10);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith("Выдача 5 жетонов на 100")) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains("(ожидалось 5)"));
}

TEST_F(ExchProtocol, PriceZeroReportsWithoutDividing) {
    Config.Update([](TConfigData& c) { c.ExchData[0].ConfigPriceMoney = 0; });
    FFrame->LoadDeviceConfig();
    Online(80);
    QByteArray idle(14, '\0');
    Status(0xFF, 0);
    Reply(0x8A, WithOk(idle));
    Status(0xFF, 50);
    Status(0x02, 0);
    Status(0xFF, 0);
    QByteArray after(14, '\0');
    // The counter rises from 0 to 3. With the price at 0 the expected count is shown as 0 instead
    // of being 50 divided by 0.
    after[13] = 3;
    Reply(0x8A, WithOk(after));
    EXPECT_EQ(FFrame->View.ValText, "3 / 0");
}

TEST_F(ExchProtocol, CountersAreBookedUnderTheTerminalsShiftNumber) {
    Online(80);
    QByteArray d(14, '\0');
    // Byte 1 is the low byte of the first counter, which becomes the starting value 7. The shift
    // table knows the terminal as device 10, while payments and logs name it 100.
    d[1] = 7;
    Reply(0x8A, WithOk(d));
    // Two wash posts: the terminal is device 10.
    EXPECT_EQ(
        Value("SELECT SUMMA_BEGIN FROM SMENA_DEVICE WHERE DEV_ID = 10 AND SMENA_ID = -1").toInt(),
        7);
}

} // namespace
