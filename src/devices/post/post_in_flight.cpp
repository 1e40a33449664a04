// The post's money commands in flight: recorded in the database before they
// go out, booked once the post carried them out, and settled after a
// restart from what the post shows.
#include "bus/packet.h"
#include "data/card_movement.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"

#include <climits>

namespace {

constexpr quint8 kAmountCode = 0x81;
constexpr quint8 kReturnCode = 0x80;

bool IsAmountCommand(int AOper) {
    return AOper == moCredit || AOper == moCardPayment;
}

bool IsCardMove(int AOper) {
    return AOper == moCardPayment || AOper == moCardRefund;
}

bool IsReturn(int AOper) {
    return AOper == moCashReturn || AOper == moCardRefund;
}

} // namespace

bool TPostPayments::PutInFlight(int AOper, qint32 ASumma, int AControl, const TRFIDCard* ACard) {
    if (!DatabaseOpen()) {
        return false;
    }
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
    if (IsReturn(AOper) && FReturnCounter.HasFreshReading()) {
        money.ReturnCounter = FReturnCounter.Reading();
    }
    money.InFlight = true;
    if (!FDataBlock->PutMoneyInFlightDB(money)) {
        return false;
    }
    FInFlight = money;
    FInFlightOwnedHere = false;
    FInFlightAcked = false;
    FInFlightLostAt = -1;
    FInFlightCardReturn = false;
    std::lock_guard lock(FPost.Mutex());
    FPost.MoneyInFlight = true;
    return true;
}

void TPostPayments::SettleInFlight(bool ABooked) {
    const bool wasReturn = IsReturn(FInFlight.Oper);
    const bool cardReturn = FInFlightCardReturn;
    FInFlight.InFlight = false;
    FInFlightOwnedHere = false;
    FInFlightAcked = false;
    FInFlightLostAt = -1;
    FInFlightCardReturn = false;
    FReturnCounter.EndRound();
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
    if (wasReturn) {
        // Any count read so far predates this return: the next return needs
        // one read after it.
        FReturnCounter.Forget();
        FReturnCounter.KeepFresh();
    }
}

bool TPostPayments::BeginCash(int AOper, qint32 ASumma) {
    if (FInFlight.InFlight) {
        return false;
    }
    // The credit goes out with the control number the post will see next.
    const int control = AOper == moCredit ? FPost.ControlNumber & 0x3F : -1;
    if (!PutInFlight(AOper, ASumma, control, nullptr)) {
        return false;
    }
    FInFlightOwnedHere = true;
    return true;
}

void TPostPayments::RecoverInFlight(const TMoneyInFlight& AMoney) {
    if (AMoney.Control >= 0) {
        FPost.ContinueControlNumber(AMoney.Control);
    }
    if (!AMoney.InFlight) {
        return;
    }
    FInFlight = AMoney;
    FInFlightOwnedHere = true;
    FInFlightAcked = false;
    FInFlightCardReturn = false;
    {
        std::lock_guard lock(FPost.Mutex());
        FPost.MoneyInFlight = true;
        // Decided on the first status reply from now on.
        FInFlightLostAt = FPost.StatusReplies;
    }
    PostLog(QStringLiteral("Незавершённая операция после перезапуска: операция ") +
            QString::number(AMoney.Oper) + QStringLiteral(" сумма ") + FormatMoney(AMoney.Summa) +
            QStringLiteral(" [0030]"));
    if (IsAmountCommand(AMoney.Oper)) {
        FPost.SendSummaAgain(AMoney.Summa, quint8(AMoney.Control), 1);
        FInFlightLostAt = -1;
    }
}

bool TPostPayments::InFlightMatches(const quint8* ACommand, int ALen) const {
    if (ALen < 2) {
        return false;
    }
    if (!IsAmountCommand(FInFlight.Oper)) {
        return ACommand[1] == kReturnCode;
    }
    return ALen >= 5 && ACommand[1] == kAmountCode && bus::Word(ACommand + 2) == FInFlight.Summa &&
           (ACommand[4] & 0x3F) == FInFlight.Control;
}

void TPostPayments::CheckInFlight() {
    if (!FInFlight.InFlight) {
        FReturnCounter.KeepFresh();
    }
    if (!FInFlight.InFlight || !FInFlightOwnedHere) {
        return;
    }
    if (FInFlightAcked) {
        // Acknowledged, but the booking has not been written yet.
        if (IsReturn(FInFlight.Oper)) {
            FReturnCounter.SettleAcknowledged(FInFlight.ReturnCounter,
                                              [this](qint64 APaid) { BookInFlight(APaid); });
        } else {
            BookInFlight();
        }
        return;
    }
    const quint8 code = IsAmountCommand(FInFlight.Oper) ? kAmountCode : kReturnCode;
    std::unique_lock lock(FPost.Mutex());
    for (int index = 0; index < TFrameTemplate::kTxRingSize; ++index) {
        if (FPost.BufferTx[index].Len != 0 && FPost.BufferTx[index].Buf[1] == code) {
            return; // still going out
        }
    }
    // The ring gave the command up unacknowledged: what the post shows in
    // its next status decides.
    // Until the post's version is known its status is not read right.
    if (FInFlightLostAt < 0 || !FPost.IsRxVersion) {
        FInFlightLostAt = FPost.StatusReplies;
        return;
    }
    if (qint64(FPost.StatusReplies) == FInFlightLostAt || !FPost.IsOnline()) {
        return;
    }
    const bool empty = FPost.Summa == 0;
    lock.unlock();
    if (IsAmountCommand(FInFlight.Oper)) {
        // The post takes an amount once per control number: sent again, it
        // is credited only when the first one never arrived.
        FPost.SendSummaAgain(FInFlight.Summa, quint8(FInFlight.Control), 1);
        FInFlightLostAt = -1;
    } else {
        FReturnCounter.SettleLost(
            FInFlight.ReturnCounter, empty, [this](qint64 APaid) { BookInFlight(APaid); },
            [this] { DropInFlight(); });
    }
}

qint64 TPostPayments::CardReturnCredit(qint64 APaid) const {
    // The card gets the amount sent, with what reached the post (or left
    // it) between the moment the return went out and the moment the post
    // carried it out: the post hands over all it holds then. Only known for
    // a return this run started and a count that tells.
    if (!FInFlightCardReturn || APaid < 0) {
        return FInFlight.Summa;
    }
    return qMax<qint64>(0, FInFlight.Summa + APaid - FInFlightHeld);
}

void TPostPayments::BookInFlight(qint64 APaid) {
    if (!FInFlight.InFlight || !DatabaseOpen()) {
        return;
    }
    const TMoneyInFlight money = FInFlight;
    const bool live = FInFlightCardReturn;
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
    FInFlightOwnedHere = true;
    FInFlightAcked = true;
    if (live) {
        CardBookingFailed(result, money.CardNumber, summa, false);
    }
}

void TPostPayments::DropInFlight() {
    const TMoneyInFlight money = FInFlight;
    const bool live = FInFlightCardReturn;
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
    if (live && IsCloudCardMode()) {
        // The remote service was told of the return when it went out.
        QueueCloudCardChange(money.CardNumber, -money.Summa);
    }
}
