/*
 * Splits date-times into whole days and a fraction of a day, and joins them again. Both directions
 * treat the fraction as time after midnight even for negative values: 06:00 on 1899-12-29 is
 * -1.25.
 */
#include "data/date_time.h"

#include <cmath>

namespace date_time {

namespace {

const QDate& BaseDate() {
    static const QDate base(1899, 12, 30);
    return base;
}

} // namespace

TDateTime FromQDateTime(const QDateTime& value) {
    if (!value.isValid()) {
        return 0.0;
    }
    // Converted before the split, so that a UTC value yields the local date as well as the local
    // time.
    const QDateTime local = value.toLocalTime();
    const qint64 days = BaseDate().daysTo(local.date());
    const qint64 msOfDay = local.time().msecsSinceStartOfDay();
    // Before the base date the fraction keeps its sign convention: the time
    // of day is always added as a positive distance from midnight.
    const double fraction = static_cast<double>(msOfDay) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime ToQDateTime(TDateTime value) {
    const double days = std::trunc(value);
    const double fraction = std::fabs(value - days);
    qint64 msOfDay = std::llround(fraction * kMsPerDay);
    qint64 wholeDays = static_cast<qint64>(days);
    // Rounding can reach a full day, which QTime cannot hold: 2.9999999999 becomes day 3 at
    // midnight.
    if (msOfDay >= static_cast<qint64>(kMsPerDay)) {
        msOfDay -= static_cast<qint64>(kMsPerDay);
        wholeDays += value >= 0 ? 1 : -1;
    }
    const QDate date = BaseDate().addDays(wholeDays);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(msOfDay)));
}

TDateTime DatePart(TDateTime value) {
    // Truncation, not floor: -1.25 must give -1, its own midnight.
    return std::trunc(value);
}

TDateTime Encode(int year, int month, int day, int hour, int minute, int second, int ms) {
    // An impossible date, such as month 13, gives 0.
    return FromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms)));
}

} // namespace date_time
