// Cards read at the post's own reader.
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/text_helpers.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_money_seams.h"
#include "devices/post/post_payments.h"

#include <cmath>

namespace {

constexpr qint32 kIdleWithProgram0 = 5; // on line, program 0, no error
// Compared with the whole State value, like kIdleWithProgram0. It only lets a service card start
// the test mode; adding a card automatically and returning money to a card need kIdleWithProgram0
// exactly.
constexpr qint32 kOnlineWithCode255 = 3;

QString Number(qint64 AValue) {
    return QString::number(AValue);
}

} // namespace

// Looks the card up into CardData, then ProduceFoundedRFIDCard picks the handling by card type and
// post state. The handlers report back through IsCardReseted: one that leaves it false makes this
// method send the empty amount at the end.
void TPostPayments::ProduceRFIDCard(bool AMode) {
    IsCardReseted = false;
    const QString text = CardText();
    // Set by ReturnToCard and cleared by SettleInFlight. Until then a card gets no handling and
    // the post gets no command from here, not even the empty amount.
    if (FPost.IsWaitingReturn) {
        Logs().WriteLinkLog(QStringLiteral("Waiting return addr:") + Number(FPost.NetAddr));
        return;
    }
    Logs().WriteLinkLog(QStringLiteral("ProduceRFIDCard ") + text);
    Logs().WriteDebugLog(QStringLiteral("ProduceRFIDCard ") + text);
    // A card held at the reader is handled again only once kSameCardMs has passed since its last
    // handling, while a different card is taken at once. Number 0 and a repeat within that time
    // skip the handling but still reach the empty amount below.
    if (FPost.CardNumber != 0 &&
        (FPost.CardNumber != FPost.ProducedCardNumber || MsSince(TimeCardProduce) >= kSameCardMs)) {
        Logs().WriteLinkLog(QStringLiteral("ProduceRFIDCard Run ") + text);
        // With the database closed the card counts as not found and CardData still holds the card
        // handled before, so found must be tested ahead of the CardData fields.
        int found = DatabaseOpen() ? FDataBlock->FindRFIDCardByNumber(text, CardData) : 0;
        // Tested before the cloud mode, so that an active service card from the local database
        // works without the remote service.
        if (found != 0 && CardData.IsActive > 0 && CardData.UseType == cutService) {
            PostLog(QStringLiteral("Карта есть в БД: ") + text);
            NewCardNumberFirstScan = 0;
            ProduceFoundedRFIDCard();
        } else if (IsCloudCardMode()) {
            // The remote card service decides about this card.
            TPostServerEvent event;
            event.operation = 990;
            event.str1 = text;
            event.localPostId = FPost.Id;
            QueueServerEvent(event);
        } else {
            if (AMode && found == 0) {
                FPost.AddToLog(QStringLiteral("Карта не найдена: ") + text);
                // An unknown card is added only at its second presentation: the first one just
                // notes the number. The repeat must come at least kSameCardMs after the last
                // handled card, or it is ignored above, and sooner than kSecondScanMs, or it
                // counts as a first one again. Another unknown card in between replaces the noted
                // number.
                if (NewCardNumberFirstScan == 0 || NewCardNumberFirstScan != FPost.CardNumber ||
                    MsSince(TimeCardProduce) >= kSecondScanMs) {
                    NewCardNumberFirstScan = FPost.CardNumber;
                } else if (!(FPost.State & TFrameDevice::kStateTest)) {
                    AddUnknownCard(text);
                    found = CardData.DB_Id;
                }
            }
            if (found != 0 && CardData.IsActive > 0) {
                PostLog(QStringLiteral("Карта есть в БД: ") + text);
                ProduceFoundedRFIDCard();
            }
        }
        // Noted after each handled card, whatever came of it, refused and unknown cards included:
        // both the repeat check and the second-scan check measure from here.
        TimeCardProduce = Now();
        FPost.ProducedCardNumber = FPost.CardNumber;
        FPost.CardLabelNumber = FPost.CardNumber;
        FPost.TimeShowRFIDCard = TimeCardProduce;
    }
    if (!IsCardReseted) {
        // Every card handling that sent the post nothing else ends with an
        // empty amount command.
        FPost.SendSummaNull(FPost.ControlNumberLast);
    }
}

// Either adds the card silently or offers it to the administrator, depending on ShowDialogAddCard.
// A silent add replaces CardData, so the caller goes on with the new card in the same
// presentation; the prompt only gets queued here.
void TPostPayments::AddUnknownCard(const QString& AText) {
    const auto config = Config.Snapshot();
    if (config->ShowDialogAddCard == 0) {
        if (config->AutoAddNewRFID == 0 || FPost.State != kIdleWithProgram0 || !DatabaseOpen()) {
            return;
        }
        FPost.AddToLog(QStringLiteral("Добавление карты: ") + AText + QStringLiteral(" [8001]"));
        // The new card starts empty: the money on the post reaches it once,
        // through the return that follows, booked like every return.
        TRFIDCard card;
        card.IsActive = 1;
        card.UseType = cutClient;
        card.Summa = 0;
        const int id = FDataBlock->AddRFIDCardDB(card, AText);
        FPost.AddToLog(QStringLiteral("Результат добавления: ") + Number(id) +
                       QStringLiteral(" [8002]"));
        // An id of 0 means that no card was added; CardData is then left as it was.
        if (id != 0) {
            card.DB_Id = id;
            card.Number = FPost.CardNumber;
            CardData = card;
        }
        return;
    }
    // FNewCardOfferPending covers the gap between queuing the prompt and showing it, when IsShown
    // is still false; without it another scan could queue a second prompt.
    if (!FNewCardDialog || FNewCardDialog->IsShown() || FNewCardOfferPending) {
        return;
    }
    // The administrator prompt waits on a person: it runs in a step of its
    // own, after this card handling has finished and the post has its answer.
    FNewCardOfferPending = true;
    // Copied now, because another card may have been read at the post by the time the deferred
    // step runs.
    const quint32 number = FPost.CardNumber;
    Defer([this, AText, number] {
        OfferNewCard(AText, number);
        FNewCardOfferPending = false;
    });
}

void TPostPayments::OfferNewCard(const QString& AText, quint32 ANumber) {
    // Checked again, since the dialog may have been opened between the queuing and this step.
    if (!FNewCardDialog || FNewCardDialog->IsShown()) {
        return;
    }
    // When SetPasswordMoney is on, the permission comes from the database, so a closed database
    // means no prompt.
    if (Config->SetPasswordMoney != 0 && !(DatabaseOpen() && FDataBlock->IsActionAdminAllow())) {
        return;
    }
    FPost.AddToLog(QStringLiteral("Карта не найдена 1: ") + AText);
    TRFIDCard card;
    card.Number = ANumber;
    card.DB_Id = 0;
    FNewCardDialog->ShowDialog(FPost, card);
}

// Enters the common handling directly, past the repeat check and the closing empty amount of
// ProduceRFIDCard: a card refused on this way causes no command by itself.
void TPostPayments::ProduceCloudCard(const TRFIDCard& ACard) {
    CardData = ACard;
    ProduceFoundedRFIDCard();
}

void TPostPayments::ProduceFoundedRFIDCard() {
    const QString text = CardText();
    const qint32 state = FPost.State;
    IsCardReseted = false;
    if (CardData.UseType == cutService) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard 1"));
        // A service card toggles the test mode. Leaving it works whatever else State holds;
        // entering it needs one of the two quiet states and no money on the post.
        if (state & TFrameDevice::kStateTest) {
            FPost.SetTestMode(false);
        } else if ((state == kIdleWithProgram0 || state == kOnlineWithCode255) &&
                   FPost.Summa == 0) {
            FPost.SetTestMode(true);
        }
        FPost.SendSummaNull(FPost.ControlNumberLast);
        IsCardReseted = true;
        return;
    }
    // While the test mode is on, cards other than service cards neither pay, nor return, nor give
    // a bonus.
    if (state & TFrameDevice::kStateTest) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard 2"));
        return;
    }
    // A post that was marked off line by the station (after a robot order)
    // keeps the firmware it reported: only a post never identified waits.
    const bool versionKnown = FPost.IsRxVersion || FPost.DevVersion.load() != 0;
    if (CardData.UseType != cutClient || !versionKnown) {
        BonusCard(text);
        return;
    }
    // The same client card works both ways: on an idle post holding money it takes the money back,
    // and otherwise it pays, which includes topping up a post whose program is running.
    if (state == kIdleWithProgram0 && FPost.Summa != 0) {
        ReturnToCard(text);
        return;
    }
    PayFromCard(text);
}

void TPostPayments::BonusCard(const QString& AText) {
    const QString n = Number(FPost.Id + 1);
    if (CardData.UseType == cutBonus) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard 3"));
        if (FPost.TransactionState != 0) {
            PostLog(QStringLiteral("Попытка бонус ") + QStringLiteral("Пост#") + n +
                    QStringLiteral(" транзакция - ") + Number(FPost.TransactionState) +
                    QStringLiteral(" RFID-карта №") + AText + QStringLiteral(" [0201]"));
            return;
        }
        if (FPost.CardBonusSumma != 0) {
            return; // one bonus per amount on the post
        }
        if (CardData.Bonus < 1) {
            PostLog(QStringLiteral("Попытка бонус ") + QStringLiteral("Пост#") + n +
                    QStringLiteral(" ACardData.Bonus - ") + Number(CardData.Bonus) +
                    QStringLiteral(" RFID-карта №") + AText + QStringLiteral(" [0202]"));
            return;
        }
        // Computed in double, so the product can't overflow, and rounded to the nearest whole,
        // halves to even by default: 10% of 250 gives 25, 10% of 25 is 2.5 and gives 2. An empty
        // post gives 0 and nothing is sent.
        const qint32 bonus = qint32(std::nearbyint(double(FPost.Summa) * CardData.Bonus / 100.0));
        if (bonus < 1 || !FPost.CanSendSumma(bonus)) {
            return;
        }
        FPost.CardBonusSumma = bonus;
        FPost.SendSumma(bonus, true, false, 1);
        IsCardReseted = true;
        EventLog(letCardBonus,
                 QStringLiteral("Добавление бонусов ") + FormatMoney(bonus) +
                     QStringLiteral(" на Пост №") + n + QStringLiteral(" с RFID-карты №") + AText +
                     QStringLiteral(" Бонусов на карте: ") + Number(CardData.Bonus) +
                     QStringLiteral("% [0018]"),
                 FPost.Id);
        return;
    }
    if (CardData.UseType >= cutRobotBonus1 && CardData.UseType <= cutRobotBonus3 &&
        FPost.DevIsRobot != 0 && Config->UseRobotBonus != 0) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard 4"));
        // The level is the type number less 2, so a UseType of 4 sends level 2. The cutRobotBonus
        // values must stay consecutive and keep this offset.
        const int level = CardData.UseType - 2;
        FPost.SendRobotBonus(level, 1);
        EventLog(letCardBonus,
                 QStringLiteral("Передача бонусов на Пост №") + n +
                     QStringLiteral(" с RFID-карты №") + AText + QStringLiteral(" Уровень: ") +
                     Number(level) + QStringLiteral("% [0318]"),
                 FPost.Id);
    }
}

// Only starts the return: the card's balance is changed later by BookInFlight, or the attempt is
// closed by DropInFlight when the post paid nothing.
void TPostPayments::ReturnToCard(const QString& AText) {
    Logs().WriteDebugLog(QStringLiteral("RFIDCard 5"));
    if (FPost.TransactionState != 0) {
        return;
    }
    // The return goes out with the post's count of returns, which tells
    // after a lost answer or a restart whether the post paid; the card is
    // read again at the next presentation.
    if (FReturnCounter.ReadingAwaited()) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard return waits for the count of returns"));
        return;
    }
    const auto config = Config.Snapshot();
    // Bonus money is not returnable: with 500 on the post, 50 in SummaBonus and 20 in
    // SummaBonusCardAddAll, 430 goes back. The floor of 0 covers bonuses larger than what is left.
    qint32 amount = qMax<qint32>(0, FPost.Summa - FPost.SummaBonus - FPost.SummaBonusCardAddAll);
    if (amount == 0) {
        return;
    }
    // Tiers apply only when no card has paid on this post since the last return (SourceCardNumber
    // is 0). Otherwise paying from a card and returning the money would raise its balance on each
    // round.
    const auto& tiers = config->BonusPostItems;
    const bool withTiers =
        config->UsePostBonus > 0 && FPost.SourceCardNumber == 0 && !tiers.empty();
    if (withTiers) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard Bonus ") + Number(qint64(tiers.size())));
        bool matched = false;
        for (size_t i = 0; i < tiers.size(); ++i) {
            const TBonusPostItem& tier = tiers[i];
            Logs().WriteDebugLog(QStringLiteral("RFIDCard Bonus n") + Number(qint64(i)) +
                                 QStringLiteral(" min:") + Number(tier.SummaMin) +
                                 QStringLiteral(" max:") + Number(tier.SummaMax) +
                                 QStringLiteral(" t:") + Number(tier.BonusType) +
                                 QStringLiteral(" v:") + Number(tier.BonusValue));
            // Both bounds are inclusive and the first matching tier ends the search. A tier whose
            // BonusType is not 0 also counts as matched but leaves the amount unchanged. With a
            // BonusValue of 10, 430 becomes 473; fractions are cut off.
            if (tier.SummaMin <= amount && amount <= tier.SummaMax) {
                matched = true;
                if (tier.BonusType == 0) {
                    amount += qint32(qint64(tier.BonusValue) * amount / 100);
                    Logs().WriteDebugLog(QStringLiteral("RFIDCard bonus apply ") + Number(amount));
                }
                break;
            }
        }
        const TBonusPostItem& last = tiers.back();
        // Amounts above the last tier still earn its percentage, which relies on the highest tier
        // standing last: 1200 over a maximum of 1000 at 10 becomes 1320. The matched test is
        // needed because amount may already be raised: 950 becomes 1045, which is past 1000 and
        // would earn the bonus twice.
        if (!matched && last.SummaMax < amount && last.BonusType == 0) {
            amount += qint32(qint64(last.BonusValue) * amount / 100);
            Logs().WriteDebugLog(QStringLiteral("RFIDCard bonus apply MAX ") + Number(amount));
        }
    }
    if (!FPost.CanSendSumma(amount)) {
        PostLog(QStringLiteral("Ошибка обработки карты: ") + FPost.LastError);
        return;
    }
    // Must come before the send: the record keeps what the post holds now, and CardReturnCredit
    // later compares the paid sum with it. It also clears FInFlightLive, so that flag can be set
    // only afterwards.
    if (!PutInFlight(moCardRefund, amount, -1, &CardData, true)) {
        PostLog(QStringLiteral("Ошибка обработки карты: операция не записана в базу данных"));
        return;
    }
    // The return is settled as a command in flight: booked once the post
    // carried it out, decided by the post's count after a lost answer.
    FInFlightLive = true;
    const qint32 balance = CardData.Summa;
    // Any non-zero state blocks further payments, returns and percentage bonuses. SettleInFlight
    // puts it back to 0 together with IsWaitingReturn, but only for a return with FInFlightLive
    // set.
    FPost.TransactionState = 11;
    EventLog(letCardMoneyReturn,
             QStringLiteral("Попытка возврата ") + FormatMoney(amount) +
                 QStringLiteral(" на RFID-карту №") + AText +
                 (withTiers ? QStringLiteral(" (с учетом бонусов)") : QString()) +
                 QStringLiteral(" Было на карте: ") + FormatMoney(balance) +
                 (withTiers ? QStringLiteral(" [0011]") : QStringLiteral(" [0010]")),
             FPost.Id);
    FPost.SendReturnSumma(amount, 1, true);
    IsCardReseted = true;
    FPost.IsWaitingReturn = true;
    // Starts the pause checked in PayFromCard; a successful booking starts it anew.
    TimeReturn = Now();
    FPost.SourceCardNumber = 0;
    // The remote service is told before the post has answered. BookInFlight later sends the
    // difference if the post paid another sum, and DropInFlight takes the change back.
    if (IsCloudCardMode()) {
        QueueCloudCardChange(Number(CardData.Number), amount);
    }
}

void TPostPayments::PayFromCard(const QString& AText) {
    // After a return the post is empty, so a card still lying at the reader would pay the money
    // straight back. The pause is in seconds: 5 refuses cards up to and including 5000 ms.
    const auto config = Config.Snapshot();
    if (config->TimeoutAfterReturn != 0 &&
        MsSince(TimeReturn) <= qint64(config->TimeoutAfterReturn) * 1000) {
        Logs().WriteDebugLog(QStringLiteral("RFIDCard 30 "));
        return;
    }
    const QString n = Number(FPost.Id + 1);
    if (FPost.TransactionState != 0) {
        EventLog(letCardPayment,
                 QStringLiteral("Попытка новой транзакции до окончания существующей Пост#") + n +
                     QStringLiteral(" RFID-карта №") + AText + QStringLiteral(" [0004]"),
                 FPost.Id);
        return;
    }
    // Tested ahead of DevIsRobot, so a post that meets both conditions takes this path.
    if (FPost.DeviceConfig.DeviceType == 2) {
        RobotCardOrder(AText);
        return;
    }
    if (FPost.DevIsRobot != 0) {
        RobotPostPayment(AText);
        return;
    }
    Logs().WriteDebugLog(QStringLiteral("RFIDCard 10"));
    const qint32 balance = CardData.Summa;
    // The whole balance or a fixed portion. With 70 on the card and a portion of 100, CanNullCard
    // lets the remaining 70 go; without it the amount is 0 and the card is refused.
    qint32 amount = config->UseRFIDSummaAll == 1 ? balance : config->RFIDCardSummaOnce;
    if (balance < amount) {
        amount = config->CanNullCard >= 1 ? balance : 0;
    }
    if (amount < 1) {
        NotEnoughMoney(AText);
        return;
    }
    // Paid on top of the amount and not taken from the card; fractions are cut off, so 5% of 150
    // gives 7.
    const qint32 bonus =
        config->UseBonusPost >= 1 && config->UseIndividualBonusRFID >= 1 && CardData.Bonus >= 1
            ? qint32(qint64(CardData.Bonus) * amount / 100)
            : 0;
    StartPayment(amount, bonus, CanCardPayWithCash(), AText);
}

// Doesn't refuse the payment: the result only goes to SendSumma as its cash flag. With the
// restriction on, either a valid phone or a valid e-mail is enough.
bool TPostPayments::CanCardPayWithCash() const {
    if (Config->NotUseCardWoPhoneEmail == 0) {
        return true;
    }
    return IsPhoneNumber(CardData.Phone) || IsValidEmail(CardData.Email);
}

void TPostPayments::StartPayment(qint32 AAmount, qint32 ABonus, bool ACanCash,
                                 const QString& AText) {
    if (!FPost.CanSendSumma(AAmount + ABonus)) {
        PostLog(QStringLiteral("Ошибка обработки карты: ") + FPost.LastError);
        return;
    }
    // Recorded before the amount goes out, with the control number it takes
    // (the card bonus goes to the post on top, unbooked, as ever).
    if (!PutInFlight(moCardPayment, AAmount, FPost.ControlNumber & 0x3F, &CardData, false)) {
        PostLog(QStringLiteral("Ошибка обработки карты: операция не записана в базу данных"));
        return;
    }
    const qint32 balance = CardData.Summa;
    FPost.SummaBonusCardAdd = ABonus;
    // Adds up over successive payments, unlike SummaBonusCardAdd, so that ReturnToCard can leave
    // out all of these bonuses.
    FPost.SummaBonusCardAddAll += ABonus;
    FTransactionBonus = ABonus;
    SummaNewAdd = AAmount;
    // Taken before the send, as the base for the expected total: 200 on the post, 100 paid and a
    // bonus of 5 give 305 in SummaNeedAfterTransaction.
    SummaBeforeTransaction = FPost.Summa;
    // A robot post's payment waits for its amount too.
    FPost.SummaNeedAfterTransaction = FPost.Summa + AAmount + ABonus;
    TimeStartTransaction = Now();
    IsSummaTransactionOk = false;
    FPost.TransactionState = 1;
    // Only the expected balance; nothing is written to the card here.
    SummaCardNew = balance - AAmount;
    // A copy, because another card presented while the transaction runs overwrites CardData.
    TransactionCard = CardData;
    FPost.SourceCardNumber = CardData.Number;
    const bool robot = FPost.DevIsRobot != 0;
    EventLog(letCardPayment,
             QStringLiteral("Попытка оплаты ") + FormatMoney(AAmount) +
                 QStringLiteral(" на Пост №") + Number(FPost.Id + 1) +
                 QStringLiteral(" с RFID-карты №") + AText + QStringLiteral(" (Бонус: ") +
                 FormatMoney(ABonus) + QStringLiteral(") Было на карте: ") + FormatMoney(balance) +
                 (robot ? QStringLiteral(" [0002]") : QStringLiteral(" [0001]")),
             FPost.Id);
    FPost.SendSumma(AAmount + ABonus, ACanCash, false, 1);
    FTransactionCode = 0x81;
    FTransactionAmount = AAmount + ABonus;
    // Read after SendSumma, when ControlNumberLast is the number this amount went out with; before
    // the call it would still be the previous command's.
    FTransactionControl = FPost.ControlNumberLast & 0x3F;
    IsCardReseted = true;
    if (IsCloudCardMode()) {
        QueueCloudCardChange(Number(CardData.Number), -AAmount);
    }
}

void TPostPayments::RobotPostPayment(const QString& AText) {
    const TDeviceData& c = FPost.DeviceConfig;
    // Indexed by the requested mode less 1, so the order of the entries matters: mode 1 takes
    // ConfigPriceColdWater, mode 14 takes ConfigPriceState14.
    const quint16 prices[] = {c.ConfigPriceColdWater, c.ConfigPriceHotWater, c.ConfigPricePenaPress,
                              c.ConfigPricePena,      c.ConfigPriceVosk,     c.ConfigPriceOsmos,
                              c.ConfigPriceAir,       c.ConfigPriceDust,     c.ConfigPriceState9,
                              c.ConfigPriceState10,   c.ConfigPriceState11,  c.ConfigPriceState12,
                              c.ConfigPriceState13,   c.ConfigPriceState14};
    const int mode = FPost.DevReqMode;
    const qint32 balance = CardData.Summa;
    const QString n = Number(FPost.Id + 1);
    if (mode >= 1 && mode <= 14) {
        const qint32 price = prices[mode - 1];
        PostLog(QStringLiteral("robot") + n + QStringLiteral(" state=") + Number(mode) +
                QStringLiteral(" price=") + Number(price) + QStringLiteral(" RFID-карта №") +
                AText + QStringLiteral(" = ") + FormatMoney(balance) + QStringLiteral(" [0002]"));
        if (price < 1) {
            PostLog(QStringLiteral("Не найдена цена функции ") + QStringLiteral("Пост#") + n +
                    QStringLiteral(" функция - ") + Number(mode) + QStringLiteral(" RFID-карта №") +
                    AText + QStringLiteral(" = ") + FormatMoney(balance) +
                    QStringLiteral(" [0102]"));
            return;
        }
        // The card must cover the full price: CanNullCard and the fixed portion of PayFromCard
        // play no part here.
        if (balance < price) {
            NotEnoughMoney(AText);
            return;
        }
        StartPayment(price, 0, CanCardPayWithCash(), AText);
        return;
    }
    // With no priced mode requested nothing is charged; the code 255 from either source only has
    // the balance shown, if that is enabled.
    if ((mode == 255 || FPost.StateCodeSlave == 255) && Config->ShowRFIDBalance == 1) {
        FPost.SendRFIDCardSumma(balance, 1, 0);
    }
}

void TPostPayments::NotEnoughMoney(const QString& AText) {
    const QString n = Number(FPost.Id + 1);
    const qint32 balance = CardData.Summa;
    PostLog(QStringLiteral("На карте не хватает средств: ") + QStringLiteral("Пост#") + n +
            QStringLiteral(" RFID-карта №") + AText + QStringLiteral(" = ") + FormatMoney(balance) +
            QStringLiteral(" [0002]"));
    EventLog(letCardPayment,
             QStringLiteral("Нет средств Пост#") + n + QStringLiteral(" Сумма=") +
                 FormatMoney(balance) + QStringLiteral(" на RFID-карте №") + AText +
                 QStringLiteral(" [0002]"),
             FPost.Id);
    if (Config->ShowRFIDBalance == 1) {
        FPost.SendRFIDCardSumma(balance, 1, 0);
    }
}
