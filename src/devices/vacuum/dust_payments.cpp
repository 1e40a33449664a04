// Money of a vacuum post that the station decides and books: the operator's
// cash, customer cards at the post's reader and their two-phase transactions.
#include "data/config.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "data/text_logs.h"
#include "devices/vacuum/dust_data_sink.h"
#include "devices/vacuum/dust_time.h"
#include "devices/vacuum/frame_dust_device.h"

#include <cmath>

// Refusals come back as text for the operator. An empty result is not proof of payment: it also
// stands for an amount below 1 and for a record that could not be written, which is only logged.
QString TFrameDustDevice::PayCash(qint32 ASumma, int APayType) {
    if (ASumma < 1) {
        return {};
    }
    // The sum is widened to 64 bits so that it cannot overflow. Reaching the limit exactly is
    // allowed: with a limit of 1000 and 700 on the post, 300 passes and 301 is refused.
    if (GetMaxSumma() < qint64(ASumma) + Summa) {
        return QStringLiteral("Общая сумма поста превышает допустимую!");
    }
    if (APayType != ptCash) {
        return QStringLiteral("На пылесос оператор вносит только наличные: оплата не выполнена");
    }
    int control = 0;
    {
        std::lock_guard lock(Mutex());
        if (!CanSendSumma(ASumma)) {
            return LastError;
        }
        // The number is only read here. The lock ends with this block, so the database write in
        // RecordAndSend runs without it.
        control = ControlNumber;
    }
    const QString id = QString::number(LogId);
    if (FSink) {
        FSink->AddLogDB(letCashCredit, "Оплата " + FormatMoney(ASumma) + " наличными Пост ID=" + id,
                        LogId, 0);
    }
    // Recorded in flight before it goes out, booked when the post took it.
    if (RecordAndSend(MoneyRecord(moCredit, ptCash, ASumma, control))) {
        std::lock_guard lock(Mutex());
        // The number moves on only once the record is written, so a failed attempt leaves it for
        // the next amount. It wraps from 255 to 0.
        ControlNumber = quint8(control + 1);
        PaymentType = ptCash;
        return {};
    }
    AddToLog(dust_time::LogTime() + "Ошибка оплаты наличными " + FormatMoney(ASumma));
    if (FSink) {
        FSink->AddLogDB(letCashCredit,
                        "Ошибка оплаты наличными " + QString::number(ASumma) + " Пост ID=" + id,
                        LogId, 0);
    }
    return {};
}

qint32 TFrameDustDevice::ReturnableSumma() const {
    std::lock_guard lock(Mutex());
    // The state must equal exactly these two flags; with any further flag set nothing is
    // returnable.
    if (State != (kStateOnline | kStatePause)) {
        return 0;
    }
    // Bonus money is not paid out: 500 on the post with 120 of bonus gives 380, and a bonus above
    // the sum gives 0.
    return std::max(0, Summa - SummaBonus);
}

QString TFrameDustDevice::ReturnCash(qint32 ARest) {
    if (ARest < 1) {
        return {};
    }
    {
        std::lock_guard lock(Mutex());
        // The database keeps one record per device, so a second command would replace the one
        // still waiting to be settled.
        if (FMoneyInFlight.InFlight || TransactionState != kNoTransaction) {
            return QStringLiteral(
                "Предыдущая операция с деньгами поста ещё не подтверждена постом!");
        }
        // A return is sent only once, so a full transmit buffer is refused here, before anything
        // is logged or recorded.
        if (!HasFreeTxSlot()) {
            return QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
        }
    }
    const QString id = QString::number(LogId);
    if (FSink) {
        FSink->AddLogDB(letCashReturn, "Возврат " + FormatMoney(ARest) + " наличными Пост ID=" + id,
                        LogId, 0);
    }
    // Booked when the post acknowledged the pay-out.
    if (RecordAndSend(MoneyRecord(moCashReturn, ptCash, ARest, -1))) {
        return {};
    }
    AddToLog(dust_time::LogTime() + "Ошибка возврата наличных " + FormatMoney(ARest));
    if (FSink) {
        FSink->AddLogDB(letCashReturn,
                        "Ошибка возврата наличных " + FormatMoney(ARest) + " Пост ID=" + id, LogId,
                        0);
    }
    return {};
}

// Takes the card at the reader through three steps: the repeat gate under the lock, the database
// lookup without it, then processing and display under the lock again. AMode only decides whether
// an unknown card is logged.
void TFrameDustDevice::ProduceRFIDCard(bool AMode) {
    quint32 number = 0;
    QString text;
    {
        std::lock_guard lock(Mutex());
        text = CardNumberText(CardNumber);
        Logs().WriteLinkLog("ProduceRFIDCard " + text);
        const TDateTime now = Now();
        // The gate holds back only the same card; a different one passes at once. Number 0 means
        // there is no card to process.
        if (CardNumber == 0 || (CardNumber == ProducedCardNumber &&
                                dust_time::MsBetween(TimeCardProduce, now) < kCardGateMs)) {
            return;
        }
        Logs().WriteLinkLog("ProduceRFIDCard Run " + text);
        number = CardNumber;
        // The gate closes before the lookup, so that a second reading of the
        // same card meanwhile is not processed twice.
        TimeCardProduce = now;
        ProducedCardNumber = number;
    }
    // The lookup runs without the frame lock.
    TRFIDCard card;
    const bool found = FSink && FSink->FindRFIDCardByNumber(text, card) != 0;

    std::lock_guard lock(Mutex());
    // A card that is found but has IsActive below 1 takes neither branch: it is not processed or
    // logged, yet it is still shown below.
    if (!found) {
        if (AMode) {
            AddToLog(dust_time::LogTime() + "Карта не найдена: " + text);
        }
    } else if (card.IsActive >= 1) {
        AddToLog(dust_time::LogTime() + "Карта есть в БД: " + text);
        ProduceFoundedRFIDCard(card);
    }
    // The gate starts again from the end of processing, so a slow lookup does not use it up. The
    // copy in number is kept because CardNumber may have changed while the lock was released.
    TimeCardProduce = Now();
    ProducedCardNumber = number;
    CardText = "RFID: " + QString::number(number);
    CardShown = true;
    TimeShowRFIDCard = Now();
    emit StateShown();
}

// Chooses the action by card type, post state and price mode. The order matters: a service card
// comes before the test mode check because it must also be able to end the test.
void TFrameDustDevice::ProduceFoundedRFIDCard(const TRFIDCard& ACardData) {
    // ProduceRFIDCard already holds this lock when it calls, so the mutex has to be recursive.
    std::lock_guard lock(Mutex());
    const auto config = Config.Snapshot();
    const qint32 balance = ACardData.Summa;
    qint32 amount = config->RFIDCardSummaDust;
    if (ACardData.UseType == cutService) {
        if (State & kStateTest) {
            SetTestMode(false);
        } else if ((State == 5 || State == 3) && Summa == 0) {
            // A test starts only on a post without money; otherwise the service card does nothing.
            SetTestMode(true);
        }
        return;
    }
    if (State & kStateTest) {
        return;
    }
    const QString text = CardNumberText(CardNumber);
    // In this mode every card other than a service card is debited, whatever its type; there is no
    // return to the card and no bonus.
    if (!IsNewPrice()) {
        if (TransactionState != kNoTransaction) {
            LogEvent(letCardPayment, "Попытка новой транзакции до окончания существующей Пост#" +
                                         QString::number(LogId) + " RFID-карта №" +
                                         QString::number(CardNumber) + " [0004]");
            return;
        }
        // A card that is short gives its whole balance if CanNullCard allows it. For a price of
        // 100 and a balance of 60 the debit is 60, otherwise 0, which StartDebit reports as lack
        // of funds.
        if (balance < amount) {
            amount = config->CanNullCard > 0 ? balance : 0;
        }
        StartDebit(ACardData, amount, QString::number(CardNumber), QStringLiteral("Пылесос#"),
                   true);
        return;
    }
    if (ACardData.UseType == cutClient) {
        // With money on a post in this state the client's card asks for a return, never a debit.
        // The branch ends here even when only bonus money is left or a transaction is running.
        if (State == 5 && Summa > 0) {
            if (TransactionState == kNoTransaction) {
                const qint32 rest = std::max(0, Summa - SummaBonus);
                if (rest > 0) {
                    StartReturn(ACardData, rest, text);
                }
            }
            return;
        }
        // Keeps a card left at the reader from being debited right after its refund. The setting
        // is in seconds and 0 turns the wait off: with 10, a card is ignored up to and including
        // 10000 ms after TimeReturn.
        const int wait = config->TimeoutAfterReturn;
        if (wait != 0 && dust_time::MsBetween(TimeReturn, Now()) <= qint64(wait) * 1000) {
            return;
        }
        if (TransactionState != kNoTransaction) {
            LogEvent(letCardPayment, "Попытка новой транзакции до окончания существующей Пост#" +
                                         QString::number(LogId) + " RFID-карта №" + text +
                                         " [0004]");
            return;
        }
        if (balance < amount) {
            amount = config->CanNullCard > 0 ? balance : 0;
        }
        StartDebit(ACardData, amount, text, QStringLiteral("Пост#"), false);
        return;
    }
    // A nonzero CardBonusSumma blocks a second bonus on top of the first.
    if (ACardData.UseType == cutBonus && TransactionState == kNoTransaction &&
        CardBonusSumma == 0 && ACardData.Bonus > 0) {
        // The bonus is a percentage of the sum on the post: 500 with a bonus of 10 gives 50. By
        // default nearbyint rounds halves to the even number, so 12.5 becomes 12.
        const qint32 bonus = qint32(std::nearbyint(double(Summa) * ACardData.Bonus / 100.0));
        // Nothing on the post, nothing to add: the bonus stays to be granted.
        if (bonus <= 0 || !SendSumma(bonus)) {
            return;
        }
        CardBonusSumma = bonus;
        LogEvent(letCardBonus, "Добавление бонусов " + FormatMoney(CardBonusSumma) + " на Пост №" +
                                   QString::number(LogId) + " с RFID-карты №" + text +
                                   " Бонусов на карте: " + QString::number(ACardData.Bonus) +
                                   " [0018]");
    }
}

// Expects the caller to hold the frame lock. It sets up the transaction and leaves the sending to
// SendCardMoney; the card's balance changes only when BookMoney runs.
void TFrameDustDevice::StartDebit(const TRFIDCard& ACard, qint32 AAmount, const QString& ACardText,
                                  const QString& APlace, bool /*AOldPrice*/) {
    const QString logId = QString::number(LogId);
    if (AAmount <= 0) {
        AddToLog(dust_time::LogTime() + "На карте не хватает средств: " + APlace + logId +
                 " RFID-карта №" + ACardText + " = " + FormatMoney(ACard.Summa) + " [0002]");
        LogEvent(letCardPayment, "Нет средств Пост#" + logId +
                                     " Сумма=" + FormatMoney(ACard.Summa) + " на RFID-карте №" +
                                     ACardText + " [0002]");
        return;
    }
    // The transaction starts only when its credit can go to the post.
    if (!CanSendSumma(AAmount)) {
        return;
    }
    // For 200 on the post, a debit of 100 and a card holding 500, the expected results are 300 on
    // the post and 400 on the card. BookMoney moves the card by the recorded amount, not by
    // SummaCardNew.
    SummaNewAdd = AAmount;
    SummaBeforeTransaction = Summa;
    SummaNeedAfterTransaction = Summa + AAmount;
    TimeStartTransaction = Now();
    IsSummaTransactionOk = false;
    TransactionState = kDebitRunning;
    SummaCardNew = ACard.Summa - AAmount;
    TransactionCard = ACard;
    SourceCardNumber = ACard.Number;
    LogEvent(letCardPayment, "Попытка оплаты " + FormatMoney(AAmount) + " на Пост №" + logId +
                                 " с RFID-карты №" + ACardText +
                                 " Было на карте: " + FormatMoney(ACard.Summa) + " [0001]");
    TMoneyInFlight money = MoneyRecord(moCardPayment, ptRFIDCard, AAmount, ControlNumber);
    // Unlike in PayCash, the number is used up at once: recording is deferred, and another amount
    // sent before it would otherwise carry the same number.
    ControlNumber = quint8(ControlNumber + 1);
    SendCardMoney(money, ACard);
}

// Also runs under the caller's lock. With a command in flight or no free transmit slot it gives up
// silently, and the card can be presented again.
void TFrameDustDevice::StartReturn(const TRFIDCard& ACard, qint32 ARest, const QString& ACardText) {
    if (FMoneyInFlight.InFlight || !HasFreeTxSlot()) {
        return;
    }
    SummaNewAdd = ARest;
    SummaBeforeTransaction = Summa;
    SummaNeedAfterTransaction = 0;
    TimeStartTransaction = Now();
    IsSummaTransactionOk = false;
    TransactionState = kReturnRunning;
    SummaCardNew = ACard.Summa + ARest;
    TransactionCard = ACard;
    LogEvent(letCardMoneyReturn, "Попытка возврата " + FormatMoney(ARest) + " на RFID-карту №" +
                                     ACardText + " Было на карте: " + FormatMoney(ACard.Summa) +
                                     " [0010]");
    // A sum that does not fit in 16 bits (above 65535) is abandoned after the attempt was logged.
    // TimeReturn stays as it was, so no wait begins.
    if (ARest > 0xFFFF) {
        ClearTransaction();
        return;
    }
    SendCardMoney(MoneyRecord(moCardRefund, ptRFIDCard, ARest, -1), ACard);
    // Set when the return is handed over and again when it is confirmed, so the wait counts from
    // the later moment.
    TimeReturn = Now();
}

// The card's command goes out once it is recorded in flight; the record is
// written after the reply handling has released the frame.
void TFrameDustDevice::SendCardMoney(TMoneyInFlight AMoney, const TRFIDCard& ACard) {
    // The card's key and number go into the record because BookMoney works from the record alone,
    // also after a restart.
    AMoney.CardId = ACard.DB_Id;
    AMoney.CardNumber = QString::number(ACard.Number);
    Defer([this, AMoney] {
        if (RecordAndSend(AMoney)) {
            return;
        }
        std::lock_guard lock(Mutex());
        AddToLog(dust_time::LogTime() +
                 "Ошибка обработки карты: операция не записана в базу данных");
        // Without a record nothing was sent, so the post is freed for the next card. A control
        // number taken by StartDebit stays used.
        ClearTransaction();
    });
}

void TFrameDustDevice::CheckActiveTransaction() {
    std::lock_guard lock(Mutex());
    // A command recorded in flight is settled by the post, not by the clock.
    if ((TransactionState != kDebitRunning && TransactionState != kReturnRunning) ||
        FMoneyInFlight.InFlight) {
        return;
    }
    // The clock therefore covers only a transaction with no command in flight, such as one whose
    // deferred recording has not run yet.
    if (dust_time::MsBetween(TimeStartTransaction, Now()) >= kTransactionTimeoutMs) {
        UpdateTransaction(TransactionState == kDebitRunning ? 3 : 13);
    }
}

// Codes 2 and 3 confirm or time out a debit, 12 and 13 a return. A code that does not fit the
// running transaction changes nothing: 12 during a debit is ignored.
void TFrameDustDevice::UpdateTransaction(qint32 ANewState) {
    std::lock_guard lock(Mutex());
    // The texts are built first because ClearTransaction zeroes the card number and sum they come
    // from.
    const QString logId = QString::number(LogId);
    const QString number = QString::number(TransactionCard.Number);
    const QString newSumma = FormatMoney(SummaCardNew);
    // The card movement of a confirmed transaction was booked with its
    // command in flight.
    if (TransactionState == kDebitRunning && ANewState == 2) {
        IsSummaTransactionOk = true;
        TransactionState = kNoTransaction;
    } else if (TransactionState == kReturnRunning && ANewState == 12) {
        IsSummaTransactionOk = true;
        // The wait before the next debit starts over from the confirmed return.
        TimeReturn = Now();
        TransactionState = kNoTransaction;
    } else if ((TransactionState == kDebitRunning && ANewState == 3) ||
               (TransactionState == kReturnRunning && ANewState == 13)) {
        const QString code = TransactionState == kDebitRunning ? " [0005]" : " [0015]";
        AddToLog(dust_time::LogTime() + "Таймаут транзакции: " + "Пост#" + logId + " RFID-карта №" +
                 number + " Сумма= " + newSumma + code);
        LogEvent(letCardPayment, "Таймаут транзакции 0Пост#" + logId + " с RFID-карты №" + number +
                                     " Сумма= " + newSumma + code);
        TransactionState = kNoTransaction;
    } else {
        return;
    }
    ClearTransaction();
}

// Takes no lock itself, so callers must hold it. It resets the transaction only: the money record
// in flight, ControlNumber and TimeReturn keep their values.
void TFrameDustDevice::ClearTransaction() {
    TransactionState = kNoTransaction;
    SummaNewAdd = 0;
    SummaBeforeTransaction = 0;
    TimeStartTransaction = 0;
    // True is the idle value, set after a timeout too, so it does not tell how the last
    // transaction ended.
    IsSummaTransactionOk = true;
    SummaCardNew = 0;
    TransactionCard.DB_Id = 0;
    TransactionCard.Number = 0;
    TransactionCard.Summa = 0;
}
