/*
 * Hand-written reply bytes are fed to a post device, and the tests check the decoded fields, the
 * commands put in the send queue, the log lines, the hook calls and the database records. Reply
 * hands a command code and its data to FFrame, and WithOk adds the "Ok" mark that a status or an
 * acknowledgement needs to be accepted. The tests share the fixture's device, Config, clock and
 * sink, so version and configuration are set before the reply, and the queue is cleared between
 * steps. Two fixtures differ: PostFuzz sends random replies, and PostShowState calls ShowState
 * directly.
 */
#include "bus_test_support.h"
#include "data/card_number.h"
#include "data/money.h"
#include "devices/post/post_tile_model.h"
#include "post_test_support.h"

#include <QRandomGenerator>

namespace {

// Spaces only group the digits by field. Values of several bytes are written high byte first, so
// "1234" gives 0x12 and then 0x34.
QByteArray Hex(const char* AHex) {
    return QByteArray::fromHex(QByteArray(AHex).replace(" ", ""));
}

// One status reply with the inputs that choose its layout and the values it must decode to.
// DevVersion goes to the device and DevVersionSetting to the configuration; version 70 is read in
// the long layout with setting 0 and in the short one with setting 1.
struct TStatusCase {
    const char* Name;
    int DevVersion;
    int DevVersionSetting;
    const char* Data; // before the "Ok"
    qint32 State;
    qint32 Summa;
    qint32 SummaBonus;
    quint8 TestMode;
    const char* StateText;
};

} // namespace

class PostReplies : public PostFixture {
protected:
    void SetDevVersionSetting(int AValue) {
        Config.Update([AValue](TConfigData& c) { c.DevVersion = AValue; });
    }
    // Collects log text for the whole test, so a count includes the lines of all earlier steps.
    TLinkLogCapture FLog;
};

TEST_F(PostReplies, StatusDecodingByVersionAndLayout) {
    // The long layout has 13 data bytes, with the amount in the four after the first seven. Below
    // version 76 these are a 16-bit amount and a 16-bit bonus, from 76 on one 32-bit amount, so
    // "00011170" is 70000. The length is the same, hence only the version tells them apart. The
    // short layout has a 16-bit amount, no bonus, and a test-mode byte that may be absent.
    const std::vector<TStatusCase> cases = {
        {"program 3, long layout, bonus", 70, 0, "03 03 01 00 00 00 00 1234 0010 00 00", 0x81,
         0x1234, 0x10, 0, "Пена под давл."},
        {"32-bit amount from version 76", 80, 0, "01 01 01 00 00 00 00 00011170 00 00", 0x11, 70000,
         0, 0, "Хол. вода"},
        {"16-bit amount before 76", 70, 0, "01 01 01 00 00 00 00 ffff 0000 00 00", 0x11, 65535, 0,
         0, "Хол. вода"},
        {"short layout, test mode from the state", 70, 1, "0f 0f 01 00 00 00 00 0064 00", 0x801,
         100, 0, 2, "Режим  Тест"},
        {"short layout with the test-mode byte", 70, 1, "00 00 01 00 00 00 00 0064 00 80", 0x5, 100,
         0, 0x80, "Пауза"},
        {"running code 255", 80, 0, "ff ff 01 00 00 00 00 00000000 00 00", 0x3, 0, 0, 0, "Готов"},
        {"unknown program code", 80, 0, "c8 c8 01 00 00 00 00 00000000 00 00", 0x1, 0, 0, 0,
         "Готов"},
    };
    for (const TStatusCase& item : cases) {
        SCOPED_TRACE(item.Name);
        SetDevVersionSetting(item.DevVersionSetting);
        // A new device for each row keeps the state and test mode of the previous row out of the
        // checks. Its version must be set before the reply, because decoding depends on it.
        FFrame = std::make_unique<TFrameDevice>(0, 5);
        FFrame->DevVersion = item.DevVersion;
        Reply(0x50, WithOk(Hex(item.Data)));
        // Each row expects bit 0, which a decoded status sets, and known codes add bits of their
        // own: program 1 gives 0x11. An unknown code such as 0xC8 leaves bit 0 alone.
        EXPECT_EQ(FFrame->State, item.State);
        EXPECT_EQ(FFrame->Summa, item.Summa);
        EXPECT_EQ(FFrame->SummaBonus, item.SummaBonus);
        EXPECT_EQ(FFrame->DevTestMode, item.TestMode);
        EXPECT_EQ(FFrame->GetStateStr(FFrame->State), QString(item.StateText));
    }
}

TEST_F(PostReplies, StatusWithoutOkChangesNothing) {
    FFrame->DevVersion = 80;
    FFrame->SendSumma(100, true, false, 1);
    // The command has to count as sent before a reply can answer it and free its slot.
    MarkHeadSent();
    // A complete version 80 status with amount 100, but with two zero bytes where the "Ok"
    // belongs. Neither state nor amount may be taken from it.
    Reply(0x50, Hex("03 03 01 00 00 00 00 00000064 00 00 00 00"));
    EXPECT_EQ(FFrame->State, 0);
    EXPECT_EQ(FFrame->Summa, 0);
    // Half of the mark, an "O" without its "k", is no acknowledgement: the command stays queued
    // and the counter stays 0.
    Reply(0x81, Hex("4f 00"));
    EXPECT_EQ(QueuedCodes(), QList<int>({0x81}));
    EXPECT_EQ(FFrame->StatisticCmdTxOk, 0);
    // A reply of a code the post table does not know never answers a command.
    ClearQueue();
    FFrame->SendDontUsePriority(1);
    MarkHeadSent();
    Reply(0xC3, WithOk({}));
    EXPECT_EQ(QueuedCodes(), QList<int>({0xC3}));
    // The right acknowledgement frees the slot and counts it.
    ClearQueue();
    FFrame->SendSumma(100, true, false, 1);
    MarkHeadSent();
    Reply(0x81, WithOk({}));
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(FFrame->StatisticCmdTxOk, 1);
    // Both 0x81 replies are logged, the rejected one as well as the accepted one, so the log shows
    // what arrived and not what was acted on.
    EXPECT_EQ(FLog.Count("Run Rx 81"), 2);
}

TEST_F(PostReplies, CardReceiptAndErrorBits) {
    Config.Update([](TConfigData& c) { c.UseRFID = 1; });
    FFrame->DevVersion = 80;
    int receipts = 0;
    FFrame->Hooks.NewCheckProduce = [&] { ++receipts; };
    // A card number and a pending receipt are set up beforehand, so that the reply has something
    // to clear and to report.
    FFrame->CardNumber = 77;
    FFrame->IsCheckSet = 1;
    // The byte after the amount carries flags, here 0x23. With that byte at zero, program 1
    // decodes to 0x11 in the table above; here bit 3 is added and the state becomes 0x19.
    Reply(0x50, WithOk(Hex("01 01 01 00 00 00 00 00000000 23 00")));
    EXPECT_EQ(FFrame->State, 0x19);
    EXPECT_EQ(FFrame->ErrorCode, 0x200);
    EXPECT_EQ(receipts, 1);
    EXPECT_EQ(FFrame->CardNumber, 0u);
    // The status carries no card number, so the device queues 0x53, the request whose reply brings
    // it.
    EXPECT_TRUE(QueuedCodes().contains(0x53));

    // During a broadcast turn the card is read by the turn itself.
    ClearQueue();
    FFrame->StepBroadcastRx = 1;
    Reply(0x50, WithOk(Hex("01 01 01 00 00 00 00 00000000 01 00")));
    EXPECT_FALSE(QueuedCodes().contains(0x53));

    // A zero flag byte clears the error code, the receipt mark and the init mark. The receipt hook
    // is not called a second time.
    FFrame->IsInitRFIDCard = true;
    Reply(0x50, WithOk(Hex("01 01 01 00 00 00 00 00000000 00 00")));
    EXPECT_EQ(FFrame->ErrorCode, 0);
    EXPECT_EQ(FFrame->IsCheckSet, 0);
    EXPECT_FALSE(FFrame->IsInitRFIDCard);
    EXPECT_EQ(receipts, 1);
}

// Reading a card takes two replies: 0x53 brings the number and moves the turn to step 2, then a
// new status lets the card be produced and moves it to step 3. The hook must not run on the number
// alone.
TEST_F(PostReplies, CardNumberThenFreshStatusProducesTheCard) {
    FFrame->DevVersion = 80;
    QList<bool> produced;
    FFrame->Hooks.ProduceRFIDCard = [&](bool AMode) { produced.append(AMode); };
    // A card lying on the reader since the start is not acted on.
    Reply(0x53, WithOk(Hex("00 00 00 07")));
    EXPECT_FALSE(FFrame->IsInitRFIDCard);
    EXPECT_EQ(FFrame->StepBroadcastRx, 0);
    // The first of the four bytes is dropped: 12 34 56 78 gives card 0x345678, which is 3430008 in
    // the decimal form of the label.
    Reply(0x53, WithOk(Hex("12 34 56 78")));
    EXPECT_EQ(FFrame->CardNumber, 0x345678u);
    // The label shows the card just read at once, in the station's format.
    FFrame->State = 1;
    EXPECT_EQ(DescribePostTile(*FFrame, FClock.NowValue()).CardText, "RFID: \n3430008");
    Config.Update([](TConfigData& c) { c.SpecRFID = 1; });
    EXPECT_EQ(DescribePostTile(*FFrame, FClock.NowValue()).CardText,
              "RFID: \n" + FormatCardNumber(0x345678, true));
    EXPECT_EQ(FFrame->StepBroadcastRx, 2);
    // The number reply itself queues the status request, which is what brings the second half of
    // the turn.
    EXPECT_EQ(QueuedCodes().last(), 0x50);
    Reply(0x50, WithOk(Hex("01 01 01 00 00 00 00 00000000 00 00")));
    EXPECT_EQ(produced, QList<bool>({true}));
    EXPECT_EQ(FFrame->StepBroadcastRx, 3);
}

TEST_F(PostReplies, AmountChangesAreLoggedOnTheFullAmount) {
    FFrame->DevVersion = 80;
    // Builds a version 80 status with the amount as four bytes, high byte first, and the program
    // left at 0 so that only the amount changes.
    const auto status = [&](quint32 ASumma) {
        QByteArray data = Hex("00 00 01 00 00 00 00");
        for (int shift = 24; shift >= 0; shift -= 8) {
            data.append(char(ASumma >> shift));
        }
        Reply(0x50, WithOk(data + Hex("00 00")));
    };
    status(100);
    // The first status may leave an entry of its own, so counting starts after it.
    FSink.Log.clear();
    // The warning depends on the size of the rise: 100 to 6099 is 5999 and passes quietly, while
    // 100 to 6100 is 6000 and is reported.
    status(6099);
    EXPECT_EQ(FLog.Count("VERY MANY ADDITION!!!"), 0);
    status(100);
    status(6100);
    EXPECT_EQ(FLog.Count("VERY MANY ADDITION!!!"), 1);
    // Three statuses give two entries, because the fall from 6099 to 100 is not recorded. Entry 1
    // is therefore the rise to 6100.
    ASSERT_EQ(FSink.Log.size(), 2);
    EXPECT_EQ(FSink.Log[1].EventType, 11);
    EXPECT_EQ(FSink.Log[1].Memo, "Состояние: Пауза (было: Пауза)  Сумма: " + FormatMoney(6100) +
                                     " (было: " + FormatMoney(100) + ")");
    EXPECT_EQ(FSink.Log[1].Param1, 0);

    FSink.Log.clear();
    status(65536);
    status(100); // lower, though its low 16 bits are higher
    status(65535);
    status(65536); // higher, though its low 16 bits are lower
    // The rises to 65536, to 65535 and again to 65536 are recorded, the fall to 100 is not.
    // Comparing only 16 bits would see 65536 as 0 and get the last step wrong.
    ASSERT_EQ(FSink.Log.size(), 3);
    EXPECT_TRUE(FSink.Log[2].Memo.contains(FormatMoney(65536) + " (было: " + FormatMoney(65535)));
}

TEST_F(PostReplies, ProgramChangeQueuesTheServerEvent) {
    Config.Update([](TConfigData& c) {
        c.SendDataToServer = 1;
        c.DeviceData[0].ConfigServerId = "17";
    });
    // The configuration was changed after the device was created, so it is loaded again for the
    // server id to take effect.
    FFrame->LoadDeviceConfig();
    FFrame->DevVersion = 80;
    QList<TPostServerEvent> events;
    FFrame->Hooks.QueueServerEvent = [&](const TPostServerEvent& AEvent) { events.append(AEvent); };
    Reply(0x50, WithOk(Hex("01 01 01 00 00 00 00 00000000 00 00")));
    EXPECT_TRUE(events.isEmpty()); // nothing ended yet
    const TDateTime started = FClock.NowValue();
    // The clock is moved in milliseconds, so the program runs for 90 seconds. The event is made
    // when the next status shows another program, and it describes the one that ended.
    Advance(90000);
    Reply(0x50, WithOk(Hex("05 05 01 00 00 00 00 00000000 00 00")));
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].postId, 17);
    EXPECT_EQ(events[0].operation, 2);
    EXPECT_EQ(events[0].functionId, 1);
    EXPECT_EQ(events[0].data1, 1);
    EXPECT_EQ(events[0].data2, 5); // cold water ended
    EXPECT_DOUBLE_EQ(events[0].timeOn, started);
    EXPECT_DOUBLE_EQ(events[0].timeOff, FClock.NowValue());
    // 2026-03-05 14:08:39 as a DOS date and time.
    EXPECT_EQ(events[0].globalId, (quint32((2026 - 1980) << 9 | 3 << 5 | 5) << 16) |
                                      quint32(14 << 11 | 8 << 5 | 39 / 2));
}

TEST_F(PostReplies, InformationReply) {
    Config.Update([](TConfigData& c) {
        c.Valuta = 8;
        c.ValutaCode = "BYN";
        c.DontUseBroadcastPriority = 1;
    });
    // On line, so that the identification is kept between replies.
    const QByteArray status = WithOk(Hex("00 00 01 00 00 00 00 0000 0000 00 00"));
    Reply(0x50, status);
    ClearQueue();
    // The shortest answer: the first firmware.
    FFrame->SendCommand(0x21, 0);
    MarkHeadSent();
    // An empty reply without "Ok" still answers the identification command: it sets version 1 and
    // frees the slot.
    Reply(0x21, {});
    EXPECT_EQ(FFrame->DevVersion.load(), 1);
    EXPECT_TRUE(FFrame->IsRxVersion);
    EXPECT_TRUE(Queued().isEmpty());

    // A new device starts without the version 1 learned above.
    FFrame = std::make_unique<TFrameDevice>(0, 5);
    Reply(0x50, status);
    ClearQueue();
    QByteArray info(31, '\0');
    // 200 is 0xC8, the byte that SendValuta puts in its packet for currency 8.
    info[1] = char(200); // the post already keeps currency 8
    info[17] = 5;
    info[29] = 5;
    info[30] = 100;
    Reply(0x21, WithOk(info));
    EXPECT_EQ(FFrame->DevVersion.load(), 100);
    EXPECT_EQ(FFrame->DevBoardVersion.load(), 5);
    EXPECT_EQ(FFrame->DevIsRobot, 1);
    EXPECT_EQ(QueuedCodes(), QList<int>({0x2E, 0xC3}));
    info[1] = 3;
    ClearQueue();
    Reply(0x21, WithOk(info));
    // With currency 3 reported against 8 configured, the currency command 0xDB is queued. The
    // priority setting 0xC3 goes out after both replies.
    EXPECT_EQ(QueuedCodes(), QList<int>({0xDB, 0xC3}));
}

TEST_F(PostReplies, ClearedAndNonClearedSums) {
    FFrame->DevVersion = 61;
    FFrame->SendCommand(0x82, 1);
    // Queueing the request sets the time stamp, before any reply has come. The two sums have
    // separate stamps, so asking for one leaves the other at 0.
    EXPECT_DOUBLE_EQ(FFrame->TimeRequestSummaNoneCleared, FClock.NowValue());
    EXPECT_EQ(FFrame->TimeRequestSummaCleared, 0);
    Advance(1000);
    FFrame->SendCommand(0x83, 1);
    EXPECT_DOUBLE_EQ(FFrame->TimeRequestSummaCleared, FClock.NowValue());
    Reply(0x82, WithOk(Hex("00 01 00 00")));
    // Four bytes of sum, 0x100 or 256, are followed by two bytes of flow, 0x2A or 42.
    Reply(0x83, WithOk(Hex("00 00 01 00 00 2a")));
    EXPECT_EQ(FFrame->SummaNoneCleared, 65536);
    EXPECT_EQ(FFrame->SummaCleared, 256);
    EXPECT_EQ(FFrame->DevFlowLiters, 42);
    FFrame->DevVersion = 60;
    Reply(0x83, WithOk(Hex("00 00 00 07")));
    EXPECT_EQ(FFrame->SummaCleared, 7);
    // The four-byte form has no flow, and the field becomes 0xFFFF instead of keeping the 42 of
    // the earlier reply.
    EXPECT_EQ(FFrame->DevFlowLiters, 0xFFFF);
}

TEST_F(PostReplies, AcceptorCountersGoToTheDatabase) {
    // Five words become five records with the keys -1 to -5. The words are unsigned, so ffff is
    // stored as 65535 and not as -1.
    Reply(0x8A, WithOk(Hex("0001 0002 0003 0004 ffff")));
    EXPECT_EQ(FSink.Counters, (QList<TRecordingSink::TCounter>{
                                  {-1, 0, 1}, {-2, 0, 2}, {-3, 0, 3}, {-4, 0, 4}, {-5, 0, 65535}}));
}

// Reported settings that differ are sent again only after the first minute.
class PostRepairs : public PostReplies {
protected:
    void SetUp() override {
        // GoogleTest calls only this override, so the base set-up has to be run from here, before
        // its device and configuration are used.
        PostReplies::SetUp();
        Config.Update([](TConfigData& c) {
            TDeviceData& d = c.DeviceData[0];
            d.ConfigPriceColdWater = 50;
            d.ConfigPriceTicket = 10;
            d.ConfigPowerPena = 40;
            d.ConfigTypePena = 1;
            d.ConfigDozatronVosk = 1;
            d.ConfigDisplayBright = 3;
            d.ConfigRazgon = 2;
            d.ConfigClimatTemperOn = 5;
            d.ConfigBonusTicket1 = 7;
        });
        FFrame->LoadDeviceConfig();
    }
};

TEST_F(PostRepairs, PricesAfterTheFirstMinuteOnly) {
    FFrame->DevVersion = 60;
    // 14 words then 4 single bytes: cold water 50, ticket 11 instead of 10.
    const QByteArray prices = Hex("0032") + QByteArray(26, '\0') + Hex("00 0b 00 00");
    // Within the first minute a difference is logged and sets error bit 0x100, but nothing is sent
    // to the post.
    StartedAgo(30000);
    Reply(0x62, WithOk(prices));
    EXPECT_EQ(FLog.Count("Цены не равны!!!!!"), 1);
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(FFrame->ErrorCode & 0x100, 0x100);
    StartedAgo(120000);
    Reply(0x62, WithOk(prices));
    EXPECT_EQ(QueuedCodes(), QList<int>({0x56, 0x5E}));
    // The second command in the queue, 0x5E, is not marked as data, unlike a single price sent
    // through SetTimePrice.
    EXPECT_FALSE(FFrame->BufferTx[FFrame->StartTx + 1].IsData);
    ClearQueue();
    // Ticket price 0x0A equals the configured 10, so nothing is queued and the error bit is
    // cleared again.
    Reply(0x62, WithOk(Hex("0032") + QByteArray(26, '\0') + Hex("00 0a 00 00")));
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(FFrame->ErrorCode & 0x100, 0);
}

TEST_F(PostRepairs, PricesOfVersion67InBothForms) {
    FFrame->DevVersion = 67;
    // Here all 18 prices are words, which puts the "Ok" at 36. Its position tells this form from
    // the next one.
    QByteArray words = Hex("0032") + QByteArray(26, '\0') + Hex("0000 000a 0000 0000");
    Reply(0x62, WithOk(words));
    EXPECT_TRUE(Queued().isEmpty());
    // "Ok" at 32: the four last prices as single bytes.
    Reply(0x62, WithOk(Hex("0032") + QByteArray(26, '\0') + Hex("00 0a 00 00")));
    EXPECT_TRUE(Queued().isEmpty());
    EXPECT_EQ(FFrame->DevPrices[15], 10);
}

TEST_F(PostRepairs, PumpsBehaviourClimateAndBonus) {
    // The pump reply agrees with the configuration, while the next three differ in brightness,
    // climate temperature and bonus. None of them may queue a repair yet.
    StartedAgo(30000);
    Reply(0x63, WithOk(Hex("28 01 63 00 00 00")));
    Reply(0x64, WithOk(Hex("00 00 00 00 02 00 00 00 00 00 00 00 0000 0000 00 09")));
    Reply(0x65, WithOk(Hex("06 00")));
    Reply(0x8C, WithOk(Hex("00 00 00 00")));
    EXPECT_TRUE(Queued().isEmpty());

    StartedAgo(61000);
    // Foam 40/1 and wax as dosing pump (99) match: nothing to repair.
    Reply(0x63, WithOk(Hex("28 01 63 00 00 00")));
    EXPECT_TRUE(Queued().isEmpty());
    // Only the foam type differs, 2 instead of 1, yet all three pump commands are queued together.
    Reply(0x63, WithOk(Hex("28 02 63 00 00 00")));
    EXPECT_EQ(QueuedCodes(), QList<int>({0x54, 0x55, 0x6E}));
    EXPECT_EQ(Queued()[1].toHex(), "05556300");
    ClearQueue();
    // The long form: display brightness differs; behaviour bytes match.
    Reply(0x64, WithOk(Hex("00 00 00 00 02 00 00 00 00 00 00 00 0000 0000 00 09")));
    EXPECT_EQ(QueuedCodes(), QList<int>({0xD3}));
    EXPECT_EQ(FFrame->DevDisplayBright, 9);
    ClearQueue();
    // The short form carries no display settings; acceleration differs.
    Reply(0x64, WithOk(Hex("00 00 00 00 01 00 00 00 00 00 00 00")));
    // Byte 4 holds the acceleration: 1 is reported and 2 configured, so only the behaviour command
    // goes out.
    EXPECT_EQ(QueuedCodes(), QList<int>({0xD0}));
    ClearQueue();
    Reply(0x65, WithOk(Hex("06 00")));
    Reply(0x8C, WithOk(Hex("00 00 00 00")));
    EXPECT_EQ(QueuedCodes(), QList<int>({0xD2, 0xD1}));
    EXPECT_EQ(Queued()[1].toHex(), "05d100070000");
}

// Whatever the bytes, decoding stays inside the reply and the buffers (the
// address sanitizer build watches the reads) and the ring stays whole.
class PostFuzz : public PostFixture {};

TEST_F(PostFuzz, ArbitraryRepliesOfEveryCodeAndLength) {
    // The fixed seed makes each run send the same bytes, so a failure can be repeated.
    QRandomGenerator random(7);
    for (const int version : {0, 52, 60, 67, 80, 120}) {
        FFrame->DevVersion = version;
        for (int code = 0; code < 256; ++code) {
            // Lengths 0 to 78 in steps of 3 give 27 replies for each code and version, 41472 in
            // all. The loop never clears the queue, so the ring also has to cope with whatever
            // piles up.
            for (int len = 0; len < 80; len += 3) {
                QByteArray data(len, '\0');
                for (char& byte : data) {
                    byte = char(random.bounded(256));
                }
                // Sometimes with an "Ok" where some layout has it.
                if (len >= 2 && random.bounded(2) == 0) {
                    // The highest position drawn is len - 2, which leaves room for the "k".
                    const int at = random.bounded(len - 1);
                    data[at] = 'O';
                    data[at + 1] = 'k';
                }
                Reply(quint8(code), data);
            }
        }
    }
    EXPECT_TRUE(FFrame->StartTx >= 0 && FFrame->StartTx < TFrameTemplate::kTxRingSize);
    EXPECT_TRUE(FFrame->EndTx >= 0 && FFrame->EndTx < TFrameTemplate::kTxRingSize);
    for (const QByteArray& packet : Queued()) {
        EXPECT_EQ(quint8(packet[0]), FFrame->NetAddr);
    }
    EXPECT_TRUE(FFrame->State == 0 || (FFrame->State & 1) != 0);
}

// What the state refresh does besides drawing.
class PostShowState : public PostFixture {
protected:
    // Going on line queues a set of settings requests. They are thrown away here so that a test
    // sees only the commands it causes itself.
    void GoOnline() {
        FFrame->State = 1;
        FFrame->ShowState();
        ClearQueue();
    }
};

TEST_F(PostShowState, ReturnFromNoLinkReadsTheSettingsAgain) {
    Config.Update([](TConfigData& c) {
        c.DeviceData[0].ConfigUseClimat = 1;
        c.PrintCheckFromDeviceMoney = 1;
    });
    FFrame->LoadDeviceConfig();
    FFrame->State = 1;
    FFrame->ShowState();
    EXPECT_EQ(QueuedCodes(), QList<int>({0x21, 0x62, 0x63, 0x64, 0x8C, 0x65, 0x99}));
    EXPECT_EQ(Queued().last().toHex(), "059901");
    // The settings are read once for each return to the line; a second refresh adds nothing to the
    // seven requests.
    FFrame->ShowState();
    EXPECT_EQ(QueuedCodes().size(), 7);
}

TEST_F(PostShowState, CardLabelBalanceBarrierAndDataLoading) {
    GoOnline();
    Config.Update([](TConfigData& c) { c.ShowRFIDBalance = 1; });
    FSink.CardNumber = 0x1234;
    FSink.CardBalance = 480;
    FFrame->CardNumber = 0x1234;
    FFrame->ProducedCardNumber = 0x1234;
    FFrame->TimeShowRFIDCard = FClock.NowValue();
    FFrame->IsNeedShowRFIDCard = true;
    FFrame->DevVersion = 80;
    FFrame->ShowState();
    // The balance 480 goes out as the 32-bit value 0x1E0, since version 80 takes the long card
    // sum.
    EXPECT_EQ(Queued().value(0).toHex(), "058b000001e001");
    EXPECT_FALSE(FFrame->IsNeedShowRFIDCard);
    // Thirty seconds after TimeShowRFIDCard the produced card is forgotten.
    Advance(30000);
    FFrame->ShowState();
    EXPECT_EQ(FFrame->ProducedCardNumber, 0u);

    ClearQueue();
    FFrame->DeviceConfig.DeviceType = 2;
    FFrame->NeedFreeRobot = true;
    FFrame->TimeBusyRobot = FClock.NowValue();
    // The robot is freed 5 seconds after TimeBusyRobot: at 4.9 seconds nothing is sent, at 5.0
    // output 3 is switched on for 3 seconds, which is the byte 0x83.
    Advance(4900);
    FFrame->ShowState();
    EXPECT_TRUE(Queued().isEmpty());
    Advance(100);
    FFrame->ShowState();
    EXPECT_EQ(Queued().value(0).toHex(), "051a0100000083000001");
    EXPECT_FALSE(FFrame->NeedFreeRobot);

    ClearQueue();
    // The loading mark stays while a command is still queued and falls at the first refresh that
    // finds the queue empty.
    FFrame->IsDataLoading = true;
    FFrame->SetPrices();
    FFrame->ShowState();
    EXPECT_TRUE(FFrame->IsDataLoading);
    ClearQueue();
    FFrame->ShowState();
    EXPECT_FALSE(FFrame->IsDataLoading);
}

namespace {

TEST_F(PostShowState, CardBalanceIsLookedUpOnlyWhenShownAndPossiblyChanged) {
    GoOnline();
    FFrame->DevVersion = 80;
    FSink.CardNumber = 0x1234;
    FSink.CardBalance = 480;
    FFrame->CardNumber = 0x1234;
    const auto askForBalance = [&] {
        ClearQueue();
        FFrame->IsNeedShowRFIDCard = true;
        FFrame->ShowState();
    };

    Config.Update([](TConfigData& c) { c.ShowRFIDBalance = 0; });
    askForBalance();
    EXPECT_EQ(FSink.BalanceLookups, 0) << "the balance is not shown";
    EXPECT_TRUE(Queued().isEmpty());

    Config.Update([](TConfigData& c) { c.ShowRFIDBalance = 1; });
    askForBalance();
    // The second request is answered from the remembered balance: the packet still carries 480,
    // but the lookup count stays at 1.
    askForBalance();
    EXPECT_EQ(FSink.BalanceLookups, 1) << "same card, no balance changed";
    EXPECT_EQ(Queued().value(0).toHex(), "058b000001e001");

    FSink.CardBalance = 400;
    // The generation tells the device that some balance changed, so the remembered one is looked
    // up again. 400 then goes out as 0x190.
    ++FSink.BalanceGeneration;
    askForBalance();
    EXPECT_EQ(FSink.BalanceLookups, 2) << "a balance changed";
    EXPECT_EQ(Queued().value(0).toHex(), "058b0000019001");

    FSink.CardNumber = 0x5678;
    FFrame->CardNumber = 0x5678;
    askForBalance();
    EXPECT_EQ(FSink.BalanceLookups, 3) << "another card";

    for (int refresh = 0; refresh < 5; ++refresh) {
        FFrame->ShowState();
    }
    EXPECT_EQ(FSink.BalanceLookups, 3) << "plain refreshes look nothing up";
}

} // namespace
