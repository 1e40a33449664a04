// Card payments as two-phase transactions: the amount command goes to the
// post first; the card is booked once the post has the money. (A return to a
// card is settled as a command in flight, post_in_flight.cpp.)
#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"

namespace {

constexpr int kPayment = 1;
constexpr int kPaymentConfirmed = 2;
constexpr int kPaymentTimedOut = 3;

using bus::Word;

} // namespace

// A payment taken off the post, to be booked after the reply handler.
struct TPostPayments::TFinishedTransaction {
    bool Confirmed = false;
    // Confirmed by the post's acknowledgement after the time-out.
    bool Late = false;
    TRFIDCard Card;
    qint32 SummaNewAdd = 0;
    qint32 SummaCardNew = 0;
    bool Cloud = false;
};

void TPostPayments::UpdateTransaction(int ANewState) {
    if (FPost.TransactionState != kPayment ||
        (ANewState != kPaymentConfirmed && ANewState != kPaymentTimedOut)) {
        return;
    }
    // The post's amount alone confirms nothing: a customer's coins can bring
    // it to the expected value while the command never arrived. Only a post
    // that acknowledged the command confirms it.
    if (ANewState == kPaymentConfirmed && !IsSummaTransactionOk) {
        return;
    }
    TFinishedTransaction done;
    done.Confirmed = ANewState == kPaymentConfirmed;
    done.Card = TransactionCard;
    done.SummaNewAdd = SummaNewAdd;
    done.SummaCardNew = SummaCardNew;
    done.Cloud = IsCloudCardMode();
    if (!done.Confirmed && IsSummaTransactionOk) {
        // The post acknowledged the amount but no status showed it in time:
        // the money is on the post (or left it), so the card is booked.
        done.Confirmed = true;
        done.Late = true;
    }
    if (!done.Confirmed) {
        // The bonus of a payment the post did not confirm is not counted on it.
        FPost.SummaBonusCardAddAll = qMax(0, FPost.SummaBonusCardAddAll - FTransactionBonus);
        FPost.SummaBonusCardAdd = 0;
        // The post may have taken the amount with all its answers lost: the
        // command in flight decides. Sent again with its own control number
        // once the post is heard, it is credited only when it never arrived,
        // and the card is booked when the post acknowledges it.
        FCommand.TakeOver(false);
        FInFlightLive = true;
    }
    FPost.TransactionState = 0;
    SummaNewAdd = 0;
    SummaBeforeTransaction = 0;
    TimeStartTransaction = 0;
    IsSummaTransactionOk = false;
    SummaCardNew = 0;
    TransactionCard.DB_Id = 0;
    TransactionCard.Number = 0;
    TransactionCard.Summa = 0;
    FTransactionCode = 0;
    FTransactionAmount = 0;
    FTransactionControl = -1;
    FTransactionBonus = 0;
    Defer([this, done] { Finish(done); });
}

void TPostPayments::CommandAcknowledged(const quint8* ACommand, int ALen) {
    if (FCommand.Acknowledged(ACommand, ALen)) {
        // The post has the operator's cash, or a command found at start-up.
        Defer([this] { CheckInFlight(); });
        return;
    }
    if (FPost.TransactionState == 0 || ALen < 5 || ACommand[1] != FTransactionCode ||
        Word(ACommand + 2) != FTransactionAmount) {
        return;
    }
    if (FTransactionControl >= 0 && (ACommand[4] & 0x3F) != FTransactionControl) {
        return;
    }
    IsSummaTransactionOk = true;
    FStatusRepliesAtAck = FPost.StatusReplies;
}

void TPostPayments::CheckActiveTransaction() {
    // The refresh holds the frame lock; what is in flight may be booked,
    // which waits for the database: it is looked at once the refresh is over.
    Defer([this] { CheckInFlight(); });
    if (FPost.TransactionState == kPayment) {
        if (IsSummaTransactionOk && FPost.StatusReplies != FStatusRepliesAtAck &&
            FPost.Summa > SummaBeforeTransaction) {
            // The post took the amount command and a later status shows the
            // amount grew: it reached the target even when the customer
            // already spends it (the exact target confirms earlier).
            UpdateTransaction(kPaymentConfirmed);
        } else if (MsSince(TimeStartTransaction) >= kTransactionTimeoutMs) {
            UpdateTransaction(kPaymentTimedOut);
        }
    } else if (FPost.IsWaitingReturn && FPost.Summa == 0) {
        // The return's acknowledgement emptied the post before a status did.
        FPost.IsWaitingReturn = false;
    }
}

void TPostPayments::Finish(const TFinishedTransaction& ADone) {
    if (ADone.Confirmed) {
        BookFinished(ADone);
    } else {
        TimedOut(ADone);
    }
}

void TPostPayments::BookFinished(const TFinishedTransaction& ADone) {
    const QString text = QString::number(ADone.Card.Number);
    const QString n = QString::number(FPost.Id + 1);
    if (ADone.Late) {
        PostLog(QStringLiteral("Таймаут транзакции после зачисления на пост: ") +
                QStringLiteral(" Пост#") + n + QStringLiteral(" RFID-карта №") + text +
                QStringLiteral(" - проводится [0006]"));
    }
    TRFIDCardMovement move;
    move.CardId = ADone.Card.DB_Id;
    move.Delta = -ADone.SummaNewAdd;
    // Cards kept by the remote service change there; the ledger books the
    // post's takings all the same.
    move.ChangeBalance = !ADone.Cloud;
    move.Summa = ADone.SummaNewAdd;
    move.Oper = moCardPayment;
    move.PayType = ptRFIDCard;
    move.DevId = FPost.Id;
    move.NetAddr = FPost.NetAddr;
    move.CardNumber = text;
    move.LogEventType = letCardPayment;
    move.LogParam1 = FPost.Id;
    const qint32 amount = ADone.SummaNewAdd;
    move.LogMemo = [amount, n, text](int ANewSumma) {
        return QStringLiteral("Успешное списание в счет оплаты ") + FormatMoney(amount) +
               QStringLiteral(" на Пост №") + n + QStringLiteral(" с RFID-карты №") + text +
               QStringLiteral(" Итого на карте: ") + FormatMoney(ANewSumma) +
               QStringLiteral(" [0003]");
    };
    int newSumma = ADone.SummaCardNew;
    // The command in flight is settled with the booking, or not at all.
    const int postId = FPost.Id;
    const int result =
        DatabaseOpen() ? FDataBlock->BookRFIDCardMovementDB(
                             move, newSumma,
                             [this, postId] { return FDataBlock->SettleMoneyInFlightDB(postId); })
                       : int(cmrBalanceFailed);
    if (result == cmrBooked) {
        SettleInFlight(true);
        if (!ADone.Cloud && Config->ShowRFIDBalance == 1) {
            FPost.SendRFIDCardSumma(newSumma, 1, 0);
        }
        return;
    }
    // The post has the money: the booking is tried again while it stays in flight.
    FCommand.TakeOver(true);
    CardBookingFailed(result, text, ADone.SummaCardNew, true);
}

void TPostPayments::CardBookingFailed(int AResult, const QString& ACard, qint32 ASumma,
                                      bool APayment) {
    const QString n = QString::number(FPost.Id + 1);
    const QString mark = APayment ? QStringLiteral(" [0003]") : QStringLiteral(" [0013]");
    PostLog(QStringLiteral("Ошибка обработки карты: ") + QStringLiteral("Пост#") + n +
            QStringLiteral(" RFID-карта №") + ACard + QStringLiteral(" Сумма= ") +
            FormatMoney(ASumma) + mark);
    EventLog(letCardPayment,
             (APayment ? QStringLiteral("Ошибка списания ") : QStringLiteral("Ошибка возврата ")) +
                 QString::number(AResult) + QStringLiteral("Пост#") + n +
                 QStringLiteral(" с RFID-карты №") + ACard + QStringLiteral(" Сумма= ") +
                 FormatMoney(ASumma) + mark,
             FPost.Id);
}

void TPostPayments::TimedOut(const TFinishedTransaction& ADone) {
    const QString text = QString::number(ADone.Card.Number);
    const QString n = QString::number(FPost.Id + 1);
    PostLog(QStringLiteral("Таймаут транзакции: ") + QStringLiteral(" Пост#") + n +
            QStringLiteral(" RFID-карта №") + text + QStringLiteral(" Сумма= ") +
            FormatMoney(ADone.SummaCardNew) + QStringLiteral(" [0005]"));
    EventLog(letCardPayment,
             QStringLiteral("Таймаут транзакции ") + QString::number(0) + QStringLiteral(" Пост#") +
                 n + QStringLiteral(" с RFID-карты №") + text + QStringLiteral(" Сумма= ") +
                 FormatMoney(ADone.SummaCardNew) + QStringLiteral(" [0005]"),
             FPost.Id);
}

void TPostPayments::QueueCloudCardChange(const QString& ACard, qint32 AAmount) {
    TPostServerEvent event;
    event.operation = 991;
    event.data2 = AAmount;
    event.str1 = ACard;
    QueueServerEvent(event);
}
