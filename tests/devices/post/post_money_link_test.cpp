// Card payments, receipts and robot orders over a real link to simulated
// posts, booked in a real database.
#include "data/access_control.h"
#include "data/clock.h"
#include "devices/post/post_money_seams.h"
#include "post_money_fixture.h"

using devsim::TSimWashPost;

namespace {

constexpr quint32 kCard = 0x00C0FFEE & 0xFFFFFF;
const QString kCardText = QString::number(kCard);

} // namespace

class PostMoneyLink : public PostMoneyFixture {
protected:
    void SetUp() override {
        PostMoneyFixture::SetUp();
        TSimWashPost& post = AddSimPost(kAddr);
        post.Program = 1;
    }
    // Waits until the frame at `AAddr` is on line and identified.
    void WaitOnline(quint8 AAddr = kAddr) {
        ASSERT_TRUE(WaitUntil(
            [&] {
                TFrameDevice& frame = Frame(AAddr);
                std::lock_guard lock(frame.Mutex());
                return frame.IsOnline() && frame.IsRxVersion;
            },
            10000));
    }
    // The post pauses holding `ASumma`; the station has read its count of
    // returns, as a return to a card needs.
    void StartWithPostInPauseHolding(qint64 ASumma) {
        SimPost(kAddr, [&](TSimWashPost& APost) {
            APost.Program = 0;
            APost.Summa = ASumma;
        });
        StartLink();
        WaitOnline();
        ASSERT_TRUE(WaitUntil([&] { return !FFrame->Hooks.ReturnCountAwaited(); }));
    }
    // The frame's command ring still holds a command with that code.
    bool RingHolds(quint8 ACode) {
        std::lock_guard lock(FFrame->Mutex());
        for (const auto& slot : FFrame->BufferTx) {
            if (slot.Len != 0 && slot.Buf[1] == ACode) {
                return true;
            }
        }
        return false;
    }
    qint64 SimSumma(quint8 AAddr = kAddr) {
        return FromSim<qint64>(AAddr, [](TSimWashPost& APost) { return APost.Summa; });
    }
};

TEST_F(PostMoneyLink, CardPaysThePostEndToEnd) {
    struct TCase {
        const char* Name;
        int SummaAll;
        int Once;
        int CanNull;
        int Balance;
        int Bonus;    // the card's own bonus, with the individual bonus keys on
        int Credited; // what reaches the post
        int Debited;
    };
    const TCase cases[] = {
        {"the configured amount", 0, 50, 0, 300, 0, 50, 50},
        {"the whole balance", 1, 50, 0, 120, 0, 120, 120},
        {"too little on the card", 0, 50, 0, 30, 0, 0, 0},
        {"the rest of the card", 0, 50, 1, 30, 0, 30, 30},
        {"with the card's bonus", 0, 80, 0, 300, 10, 88, 80},
    };
    StartLink();
    WaitOnline();
    quint32 number = kCard;
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        Config.Update([&](TConfigData& c) {
            c.UseRFIDSummaAll = item.SummaAll;
            c.RFIDCardSummaOnce = item.Once;
            c.CanNullCard = item.CanNull;
            c.UseBonusPost = 1;
            c.UseIndividualBonusRFID = 1;
        });
        const int card = AddCard(++number, item.Balance, cutClient, item.Bonus);
        const int before = int(SimSumma());
        const int credits = FromSim<int>(kAddr, [](TSimWashPost& APost) { return APost.Credits; });
        SimPost(kAddr, [&](TSimWashPost& APost) { APost.PresentCard(number); });
        if (item.Credited == 0) {
            ASSERT_TRUE(WaitUntil([&] {
                return LogCount("Нет средств Пост#1 Сумма=30 RUB на RFID-карте №" +
                                QString::number(number)) == 1;
            }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moCardPayment, card) == 1; }));
        }
        EXPECT_EQ(SimSumma() - before, item.Credited);
        EXPECT_EQ(FromSim<int>(kAddr, [](TSimWashPost& APost) { return APost.Credits; }) - credits,
                  item.Credited == 0 ? 0 : 1);
        EXPECT_EQ(Balance(card), item.Balance - item.Debited);
        EXPECT_EQ(LedgerSum(moCardPayment, card), item.Debited);
        EXPECT_EQ(LogCount("с RFID-карты №" + QString::number(number) + " Итого на карте"),
                  item.Credited == 0 ? 0 : 1);
        // The money on the post runs out before the next customer.
        SimPost(kAddr, [](TSimWashPost& APost) { APost.Summa = 0; });
        ASSERT_TRUE(WaitUntil([&] { return FFrame->Summa == 0 && FFrame->TransactionState == 0; }));
    }
}

TEST_F(PostMoneyLink, SpendingBeforeTheNextStatusStillConfirms) {
    const int card = AddCard(kCard, 300);
    SimPost(kAddr, [](TSimWashPost& APost) { APost.SpendOnCredit = 4; });
    StartLink();
    WaitOnline();
    SimPost(kAddr, [](TSimWashPost& APost) { APost.PresentCard(kCard); });
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moCardPayment, card) == 1; }));
    EXPECT_EQ(Balance(card), 250);
    EXPECT_EQ(SimSumma(), 46);
}

// A card payment the post took while every answer to it was lost is not
// dropped when its 30 s run out: once the post is heard, the amount goes out
// again with its own control number, the post acknowledges it without taking
// it twice, and the card is debited once.
TEST_F(PostMoneyLink, CardPaymentWhoseAnswersWereLostIsBookedOnce) {
    const int card = AddCard(kCard, 300);
    StartLink();
    WaitOnline();
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.AnswersLost = {0x81};
        APost.PresentCard(kCard);
    });
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<int>(kAddr, [](TSimWashPost& APost) { return APost.Credits; }) == 1;
    }));
    ASSERT_TRUE(WaitUntil([&] { return !RingHolds(0x81); }));
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.AnswersLost.clear();
        APost.CardPresent = false;
    });
    AdvanceWithReplies(31000);
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moCardPayment, card) == 1; }));
    EXPECT_EQ(Balance(card), 250);
    SimPost(kAddr, [](TSimWashPost& APost) {
        EXPECT_EQ(APost.Credits, 1);
        EXPECT_EQ(APost.TakenTotal, 50);
    });
    EXPECT_FALSE(FPayments->InFlight().InFlight);
}

TEST_F(PostMoneyLink, TwoPostsDebitOneCardAtTheSameTimeAndATopUpMeanwhile) {
    constexpr quint8 kOther = 6;
    AddSimPost(kOther).Program = 1;
    const int card = AddCard(kCard, 500);
    StartLink();
    WaitOnline();
    WaitOnline(kOther);
    // Both posts read the card before either shows the credit: each starts
    // from 500.
    for (const quint8 addr : {kAddr, kOther}) {
        SimPost(addr, [](TSimWashPost& APost) {
            APost.HoldCredits = true;
            APost.PresentCard(kCard);
        });
    }
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<int>(kAddr, [](TSimWashPost& APost) { return APost.Credits; }) == 1 &&
               FromSim<int>(kOther, [](TSimWashPost& APost) { return APost.Credits; }) == 1;
    }));
    EXPECT_EQ(FFrame->TransactionState, 1);
    EXPECT_EQ(Frame(kOther).TransactionState, 1);
    int topped = 0;
    ASSERT_EQ(FDataBlock->ChangeRFIDCardMoneyDB(card, 100, 0, false, topped), 1);
    for (const quint8 addr : {kAddr, kOther}) {
        SimPost(addr, [](TSimWashPost& APost) { APost.ReleaseCredits(); });
    }
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moCardPayment, card) == 2; }));
    EXPECT_EQ(Balance(card), 500 + 100 - 50 - 50);
    EXPECT_EQ(LedgerSum(moCardPayment, card), 100);
}

TEST_F(PostMoneyLink, ReceiptsAreBookedOnceAndNeverLost) {
    StartLink();
    WaitOnline();
    // A cashless receipt: amount with bit 15.
    SimPost(kAddr, [](TSimWashPost& APost) { APost.AddReceipt(0x8123); });
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moDevicePayment) == 1; }));
    EXPECT_EQ(SqlValue("SELECT PAY_TYPE FROM PAYMENTS WHERE OPERATION = 9").toInt(), ptBeznal);
    EXPECT_EQ(LedgerSum(moDevicePayment), 0x123);
    EXPECT_EQ(SqlValue("SELECT MEMO FROM PAYMENTS WHERE OPERATION = 9").toString(),
              "Оплата на Пост №1");
    EXPECT_EQ(LogCount("Оплата на пост №1 сумма: 291 RUB тип оплаты: Безнал"), 1);
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<bool>(kAddr, [](TSimWashPost& APost) { return APost.Receipts.isEmpty(); });
    }));
    EXPECT_EQ(TestLogCount("without check = 291 addr:5 [1011]"), 1);

    // The request gets lost: asked again after 20 s, booked once.
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.LostReceiptRequests = 1;
        APost.AddReceipt(0x0064);
    });
    ASSERT_TRUE(WaitUntil([&] { return FFrame->IsCheckSet >= 1; }));
    AdvanceWithReplies(24000);
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moDevicePayment) == 2; }));
    EXPECT_EQ(LedgerSum(moDevicePayment), 0x123 + 100);

    // The acknowledgement (and its retries) gets lost: the post repeats the
    // receipt.
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.LostReceiptAcks = 1 + TLinkThread::kMaxRetries;
        APost.AddReceipt(0x0032);
    });
    AdvanceWithReplies(12000); // no request within 10 s of the last one
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moDevicePayment) == 3; }));
    AdvanceWithReplies(24000);
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<bool>(kAddr, [](TSimWashPost& APost) { return APost.Receipts.isEmpty(); });
    }));
    EXPECT_EQ(LedgerCount(moDevicePayment), 3);
    EXPECT_EQ(LedgerSum(moDevicePayment), 0x123 + 100 + 50);
    EXPECT_EQ(TestLogCount(" Too more checks = 50 addr:5"), 1);
}

TEST_F(PostMoneyLink, AReceiptBookedBeforeARestartIsNotBookedAgain) {
    StartLink();
    WaitOnline();
    // The acknowledgement never reaches the post before the station stops.
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.LostReceiptAcks = 1 + TLinkThread::kMaxRetries;
        APost.AddReceipt(0x0032);
    });
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moDevicePayment) == 1; }));

    // A restart: the link and the post's money handling start afresh and
    // know only what the database holds.
    FLink->Stop();
    FLink.reset();
    RunDeferred();
    FPayments.reset();
    FFrame->IsCheckSet = 0;
    FPayments = std::make_unique<TPostPayments>(*FFrame);
    FPayments->SetDataBlock(FDataBlock.get());
    FPayments->LoadLastBookedReceipt();
    StartLink();
    WaitOnline();

    // The post repeats the receipt until it is acknowledged.
    AdvanceWithReplies(24000);
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<bool>(kAddr, [](TSimWashPost& APost) { return APost.Receipts.isEmpty(); });
    }));
    EXPECT_EQ(LedgerCount(moDevicePayment), 1);
    EXPECT_EQ(LedgerSum(moDevicePayment), 50);
    EXPECT_EQ(LogCount("Оплата на пост №1 сумма: 50 RUB"), 1);
}

TEST_F(PostMoneyLink, BarrierOrderIsStoredExactlyOnce) {
    Config.Update([](TConfigData& c) {
        c.DeviceData[0].DeviceType = 2;
        c.DeviceData[0].ConfigPriceHotWater = 250;
        c.DeviceData[0].Captions[2] = "Стандарт";
    });
    FFrame->LoadDeviceConfig();
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.DeviceType = 5; // reports itself a robot: the program byte is read
        APost.Program = 0;
        APost.ChooseRobotProgram(2);
    });
    StartLink();
    WaitOnline();
    FFrame->AutoNumberManual = "А123ВС77";
    SimPost(kAddr, [](TSimWashPost& APost) { APost.InsertMoney(300); });
    ASSERT_TRUE(WaitUntil([&] { return RobotTaskCount() == 1; }));
    EXPECT_EQ(LogCount("Оплата 250 RUB > Стандарт (250 RUB) А123ВС77 [7021]"), 1);
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<bool>(kAddr,
                             [](TSimWashPost& APost) { return APost.Received.contains(0x1A); });
    }));
    // The same money does not open a second order, even with a new plate.
    const quint32 seen = FFrame->StatusReplies;
    FFrame->AutoNumberManual = "В456ОР77";
    ASSERT_TRUE(WaitUntil([&] { return FFrame->StatusReplies > seen + 5; }));
    EXPECT_EQ(RobotTaskCount(), 1);

    // A card pays the next order directly: 249 is not enough, 1000 is.
    SimPost(kAddr, [](TSimWashPost& APost) { APost.Summa = 0; });
    ASSERT_TRUE(WaitUntil([&] { return FFrame->Summa == 0 && FFrame->LastPriceUsed == 0; }));
    const int poor = AddCard(kCard, 249);
    SimPost(kAddr, [](TSimWashPost& APost) { APost.PresentCard(kCard); });
    ASSERT_TRUE(WaitUntil([&] { return FFrame->ProducedCardNumber == kCard; }));
    RunDeferred();
    EXPECT_EQ(RobotTaskCount(), 1);
    EXPECT_EQ(Balance(poor), 249);
    const int rich = AddCard(kCard + 1, 1000);
    SimPost(kAddr, [](TSimWashPost& APost) { APost.PresentCard(kCard + 1); });
    ASSERT_TRUE(WaitUntil([&] { return RobotTaskCount() == 2; }));
    EXPECT_EQ(Balance(rich), 750);
    EXPECT_EQ(LedgerSum(moCardPayment, rich), 250);
    EXPECT_EQ(LogCount("[7033]"), 1);
}

namespace {

// The administrator prompt as a person answers it: while it is open the main
// thread keeps running its events (like a modal dialog), and the test looks
// at what the link does meanwhile.
class TSlowLoginPrompt : public TLoginPrompt {
public:
    bool Execute(QString& login, QString& password) override {
        ++Shown;
        if (WhileOpen) {
            WhileOpen();
        }
        login = "Admin";
        password = Config->ServiceCode1 + CurrentClock().Now().toString("HHmm");
        return Confirm;
    }
    std::function<void()> WhileOpen;
    bool Confirm = false;
    int Shown = 0;
};

class TNewCardDialogRecorder : public TPostNewCardDialog {
public:
    bool IsShown() const override { return false; }
    void ShowDialog(TFrameDevice&, const TRFIDCard& ACard) override {
        Numbers.append(ACard.Number);
    }
    QList<quint32> Numbers;
};

} // namespace

// An unknown card read twice asks for the administrator before the new-card
// dialog. The prompt waits on a person: the card handling has answered the
// post before it opens, and the link goes on polling while it is open.
TEST_F(PostMoneyLink, AdministratorPromptForAnUnknownCardLeavesThePostServed) {
    Config.Update([](TConfigData& c) {
        c.ShowDialogAddCard = 1;
        c.SetPasswordMoney = 1;
    });
    TNewCardDialogRecorder dialog;
    FPayments->SetNewCardDialog(&dialog);
    TSlowLoginPrompt prompt;
    FDataBlock->SetLoginPrompt(&prompt);
    StartLink();
    WaitOnline();
    const auto amountCommands = [&] {
        return FromSim<qsizetype>(
            kAddr, [](TSimWashPost& APost) { return APost.Commands.count(quint8(0x81)); });
    };
    const auto present = [&] {
        AdvanceWithReplies(3000);
        SimPost(kAddr, [](TSimWashPost& APost) { APost.PresentCard(kCard); });
    };

    present();
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("Карта не найдена: " + kCardText) == 1; }));
    EXPECT_EQ(prompt.Shown, 0); // the first presentation is only noted

    bool answeredBeforePrompt = false;
    bool polledWhileOpen = false;
    qsizetype commandsBefore = 0;
    prompt.WhileOpen = [&] {
        answeredBeforePrompt = WaitUntil([&] { return amountCommands() > commandsBefore; }, 3000);
        const quint32 replies = FFrame->StatusReplies;
        polledWhileOpen = WaitUntil([&] { return FFrame->StatusReplies >= replies + 3; }, 3000);
    };
    commandsBefore = amountCommands();
    present();
    ASSERT_TRUE(WaitUntil([&] { return prompt.Shown == 1; }));
    EXPECT_TRUE(answeredBeforePrompt) << "the post got its empty amount command first";
    EXPECT_TRUE(polledWhileOpen);
    RunDeferred();
    EXPECT_TRUE(dialog.Numbers.isEmpty()) << "refused: no dialog";
    EXPECT_EQ(FLog.Count("Карта не найдена 1: " + kCardText), 0);

    prompt.Confirm = true;
    commandsBefore = amountCommands();
    present();
    ASSERT_TRUE(WaitUntil([&] { return dialog.Numbers.size() == 1; }));
    EXPECT_EQ(dialog.Numbers.first(), kCard);
    EXPECT_EQ(prompt.Shown, 2);
    EXPECT_TRUE(answeredBeforePrompt);
    EXPECT_EQ(FLog.Count("Карта не найдена 1: " + kCardText), 1);
}

// A return to a card goes out once, and when its answer is lost the post's
// count of returns decides: a post that paid has the card credited (with
// what it handed over, though a customer put new money in before the
// station heard from it again); a post that never got the command has the
// card left as it was, and takes the next card as usual.
TEST_F(PostMoneyLink, LostReturnToACardIsSettledByThePostsCountOfReturns) {
    const int paidCard = AddCard(kCard, 100);
    const int missedCard = AddCard(kCard + 1, 100);
    ASSERT_NO_FATAL_FAILURE(StartWithPostInPauseHolding(300));
    auto settled = [&] { return FFrame->TransactionState == 0 && !FPayments->InFlight().InFlight; };

    // The post pays the card, but its answer never reaches the station.
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.AnswersLost = {0x80};
        APost.PresentCard(kCard);
    });
    ASSERT_TRUE(WaitUntil([&] {
        return FromSim<qint64>(kAddr, [](TSimWashPost& APost) { return APost.ReturnedToCard; }) ==
               300;
    }));
    ASSERT_TRUE(WaitUntil([&] { return !RingHolds(0x80); }));
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.AnswersLost.clear();
        APost.CardPresent = false;
        APost.CardNumber = 0;
        APost.InsertMoney(70);
    });
    ASSERT_TRUE(WaitUntil(settled));
    EXPECT_EQ(Balance(paidCard), 400);
    EXPECT_EQ(LedgerSum(moCardRefund, paidCard), 300);
    SimPost(kAddr, [](TSimWashPost& APost) {
        EXPECT_EQ(APost.Returns, 1);
        EXPECT_EQ(APost.ReturnedToCard, 300);
        EXPECT_EQ(APost.Summa, 70);
    });

    // The next return never reaches the post.
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.Summa = 250;
        APost.Unanswered = {0x80};
        APost.PresentCard(kCard + 1);
    });
    ASSERT_TRUE(WaitUntil([&] { return FFrame->TransactionState == 11; }));
    ASSERT_TRUE(WaitUntil(settled));
    EXPECT_EQ(Balance(missedCard), 100);
    EXPECT_EQ(LedgerCount(moCardRefund, missedCard), 0);
    EXPECT_EQ(
        LogCount("Возврат на карту не выполнен 250 RUB RFID-карта №" + QString::number(kCard + 1)),
        1);

    // Cards are handled again: the next card takes the amount back.
    ASSERT_TRUE(WaitUntil([&] { return !FFrame->Hooks.ReturnCountAwaited(); }));
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.Unanswered.clear();
        APost.PresentCard(kCard);
    });
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moCardRefund, paidCard) == 2; }));
    EXPECT_EQ(Balance(paidCard), 650);
    EXPECT_EQ(FromSim<qint64>(kAddr, [](TSimWashPost& APost) { return APost.Summa; }), 0);
}

// The post hands all it holds over to the card: money a customer put in just
// before the return arrived goes to the card with it, and is booked.
TEST_F(PostMoneyLink, ReturnToACardIsBookedWithWhatThePostHandedOver) {
    const int card = AddCard(kCard, 100);
    ASSERT_NO_FATAL_FAILURE(StartWithPostInPauseHolding(300));
    SimPost(kAddr, [](TSimWashPost& APost) {
        APost.InsertBeforeReturn = 50;
        APost.PresentCard(kCard);
    });
    ASSERT_TRUE(WaitUntil([&] { return LedgerCount(moCardRefund, card) == 1; }));
    EXPECT_EQ(LedgerSum(moCardRefund, card), 350);
    EXPECT_EQ(Balance(card), 450);
    EXPECT_EQ(FromSim<qint64>(kAddr, [](TSimWashPost& APost) { return APost.ReturnedToCard; }),
              350);
    EXPECT_EQ(LogCount("Успешный возврат 350 RUB на RFID-карту №" + kCardText), 1);
}
