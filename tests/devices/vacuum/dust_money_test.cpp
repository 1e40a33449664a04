#include "bus_test_support.h"
#include "data/database/database_fixture.h"
#include "data/money.h"
#include "devices/vacuum/dust_database.h"
#include "dust_harness.h"

#include <gtest/gtest.h>

namespace {

constexpr quint32 kCard = 0x00A1B2C3;

// A vacuum post frame booking into a real database file.
class DustMoney : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        UpgradeToCurrent();
    }
    void TearDown() override {
        FDust.reset();
        FData.reset();
        TDatabaseTest::TearDown();
    }

    // The post of that variant on line in pause with `ASumma` on it.
    void Start(bool ANewPrice, int ASumma = 0, int ABonus = 0) {
        FDust = std::make_unique<TDustHarness>(ANewPrice);
        Config.Update([](TConfigData& c) { c.RFIDCardSummaDust = 10; });
        FData = MakeDataBlock();
        FData->DataModuleCreate();
        ASSERT_TRUE(FData->IsConnected());
        FSink.SetDataBlock(FData.get());
        Frame().SetDataSink(&FSink);
        Status(0, ASumma, ABonus);
        FDust->ClearQueue();
    }
    TFrameDustDevice& Frame() { return FDust->Frame(); }
    // A status reply of the post's variant: function (0 pause, 6 vacuum) and sum.
    void Status(quint8 AFunction, int ASumma, int ABonus = 0, bool ACard = false) {
        FFunction = AFunction;
        if (Frame().IsNewPrice()) {
            FDust->Reply(0x50, TDustHarness::NewStatus(AFunction, ASumma, ABonus, ACard ? 1 : 0));
        } else {
            FDust->Reply(0x50, TDustHarness::OldStatus(AFunction, 0, 0, ASumma, 0, ACard ? 1 : 0));
        }
    }
    int AddCard(int ABalance, int AUseType = cutClient, int ABonus = 0, quint32 ANumber = kCard) {
        TRFIDCard card;
        card.Summa = ABalance;
        card.IsActive = 1;
        card.UseType = AUseType;
        card.Bonus = ABonus;
        const int id = FData->AddRFIDCardDB(card, QString::number(ANumber));
        EXPECT_GT(id, 0);
        return id;
    }
    // The card at the post's reader (the status report and the card reply),
    // the post going on as it last reported.
    void PresentCard(quint32 ANumber = kCard) {
        Status(FFunction, Frame().Summa, Frame().SummaBonus, true);
        FDust->Card(ANumber);
    }
    int Balance(int AId) {
        return Value("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {AId}).toInt();
    }
    int Payments(int AOperation) {
        return Value("SELECT COUNT(*) FROM PAYMENTS WHERE OPERATION = ?", {AOperation}).toInt();
    }
    int PaymentSum(int AOperation) {
        return Value("SELECT COALESCE(SUM(SUMMA), 0) FROM PAYMENTS WHERE OPERATION = ?",
                     {AOperation})
            .toInt();
    }
    int LogsLike(const QString& APattern) {
        return Value("SELECT COUNT(*) FROM LOGS WHERE INFO LIKE ?", {APattern}).toInt();
    }
    // The credit commands 0x81 queued, as amounts.
    QList<int> Credits() const {
        QList<int> amounts;
        for (const QByteArray& packet : FDust->Queued()) {
            if (quint8(packet[1]) == 0x81) {
                amounts.append(quint8(packet[2]) << 8 | quint8(packet[3]));
            }
        }
        return amounts;
    }

    TLinkLogCapture FLog;
    quint8 FFunction = 0;
    std::unique_ptr<TDustHarness> FDust;
    std::unique_ptr<TDataBlock> FData;
    TDustDatabase FSink;
};

} // namespace

TEST_F(DustMoney, CardDebitIsBookedWhenThePostTookTheAmountInBothVariants) {
    for (const bool newPrice : {true, false}) {
        SCOPED_TRACE(newPrice);
        Start(newPrice);
        const int card = AddCard(25);
        PresentCard();
        EXPECT_EQ(Credits(), QList<int>{10});
        EXPECT_EQ(Frame().TransactionState, 1);
        EXPECT_TRUE(Frame().IsMoneyInFlight());
        // The expected sum alone may be a customer's coins: it books nothing.
        Status(0, 10);
        EXPECT_EQ(Frame().TransactionState, 1);
        EXPECT_EQ(Balance(card), 25);
        // The post acknowledged the amount: the card pays, once.
        FDust->AckMoney();
        Status(0, 10);
        EXPECT_EQ(Frame().TransactionState, 0);
        EXPECT_FALSE(Frame().IsMoneyInFlight());
        EXPECT_EQ(Balance(card), 15);
        EXPECT_EQ(Payments(2), 1);
        EXPECT_EQ(PaymentSum(2), 10);
        EXPECT_EQ(LogsLike("Успешное списание в счет оплаты %[0003]"), 1);
        // The new balance is shown on the post.
        EXPECT_TRUE(FDust->QueuedCodes().contains(0x8B));
        FDust.reset();
        FData.reset();
        Exec("DELETE FROM PAYMENTS");
        Exec("DELETE FROM LOGS");
        Exec("DELETE FROM RFID_CARDS");
    }
}

// A debit whose answer was lost goes out again with its control number
// (the post takes it once) until the post acknowledges it; the clock does
// not abandon it, so a late credit cannot leave the card unpaid.
TEST_F(DustMoney, LostDebitIsSentAgainWithItsControlNumberUntilAcknowledged) {
    Start(true);
    const int card = AddCard(25);
    PresentCard();
    const QList<QByteArray> first = FDust->Queued();
    ASSERT_EQ(Credits(), QList<int>{10});
    FDust->LoseMoney();
    FDust->ClearQueue();
    Status(0, 0);
    EXPECT_TRUE(Credits().isEmpty());
    Status(0, 0);
    ASSERT_EQ(Credits(), QList<int>{10});
    EXPECT_EQ(FDust->Queued().last(), first.last());
    Clock.Advance(31000);
    Status(0, 10);
    EXPECT_EQ(Frame().TransactionState, 1);
    EXPECT_EQ(LogsLike("Таймаут транзакции%"), 0);
    FDust->AckMoney();
    EXPECT_EQ(Frame().TransactionState, 0);
    EXPECT_EQ(Balance(card), 15);
    EXPECT_EQ(Payments(2), 1);
}

TEST_F(DustMoney, CardWithoutEnoughMoney) {
    for (const int canNull : {0, 1}) {
        SCOPED_TRACE(canNull);
        Start(true);
        Config.Update([&](TConfigData& c) { c.CanNullCard = canNull; });
        const int card = AddCard(7);
        PresentCard();
        if (canNull == 0) {
            EXPECT_TRUE(Credits().isEmpty());
            EXPECT_EQ(LogsLike("Нет средств Пост#200%[0002]"), 1);
        } else {
            EXPECT_EQ(Credits(), QList<int>{7});
            FDust->AckMoney();
            EXPECT_EQ(Balance(card), 0);
        }
        FDust.reset();
        FData.reset();
        Exec("DELETE FROM LOGS");
        Exec("DELETE FROM PAYMENTS");
        Exec("DELETE FROM RFID_CARDS");
    }
}

TEST_F(DustMoney, SameCardWithinTwoSecondsIsProcessedOnce) {
    Start(true);
    const int card = AddCard(100);
    PresentCard();
    FDust->AckMoney();
    Status(6, 10);
    FDust->ClearQueue();
    Clock.Advance(1500);
    PresentCard();
    EXPECT_TRUE(Credits().isEmpty());
    Clock.Advance(600);
    PresentCard();
    EXPECT_EQ(Credits(), QList<int>{10});
    FDust->AckMoney();
    EXPECT_EQ(Balance(card), 80);
}

TEST_F(DustMoney, ReturnInPauseGoesToTheCardWithoutTheBonus) {
    Start(true, 30, 10);
    const int card = AddCard(5);
    PresentCard();
    const QList<QByteArray> queued = FDust->Queued();
    ASSERT_FALSE(queued.isEmpty());
    EXPECT_EQ(queued.last().mid(1).toHex(), "80001401"); // 20 back, the bonus stays
    EXPECT_EQ(Frame().TransactionState, 11);
    // The post acknowledged the return: it is booked.
    FDust->AckMoney();
    EXPECT_EQ(Frame().TransactionState, 0);
    EXPECT_EQ(Balance(card), 25);
    EXPECT_EQ(Payments(3), 1);
    EXPECT_EQ(PaymentSum(3), 20);
    EXPECT_EQ(LogsLike("Успешный возврат %[0013]"), 1);
}

TEST_F(DustMoney, DebitAfterAReturnWaitsTheConfiguredTime) {
    Start(true, 30);
    Config.Update([](TConfigData& c) { c.TimeoutAfterReturn = 60; });
    const int card = AddCard(5);
    PresentCard();
    FDust->AckMoney();
    Status(0, 0);
    ASSERT_EQ(Balance(card), 35);
    FDust->ClearQueue();
    Clock.Advance(30000);
    PresentCard();
    EXPECT_TRUE(Credits().isEmpty());
    Clock.Advance(31000);
    PresentCard();
    EXPECT_EQ(Credits(), QList<int>{10});
}

TEST_F(DustMoney, BonusCardAddsItsShareOncePerFilling) {
    Start(true, 50);
    AddCard(0, cutBonus, 15);
    PresentCard();
    EXPECT_EQ(Credits(), QList<int>{8}); // 7.5 to even
    Status(0, 58);
    FDust->ClearQueue();
    Clock.Advance(3000);
    PresentCard();
    EXPECT_TRUE(Credits().isEmpty());
    Status(0, 0);
    Status(0, 20);
    Clock.Advance(3000);
    PresentCard();
    EXPECT_EQ(Credits(), QList<int>{3});
    EXPECT_EQ(LogsLike("Добавление бонусов %[0018]"), 2);
    EXPECT_EQ(Payments(2), 0);
}

TEST_F(DustMoney, ServiceCardSwitchesTestModeWhichEndsByItself) {
    Start(true);
    Config.Update([](TConfigData& c) { c.TestModeTime = 60; });
    AddCard(0, cutService);
    PresentCard();
    EXPECT_TRUE(Frame().IsTest);
    EXPECT_TRUE(FDust->QueuedCodes().contains(0x7E));
    FDust->ClearQueue();
    Clock.Advance(59000);
    Status(8, 0);
    EXPECT_FALSE(FDust->QueuedCodes().contains(0x78));
    Clock.Advance(1000);
    Status(8, 0);
    EXPECT_FALSE(Frame().IsTest);
    EXPECT_TRUE(FDust->QueuedCodes().contains(0x78));
    // A customer card in test mode is ignored.
    AddCard(100, cutClient, 0, 0x123456);
    FDust->ClearQueue();
    Status(8, 0);
    FDust->Card(0x123456);
    EXPECT_TRUE(Credits().isEmpty());
}

TEST_F(DustMoney, FailedLedgerRowLeavesTheCardUntouched) {
    Exec("ALTER TABLE PAYMENTS ADD CONSTRAINT NO_CARD_PAYMENTS CHECK (OPERATION <> 2)");
    Start(true);
    const int card = AddCard(25);
    PresentCard();
    FDust->AckMoney();
    EXPECT_EQ(Frame().TransactionState, 0);
    EXPECT_FALSE(Frame().IsMoneyInFlight());
    EXPECT_EQ(Balance(card), 25);
    EXPECT_EQ(Payments(2), 0);
    EXPECT_EQ(LogsLike("Ошибка списания 2Пост#200%[0003]"), 1);
    EXPECT_EQ(FLog.Count("Ошибка обработки карты: "), 1);
}

TEST_F(DustMoney, CardGoneBeforeTheConfirmationBooksNothing) {
    Start(true);
    const int card = AddCard(25);
    PresentCard();
    Exec("DELETE FROM RFID_CARDS WHERE ID = ?", {card});
    FDust->AckMoney();
    EXPECT_EQ(Frame().TransactionState, 0);
    EXPECT_EQ(Payments(2), 0);
    EXPECT_EQ(LogsLike("Ошибка списания 1Пост#200%[0003]"), 1);
}

TEST_F(DustMoney, OperatorCashIsBookedWhenThePostTookIt) {
    Start(true, 10);
    EXPECT_EQ(Frame().PayCash(50, 1), "");
    EXPECT_EQ(Credits(), QList<int>{50});
    EXPECT_EQ(Frame().PaymentType, 1);
    EXPECT_EQ(Payments(1), 0);
    // No second amount while the first is not acknowledged.
    EXPECT_FALSE(Frame().PayCash(20, 1).isEmpty());
    EXPECT_FALSE(Frame().ReturnCash(10).isEmpty());
    FDust->AckMoney();
    EXPECT_EQ(PaymentSum(1), 50);
    // A card payment typed by the operator is refused, not dropped silently.
    EXPECT_FALSE(Frame().PayCash(20, 2).isEmpty());
    EXPECT_FALSE(Frame().PayCash(GetMaxSumma(), 1).isEmpty());
    EXPECT_EQ(Payments(1), 1);
    // A full ring: nothing is booked.
    while (Frame().HasFreeTxSlot()) {
        Frame().SendCommand(0x70, 0);
    }
    EXPECT_FALSE(Frame().PayCash(20, 1).isEmpty());
    EXPECT_EQ(Payments(1), 1);
}

// The post pays out all it holds: coins a customer put in after the
// operator's click go with the pay-out, which is booked as the post's last
// status showed it.
TEST_F(DustMoney, PayOutIsBookedWithWhatThePostHeld) {
    Start(true, 40);
    ASSERT_EQ(Frame().ReturnCash(40), "");
    Status(0, 70);
    FDust->AckMoney();
    EXPECT_EQ(PaymentSum(4), 70);
    EXPECT_EQ(FLog.Count("Пост выдал "), 1);
}

TEST_F(DustMoney, CashReturnOnlyInPauseWithoutTheBonus) {
    Start(true, 30, 30);
    EXPECT_EQ(Frame().ReturnableSumma(), 0);
    Status(6, 30, 10);
    EXPECT_EQ(Frame().ReturnableSumma(), 0);
    Status(0, 30, 10);
    ASSERT_EQ(Frame().ReturnableSumma(), 20);
    FDust->ClearQueue();
    EXPECT_EQ(Frame().ReturnCash(20), "");
    EXPECT_EQ(FDust->QueuedCodes(), QList<int>{0x80});
    EXPECT_EQ(Payments(4), 0);
    FDust->AckMoney();
    EXPECT_EQ(PaymentSum(4), 20);
}

// A return goes out once: a repeat would pay out money a customer put in
// since. When its answer was lost, the post's next status decides: less
// returnable money than the command took away (coins may have come in
// since) means it was carried out and is booked; all of it still there
// means it was not, and nothing is booked.
TEST_F(DustMoney, LostReturnIsSentOnceAndSettledByThePostsNextStatus) {
    struct TCase {
        const char* Name;
        bool ToCard;
        int HoldsAfter;
        int Booked;
    };
    const TCase cases[] = {
        {"cash paid out", false, 0, 40},
        {"cash not paid out", false, 40, 0},
        {"cash paid out, then coins put in", false, 30, 40},
        {"moved to the card", true, 0, 40},
        {"not moved to the card", true, 40, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Start(true, 40);
        const int card = AddCard(5);
        if (c.ToCard) {
            PresentCard();
        } else {
            ASSERT_EQ(Frame().ReturnCash(40), "");
        }
        const QList<QByteArray> queued = FDust->Queued();
        ASSERT_FALSE(queued.isEmpty());
        ASSERT_EQ(quint8(queued.last()[1]), 0x80);
        {
            std::lock_guard lock(Frame().Mutex());
            const TBuf& slot = Frame().BufferTx[(Frame().EndTx + TFrameTemplate::kTxRingSize - 1) %
                                                TFrameTemplate::kTxRingSize];
            EXPECT_TRUE(slot.NoRetry) << "the link thread must not send it again";
        }
        FDust->LoseMoney();
        FDust->ClearQueue();
        Status(0, c.HoldsAfter);
        Status(0, c.HoldsAfter);
        EXPECT_FALSE(Frame().IsMoneyInFlight());
        EXPECT_EQ(Frame().TransactionState, 0);
        EXPECT_FALSE(FDust->QueuedCodes().contains(0x80));
        const int operation = c.ToCard ? 3 : 4;
        EXPECT_EQ(PaymentSum(operation), c.Booked);
        EXPECT_EQ(Balance(card), c.ToCard ? 5 + c.Booked : 5);
        EXPECT_EQ(LogsLike("%(пост не вернул деньги) [0032]%"), c.Booked == 0 ? 1 : 0);
        FDust.reset();
        FData.reset();
        Exec("DELETE FROM PAYMENTS");
        Exec("DELETE FROM LOGS");
        Exec("DELETE FROM RFID_CARDS");
    }
}
