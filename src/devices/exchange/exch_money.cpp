// The money that leaves an exchange terminal other than by dispensing:
// operator pay and return, card credit and hand-over to a post.
#include "data/clock.h"
#include "data/config.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "data/text_logs.h"
#include "devices/exchange/exch_bonus.h"
#include "devices/exchange/frame_ext_device.h"

#include <climits>

namespace {

// How long a card that was just processed is ignored when it is read again, so that a card held at
// the reader does not act repeatedly.
constexpr qint64 kCardRepeatMs = 4000;
// An unknown card must be read again within this time before it is added or offered to the
// operator. With the repeat limit above, the second read counts from 4 s up to just under 15 s
// after the first.
constexpr qint64 kUnknownCardMs = 15000;
// Compared with State for equality, so a further state bit being set rules out both a cash return
// and a card credit.
constexpr qint32 kStateCardMode = TFrameExtDevice::kStateOnline | TFrameExtDevice::kStateRFID;

const QString kRingFull = QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
const QString kCashInFlight =
    QStringLiteral("Предыдущая операция с деньгами терминала ещё не подтверждена терминалом!");
const QString kCountAwaited =
    QStringLiteral("Терминал ещё не сообщил счётчик возвратов: повторите возврат через секунду");
const QString kHandOverCountAwaited =
    QStringLiteral("Терминал ещё не сообщил счётчик возвратов: повторите передачу через секунду");

} // namespace

// Puts operator cash on the terminal. The returned text is a refusal to show. It is empty once the
// command is under way, but also for a sum below 1, for a pay type other than cash, and when the
// record could not be written, which is reported in the logs alone.
QString TFrameExtDevice::PayIn(qint32 ASumma, int APayType) {
    if (ASumma < 1) {
        return {};
    }
    // Widened to 64 bits so that adding two large sums cannot wrap round and slip under the limit.
    if (qint64(ASumma) + Summa > GetMaxSumma()) {
        return QStringLiteral("Общая сумма поста превышает допустимую!");
    }
    if (APayType != ptCash) {
        return {};
    }
    // The amount command carries the sum as a 16-bit word: 65535 still fits, 65536 is refused.
    if (ASumma > 0xFFFF) {
        return QStringLiteral("Сумма не передана: ") + QString::number(ASumma) +
               QStringLiteral(" вне 0..65535");
    }
    // Asked before anything is recorded: a recorded command that found no room in the ring would
    // later be treated as one lost on the way.
    if (!HasFreeTxSlot()) {
        return kRingFull;
    }
    if (IsCashInFlight()) {
        return kCashInFlight;
    }
    AddLog(letCashCredit,
           QStringLiteral("Оплата ") + FormatMoney(ASumma) +
               QStringLiteral(" наличными Устр. ID=") + QString::number(LogId),
           LogId, 0);
    // Recorded before the command goes out, booked once the terminal
    // acknowledged it.
    if (BeginCash(moCredit, ASumma, ControlNumber)) {
        PaymentType = ptCash;
        // The acknowledgement is matched on the sum and the control number in the record, so
        // nothing may change ControlNumber between BeginCash and this call.
        SendSumma(ASumma);
        return {};
    }
    AddToLog(LogTime() + QStringLiteral("Ошибка оплаты наличными ") + FormatMoney(ASumma));
    AddLog(letCashCredit,
           QStringLiteral("Ошибка оплаты наличными ") + QString::number(ASumma) +
               QStringLiteral(" Устр. ID=") + QString::number(LogId),
           LogId, 0);
    return {};
}

// Gives the cash the terminal may pay out now, or 0 while it is in another state or busy with a
// transaction. With 500 on the terminal, of which 50 came from a bonus card, the result is 450.
qint32 TFrameExtDevice::ReturnableSumma() const {
    if (State != kStateCardMode || TransactionState != 0) {
        return 0;
    }
    // Bonus added from a bonus card never leaves as cash.
    const qint64 rest = qint64(Summa) - qMax(CardBonusSumma, 0);
    // A bonus larger than what is left on the terminal would give a negative rest; it becomes 0,
    // which ReturnCash takes as nothing to return.
    return qint32(qBound<qint64>(0, rest, qint64(0x7FFFFFFF)));
}

// Pays out what ReturnableSumma allows. SendPayOut is given no sum, so the recorded one is only
// what the station expects; BookCash replaces it when the terminal's count of returns tells
// another. As in PayIn, a failure to record is logged and the returned text stays empty.
QString TFrameExtDevice::ReturnCash() {
    if (TransactionState != 0) {
        return QStringLiteral("Идет операция с картой или постом: возврат невозможен");
    }
    const qint32 rest = ReturnableSumma();
    if (rest < 1) {
        return {};
    }
    if (!HasFreeTxSlot()) {
        return kRingFull;
    }
    if (IsCashInFlight()) {
        return kCashInFlight;
    }
    // The pay-out goes out with the terminal's count of returns, which tells
    // after a lost answer or a restart whether the terminal paid.
    if (FReturnCounter.ReadingAwaited()) {
        return kCountAwaited;
    }
    AddLog(letCashReturn,
           QStringLiteral("Возврат ") + FormatMoney(rest) + QStringLiteral(" наличными Устр. ID=") +
               QString::number(LogId),
           LogId, 0);
    // The row keeps the last control number sent, which a restart continues.
    if (BeginCash(moCashReturn, rest, quint8(ControlNumber - 1))) {
        SendPayOut();
        return {};
    }
    AddToLog(LogTime() + QStringLiteral("Ошибка возврата наличных ") + FormatMoney(rest));
    AddLog(letCashReturn,
           QStringLiteral("Ошибка возврата наличных ") + FormatMoney(rest) +
               QStringLiteral(" Устр. ID=") + QString::number(LogId),
           LogId, 0);
    return {};
}

// Handles the card number last read at the terminal. It looks the card up, lets an unknown one be
// added after a second read, and passes an active card on to ProduceFoundedRFIDCard. With AMode
// false an unknown card is shown but never added or offered.
void TFrameExtDevice::ProduceRFIDCard(bool AMode) {
    const QString text = FormatCardNumber(CardNumber, DeviceConfig.ConfigSpecRFID == 1);
    Logs().WriteLinkLog(QStringLiteral("ProduceRFIDCard ") + text);
    if (CardNumber == 0) {
        return;
    }
    if (CardNumber == ProducedCardNumber && MsSince(TimeCardProduce) < kCardRepeatMs) {
        return;
    }
    Logs().WriteLinkLog(QStringLiteral("ProduceRFIDCard Run ") + text);
    TRFIDCard card;
    // Without a sink the card counts as not found.
    const int found = FSink ? FSink->FindRFIDCardByNumber(text, card) : 0;
    if (found == 0 && AMode) {
        AddToLog(LogTime() + QStringLiteral("Карта не найдена: ") + text);
        const auto config = Config.Snapshot();
        // The first read of an unknown card is only remembered. If it is read at 0 s, a read at 2
        // s is dropped as a repeat and one at 5 s gets past this test; if the next read comes at
        // 20 s instead, it counts as a first one again.
        if (NewCardNumberFirstScan != CardNumber || MsSince(TimeCardProduce) >= kUnknownCardMs) {
            NewCardNumberFirstScan = CardNumber;
        } else if (config->AutoAddNewRFIDExch != 0) {
            TRFIDCard fresh;
            fresh.Number = CardNumber;
            fresh.IsActive = 1;
            fresh.UseType = cutKeep;
            const int id = FSink ? FSink->AddRFIDCardDB(fresh, text) : 0;
            AddToLog(LogTime() + QStringLiteral("Карта добавлена: ") + QString::number(id));
            if (id != 0) {
                // The new card takes the place of the lookup result, so it goes through the check
                // below in this same pass, just like a card that was found.
                fresh.DB_Id = id;
                card = fresh;
            }
        } else if (config->ShowDialogAddCard != 0 &&
                   !(Hooks.IsCardDialogOpen && Hooks.IsCardDialogOpen()) &&
                   (config->SetPasswordMoney == 0 || (FSink && FSink->IsActionAdminAllow()))) {
            // Reached only when no card dialog is open and, if a money password is set, the
            // administrator's permission was given. `card` stays empty on this path, so the card
            // has no effect on money in this pass.
            AddToLog(LogTime() + QStringLiteral("Карта не найдена 1: ") + text);
            TRFIDCard fresh;
            fresh.Number = CardNumber;
            if (Hooks.ShowCardDialog) {
                Hooks.ShowCardDialog(*this, fresh, true);
            }
        }
    }
    // A card that is known but not active falls through: it is displayed and starts the repeat
    // time, but moves no money.
    if (card.DB_Id != 0 && card.IsActive >= 1) {
        AddToLog(LogTime() + QStringLiteral("Карта есть в БД: ") + text);
        NewCardNumberFirstScan = 0;
        ProduceFoundedRFIDCard(card);
    }
    // Set for unknown cards too, since both the repeat limit and the time allowed for the second
    // read are measured from here.
    TimeCardProduce = Now();
    ProducedCardNumber = CardNumber;
    View.CardText = QStringLiteral("RFID: ") + text;
    View.CardVisible = true;
    TimeShowRFIDCard = Now();
    emit StateShown();
}

// Decides by card type what a known card does. A service card does nothing. A client card has its
// balance shown when the terminal is empty, or is credited with the whole sum when there is money
// on it. A bonus card adds its percentage to the sum on the terminal.
void TFrameExtDevice::ProduceFoundedRFIDCard(const TRFIDCard& ACardData) {
    if (ACardData.UseType == cutService) {
        return;
    }
    const QString text = FormatCardNumber(CardNumber, DeviceConfig.ConfigSpecRFID == 1);
    const qint32 s = qint32(qMin<quint32>(Summa, 0x7FFFFFFF));
    const auto config = Config.Snapshot();
    if (ACardData.UseType == cutClient && IsRxVersion) {
        // One of the idle bits is enough to show a balance, while the credit below needs the exact
        // card state.
        if ((State & kIdleBits) != 0 && s == 0) {
            SendRFIDCardSumma(ACardData.Summa);
            SummaCardShow = quint32(qMax(ACardData.Summa, 0));
            TimeSummaCardShow = Now();
        } else if (State == kStateCardMode && s > 0 && TransactionState == 0) {
            TExchBonusSettings bonus;
            bonus.UseBonusPost = config->UseBonusPost;
            bonus.UseIndividualBonusRFID = config->UseIndividualBonusRFID;
            bonus.UseExchBonus = config->UseExchBonus;
            bonus.Tiers = config->BonusExchItems;
            int percent = 0;
            const qint64 balance =
                ExchCardNewBalance(bonus, s, ACardData.Summa, ACardData.Bonus, &percent);
            // Refused before any command goes out, so the money stays on the terminal.
            if (balance > 0x7FFFFFFF) {
                AddToLog(LogTime() + QStringLiteral("Баланс карты вне диапазона: ") + text);
                return;
            }
            if (percent > 0 && config->UseExchBonus >= 1) {
                Logs().WriteDebugLog(QStringLiteral("RFIDCard Exch bonus apply MAX ") +
                                     QString::number(balance));
            }
            // A previous credit that timed out must not be confirmed by this
            // one's acknowledgement.
            FLateCredit = {};
            // Queued before the transaction fields are set: when the ring takes no command, no
            // transaction begins and the terminal stays free.
            if (!SendReturnSummaRFID(s)) {
                return;
            }
            SummaNewAdd = quint32(s);
            SummaBeforeTransaction = quint32(s);
            // The whole sum moves to the card, so the terminal must show 0 afterwards; the timeout
            // handling compares Summa with this value.
            SummaNeedAfterTransaction = 0;
            TimeStartTransaction = Now();
            IsSummaTransactionOk = false;
            TransactionState = kTransCardCredit;
            SummaCardNew = quint32(balance);
            TransactionCard = ACardData;
            FCreditAcked = false;
            const bool withBonus = config->UseExchBonus >= 1;
            AddLog(letCardMoneyReturn,
                   QStringLiteral("Попытка зачисления на карту ") + FormatMoney(s) +
                       QStringLiteral(" на RFID-карту №") + text +
                       (withBonus ? QStringLiteral(" (с учетом бонусов)") : QString()) +
                       QStringLiteral(" Было на карте: ") + FormatMoney(ACardData.Summa) +
                       (withBonus ? QStringLiteral(" [0011]") : QStringLiteral(" [0010]")),
                   LogId, 0);
        }
    } else if (ACardData.UseType == cutBonus && TransactionState == 0 && CardBonusSumma == 0 &&
               ACardData.Bonus > 0) {
        // The bonus is rounded half to even: 5 per cent of 250 is 12.5 and adds 12, 5 per cent of
        // 350 is 17.5 and adds 18. An empty terminal gives 0 and ends here.
        const qint32 bonusSumma = PercentRoundedEven(s, ACardData.Bonus);
        if (bonusSumma <= 0 || !SendSumma(bonusSumma)) {
            return;
        }
        // While this is not 0 a second bonus card is refused, and ReturnableSumma keeps the amount
        // out of a cash return. It is set only after the bonus was queued, so a failed send leaves
        // the card usable.
        CardBonusSumma = bonusSumma;
        AddLog(letCardBonus,
               QStringLiteral("Добавление бонусов ") + FormatMoney(bonusSumma) +
                   QStringLiteral(" на Размен №") + QString::number(Id + 1) +
                   QStringLiteral(" с RFID-карты №") + text +
                   QStringLiteral(" Бонусов на карте: ") + QString::number(ACardData.Bonus) +
                   QStringLiteral("% [0019]"),
               LogId, 0);
    }
}

// Ends a card credit: 12 books it, 13 handles its timeout. A hand-over passing through here is
// only logged, because EndHandOver finishes it.
void TFrameExtDevice::UpdateTransaction(int ANewState) {
    if (TransactionState == 0) {
        return;
    }
    AddToLog(QStringLiteral("UpdateTransaction: ") + QString::number(TransactionState) + " > " +
             QString::number(ANewState));
    if (TransactionState == kTransCardCredit) {
        const QString number = QString::number(TransactionCard.Number);
        if (ANewState == 12) {
            // Cleared before the booking, so that a further call during it finds no transaction
            // and cannot book the same credit twice.
            TransactionState = 0;
            BookCardCredit(TransactionCard, SummaNewAdd, SummaBeforeTransaction, SummaCardNew,
                           false);
        } else if (ANewState == 13) {
            TransactionState = 0;
            AddToLog(LogTime() + QStringLiteral("Таймаут транзакции: ") + QStringLiteral(" Пост#") +
                     QString::number(LogId) + QStringLiteral(" RFID-карта №") + number +
                     QStringLiteral(" Сумма= ") + FormatMoney(qint32(SummaCardNew)) +
                     QStringLiteral(" [0015]"));
            AddLog(letCardBalance,
                   QStringLiteral("Таймаут транзакции ") + QString::number(0) +
                       QStringLiteral(" Пост#") + QString::number(LogId) +
                       QStringLiteral(" с RFID-карты №") + number + QStringLiteral(" Сумма= ") +
                       FormatMoney(qint32(SummaCardNew)) + QStringLiteral(" [0015]"),
                   LogId, 0);
            // The move command that has not reached the terminal is taken
            // back. If it went out, the terminal's acknowledgement may still
            // come: then the credit is booked late. A sum already gone from
            // the terminal went to the card: it is booked now.
            bool stillQueued = false;
            {
                std::lock_guard lock(Mutex());
                for (const TBuf& slot : BufferTx) {
                    if (slot.Len != 0 && slot.Buf[1] == 0x8C && slot.State == 0) {
                        stillQueued = true;
                    }
                }
            }
            if (stillQueued) {
                DropCommandTxBuf(0x8C);
            } else if (Summa == SummaNeedAfterTransaction && IsOnline()) {
                BookCardCredit(TransactionCard, SummaNewAdd, SummaBeforeTransaction, SummaCardNew,
                               true);
            } else {
                // Copied, because ClearCardCreditFields wipes the live fields just below while the
                // confirmation may come much later.
                FLateCredit = {true, TransactionCard, SummaNewAdd, SummaBeforeTransaction,
                               SummaCardNew};
            }
        }
        if (TransactionState == 0) {
            ClearCardCreditFields();
        }
        return;
    }
}

// Books a credit whose acknowledgement came after the timeout. Without such a credit waiting it
// does nothing.
void TFrameExtDevice::CardCreditConfirmed() {
    if (!FLateCredit.Active) {
        return;
    }
    // Taken out of FLateCredit before the booking, so that another acknowledgement cannot book it
    // a second time.
    const TLateCredit late = FLateCredit;
    FLateCredit = {};
    BookCardCredit(late.Card, late.SummaNewAdd, late.SummaBefore, late.SummaCardNew, true);
}

// Writes a credit to the database once the terminal has given up the sum, then sends and shows the
// balance the database reports. AAdd is the sum without bonus, ANew the balance worked out when
// the credit started; ALate marks a credit confirmed after its timeout.
void TFrameExtDevice::BookCardCredit(const TRFIDCard& ACard, quint32 AAdd, quint32 ABefore,
                                     quint32 ANew, bool ALate) {
    const QString number = QString::number(ACard.Number);
    // The change includes the bonus: a card with 1000 that gets 500 at 10 per cent has ANew 1550,
    // so delta is 550 while AAdd is 500.
    const qint64 delta = qint64(ANew) - ACard.Summa;
    int newSumma = 0;
    const bool ok =
        FSink && FSink->CreditRFIDCardDB(ACard.DB_Id, int(delta), int(ABefore), int(AAdd), LogId,
                                         NetAddr, number, newSumma) == 1;
    if (ok) {
        SendRFIDCardSumma(newSumma);
        SummaCardShow = quint32(qMax(newSumma, 0));
        TimeSummaCardShow = Now();
        AddLog(letCardBalance,
               QStringLiteral("Успешное начисление ") + FormatMoney(qint32(AAdd)) +
                   QStringLiteral(" на RFID-карту №") + number +
                   QStringLiteral(" Итого на карте: ") + FormatMoney(newSumma) +
                   QStringLiteral(" [0013]"),
               LogId, 0);
        // The timeout was already logged for this credit, so the operator is told that it went
        // through after all.
        if (ALate && Hooks.OperatorMessage) {
            Hooks.OperatorMessage(QStringLiteral("Разменник ") + QString::number(Id + 1) +
                                  QStringLiteral(": зачисление ") + FormatMoney(qint32(AAdd)) +
                                  QStringLiteral(" на RFID-карту №") + number +
                                  QStringLiteral(" подтверждено после таймаута и проведено"));
        }
        return;
    }
    AddToLog(LogTime() + QStringLiteral("Ошибка обработки карты: ") + QStringLiteral("Пост#") +
             QString::number(LogId) + QStringLiteral(" RFID-карта №") + number +
             QStringLiteral(" Сумма= ") + FormatMoney(qint32(ANew)) + QStringLiteral(" [0013]"));
    AddLog(letCardBalance,
           QStringLiteral("Ошибка начисления ") + QString::number(1) + QStringLiteral("Пост#") +
               QString::number(LogId) + QStringLiteral(" на RFID-карту №") + number +
               QStringLiteral(" Сумма= ") + FormatMoney(qint32(ANew)) + QStringLiteral(" [0013]"),
           LogId, 0);
    // The money has left the terminal and the booking is not tried again, so the operator has to
    // credit the card. The message names AAdd, the sum without bonus.
    if (Hooks.OperatorMessage) {
        Hooks.OperatorMessage(
            QStringLiteral("Разменник ") + QString::number(Id + 1) + QStringLiteral(": ") +
            FormatMoney(qint32(AAdd)) +
            QStringLiteral(" сняты с разменника, но не зачислены на RFID-карту №") + number +
            QStringLiteral(". Зачислите их вручную."));
    }
}

// Forgets the running card credit. TransactionState is left to the caller, and FLateCredit is not
// touched, so a credit still waiting for its acknowledgement survives.
void TFrameExtDevice::ClearCardCreditFields() {
    SummaNewAdd = 0;
    SummaBeforeTransaction = 0;
    TimeStartTransaction = 0;
    IsSummaTransactionOk = false;
    SummaCardNew = 0;
    TransactionCard.DB_Id = 0;
    TransactionCard.Number = 0;
    TransactionCard.Summa = 0;
    FCreditAcked = false;
}

// Periodic step: moves the cash command on first, then times out a card credit. A hand-over has no
// timeout here, because it ends when its cash command is booked or dropped.
void TFrameExtDevice::CheckActiveTransaction() {
    CheckCashInFlight();
    if (TransactionState == kTransCardCredit && MsSince(TimeStartTransaction) >= kTransactionMs) {
        UpdateTransaction(13);
    }
}

// ---- Hand-over to a post ----

int TFrameExtDevice::TargetIndexOfNumber(int ANumber) const {
    if (!FTargets || ANumber < 1) {
        return -1;
    }
    const int posts = FTargets->PostCount();
    // Numbers start at 1 and run through the posts and then the vacuums, whose indexes start at
    // 20. With 6 posts and 2 vacuums, number 6 gives index 5, 7 gives 20, 8 gives 21, and 9 gives
    // -1.
    if (ANumber - 1 < posts) {
        return ANumber - 1;
    }
    const int dust = ANumber - 1 - posts;
    return dust < FTargets->DustCount() ? 20 + dust : -1;
}

// First half of a hand-over: records the sum and makes the terminal give it up. The target gets
// the money later, in PassHandOver. An empty result means it has started; each refusal comes
// before the pay-out command, so the sum is still on the terminal.
QString TFrameExtDevice::StartHandOver(int AIndex, THandOverOrigin AOrigin) {
    if (TransactionState != 0 || IsCashInFlight()) {
        return QStringLiteral("Разменник занят другой операцией");
    }
    const qint32 amount = qint32(qMin<quint32>(Summa, 0x7FFFFFFF));
    if (!IsOnline() || amount <= 0) {
        return QStringLiteral("На разменнике нет суммы для передачи");
    }
    TExchHandOverTarget* target = FTargets ? FTargets->Target(AIndex) : nullptr;
    if (!target) {
        return QStringLiteral("Пост не найден");
    }
    if (!target->IsOnline()) {
        return QStringLiteral("Пост не на связи");
    }
    // The target is asked while the money is still on the terminal, since a refusal after the
    // pay-out would leave the sum without a place to go.
    if (!target->CanCredit(amount)) {
        return QStringLiteral("Пост не может принять сумму ") + FormatMoney(amount);
    }
    if (!HasFreeTxSlot()) {
        return kRingFull;
    }
    // The terminal gives its sum up with its count of returns, which tells
    // after a lost answer or a restart whether it did.
    if (FReturnCounter.ReadingAwaited()) {
        return kHandOverCountAwaited;
    }
    // Indexes from 20 up are vacuums; the log shows them counted from 0 again, so index 21 appears
    // as ID 1.
    const bool dust = AIndex >= 20;
    AddLog(letCashCredit,
           QStringLiteral("Попытка оплаты с разменника ") + FormatMoney(amount) +
               (dust ? QStringLiteral(" наличными Пылесос ID=") + QString::number(AIndex - 20) +
                           QStringLiteral(" [0202]")
                     : QStringLiteral(" наличными Пост ID=") + QString::number(AIndex) +
                           QStringLiteral(" [0201]")),
           AIndex, 0);
    // The row keeps the last control number sent, which a restart continues.
    if (!BeginCash(moExchangeTransfer, amount, quint8(ControlNumber - 1), AIndex)) {
        return QStringLiteral("Передача не записана в базу данных: сумма осталась на разменнике");
    }
    // The transaction is in place before the pay-out command is queued, so card credits, cash
    // returns and other hand-overs are already shut out when it goes out.
    TransactionSumma = amount;
    TransactionPaymentType = ptCash;
    TimeStartTransaction = Now();
    IsSummaTransactionOk = false;
    TransactionState = kTransHandOver;
    TransactionSelectedDeviceIndex = AIndex;
    FHandOverOrigin = AOrigin;
    SendPayOut();
    if (AOrigin == THandOverOrigin::Terminal) {
        SendCommand(0x78, 0);
    }
    return {};
}

// Starts the hand-over chosen at the terminal once its sum has settled. The timer is stopped on
// entry and started again only on the paths that still have to wait.
void TFrameExtDevice::TimerSummaTimer() {
    TimerSumma.stop();
    if (IdForPost < 1) {
        StateSendToPost = 0;
        return;
    }
    const qint64 current = Summa;
    // If the sum is 300 at one tick and 500 at the next, 500 is stored and the wait begins again;
    // a third tick that still finds 500 goes on. A running transaction also prolongs the wait.
    if (SummaForPost < 0 || SummaForPost != current || TransactionState != 0) {
        // The sum must stay unchanged for one whole delay.
        SummaForPost = qint32(qMin<qint64>(current, 0x7FFFFFFF));
        TimerSumma.start();
        return;
    }
    if (FReturnCounter.ReadingAwaited()) {
        TimerSumma.start(); // the count is on its way
        return;
    }
    const int index = TargetIndexOfNumber(IdForPost);
    if (!StartHandOver(index, THandOverOrigin::Terminal).isEmpty()) {
        // A refusal is not repeated: the choice is cleared, and the target has to be chosen again.
        StateSendToPost = 0;
        SummaForPost = 0;
        IdForPost = -1;
        return;
    }
    // Marks the hand-over as under way; EndHandOver sets it back to 0.
    StateSendToPost = 3;
}

// Second half of a hand-over, run by BookCash when the terminal's return is to be booked. If 500
// was recorded and the count tells 450, the target gets 450; with APaid at -1 it gets the recorded
// 500.
void TFrameExtDevice::PassHandOver(qint64 APaid) {
    const TMoneyInFlight money = FCommand.Money();
    // The target gets what the terminal gave up, by its count when it tells.
    const qint32 summa = APaid > 0 && APaid <= INT_MAX ? qint32(APaid) : money.Summa;
    const int index = money.Target;
    TExchHandOverTarget* target = FTargets ? FTargets->Target(index) : nullptr;
    if (!target) {
        // The station no longer knows the target (its configuration changed
        // across a restart): the operator has to credit it by hand.
        if (!FSink || !FSink->SettleMoneyInFlightDB(LogId)) {
            // The command stays in flight, so a later check comes back here instead of losing the
            // sum.
            return;
        }
        FCommand.Settle();
        EndHandOver();
        // Logged under the index of the target, not under this terminal's LogId.
        AddLog(letCashCredit,
               QStringLiteral("Ошибка оплаты наличными с разменника ") + QString::number(summa) +
                   QStringLiteral(" Пост ID=") + QString::number(index) + QStringLiteral(" [0203]"),
               index, 0);
        if (Hooks.OperatorMessage) {
            Hooks.OperatorMessage(
                QStringLiteral("Разменник ") + QString::number(Id + 1) + QStringLiteral(": ") +
                FormatMoney(summa) + QStringLiteral(" сняты с разменника, но пост ") +
                QString::number(index) + QStringLiteral(" не найден. Зачислите их вручную."));
        }
        return;
    }
    // Tried again at the next refresh while the target's own money is in
    // flight or its ring is full.
    if (!target->TakeHandOver(summa, LogId)) {
        return;
    }
    // Settled only after the target has accepted the sum; settled earlier, nothing would be left
    // to try again when the target refuses.
    FCommand.Settle();
    if (summa != money.Summa) {
        target->AddTargetLog(LogTime() + QStringLiteral("Разменник отдал ") + FormatMoney(summa) +
                             QStringLiteral(" вместо ") + FormatMoney(money.Summa) +
                             QStringLiteral(" (по счётчику возвратов)"));
    }
    // Reported only for a hand-over started at the desk. One recovered after a restart is marked
    // as started at the terminal, so it is not reported.
    if (FHandOverOrigin == THandOverOrigin::Desk && TransactionState == kTransHandOver) {
        target->ReportCredit(summa);
    }
    // Gets the sum the target took, which may differ from the recorded one.
    if (Config->UseFR >= 1 && Hooks.DoCheck) {
        Hooks.DoCheck(summa, ptCash, ItemName());
    }
    EndHandOver();
}

// Ends a hand-over whose sum the terminal kept: the target gets nothing. The database record is
// closed first; if that fails, everything stays as it is and the command remains in flight.
void TFrameExtDevice::DropHandOver() {
    const TMoneyInFlight money = FCommand.Money();
    if (!FSink || !FSink->SettleMoneyInFlightDB(LogId)) {
        return;
    }
    FCommand.Settle();
    const QString text = QStringLiteral("Передача ") + FormatMoney(money.Summa) +
                         QStringLiteral(" с разменника не выполнена (разменник не отдал сумму)");
    AddToLog(LogTime() + text);
    AddLog(letCashCredit,
           text + QStringLiteral(" Пост ID=") + QString::number(money.Target) +
               QStringLiteral(" [0203]"),
           money.Target, 0);
    EndHandOver();
}

// Shared end of a hand-over, whether it was passed on, dropped or left without a target. Both
// parts check their state first, so another kind of transaction is not cleared, and a hand-over
// from the desk skips the second part.
void TFrameExtDevice::EndHandOver() {
    if (TransactionState == kTransHandOver) {
        TransactionState = 0;
        TimeStartTransaction = 0;
        IsSummaTransactionOk = false;
    }
    if (StateSendToPost == 3) {
        StateSendToPost = 0;
        AddToLog(QStringLiteral("cTimerSummaTimer: ") + QString::number(Summa) + " > " +
                 QString::number(IdForPost));
    }
}
