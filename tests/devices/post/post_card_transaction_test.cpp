// Card transactions of one post driven reply by reply, on a real database.
#include "devices/post/post_money_seams.h"
#include "post_money_fixture.h"

#include <future>

namespace {

constexpr quint32 kCard = 0x00A1B2;
const QString kCardText = QString::number(kCard);
constexpr quint8 kRunning = 1; // a program runs: a card pays the post
constexpr quint8 kPause = 0;   // program 0: a card takes the remainder back

} // namespace

class PostCardTransaction : public PostMoneyFixture {};

namespace {

// Records the new-card dialogs and whether the post was free for the link
// thread while one opened.
class TRecordingNewCardDialog : public TPostNewCardDialog {
public:
    bool IsShown() const override { return false; }
    void ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) override {
        Numbers.append(ACard.Number);
        auto tryLock = [&APost] {
            if (!APost.Mutex().try_lock()) {
                return false;
            }
            APost.Mutex().unlock();
            return true;
        };
        FreeForTheLink.append(std::async(std::launch::async, tryLock).get());
    }
    QList<quint32> Numbers;
    QList<bool> FreeForTheLink;
};

} // namespace

TEST_F(PostCardTransaction, NewCardDialogOpensAfterTheReplyHandlerReturned) {
    Config.Update([](TConfigData& c) { c.ShowDialogAddCard = 1; });
    TRecordingNewCardDialog dialog;
    FPayments->SetNewCardDialog(&dialog);
    ReadCard(kCard, kPause, 0);
    EXPECT_TRUE(dialog.Numbers.isEmpty()); // the first presentation is only noted
    Advance(3000);
    ReadCard(kCard, kPause, 0);
    EXPECT_EQ(dialog.Numbers, QList<quint32>({kCard}));
    EXPECT_EQ(dialog.FreeForTheLink, QList<bool>({true}));
}

TEST_F(PostCardTransaction, UnansweredAmountTimesOutWithNothingBooked) {
    Config.Update([](TConfigData& c) {
        c.UseBonusPost = 1;
        c.UseIndividualBonusRFID = 1;
    });
    const int card = AddCard(kCard, 300, cutClient, 10);
    ReadCard(kCard, kRunning, 20);
    ASSERT_EQ(AmountsQueued(0x81), QList<int>({55}));
    EXPECT_EQ(FFrame->TransactionState, 1);
    EXPECT_EQ(FFrame->SummaNeedAfterTransaction, 75);
    EXPECT_EQ(FFrame->SummaBonusCardAddAll, 5);

    // The post never shows the amount: 30 s later the transaction ends.
    Advance(29000);
    Status(kRunning, 20);
    EXPECT_EQ(FFrame->TransactionState, 1);
    Advance(1000);
    Status(kRunning, 20);
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(FFrame->SummaBonusCardAddAll, 0);
    EXPECT_EQ(Balance(card), 300);
    EXPECT_EQ(LedgerCount(moCardPayment), 0);
    EXPECT_EQ(LogCount("Таймаут транзакции 0 Пост#1 с RFID-карты №" + kCardText), 1);
    EXPECT_EQ(FLog.Count("Таймаут транзакции:  Пост#1 RFID-карта №" + kCardText), 1);
}

TEST_F(PostCardTransaction, ConfirmedByTheTargetAmountOnce) {
    const int card = AddCard(kCard, 300);
    ReadCard(kCard, kRunning, 20);
    ASSERT_EQ(AmountsQueued(0x81), QList<int>({50}));
    Status(kRunning, 69); // one unit off: not the post's confirmation
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 1);
    Status(kRunning, 70); // the amount alone, with no acknowledgement: not either
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 1);
    Acknowledge(0x81);
    Status(kRunning, 70);
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(Balance(card), 250);
    EXPECT_EQ(LedgerCount(moCardPayment, card), 1);
    EXPECT_EQ(LedgerSum(moCardPayment, card), 50);
    EXPECT_EQ(LogCount("Успешное списание в счет оплаты 50 RUB на Пост №1 с RFID-карты №" +
                       kCardText + " Итого на карте: 250 RUB [0003]"),
              1);
    // Later statuses with that amount book nothing more.
    Status(kRunning, 70);
    RunDeferred();
    EXPECT_EQ(LedgerCount(moCardPayment, card), 1);
}

TEST_F(PostCardTransaction, AmountTakenAndAlreadySpentConfirms) {
    const int card = AddCard(kCard, 300);
    ReadCard(kCard, kRunning, 20);
    Acknowledge(0x81);
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 1); // no status since
    // The customer spends before the next status: it never shows 70.
    Status(kRunning, 66);
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(Balance(card), 250);
    EXPECT_EQ(LedgerCount(moCardPayment, card), 1);
}

TEST_F(PostCardTransaction, CreditTakenButNoStatusInTimeIsBookedOnce) {
    const int card = AddCard(kCard, 300);
    ReadCard(kCard, kRunning, 20);
    Acknowledge(0x81);
    Advance(30000);
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->ShowState();
    }
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(Balance(card), 250);
    EXPECT_EQ(LedgerCount(moCardPayment, card), 1);
    EXPECT_EQ(FLog.Count("Таймаут транзакции после зачисления на пост"), 1);
    // The status that finally comes books nothing more.
    Status(kRunning, 70);
    RunDeferred();
    EXPECT_EQ(LedgerCount(moCardPayment, card), 1);
    EXPECT_EQ(Balance(card), 250);
}

TEST_F(PostCardTransaction, RobotPostPaysTheProgramAndWaitsForItsAmount) {
    Config.Update([](TConfigData& c) { c.DeviceData[0].ConfigPriceColdWater = 70; });
    FFrame->LoadDeviceConfig();
    FFrame->DevIsRobot = 1;
    FRobotProgram = 1;
    const int card = AddCard(kCard, 300);
    ReadCard(kCard, kRunning, 20);
    ASSERT_EQ(AmountsQueued(0x81), QList<int>({70}));
    EXPECT_EQ(FFrame->SummaNeedAfterTransaction, 90);
    Acknowledge(0x81);
    Status(kRunning, 90);
    RunDeferred();
    EXPECT_EQ(Balance(card), 230);
    EXPECT_EQ(LedgerSum(moCardPayment, card), 70);
}

TEST_F(PostCardTransaction, ReturnOfTheRemainderWithPostBonusTiers) {
    struct TCase {
        int OnPost;
        int Sent;
        const char* Mark;
    };
    // Tier 1000..2000 at 10 %, and it is the last tier: above it 10 % too.
    const TCase cases[] = {{1500, 1650, " [0011]"}, {2500, 2750, " [0011]"}, {500, 500, " [0011]"}};
    Config.Update([](TConfigData& c) {
        c.UsePostBonus = 1;
        c.BonusPostItems = {TBonusPostItem{100, 900, 0, 1}, TBonusPostItem{1000, 2000, 10, 0}};
    });
    int number = 0;
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.OnPost);
        const quint32 cardNumber = kCard + quint32(++number);
        const int card = AddCard(cardNumber, 100);
        ClearQueue();
        ReadCard(cardNumber, kPause, quint32(item.OnPost));
        ASSERT_EQ(AmountsQueued(0x80), QList<int>({item.Sent}));
        EXPECT_TRUE(FFrame->IsWaitingReturn);
        EXPECT_EQ(LogCount(QString("на RFID-карту №%1 (с учетом бонусов)").arg(cardNumber)), 1);
        // The post pays out: its amount falls to 0.
        Acknowledge(0x80);
        Status(kPause, 0);
        RunDeferred();
        EXPECT_EQ(FFrame->TransactionState, 0);
        EXPECT_FALSE(FFrame->IsWaitingReturn);
        EXPECT_EQ(Balance(card), 100 + item.Sent);
        EXPECT_EQ(LedgerSum(moCardRefund, card), item.Sent);
        EXPECT_EQ(LogCount(QString("Успешный возврат %1 RUB на RFID-карту №%2")
                               .arg(item.Sent)
                               .arg(cardNumber)),
                  1);
    }
}

TEST_F(PostCardTransaction, ServiceCardSwitchesTheTestMode) {
    AddCard(kCard, 0, cutService);
    ReadCard(kCard, kPause, 0);
    EXPECT_TRUE(QueuedCodes().contains(0x7F));
    // The post reports its test mode; the change is logged.
    ClearQueue();
    Status(15, 0);
    RunDeferred();
    EXPECT_EQ(LogCount("Уст ТЕСТ (хол. вода) пост: 1 адрес: 5"), 1);
    Advance(3000);
    ReadCard(kCard, 15, 0);
    EXPECT_TRUE(QueuedCodes().contains(0xFF));
    Status(kPause, 0);
    RunDeferred();
    EXPECT_EQ(LogCount("Отмена ТЕСТ пост: 1 адрес: 5"), 1);
}

TEST_F(PostCardTransaction, BonusCardAddsOncePerAmount) {
    AddCard(kCard, 0, cutBonus, 5);
    ReadCard(kCard, kRunning, 101);
    EXPECT_EQ(AmountsQueued(0x81), QList<int>({5})); // 5.05 rounded
    EXPECT_EQ(LogCount("Добавление бонусов 5 RUB на Пост №1 с RFID-карты №" + kCardText +
                       " Бонусов на карте: 5% [0018]"),
              1);
    ClearQueue();
    Advance(3000);
    ReadCard(kCard, kRunning, 106);
    EXPECT_TRUE(AmountsQueued(0x81).isEmpty());
}

TEST_F(PostCardTransaction, CardsAfterTheStationMarkedThePostOffLine) {
    // A robot order marks the post off line until its next status; its
    // firmware is known, so a card presented then is still acted on.
    const int card = AddCard(kCard, 300);
    Status(kRunning, 20);
    FFrame->SetState(0);
    {
        std::lock_guard lock(FFrame->Mutex());
        FFrame->ShowState();
    }
    ASSERT_FALSE(FFrame->IsRxVersion);
    ClearQueue();
    ReadCard(kCard, kRunning, 20);
    EXPECT_EQ(AmountsQueued(0x81), QList<int>({50}));
    Acknowledge(0x81);
    Status(kRunning, 70);
    RunDeferred();
    EXPECT_EQ(Balance(card), 250);
}

TEST_F(PostCardTransaction, UnknownCardAddedOnItsSecondPresentationGetsThePostsAmountOnce) {
    Config.Update([](TConfigData& c) { c.AutoAddNewRFID = 1; });
    ReadCard(kCard, kPause, 200);
    EXPECT_EQ(FPayments->NewCardNumberFirstScan, kCard);
    EXPECT_TRUE(AmountsQueued(0x80).isEmpty());
    Advance(3000);
    ReadCard(kCard, kPause, 200);
    TRFIDCard card;
    ASSERT_GT(FDataBlock->FindRFIDCardByNumber(kCardText, card), 0);
    EXPECT_EQ(card.Summa, 0);
    ASSERT_EQ(AmountsQueued(0x80), QList<int>({200}));
    Acknowledge(0x80);
    Status(kPause, 0);
    RunDeferred();
    EXPECT_EQ(Balance(card.DB_Id), 200);
    EXPECT_EQ(LedgerSum(moCardRefund, card.DB_Id), 200);
}

TEST_F(PostCardTransaction, CloudCardsAreReportedAndALateAcknowledgementIsBooked) {
    Config.Update([](TConfigData& c) {
        c.SendDataToServer = 1;
        c.ServerType = 2;
        c.DeviceData[0].ConfigServerId = "7";
    });
    FFrame->LoadDeviceConfig();
    QList<TPostServerEvent> events;
    FFrame->Hooks.QueueServerEvent = [&](const TPostServerEvent& AEvent) {
        if (AEvent.operation >= 990) {
            events.append(AEvent);
        }
    };
    ReadCard(kCard, kRunning, 20);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].operation, 990);
    EXPECT_EQ(events[0].str1, kCardText);
    EXPECT_EQ(events[0].postId, 7);

    // The remote service knows the card: it pays the post.
    FPayments->CardData.DB_Id = 1;
    FPayments->CardData.Number = kCard;
    FPayments->CardData.Summa = 300;
    FPayments->CardData.IsActive = 1;
    FPayments->ProduceFoundedRFIDCard();
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1].operation, 991);
    EXPECT_EQ(events[1].data2, -50);
    // Unconfirmed after 30 s, the debit is not reversed: the post may have
    // taken the amount with its answers lost. Its acknowledgement books it.
    Advance(30000);
    Status(kRunning, 20);
    RunDeferred();
    EXPECT_EQ(FFrame->TransactionState, 0);
    EXPECT_EQ(LedgerCount(moCardPayment), 0);
    // The post acknowledges the amount (not the empty one that ended the
    // card's reading).
    QByteArray amount;
    for (const QByteArray& queued : Queued()) {
        if (queued.startsWith(QByteArray::fromHex("05810032"))) {
            amount = queued;
        }
    }
    ASSERT_FALSE(amount.isEmpty());
    ClearQueue();
    FFrame->QueueCommand(amount, 1);
    MarkHeadSent();
    Reply(0x81, WithOk({}));
    RunDeferred();
    EXPECT_EQ(LedgerCount(moCardPayment), 1);
    EXPECT_EQ(events.size(), 2);
}
