// The post's money commands in flight: recorded in the database before they
// go out, booked once the post carried them out, and settled after a
// restart from what the post shows.
#include "data/card_movement.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"

#include <climits>

namespace {

bool IsCardMove(int AOper) {
    return AOper == moCardPayment || AOper == moCardRefund;
}

} // namespace

TCommandInFlight<TFrameDevice>::TSteps TPostPayments::InFlightSteps() {
    TCommandInFlight<TFrameDevice>::TSteps steps;
    steps.IsHeard = [this] { return FPost.IsOnline(); };
    steps.SendAgain = [this](qint32 ASumma, quint8 AControl) {
        FPost.SendSummaAgain(ASumma, AControl, 1);
    };
    steps.Book = [this](qint64 APaid) { BookInFlight(APaid); };
    steps.Drop = [this] { DropInFlight(); };
    return steps;
}

TMoneyInFlight TPostPayments::InFlightRecord(int AOper, qint32 ASumma, int AControl,
                                             const TRFIDCard* ACard) const {
    TMoneyInFlight money;
    money.DevId = FPost.Id;
    money.NetAddr = FPost.NetAddr;
    money.Oper = AOper;
    money.PayType = ACard ? ptRFIDCard : ptCash;
    money.Summa = ASumma;
    // A return carries no control number: the row keeps the last one sent,
    // which the next command after a restart must not repeat.
    money.Control = AControl >= 0 ? AControl : FPost.ControlNumberLast & 0x3F;
    if (ACard) {
        money.CardId = ACard->DB_Id;
        money.CardNumber = QString::number(ACard->Number);
    }
    if (!FCommand.IsAmount(money)) {
        money.ReturnCounter = FCommand.CountBefore();
    }
    if (AOper == moCardRefund) {
        money.Held = FPost.Summa;
    }
    money.InFlight = true;
    return money;
}

bool TPostPayments::PutInFlight(int AOper, qint32 ASumma, int AControl, const TRFIDCard* ACard,
                                bool AOwned) {
    if (!DatabaseOpen()) {
        return false;
    }
    const TMoneyInFlight money = InFlightRecord(AOper, ASumma, AControl, ACard);
    if (!FDataBlock->PutMoneyInFlightDB(money)) {
        return false;
    }
    StartInFlight(money, AOwned);
    return true;
}

void TPostPayments::StartInFlight(const TMoneyInFlight& AMoney, bool AOwned) {
    FCommand.Start(AMoney, AOwned);
    FInFlightLive = false;
    std::lock_guard lock(FPost.Mutex());
    FPost.MoneyInFlight = true;
}

bool TPostPayments::TakeHandOver(qint32 ASumma, int AFromDevId) {
    if (FCommand.InFlight() || !DatabaseOpen() || !FPost.CanSendSumma(ASumma)) {
        return false;
    }
    // The credit goes out with the control number the post will see next.
    const TMoneyInFlight money =
        InFlightRecord(moExchangeTransfer, ASumma, FPost.ControlNumber & 0x3F, nullptr);
    if (!FDataBlock->PassMoneyInFlightDB(AFromDevId, money)) {
        return false;
    }
    StartInFlight(money, true);
    FPost.PaymentType = ptCash;
    FPost.SendSumma(ASumma, true, true, 0);
    return true;
}

void TPostPayments::SettleInFlight(bool ABooked) {
    const bool cardReturn = FInFlightLive && FCommand.Money().Oper == moCardRefund;
    FInFlightLive = false;
    FCommand.Settle();
    {
        std::lock_guard lock(FPost.Mutex());
        FPost.MoneyInFlight = false;
        if (cardReturn) {
            // The return to the card is over: cards are handled again.
            FPost.TransactionState = 0;
            FPost.IsWaitingReturn = false;
        }
    }
    if (cardReturn && ABooked) {
        TimeReturn = Now();
    }
}

bool TPostPayments::BeginCash(int AOper, qint32 ASumma) {
    if (FCommand.InFlight()) {
        return false;
    }
    // The credit goes out with the control number the post will see next.
    const int control = AOper == moCredit ? FPost.ControlNumber & 0x3F : -1;
    return PutInFlight(AOper, ASumma, control, nullptr, true);
}

void TPostPayments::RecoverInFlight(const TMoneyInFlight& AMoney) {
    if (AMoney.Control >= 0) {
        FPost.ContinueControlNumber(AMoney.Control);
    }
    if (!AMoney.InFlight) {
        return;
    }
    FCommand.Recover(AMoney);
    FInFlightLive = false;
    {
        std::lock_guard lock(FPost.Mutex());
        FPost.MoneyInFlight = true;
    }
    PostLog(QStringLiteral("Незавершённая операция после перезапуска: операция ") +
            QString::number(AMoney.Oper) + QStringLiteral(" сумма ") + FormatMoney(AMoney.Summa) +
            QStringLiteral(" [0030]"));
}

void TPostPayments::CheckInFlight() {
    FCommand.Check();
}

qint64 TPostPayments::CardReturnCredit(qint64 APaid) const {
    // The card gets the amount sent, with what reached the post (or left
    // it) between the moment the return went out and the moment the post
    // carried it out: the post hands over all it holds then. Only known
    // when the count tells and the return kept what the post held.
    const TMoneyInFlight& money = FCommand.Money();
    if (APaid < 0 || money.Held < 0) {
        return money.Summa;
    }
    return qMax<qint64>(0, money.Summa + APaid - money.Held);
}

void TPostPayments::BookInFlight(qint64 APaid) {
    if (!FCommand.InFlight() || !DatabaseOpen()) {
        return;
    }
    const TMoneyInFlight money = FCommand.Money();
    const bool live = FInFlightLive;
    // A return is booked with what the post paid when its count tells.
    qint64 booked =
        money.Oper == moCardRefund ? CardReturnCredit(APaid) : (APaid > 0 ? APaid : money.Summa);
    if (booked == 0) {
        DropInFlight(); // the post handed nothing over
        return;
    }
    if (booked > INT_MAX) {
        booked = money.Summa;
    }
    const qint32 summa = qint32(booked);
    bool done = false;
    int result = cmrBooked;
    if (IsCardMove(money.Oper)) {
        const bool payment = money.Oper == moCardPayment;
        TRFIDCardMovement move;
        move.CardId = money.CardId;
        move.Delta = payment ? -summa : summa;
        move.ChangeBalance = !IsCloudCardMode();
        move.Summa = summa;
        move.Oper = payment ? moCardPayment : moCardRefund;
        move.PayType = ptRFIDCard;
        move.DevId = FPost.Id;
        move.NetAddr = FPost.NetAddr;
        move.CardNumber = money.CardNumber;
        move.LogEventType = payment ? letCardPayment : letCardMoneyReturn;
        move.LogParam1 = FPost.Id;
        const QString n = QString::number(FPost.Id + 1);
        move.LogMemo = [payment, live, summa, money, n](int ANewSumma) {
            if (live && payment) {
                return QStringLiteral("Успешное списание в счет оплаты ") + FormatMoney(summa) +
                       QStringLiteral(" на Пост №") + n + QStringLiteral(" с RFID-карты №") +
                       money.CardNumber + QStringLiteral(" Итого на карте: ") +
                       FormatMoney(ANewSumma) + QStringLiteral(" [0003]");
            }
            if (live) {
                return QStringLiteral("Успешный возврат ") + FormatMoney(summa) +
                       QStringLiteral(" на RFID-карту №") + money.CardNumber +
                       QStringLiteral(" Итого на карте: ") + FormatMoney(ANewSumma) +
                       QStringLiteral(" [0013]");
            }
            return (payment ? QStringLiteral("Списание после перезапуска ")
                            : QStringLiteral("Возврат после перезапуска ")) +
                   FormatMoney(summa) + QStringLiteral(" Пост №") + n +
                   QStringLiteral(" RFID-карта №") + money.CardNumber +
                   QStringLiteral(" Итого на карте: ") + FormatMoney(ANewSumma) +
                   QStringLiteral(" [0031]");
        };
        int newSumma = 0;
        result = FDataBlock->BookRFIDCardMovementDB(
            move, newSumma, [this] { return FDataBlock->SettleMoneyInFlightDB(FPost.Id); });
        done = result == cmrBooked;
    } else {
        done = FDataBlock->BookMoneyInFlightDB(FPost.Id, summa != money.Summa ? summa : -1) != 0;
    }
    if (done) {
        SettleInFlight(true);
        if (summa != money.Summa) {
            PostLog(QStringLiteral("Пост выдал ") + FormatMoney(summa) +
                    QStringLiteral(" вместо ") + FormatMoney(money.Summa) +
                    QStringLiteral(" (по счётчику возвратов) [0033]"));
            if (live && IsCloudCardMode()) {
                QueueCloudCardChange(money.CardNumber, summa - money.Summa);
            }
        }
        return;
    }
    // Tried again at the next refresh; a restart sends the command again.
    FCommand.TakeOver(true);
    if (live) {
        CardBookingFailed(result, money.CardNumber, summa, money.Oper == moCardPayment);
    }
}

void TPostPayments::DropInFlight() {
    const TMoneyInFlight money = FCommand.Money();
    const bool live = FInFlightLive;
    if (!DatabaseOpen() || !FDataBlock->SettleMoneyInFlightDB(FPost.Id)) {
        return;
    }
    SettleInFlight(false);
    const QString text =
        money.Oper == moCashReturn
            ? QStringLiteral("Ошибка возврата наличных ") + FormatMoney(money.Summa)
            : QStringLiteral("Возврат на карту не выполнен ") + FormatMoney(money.Summa) +
                  QStringLiteral(" RFID-карта №") + money.CardNumber;
    PostLog(text + QStringLiteral(" (пост не вернул деньги) [0032]"));
    EventLog(money.Oper == moCashReturn ? letCashReturn : letCardMoneyReturn,
             text + QStringLiteral(" Пост ID=") + QString::number(FPost.Id) +
                 QStringLiteral(" [0032]"),
             FPost.Id);
    if (live && money.Oper == moCardRefund && IsCloudCardMode()) {
        // The remote service was told of the return when it went out.
        QueueCloudCardChange(money.CardNumber, -money.Summa);
    }
}
