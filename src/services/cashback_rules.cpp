/*
 * Pure calculation without shared state: CashbackDue turns today into the bounds of the previous
 * calendar period, CashbackCredit turns a spending into a credit, and the mark functions carry a
 * time to text and back.
 */
#include "services/cashback_rules.h"

#include <algorithm>

namespace {

// The first month of the calendar period of `APeriod` months holding `AMonth`.
int PeriodFirstMonth(int AMonth, int AMonths) {
    // Integer division drops the months already past in the period: August by quarters gives 7 / 3
    // * 3 + 1 = 7, July.
    return (AMonth - 1) / AMonths * AMonths + 1;
}

int MonthsOf(int APeriod) {
    switch (APeriod) {
    case cpMonth:
        return 1;
    case cpQuarter:
        return 3;
    case cpHalfYear:
        return 6;
    case cpYear:
        return 12;
    default:
        return 0;
    }
}

} // namespace

std::optional<TCashbackDue> CashbackDue(int APeriod, std::optional<QDate> ALastPaid, QDate AToday) {
    const int months = MonthsOf(APeriod);
    if (months == 0 || !AToday.isValid()) {
        return std::nullopt;
    }
    const QDate stop(AToday.year(), PeriodFirstMonth(AToday.month(), months), 1);
    if (ALastPaid && ALastPaid->isValid() && *ALastPaid >= stop) {
        // Paid already within the current period (or the clock went back).
        return std::nullopt;
    }
    // For a half-year on 10 March 2024 stop is 1 January 2024 and the start 1 July 2023.
    return TCashbackDue{stop.addMonths(-months), stop};
}

int32_t CashbackCredit(int32_t ASpending, int32_t APercent) {
    const int64_t product = int64_t(ASpending) * int64_t(APercent);
    if (product <= 0) {
        return 0;
    }
    int64_t whole = product / 100;
    const int64_t rest = product % 100;
    // A half goes up only from an odd whole: 250 gives 2, 350 gives 4.
    if (rest > 50 || (rest == 50 && whole % 2 != 0)) {
        ++whole;
    }
    return int32_t(std::min<int64_t>(whole, INT32_MAX));
}

QString CashbackMarkText(const QDateTime& ATime) {
    return ATime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

std::optional<QDateTime> ReadCashbackMark(const QString& AText) {
    const QString text = AText.trimmed();
    // The second format takes a one-digit hour; a bare date reads as midnight.
    for (const char* format : {"dd.MM.yyyy hh:mm:ss", "dd.MM.yyyy h:mm:ss", "dd.MM.yyyy"}) {
        const QDateTime value = QDateTime::fromString(text, QLatin1String(format));
        if (value.isValid()) {
            return value;
        }
    }
    return std::nullopt;
}
