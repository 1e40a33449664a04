/*
 * Follows money through the terminal from the reply that starts a move to the rows that book it. A
 * move is first queued as a command and is booked only after the terminal has confirmed it; for
 * pay-outs and hand-overs the amount is the growth of the terminal's count of returns. Tests
 * therefore read that count as a baseline, act, acknowledge the command and feed a new count. Time
 * passes only through Advance, and its effect shows after a Refresh. Balances, payments, money in
 * flight and logs are read from the database. The last test checks the wash post's own target
 * without a terminal.
 */
#include "devices/exchange/exch_targets.h"
#include "devices/post/frame_device.h"
#include "exch_fixture.h"

namespace {

using TOrigin = TFrameExtDevice::THandOverOrigin;

constexpr quint32 kCard = 0x00A1B2C3;

// Card credits, operator money and hand-overs of one terminal, booked in a
// real database; the terminal's replies are fed to the frame.
class ExchMoney : public ExchFixture {
protected:
    void SetUp() override {
        // The base set-up must come first, since it creates the frame. The idle status with no
        // money then gives each test the same starting point.
        ExchFixture::SetUp();
        Online(80);
        Status(0xFF, 0);
        // The first card reading after start is the card that lay there.
        FFrame->IsInitRFIDCard = false;
    }
    // The terminal reads the card: status with the card, then its number.
    void PresentCard(quint32 ANumber, quint8 AStateCode, quint32 ASumma) {
        // The card flag in the status comes before the number. The number travels highest byte
        // first, so kCard goes out as 00 A1 B2 C3.
        Status(AStateCode, ASumma, 1);
        QByteArray d;
        for (int shift : {24, 16, 8, 0}) {
            d.append(char(ANumber >> shift));
        }
        Reply(0x53, WithOk(d));
    }
    void Ack(quint8 ACode) { Reply(ACode, QByteArray("Ok")); }
    // Valid for indexes 0, 1 and 20 only, the ones SetUp fills; another index would add an empty
    // entry to the map and dereference it.
    TScriptedTarget& Post(int AIndex) { return *FTargets.Targets[AIndex]; }
    // Only moves the manual clock. A time limit is noticed at the next Refresh or reply.
    void Advance(qint64 AMs) { Clock.Advance(AMs); }
    // The terminal carries out the command at the head of the ring.
    void AckHead(quint8 ACode) {
        {
            // Commands queued ahead of the wanted one are dropped, so the reply meets its own
            // command at the head. The lock ends with this block because MarkHeadSent takes the
            // same mutex.
            std::lock_guard lock(FFrame->Mutex());
            for (PBuf head = FFrame->GetStartTxBuf(); head && head->Buf[1] != ACode;
                 head = FFrame->GetStartTxBuf()) {
                FFrame->ClearTxBuf(FFrame->StartTx);
            }
        }
        MarkHeadSent();
        Ack(ACode);
    }
};

TEST_F(ExchMoney, CardCreditCompletesOnTheTerminalsConfirmation) {
    const int card = AddCard(kCard, 50);
    PresentCard(kCard, 0x00, 150);
    EXPECT_EQ(FFrame->TransactionState, TFrameExtDevice::kTransCardCredit);
    // 150 = 0x0096 is the amount in the move command.
    EXPECT_EQ(Queued().last(), QByteArray::fromHex("1E8C009601"));
    EXPECT_TRUE(FFrame->ReturnCash().contains("невозможен")) << "no cash return meanwhile";

    // The sum alone going to 0 is not the confirmation.
    Status(0x00, 0);
    EXPECT_TRUE(Payments().isEmpty());
    MarkHeadSent();
    // The ring is emptied and the same move queued again, which puts 0x8C at the head, where the
    // reply can complete it.
    ClearQueue();
    FFrame->SendReturnSummaRFID(150);
    MarkHeadSent();
    Ack(0x8C);
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(CardBalance(card), 200);
    // Sum 150, operation 6, pay type 2, device 100 and the card's key. The balance is 50 + 150 =
    // 200 = 0x00C8, the value sent back for display.
    EXPECT_EQ(Payments(), (TSqlRows{{150, 6, 2, 100, card}}));
    EXPECT_EQ(Queued().last(), QByteArray::fromHex("1E8B00C801")) << "the new balance shown";
    EXPECT_EQ(LogTexts(9).size(), 1);

    // A repeated confirmation finds no open transaction and must add no second row.
    Ack(0x8C);
    EXPECT_EQ(Payments().size(), 1) << "booked once";
}

TEST_F(ExchMoney, CardCreditTimeOutBooksNothingAndTakesTheMoveBack) {
    const int card = AddCard(kCard, 50);
    PresentCard(kCard, 0x00, 150);
    ASSERT_EQ(FFrame->TransactionState, TFrameExtDevice::kTransCardCredit);
    // 31 s is past the time limit. The move was never marked as sent, so it can still be taken out
    // of the ring, and neither the card nor the ledger changes.
    Advance(31000);
    Refresh();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_FALSE(QueuedCodes().contains(0x8C)) << "the unsent move is dropped";
    EXPECT_EQ(CardBalance(card), 50);
    EXPECT_TRUE(Payments().isEmpty());
    ASSERT_EQ(LogTexts(9).size(), 1);
    EXPECT_TRUE(LogTexts(9)[0].startsWith("Таймаут транзакции 0 Пост#100"));
}

TEST_F(ExchMoney, LateConfirmationIsBookedOnceAndReported) {
    const int card = AddCard(kCard, 50);
    PresentCard(kCard, 0x00, 150);
    // Leaves the move as the only command. The guard lives for one turn of the loop because Queued
    // in the condition locks the same mutex.
    while (Queued().size() > 1) {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->ClearTxBuf(FFrame->StartTx);
        FFrame->IncTxStartBuf();
    }
    MarkHeadSent(); // the move is on its way
    // The time-out closes the transaction, but a sent command cannot be taken back. A confirmation
    // after it means the terminal did give up the money, so it is still booked, and the operator
    // is told.
    Advance(31000);
    Refresh();
    EXPECT_TRUE(Payments().isEmpty());

    Ack(0x8C);
    EXPECT_EQ(CardBalance(card), 200);
    EXPECT_EQ(Payments().size(), 1);
    ASSERT_EQ(FOperatorMessages.size(), 1);
    EXPECT_TRUE(FOperatorMessages[0].contains("после таймаута"));
    Ack(0x8C);
    EXPECT_EQ(Payments().size(), 1);
}

TEST_F(ExchMoney, CardWriteFailureTellsTheOperator) {
    const int card = AddCard(kCard, 50);
    PresentCard(kCard, 0x00, 150);
    // The card disappears between its reading and the confirmation, so the balance update fails.
    // The ledger row must not stay behind alone, and the operator has to learn that the money
    // reached no card.
    Exec("UPDATE RFID_CARDS SET IS_DELETED = 1 WHERE ID = ?", {card});
    MarkHeadSent();
    Ack(0x8C);
    EXPECT_TRUE(Payments().isEmpty()) << "card row and ledger row go together";
    ASSERT_EQ(FOperatorMessages.size(), 1);
    EXPECT_TRUE(FOperatorMessages[0].contains("не зачислены"));
    EXPECT_TRUE(LogTexts(9).last().startsWith("Ошибка начисления 1"));
}

TEST_F(ExchMoney, IdleCardShowsItsBalanceAndRepeatsAreDebounced) {
    AddCard(kCard, 75);
    PresentCard(kCard, 0xFF, 0);
    // Same card at the same clock time: the balance is not sent again. After another 4.1 s the
    // reading counts as new and 0x8B is queued a second time.
    PresentCard(kCard, 0xFF, 0);
    EXPECT_EQ(QueuedCodes().count(0x8B), 1);
    EXPECT_EQ(FFrame->SummaCardShow, 75u);
    Advance(4100);
    PresentCard(kCard, 0xFF, 0);
    EXPECT_EQ(QueuedCodes().count(0x8B), 2);
}

TEST_F(ExchMoney, UnknownCardTwiceWithin15sIsAddedOrOffered) {
    Config.Update([](TConfigData& c) { c.AutoAddNewRFIDExch = 1; });
    PresentCard(kCard, 0xFF, 0);
    EXPECT_EQ(FFrame->NewCardNumberFirstScan, kCard);
    // The first reading only remembers the number. The second, 5 s later, is within the 15 s and
    // adds the card, which guards against a single misread number.
    Advance(5000);
    PresentCard(kCard, 0xFF, 0);
    TRFIDCard found;
    EXPECT_NE(FBlock->FindRFIDCardByNumber(QString::number(kCard), found), 0);

    Config.Update([](TConfigData& c) {
        c.AutoAddNewRFIDExch = 0;
        c.ShowDialogAddCard = 1;
    });
    const quint32 other = 0x000102;
    PresentCard(other, 0xFF, 0);
    // After 16 s the reading starts a new 15 s window of its own. The next one, 5 s later, is the
    // second reading in that window and brings up the dialog.
    Advance(16000);
    PresentCard(other, 0xFF, 0);
    EXPECT_TRUE(FDialogCards.isEmpty()) << "after 15 s it is a first reading again";
    Advance(5000);
    PresentCard(other, 0xFF, 0);
    ASSERT_EQ(FDialogCards.size(), 1);
    EXPECT_EQ(FDialogCards[0].Number, other);
}

TEST_F(ExchMoney, BonusCardAddsOnceAndItsBonusNeverLeavesAsCash) {
    AddCard(kCard, 0, cutBonus, 10);
    PresentCard(kCard, 0x00, 255);
    // 10 % of 255 is 25.5, rounded to the even 26 = 0x1A. Only the first four bytes are compared,
    // as the rest of the packet is not the point here.
    EXPECT_EQ(FFrame->CardBonusSumma, 26);
    EXPECT_EQ(Queued().last().left(4), QByteArray::fromHex("1E81001A"));
    Advance(5000);
    // The terminal now holds 255 + 26 = 281. The same card must not earn the bonus again, and the
    // returnable part stays at 281 - 26 = 255.
    PresentCard(kCard, 0x00, 281);
    EXPECT_EQ(QueuedCodes().count(0x81), 1);
    EXPECT_EQ(FFrame->ReturnableSumma(), 255);
    ClearQueue();
    // The pay-out goes out only with the terminal's count of returns read.
    EXPECT_EQ(FFrame->ReturnCash(),
              "Терминал ещё не сообщил счётчик возвратов: повторите возврат через секунду");
    // This zero count is the baseline for the pay-out. Without it there would be nothing to
    // measure the returned sum against, so ReturnCash refuses.
    Reply(0x85, WithOk(QByteArray(38, '\0')));
    EXPECT_TRUE(FFrame->ReturnCash().isEmpty());
    EXPECT_EQ(QueuedCodes(), QList<int>{0x80});
    EXPECT_TRUE(Payments().isEmpty()) << "booked once the terminal paid";
    MarkHeadSent();
    Ack(0x80);
    RunEvents();
    EXPECT_TRUE(Payments().isEmpty()) << "booked with what the terminal's count says it paid";
    QByteArray counters(38, '\0');
    counters[27] = char(255); // returns on the station's order
    // The count grew from 0 to 255, and that difference is what gets booked, with operation 4 and
    // no card. The bare acknowledgement of 0x80 booked nothing.
    Reply(0x85, WithOk(counters));
    Refresh();
    EXPECT_EQ(Payments(), (TSqlRows{{255, 4, 1, 100, 0}}));
}

TEST_F(ExchMoney, OperatorPayIsBookedAsACreditOfTheTerminal) {
    Status(0x00, 40);
    // 40 already in the terminal plus 9990 would make 10030, which is over the limit. The refusal
    // is returned as text; an empty text means accepted.
    EXPECT_EQ(FFrame->PayIn(9990, 1), "Общая сумма поста превышает допустимую!");
    ClearQueue();
    EXPECT_TRUE(FFrame->PayIn(60, 1).isEmpty());
    // 60 = 0x003C follows address and command. The log line is written at once, but the payment
    // row waits for the terminal's 0x81.
    EXPECT_EQ(Queued().last().left(4), QByteArray::fromHex("1E81003C"));
    EXPECT_EQ(LogTexts(6).last(), "Оплата 60 RUB наличными Устр. ID=100");
    EXPECT_TRUE(Payments().isEmpty()) << "booked once the terminal took it";
    MarkHeadSent();
    Ack(0x81);
    RunEvents();
    EXPECT_EQ(Payments(), (TSqlRows{{60, 1, 1, 100, 0}}));
}

TEST_F(ExchMoney, HandOverAskedByTheTerminalPassesWhatTheTerminalGaveUp) {
    // The target byte 0x81 asks for post number 1, index 0, and the next test uses 0x82 for index
    // 1. The request starts a wait on TimerSumma rather than an immediate move, since more money
    // may still come in.
    Status(0xFF, 100, 0, 0x81);
    EXPECT_EQ(FFrame->StateSendToPost, 2);
    EXPECT_TRUE(FFrame->TimerSumma.isActive());
    Status(0xFF, 120, 0, 0x81); // still paying in
    // The timer handler is called directly, so the test does not depend on real time.
    FFrame->TimerSummaTimer();
    FFrame->TimerSummaTimer();
    EXPECT_TRUE(FFrame->TimerSumma.isActive()) << "waits for the count of returns";
    EXPECT_FALSE(QueuedCodes().contains(0x80));
    // Baseline of 1000 for this hand-over. From here the tick may queue the return command and
    // record 120, the latest sum, as money in flight towards target 0.
    ReturnsCounted(1000);
    FFrame->TimerSummaTimer();
    EXPECT_EQ(FFrame->StateSendToPost, 3);
    EXPECT_EQ(QueuedCodes().mid(QueuedCodes().size() - 2), (QList<int>{0x80, 0x78}));
    EXPECT_EQ(InFlight(), (TSqlRows{{100, 10, 120, 0, 1}}));
    EXPECT_TRUE(Post(0).Credits.isEmpty()) << "not before the terminal gave its sum up";

    // A customer's coins reached the terminal before the command: the post
    // gets what the terminal's count says it gave up.
    AckHead(0x80);
    // 1150 - 1000 = 150 is passed on, not the 120 recorded earlier, so the 30 that arrived in
    // between is not lost.
    ReturnsCounted(1150);
    Refresh();
    EXPECT_EQ(Post(0).Credits, QList<qint32>{150});
    // The post now has its own row with the flag set, and the terminal's flag is cleared. At no
    // time do both rows count as open for the same money.
    EXPECT_EQ(InFlight(), (TSqlRows{{0, 10, 150, -1, 1}, {100, 10, 120, 0, 0}}));
    EXPECT_TRUE(Payments().isEmpty()) << "the post books it once it took it";
    ASSERT_EQ(FReceipts.size(), 1);
    EXPECT_EQ(FReceipts[0].Summa, 150);
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(FFrame->StateSendToPost, 0);
}

TEST_F(ExchMoney, HandOverToAnOffLineOrMissingTargetIsRefused) {
    // The count is known beforehand, so the refusals below come from the targets alone.
    ReturnsCounted(0);
    Post(1).Online = false;
    Status(0xFF, 100, 0, 0x82);
    FFrame->TimerSummaTimer();
    EXPECT_EQ(FFrame->IdForPost, -1);
    EXPECT_EQ(FFrame->StateSendToPost, 0);
    // The directory has no target 7 and returns null, which must end in a message and not in a
    // start.
    EXPECT_EQ(FFrame->StartHandOver(7, TOrigin::Window), "Пост не найден");
    Post(0).Busy = true;
    EXPECT_EQ(FFrame->StartHandOver(0, TOrigin::Window), "Пост не может принять сумму 100 RUB");
    EXPECT_FALSE(QueuedCodes().contains(0x80));
    EXPECT_TRUE(InFlight().isEmpty());
}

// A hand-over whose answer was lost is decided by the terminal's count of
// returns; one the target cannot take yet waits for it, without a time-out.
TEST_F(ExchMoney, LostHandOverIsDecidedByTheCountAndWaitsForABusyTarget) {
    ReturnsCounted(500);
    Status(0xFF, 100);
    ASSERT_TRUE(FFrame->StartHandOver(0, TOrigin::Window).isEmpty());
    EXPECT_FALSE(FFrame->StartHandOver(1, TOrigin::Desk).isEmpty()) << "one at a time";
    EXPECT_FALSE(FFrame->PayIn(10, 1).isEmpty()) << "no other money meanwhile";

    // The command is lost and the terminal still holds the money.
    ClearQueue();
    // The terminal still shows 100 and its count stays at 500, so nothing was paid out. The
    // hand-over is closed, the in-flight flag is cleared and the post gets nothing.
    Status(0xFF, 100);
    Status(0xFF, 100);
    ReturnsCounted(500);
    Refresh();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_TRUE(Post(0).Credits.isEmpty());
    EXPECT_EQ(InFlight(), (TSqlRows{{100, 10, 100, 0, 0}}));
    EXPECT_EQ(LogTexts(6).last(),
              "Передача 100 RUB с разменника не выполнена (разменник не отдал сумму) Пост ID=0 "
              "[0203]");

    // Again, the target busy with its own money: the terminal gave its sum
    // up, but the target takes it only once it can, however long that is.
    ReturnsCounted(500);
    ASSERT_EQ(FFrame->StartHandOver(1, TOrigin::Window), "");
    Post(1).Busy = true;
    // Again no acknowledgement arrives, but the sum falls to 0 and the count rises from 500 to
    // 600. That proves 100 was given up.
    ClearQueue();
    Status(0xFF, 0);
    Status(0xFF, 0);
    ReturnsCounted(600);
    // A minute is well beyond the 31 s that ends a card credit. A hand-over must stay open
    // instead, because the terminal no longer has the money and the post does not have it yet.
    Advance(60000);
    Refresh();
    EXPECT_TRUE(Post(1).Credits.isEmpty());
    EXPECT_EQ(FFrame->TransactionState, TFrameExtDevice::kTransHandOver);
    Post(1).Busy = false;
    Refresh();
    EXPECT_EQ(Post(1).Credits, QList<qint32>{100});
    EXPECT_EQ(FFrame->TransactionState, 0);
}

TEST_F(ExchMoney, OnlyTheDesksHandOverIsReportedToTheRemoteService) {
    const struct {
        TOrigin Origin;
        QList<qint32> Reported;
    } cases[] = {
        {TOrigin::Terminal, {}},
        {TOrigin::Window, {}},
        {TOrigin::Desk, {100}},
    };
    // The terminal's count is cumulative, so it is carried from one round to the next: each round
    // reads the old value as baseline and then 100 more.
    quint32 returns = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Origin));
        Post(0).Reported.clear();
        ReturnsCounted(returns);
        Status(0xFF, 100);
        ASSERT_TRUE(FFrame->StartHandOver(0, c.Origin).isEmpty());
        Refresh();
        EXPECT_TRUE(Post(0).Reported.isEmpty()) << "not before the terminal gave it up";
        AckHead(0x80);
        returns += 100;
        ReturnsCounted(returns);
        Refresh();
        EXPECT_EQ(FFrame->TransactionState, 0);
        EXPECT_EQ(Post(0).Reported, c.Reported);
        ClearQueue();
    }
}

TEST_F(ExchMoney, HandOverToAVacuumPostUsesItsIndex) {
    ReturnsCounted(0);
    // The vacuum post is addressed by index 20, while the log names it as vacuum number 0.
    Status(0xFF, 150);
    EXPECT_TRUE(FFrame->StartHandOver(20, TOrigin::Desk).isEmpty());
    AckHead(0x80);
    ReturnsCounted(150);
    Refresh();
    EXPECT_EQ(Post(20).Credits, QList<qint32>{150});
    EXPECT_EQ(LogTexts(6).first(),
              "Попытка оплаты с разменника 150 RUB наличными Пылесос ID=0 [0202]");
    // Numbers run through the two posts first and then the vacuum posts: 1 and 2 are indexes 0 and
    // 1, 3 is index 20, and 4 is past the end.
    EXPECT_EQ(FFrame->TargetIndexOfNumber(3), 20);
    EXPECT_EQ(FFrame->TargetIndexOfNumber(2), 1);
    EXPECT_EQ(FFrame->TargetIndexOfNumber(4), -1);
}

} // namespace

namespace {

TEST(ExchWashPostTarget, ReportsTheCreditToTheRemoteServiceOnlyWithAServerId) {
    const auto saved = Config.Snapshot();
    TFrameDevice post(2, 3);
    QList<TPostServerEvent> events;
    post.Hooks.QueueServerEvent = [&](const TPostServerEvent& AEvent) { events.append(AEvent); };
    TWashPostTarget target(post);
    const struct {
        int SendData;
        QString ServerId;
        bool Reported;
    } cases[] = {{1, " 12 ", true}, {0, "12", false}, {1, "", false}, {1, "12a", false}};
    // An event needs sending switched on and a server id that is a whole number. Spaces around it
    // are accepted, so " 12 " gives 12, while an empty id and "12a" give no event.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ServerId.toStdString());
        events.clear();
        Config.Update([&](TConfigData& d) { d.SendDataToServer = c.SendData; });
        post.DeviceConfig.ConfigServerId = c.ServerId;
        target.ReportCredit(90);
        ASSERT_EQ(events.size(), c.Reported ? 1 : 0);
        if (c.Reported) {
            EXPECT_EQ(events[0].postId, 12);
            EXPECT_EQ(events[0].operation, 1);
            EXPECT_EQ(events[0].data1, 2);
            EXPECT_EQ(events[0].data2, 90);
            EXPECT_NE(events[0].globalId, 0u);
        }
    }
    // The configuration is shared by the whole test program, and this plain test has no fixture to
    // put it back.
    Config.Update([&](TConfigData& d) { d = *saved; });
}

} // namespace
