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

namespace {

constexpr qint64 kCardRepeatMs = 4000;
constexpr qint64 kUnknownCardMs = 15000;
constexpr qint32 kStateCardMode = TFrameExtDevice::kStateOnline | TFrameExtDevice::kStateRFID;

const QString kRingFull = QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");
const QString kCashInFlight =
    QStringLiteral("Предыдущая операция с деньгами терминала ещё не подтверждена терминалом!");
const QString kCountAwaited =
    QStringLiteral("Терминал ещё не сообщил счётчик возвратов: повторите возврат через секунду");

} // namespace

QString TFrameExtDevice::PayIn(qint32 ASumma, int APayType) {
    if (ASumma < 1) {
        return {};
    }
    if (qint64(ASumma) + Summa > GetMaxSumma()) {
        return QStringLiteral("Общая сумма поста превышает допустимую!");
    }
    if (APayType != ptCash) {
        return {};
    }
    if (ASumma > 0xFFFF) {
        return QStringLiteral("Сумма не передана: ") + QString::number(ASumma) +
               QStringLiteral(" вне 0..65535");
    }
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

qint32 TFrameExtDevice::ReturnableSumma() const {
    if (State != kStateCardMode || TransactionState != 0) {
        return 0;
    }
    // Bonus added from a bonus card never leaves as cash.
    const qint64 rest = qint64(Summa) - qMax(CardBonusSumma, 0);
    return qint32(qBound<qint64>(0, rest, qint64(0x7FFFFFFF)));
}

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
    const int found = FSink ? FSink->FindRFIDCardByNumber(text, card) : 0;
    if (found == 0 && AMode) {
        AddToLog(LogTime() + QStringLiteral("Карта не найдена: ") + text);
        const auto config = Config.Snapshot();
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
                fresh.DB_Id = id;
                card = fresh;
            }
        } else if (config->ShowDialogAddCard != 0 &&
                   !(Hooks.IsCardDialogOpen && Hooks.IsCardDialogOpen()) &&
                   (config->SetPasswordMoney == 0 || (FSink && FSink->IsActionAdminAllow()))) {
            AddToLog(LogTime() + QStringLiteral("Карта не найдена 1: ") + text);
            TRFIDCard fresh;
            fresh.Number = CardNumber;
            if (Hooks.ShowCardDialog) {
                Hooks.ShowCardDialog(*this, fresh, true);
            }
        }
    }
    if (card.DB_Id != 0 && card.IsActive >= 1) {
        AddToLog(LogTime() + QStringLiteral("Карта есть в БД: ") + text);
        NewCardNumberFirstScan = 0;
        ProduceFoundedRFIDCard(card);
    }
    TimeCardProduce = Now();
    ProducedCardNumber = CardNumber;
    View.CardText = QStringLiteral("RFID: ") + text;
    View.CardVisible = true;
    TimeShowRFIDCard = Now();
    emit StateShown();
}

void TFrameExtDevice::ProduceFoundedRFIDCard(const TRFIDCard& ACardData) {
    if (ACardData.UseType == cutService) {
        return;
    }
    const QString text = FormatCardNumber(CardNumber, DeviceConfig.ConfigSpecRFID == 1);
    const qint32 s = qint32(qMin<quint32>(Summa, 0x7FFFFFFF));
    const auto config = Config.Snapshot();
    if (ACardData.UseType == cutClient && IsRxVersion) {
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
            if (!SendReturnSummaRFID(s)) {
                return;
            }
            SummaNewAdd = quint32(s);
            SummaBeforeTransaction = quint32(s);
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
        const qint32 bonusSumma = PercentRoundedEven(s, ACardData.Bonus);
        if (bonusSumma <= 0 || !SendSumma(bonusSumma)) {
            return;
        }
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

void TFrameExtDevice::UpdateTransaction(int ANewState) {
    if (TransactionState == 0) {
        return;
    }
    AddToLog(QStringLiteral("UpdateTransaction: ") + QString::number(TransactionState) + " > " +
             QString::number(ANewState));
    if (TransactionState == kTransCardCredit) {
        const QString number = QString::number(TransactionCard.Number);
        if (ANewState == 12) {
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
                FLateCredit = {true, TransactionCard, SummaNewAdd, SummaBeforeTransaction,
                               SummaCardNew};
            }
        }
        if (TransactionState == 0) {
            ClearCardCreditFields();
        }
        return;
    }
    if (TransactionState == kTransHandOver && (ANewState == 22 || ANewState == 23)) {
        FinishHandOver(ANewState);
    }
}

void TFrameExtDevice::CardCreditConfirmed() {
    if (!FLateCredit.Active) {
        return;
    }
    const TLateCredit late = FLateCredit;
    FLateCredit = {};
    BookCardCredit(late.Card, late.SummaNewAdd, late.SummaBefore, late.SummaCardNew, true);
}

void TFrameExtDevice::BookCardCredit(const TRFIDCard& ACard, quint32 AAdd, quint32 ABefore,
                                     quint32 ANew, bool ALate) {
    const QString number = QString::number(ACard.Number);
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
    if (Hooks.OperatorMessage) {
        Hooks.OperatorMessage(
            QStringLiteral("Разменник ") + QString::number(Id + 1) + QStringLiteral(": ") +
            FormatMoney(qint32(AAdd)) +
            QStringLiteral(" сняты с разменника, но не зачислены на RFID-карту №") + number +
            QStringLiteral(". Зачислите их вручную."));
    }
}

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

void TFrameExtDevice::CheckActiveTransaction() {
    CheckCashInFlight();
    if (TransactionState == kTransCardCredit && MsSince(TimeStartTransaction) >= kTransactionMs) {
        UpdateTransaction(13);
    } else if (TransactionState == kTransHandOver) {
        CheckHandOver();
    }
    CheckLateHandOver();
}

// ---- Hand-over to a post ----

int TFrameExtDevice::TargetIndexOfNumber(int ANumber) const {
    if (!FTargets || ANumber < 1) {
        return -1;
    }
    const int posts = FTargets->PostCount();
    if (ANumber - 1 < posts) {
        return ANumber - 1;
    }
    const int dust = ANumber - 1 - posts;
    return dust < FTargets->DustCount() ? 20 + dust : -1;
}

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
    if (!target->CanCredit(amount)) {
        return QStringLiteral("Пост не может принять сумму ") + FormatMoney(amount);
    }
    FLateHandOver = {};
    TransactionSumma = amount;
    TransactionPostSummaBefore = target->TargetSumma();
    TransactionPaymentType = ptCash;
    TimeStartTransaction = Now();
    IsSummaTransactionOk = false;
    TransactionState = kTransHandOver;
    TransactionSelectedDeviceIndex = AIndex;
    FHandOverOrigin = AOrigin;
    const bool dust = AIndex >= 20;
    AddLog(letCashCredit,
           QStringLiteral("Попытка оплаты с разменника ") + FormatMoney(amount) +
               (dust ? QStringLiteral(" наличными Пылесос ID=") + QString::number(AIndex - 20) +
                           QStringLiteral(" [0202]")
                     : QStringLiteral(" наличными Пост ID=") + QString::number(AIndex) +
                           QStringLiteral(" [0201]")),
           AIndex, 0);
    target->Credit(amount);
    return {};
}

void TFrameExtDevice::TimerSummaTimer() {
    TimerSumma.stop();
    if (IdForPost < 1) {
        StateSendToPost = 0;
        return;
    }
    const qint64 current = Summa;
    if (SummaForPost < 0 || SummaForPost != current || TransactionState != 0) {
        // The sum must stay unchanged for one whole delay.
        SummaForPost = qint32(qMin<qint64>(current, 0x7FFFFFFF));
        TimerSumma.start();
        return;
    }
    const int index = TargetIndexOfNumber(IdForPost);
    if (!StartHandOver(index, THandOverOrigin::Terminal).isEmpty()) {
        StateSendToPost = 0;
        SummaForPost = 0;
        IdForPost = -1;
        return;
    }
    StateSendToPost = 3;
}

void TFrameExtDevice::CheckHandOver() {
    TExchHandOverTarget* target =
        FTargets ? FTargets->Target(TransactionSelectedDeviceIndex) : nullptr;
    if (MsSince(TimeStartTransaction) >= kTransactionMs || !target) {
        UpdateTransaction(23);
        return;
    }
    // Only a rise of the target's own sum by the amount handed over counts;
    // what the post already held does not.
    const double rise = double(target->TargetSumma()) - TransactionPostSummaBefore;
    if (rise >= 0.9 * TransactionSumma && rise <= 1.1 * TransactionSumma) {
        UpdateTransaction(22);
    }
}

void TFrameExtDevice::FinishHandOver(int AEvent) {
    const int index = TransactionSelectedDeviceIndex;
    const bool dust = index >= 20;
    TExchHandOverTarget* target = FTargets ? FTargets->Target(index) : nullptr;
    const auto targetLog = [&](const QString& AText) {
        if (target) {
            target->AddTargetLog(AText);
        } else {
            AddToLog(AText);
        }
    };
    if (AEvent == 22) {
        const int ledgerId = FTargets ? FTargets->LedgerDeviceId(index) : index;
        const bool booked =
            FSink && FSink->AddMoneyDB(TransactionSumma, moExchangeTransfer, TransactionPaymentType,
                                       ledgerId, 0, {}, {}, 0) == 1;
        // The post holds the money now: the terminal clears its sum in any
        // case, so the money is never counted on both devices.
        SendCommand(0x80, 0);
        if (FHandOverOrigin == THandOverOrigin::Terminal) {
            SendCommand(0x78, 0);
        }
        if (booked && target && FHandOverOrigin == THandOverOrigin::Desk) {
            target->ReportCredit(TransactionSumma);
        }
        if (booked) {
            if (Config->UseFR >= 1 && Hooks.DoCheck) {
                Hooks.DoCheck(TransactionSumma, TransactionPaymentType, ItemName());
            }
        } else {
            targetLog(LogTime() + QStringLiteral("Ошибка оплаты наличными с разменника ") +
                      FormatMoney(TransactionSumma) +
                      (dust ? QStringLiteral(" [0204]") : QStringLiteral(" [0203]")));
            AddLog(letCashCredit,
                   QStringLiteral("Ошибка оплаты наличными с разменника ") +
                       QString::number(TransactionSumma) +
                       (dust ? QStringLiteral(" Пылесос ID=") : QStringLiteral(" Пост ID=")) +
                       QString::number(index) +
                       (dust ? QStringLiteral(" [0204]") : QStringLiteral(" [0203]")),
                   index, 0);
            if (Hooks.OperatorMessage) {
                Hooks.OperatorMessage(QStringLiteral("Передача ") + FormatMoney(TransactionSumma) +
                                      QStringLiteral(" с разменника ") + QString::number(Id + 1) +
                                      QStringLiteral(" на пост прошла, но не записана в базу"));
            }
        }
    } else {
        targetLog(LogTime() + QStringLiteral("Таймаут транзакции с разменника: ") +
                  (dust ? QStringLiteral(" Пылесос#") : QStringLiteral(" Пост#")) +
                  QString::number(index) + QStringLiteral(" Сумма= ") +
                  FormatMoney(TransactionSumma) +
                  (dust ? QStringLiteral(" [0206]") : QStringLiteral(" [0205]")));
        AddLog(letExchangeDispense,
               QStringLiteral("Таймаут транзакции с разменника Пост#") + QString::number(index) +
                   QStringLiteral(" Сумма= ") + FormatMoney(TransactionSumma) +
                   QStringLiteral(" [0207]"),
               index + 100, 0);
        // The credit that has not reached the post is taken back; one that
        // did and shows late is still booked (and the terminal cleared).
        if (target) {
            target->DropCredit();
            FLateHandOver = {true, index, TransactionSumma, TransactionPostSummaBefore,
                             Now() + double(kTransactionMs) / date_time::kMsPerDay};
        }
    }
    TransactionState = 0;
    TimeStartTransaction = 0;
    IsSummaTransactionOk = false;
    if (StateSendToPost == 3) {
        StateSendToPost = 0;
        AddToLog(QStringLiteral("cTimerSummaTimer: ") + QString::number(Summa) + " > " +
                 QString::number(IdForPost));
    }
}

void TFrameExtDevice::CheckLateHandOver() {
    if (!FLateHandOver.Active || TransactionState != 0) {
        return;
    }
    TExchHandOverTarget* target = FTargets ? FTargets->Target(FLateHandOver.Index) : nullptr;
    if (!target || Now() > FLateHandOver.Until) {
        FLateHandOver = {};
        return;
    }
    const double rise = double(target->TargetSumma()) - FLateHandOver.PostSummaBefore;
    if (rise < 0.9 * FLateHandOver.Summa || rise > 1.1 * FLateHandOver.Summa) {
        return;
    }
    const TLateHandOver late = FLateHandOver;
    FLateHandOver = {};
    TransactionState = kTransHandOver;
    TransactionSumma = late.Summa;
    TransactionPostSummaBefore = late.PostSummaBefore;
    TransactionSelectedDeviceIndex = late.Index;
    TransactionPaymentType = ptCash;
    FinishHandOver(22);
    if (Hooks.OperatorMessage) {
        Hooks.OperatorMessage(QStringLiteral("Передача ") + FormatMoney(late.Summa) +
                              QStringLiteral(" с разменника ") + QString::number(Id + 1) +
                              QStringLiteral(" на пост подтверждена после таймаута и проведена"));
    }
}
