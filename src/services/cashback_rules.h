#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

// Periods of the cashback by period ("cashback_period").
enum TCashbackPeriod : int {
    cpNone = 0,
    cpMonth = 1,
    cpQuarter = 2,
    cpHalfYear = 3,
    cpYear = 4,
};

// A payment of the cashback by period that is due: the spending of
// [Start, Stop) earns it.
struct TCashbackDue {
    QDate Start;
    QDate Stop;
};

// Whether the cashback by period is due today, given the day it was last
// paid (none: never), and which period it covers: the previous calendar
// month, quarter, half-year or year. It is due once per calendar period:
// the last payment lies in an earlier month (quarter, half-year, year) of
// an earlier or the same year.
std::optional<TCashbackDue> CashbackDue(int APeriod, std::optional<QDate> ALastPaid, QDate AToday);

// The credit for a spending at a percentage, rounded to the nearest whole
// unit (halves to the even neighbour), computed in 64 bits and bounded to
// the money range; 0 for no spending or no percentage.
int32_t CashbackCredit(int32_t ASpending, int32_t APercent);

// The text of the persistent marks ("LAST_CASHBACK", "LAST_COMPANY_DAILY")
// and its reading; an unreadable text gives nothing.
QString CashbackMarkText(const QDateTime& ATime);
std::optional<QDateTime> ReadCashbackMark(const QString& AText);
