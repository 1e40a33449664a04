// Money commands of a vacuum post in flight: the operator's cash credit
// (operation 1) and pay-out (4), a card's debit (2) and a return to a card
// (3) are recorded in the database before their command goes out, booked
// once the post acknowledged the command, and settled from the post's next
// status when the answer was lost or the station restarted meanwhile.
//
// An amount command carries a control number and the post takes an amount
// once per number: a lost one goes out again with its number until the post
// acknowledges it. A return command is sent once (the post pays out what it
// holds, a repeat would pay out a new customer's money); a lost one counts
// as carried out when the post's next status shows less returnable money
// than the command took away.
#include "bus/packet.h"
#include "data/config.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "data/text_logs.h"
#include "devices/vacuum/dust_data_sink.h"
#include "devices/vacuum/dust_time.h"
#include "devices/vacuum/frame_dust_device.h"

namespace {

constexpr quint8 kAmountCode = 0x81;
constexpr quint8 kReturnCode = 0x80;

bool IsAmount(int AOper) {
    return AOper == moCredit || AOper == moCardPayment || AOper == moExchangeTransfer;
}

bool IsCard(int AOper) {
    return AOper == moCardPayment || AOper == moCardRefund;
}

} // namespace

TMoneyInFlight TFrameDustDevice::MoneyRecord(int AOper, int APayType, qint32 ASumma,
                                             int AControl) const {
    TMoneyInFlight money;
    money.DevId = LogId;
    money.NetAddr = NetAddr;
    money.Oper = AOper;
    money.PayType = APayType;
    money.Summa = ASumma;
    // A return carries no control number: its record keeps the last one
    // sent, so that the numbers continue after it when the station restarts.
    money.Control = AControl >= 0 ? AControl : quint8(ControlNumber - 1);
    money.InFlight = true;
    return money;
}

bool TFrameDustDevice::RecordAndSend(const TMoneyInFlight& AMoney, int AFromDevId) {
    const bool recorded = FSink && (AFromDevId < 0 ? FSink->PutMoneyInFlight(AMoney)
                                                   : FSink->PassMoneyInFlight(AFromDevId, AMoney));
    if (!recorded) {
        return false;
    }
    std::lock_guard lock(Mutex());
    FMoneyInFlight = AMoney;
    FMoneyAcked = false;
    FMoneyLostAt = -1;
    // A command that finds no room is taken for lost and settled as such.
    if (IsAmount(AMoney.Oper)) {
        QueueAmount(AMoney.Summa, quint8(AMoney.Control));
    } else {
        QueueReturn(AMoney.Summa, AMoney.Oper == moCardRefund);
    }
    return true;
}

bool TFrameDustDevice::TakeHandOver(qint32 ASumma, int AFromDevId) {
    int control = 0;
    {
        std::lock_guard lock(Mutex());
        if (!CanSendSumma(ASumma)) {
            return false;
        }
        control = ControlNumber;
    }
    if (!RecordAndSend(MoneyRecord(moExchangeTransfer, ptCash, ASumma, control), AFromDevId)) {
        return false;
    }
    std::lock_guard lock(Mutex());
    ControlNumber = quint8(control + 1);
    PaymentType = ptCash;
    return true;
}

void TFrameDustDevice::MoneyAcknowledged(const TBuf& ACommand) {
    if (!FMoneyInFlight.InFlight || FMoneyAcked || ACommand.Len < 2) {
        return;
    }
    const bool matches = IsAmount(FMoneyInFlight.Oper)
                             ? ACommand.Len >= 5 && ACommand.Buf[1] == kAmountCode &&
                                   bus::Word(ACommand.Buf + 2) == FMoneyInFlight.Summa &&
                                   ACommand.Buf[4] == quint8(FMoneyInFlight.Control)
                             : ACommand.Buf[1] == kReturnCode;
    if (matches) {
        FMoneyAcked = true;
        FMoneyPaid = FMoneyInFlight.Oper == moCashReturn ? FSummaAtPayOut : -1;
        Defer([this] { CheckMoneyInFlight(); });
    }
}

void TFrameDustDevice::CheckMoneyInFlight() {
    std::unique_lock lock(Mutex());
    FMoneyCheckQueued = false;
    if (!FMoneyInFlight.InFlight) {
        return;
    }
    if (FMoneyAcked) {
        // Acknowledged, but the booking has not been written yet.
        lock.unlock();
        BookMoney();
        return;
    }
    const bool amount = IsAmount(FMoneyInFlight.Oper);
    const quint8 code = amount ? kAmountCode : kReturnCode;
    for (const TBuf& slot : BufferTx) {
        if (slot.Len != 0 && slot.Buf[1] == code) {
            return; // still going out
        }
    }
    // The command went unanswered: a status the post sends after it decides.
    if (State == 0) {
        return;
    }
    if (FMoneyLostAt < 0) {
        FMoneyLostAt = FStatusReplies;
        return;
    }
    if (FStatusReplies == FMoneyLostAt) {
        return;
    }
    FMoneyLostAt = -1;
    if (amount) {
        AddToLog(dust_time::LogTime() + "Сумма " + FormatMoney(FMoneyInFlight.Summa) +
                 " не подтверждена постом: отправлена снова");
        QueueAmount(FMoneyInFlight.Summa, quint8(FMoneyInFlight.Control));
        return;
    }
    // Without a count of returns the sum tells: carried out, the post can
    // return less than the command took away (a customer may have put coins
    // in since); not carried out, it still holds it all.
    const bool returned = Summa - SummaBonus < FMoneyInFlight.Summa;
    lock.unlock();
    if (returned) {
        BookMoney();
    } else {
        DropMoney();
    }
}

void TFrameDustDevice::BookMoney() {
    TMoneyInFlight money;
    qint32 paid = -1;
    {
        std::lock_guard lock(Mutex());
        if (!FMoneyInFlight.InFlight || !FSink) {
            return;
        }
        money = FMoneyInFlight;
        paid = FMoneyPaid;
    }
    if (!IsCard(money.Oper)) {
        // A pay-out is booked with what the post held when it paid: a
        // customer's coins may have come in after the operator's click.
        if (paid == 0) {
            DropMoney();
            return;
        }
        const bool paidOther = paid > 0 && paid != money.Summa;
        // Tried again at the next refresh when it cannot be written now.
        if (FSink->BookMoneyInFlight(LogId, paidOther ? paid : -1) == 0) {
            return;
        }
        SettleMoney();
        if (paidOther) {
            AddToLog(dust_time::LogTime() + "Пост выдал " + FormatMoney(paid) + " вместо " +
                     FormatMoney(money.Summa) + " (по последнему состоянию поста)");
        }
        return;
    }
    const bool isReturn = money.Oper == moCardRefund;
    const QString logId = QString::number(LogId);
    const QString& number = money.CardNumber;
    const QString code = isReturn ? " [0013]" : " [0003]";
    int newSumma = 0;
    const int result =
        FSink->MoveCardMoneyInFlight(money.CardId, isReturn ? money.Summa : -money.Summa,
                                     money.Summa, money.Oper, LogId, NetAddr, number, newSumma);
    if (result == TDustDataSink::kMoveOk) {
        if (Config->ShowRFIDBalance == 1) {
            std::lock_guard lock(Mutex());
            SendRFIDCardSumma(newSumma, 1);
        }
        FSink->AddLogDB(isReturn ? letCardMoneyReturn : letCardPayment,
                        isReturn
                            ? "Успешный возврат " + FormatMoney(money.Summa) + " на RFID-карту №" +
                                  number + " Итого на карте: " + FormatMoney(newSumma) + code
                            : "Успешное списание в счет оплаты " + FormatMoney(money.Summa) +
                                  " на Пост №" + logId + " с RFID-карты №" + number +
                                  " Итого на карте: " + FormatMoney(newSumma) + code,
                        LogId, 0);
    } else {
        // The card cannot take the movement: the transaction ends unbooked,
        // as a failed card update always did.
        if (!FSink->SettleMoneyInFlight(LogId)) {
            return;
        }
        AddToLog(dust_time::LogTime() + "Ошибка обработки карты: " + "Пост#" + logId +
                 " RFID-карта №" + number + " Сумма= " + FormatMoney(newSumma) + code);
        FSink->AddLogDB(letCardPayment,
                        (isReturn ? "Ошибка возврата " : "Ошибка списания ") +
                            QString::number(result) + "Пост#" + logId +
                            (isReturn ? " на RFID-карту №" : " с RFID-карты №") + number +
                            " Сумма= " + FormatMoney(newSumma) + code,
                        LogId, 0);
    }
    SettleMoney();
    std::lock_guard lock(Mutex());
    if (TransactionState == (isReturn ? kReturnRunning : kDebitRunning)) {
        UpdateTransaction(isReturn ? 12 : 2);
    }
}

void TFrameDustDevice::DropMoney() {
    TMoneyInFlight money;
    {
        std::lock_guard lock(Mutex());
        money = FMoneyInFlight;
    }
    if (!FSink || !FSink->SettleMoneyInFlight(LogId)) {
        return;
    }
    SettleMoney();
    const bool card = money.Oper == moCardRefund;
    const QString text = (card ? "Ошибка возврата " + FormatMoney(money.Summa) +
                                     " на RFID-карту №" + money.CardNumber
                               : "Ошибка возврата наличных " + FormatMoney(money.Summa)) +
                         " (пост не вернул деньги) [0032]";
    AddToLog(dust_time::LogTime() + text);
    FSink->AddLogDB(card ? letCardPayment : letCashReturn,
                    text + " Пост ID=" + QString::number(LogId), LogId, 0);
    std::lock_guard lock(Mutex());
    if (card && TransactionState == kReturnRunning) {
        ClearTransaction();
    }
}

void TFrameDustDevice::SettleMoney() {
    std::lock_guard lock(Mutex());
    FMoneyInFlight.InFlight = false;
    FMoneyAcked = false;
    FMoneyLostAt = -1;
    FMoneyPaid = -1;
}

void TFrameDustDevice::RecoverMoneyInFlight(const TMoneyInFlight& AMoney) {
    std::lock_guard lock(Mutex());
    if (AMoney.Control >= 0) {
        // The next amount never repeats the number the post saw last.
        ControlNumber = quint8(AMoney.Control + 1);
    }
    if (!AMoney.InFlight) {
        return;
    }
    FMoneyInFlight = AMoney;
    FMoneyAcked = false;
    FMoneyLostAt = -1;
    AddToLog(dust_time::LogTime() + "Незавершённая операция после перезапуска: операция " +
             QString::number(AMoney.Oper) + " сумма " + FormatMoney(AMoney.Summa));
}
