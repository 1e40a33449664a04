/*
 * Turns ledger sums and log entries into signed amounts and adds them up per device and per month.
 * LedgerDetail and LogDetail decide whether a record counts and in which column; TMoneySummary
 * passes their result to Add, which keeps the device sums and the station totals in step. Card
 * payments, refunds and top-ups exist here as log texts, so their amounts and card numbers are
 * parsed out of the wording.
 */
#include "windows/reports/money_summary.h"

#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"

#include <QLocale>

namespace money_summary {

namespace {

// These phrases both select log entries, through LogKinds, and mark where the amount starts. They
// must match the logged wording exactly, or the entries stop counting.
const QString kCardPaid = QStringLiteral("Успешное списание в счет оплаты ");
const QString kCardRefund = QStringLiteral("Успешный возврат ");
const QString kCardTopUp = QStringLiteral("Успешное начисление ");

// The result is a reference, so the empty phrase is static to outlive the call.
const QString& PhraseOf(int eventType) {
    static const QString none;
    switch (eventType) {
    case letCardPayment:
        return kCardPaid;
    case letCardMoneyReturn:
        return kCardRefund;
    case letCardBalance:
        return kCardTopUp;
    default:
        return none;
    }
}

} // namespace

QList<int> LedgerOperations() {
    return {moCredit, moCashReturn, moDevicePayment};
}

QList<QPair<int, QString>> LogKinds() {
    return {{int(letCardPayment), kCardPaid},
            {int(letCardMoneyReturn), kCardRefund},
            {int(letCardBalance), kCardTopUp}};
}

// For a text with the phrase, then "150,50" and the currency code, the part between is cut out and
// converted to stored units. Without the code, the rest of the text is tried as a number.
qint64 LogAmount(const QString& AInfo, const QString& APhrase) {
    const qsizetype at = AInfo.indexOf(APhrase);
    if (at < 0) {
        return 0;
    }
    const qsizetype start = at + APhrase.size();
    const qsizetype end = AInfo.indexOf(GetCurrencyCode(), start);
    QString text = (end < 0 ? AInfo.mid(start) : AInfo.mid(start, end - start)).trimmed();
    // The texts carry the amount as FormatMoney wrote it: display units
    // with the system's decimal separator.
    bool ok = false;
    double value = QLocale::system().toDouble(text, &ok);
    // A text written under another locale may not parse, so the comma is replaced and "150,50" is
    // read as 150.50.
    if (!ok) {
        text.replace(QLatin1Char(','), QLatin1Char('.'));
        value = text.toDouble(&ok);
    }
    return ok ? ValueToMoney(value) : 0;
}

// The wording differs by event in the case ending of the card word, so the marker depends on the
// type. A text without the marker gives an empty number, and the entry still counts.
QString LogCardNumber(const QString& AInfo, int AEventType) {
    const QString marker = AEventType == letCardPayment ? QStringLiteral("RFID-карты №")
                                                        : QStringLiteral("RFID-карту №");
    const qsizetype at = AInfo.indexOf(marker);
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + marker.size();
    const qsizetype end = AInfo.indexOf(QStringLiteral(" Итого"), start);
    return (end < 0 ? AInfo.mid(start) : AInfo.mid(start, end - start)).trimmed();
}

TReportDetail LedgerDetail(int AOperation, int APayType, qint64 ASumma) {
    TReportDetail detail;
    detail.DeviceId = 0;
    // The payment type is ignored here: a return of 500 always gives Cash -500.
    if (AOperation == moCashReturn) {
        detail.Operation = QStringLiteral("Возврат наличными");
        detail.Cash = -ASumma;
        return detail;
    }
    detail.Operation = AOperation == moCredit ? QStringLiteral("Оплата с компьютера")
                                              : QStringLiteral("Оплата на посту");
    switch (APayType) {
    case ptCash:
        detail.Cash = ASumma;
        break;
    case ptRFIDCard:
        detail.Card = ASumma;
        break;
    case ptBankCard:
    case ptBeznal:
        detail.NonCash = ASumma;
        break;
    default:
        // An empty Operation tells the callers to skip the record, as its payment type has no
        // column.
        detail.Operation.clear();
        break;
    }
    return detail;
}

// The type alone is not enough: an entry of a counted type without its phrase is left out. An
// unreadable amount still yields a detail, with 0.
std::optional<TReportDetail> LogDetail(const TLogEntry& AEntry) {
    const QString& phrase = PhraseOf(AEntry.EventType);
    if (phrase.isEmpty() || !AEntry.Info.contains(phrase)) {
        return std::nullopt;
    }
    TReportDetail detail;
    detail.Time = AEntry.Time;
    detail.DeviceId = AEntry.UserId;
    detail.CardNumber = LogCardNumber(AEntry.Info, AEntry.EventType);
    const qint64 amount = LogAmount(AEntry.Info, phrase);
    switch (AEntry.EventType) {
    case letCardPayment:
        detail.Operation = QStringLiteral("Оплата с RFID-карты");
        detail.Card = amount;
        break;
    case letCardMoneyReturn:
        detail.Operation = QStringLiteral("Возврат на RFID-карту");
        detail.Card = -amount;
        break;
    // Only letCardBalance gets here, since PhraseOf returned an empty phrase for the other types.
    default:
        detail.Operation = QStringLiteral("Пополнение / снятие RFID-карты");
        detail.TopUp = amount;
        break;
    }
    return detail;
}

} // namespace money_summary

TMoneySummary::TMoneySummary(const QList<int>& ASelectedLedgerIds)
    : FSelected(ASelectedLedgerIds) {}

void TMoneySummary::AddLedgerSum(const TLedgerSum& ASum) {
    const TReportDetail detail =
        money_summary::LedgerDetail(ASum.Operation, ASum.PayType, ASum.Summa);
    if (!detail.Operation.isEmpty()) {
        Add(ASum.DeviceId, ASum.Month, detail);
    }
}

void TMoneySummary::AddLogEntry(const TLogEntry& AEntry) {
    const std::optional<TReportDetail> detail = money_summary::LogDetail(AEntry);
    if (detail) {
        Add(AEntry.UserId, date_time::ToQDateTime(AEntry.Time).date().month(), *detail);
    }
}

// Devices outside the selection are dropped before anything is added, so the station totals cover
// the selected devices only.
void TMoneySummary::Add(int ALedgerId, int AMonth, const TReportDetail& ADetail) {
    if (!FSelected.contains(ALedgerId)) {
        return;
    }
    // Top-ups count in the total, and returns lower it through their negative amounts: Cash 700
    // and then -200 leave a Total of 500.
    const qint64 total = ADetail.Cash + ADetail.NonCash + ADetail.Card + ADetail.TopUp;
    for (TSlotSums* sums : {&FSums[ALedgerId], &FTotal}) {
        sums->Total += total;
        sums->Cash += ADetail.Cash;
        sums->NonCash += ADetail.NonCash;
        sums->Card += ADetail.Card;
        sums->TopUp += ADetail.TopUp;
    }
    // A month outside 1 to 12 still counts in the sums above but in no month, so the months may
    // add up to less than Total.
    if (AMonth >= 1 && AMonth <= 12) {
        auto found = FMonths.find(ALedgerId);
        if (found == FMonths.end()) {
            found = FMonths.insert(ALedgerId, std::array<qint64, 12>{});
        }
        (*found)[size_t(AMonth - 1)] += total;
        FTotalMonths[size_t(AMonth - 1)] += total;
    }
}

// An id without monthly sums gives twelve zeros, so callers need no check of their own.
std::array<qint64, 12> TMoneySummary::Months(std::optional<int> ALedgerId) const {
    if (!ALedgerId) {
        return FTotalMonths;
    }
    return FMonths.value(*ALedgerId, std::array<qint64, 12>{});
}
