#pragma once

#include <QDateTime>

// Date-time value as stored in the database and compared in memory: days since
// 1899-12-30 with the time of day as the fraction, local wall-clock time.
using TDateTime = double;

namespace date_time {

// Unix day number of 1899-12-30 counted from 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kMsPerDay = 86400000.0;

// Local wall-clock QDateTime to the day count. An invalid value gives 0.
TDateTime FromQDateTime(const QDateTime& value);

// Day count to a local QDateTime, rounded to the millisecond.
QDateTime ToQDateTime(TDateTime value);

// Whole days of the value (the date part), as the day count of midnight.
TDateTime DatePart(TDateTime value);

// Builds a day count from calendar fields, local time.
TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 int ms = 0);

} // namespace date_time
