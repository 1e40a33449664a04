/*
 * Checks the conversion between QDateTime and a day count kept in a double, with zero at midnight
 * on 30 December 1899, and then a hand-driven clock. The conversion tests work on plain values,
 * while the clock test replaces the process-wide clock with a local object and so has to uninstall
 * it before returning.
 */
#include "data/clock.h"
#include "data/date_time.h"

#include <gtest/gtest.h>

namespace {

struct TDateCase {
    QDateTime Value;
    double Days;
};

TEST(DateTime, ConvertsBothWays) {
    // The last case is not linear: the whole part picks the day and the size of the fraction is
    // the time after midnight, so 06:00 on 29 December is -1.25, not -0.75.
    const TDateCase cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1899, 12, 31), QTime(12, 0)), 1.5},
        {QDateTime(QDate(1970, 1, 1), QTime(0, 0)), 25569.0},
        {QDateTime(QDate(2025, 1, 31), QTime(6, 0)), 45688.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(date_time::FromQDateTime(c.Value), c.Days)
            << c.Value.toString().toStdString();
        EXPECT_EQ(date_time::ToQDateTime(c.Days), c.Value) << c.Days;
    }
}

TEST(DateTime, KeepsMillisecondsAndRoundsUpToNextDay) {
    const QDateTime t(QDate(2024, 2, 29), QTime(23, 59, 59, 999));
    EXPECT_EQ(date_time::ToQDateTime(date_time::FromQDateTime(t)), t);
    // A fraction a hair below the next midnight rounds to that midnight.
    EXPECT_EQ(date_time::ToQDateTime(45352.0 - 1e-10), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_DOUBLE_EQ(date_time::DatePart(45351.75), 45351.0);
    // An invalid QDateTime gives the same 0.0 as 30 December 1899, so a caller cannot tell the two
    // apart by the number.
    EXPECT_DOUBLE_EQ(date_time::FromQDateTime(QDateTime()), 0.0);
}

TEST(ManualClock, MovesOnlyWhenTold) {
    TManualClock clock(QDateTime(QDate(2025, 5, 1), QTime(10, 0)));
    InstallClock(&clock);
    EXPECT_EQ(CurrentClock().Now(), QDateTime(QDate(2025, 5, 1), QTime(10, 0)));
    clock.Advance(1500);
    EXPECT_EQ(CurrentClock().MonotonicMs(), 1500);
    EXPECT_EQ(CurrentClock().Now().time(), QTime(10, 0, 1, 500));
    // Setting the wall clock back does not move the monotonic scale.
    clock.Set(QDateTime(QDate(2025, 5, 1), QTime(9, 0)));
    EXPECT_EQ(CurrentClock().MonotonicMs(), 1500);
    EXPECT_EQ(CurrentClock().Now().time(), QTime(9, 0));
    // The clock is a local variable, so it must be uninstalled here or CurrentClock() would refer
    // to a destroyed object.
    InstallClock(nullptr);
    EXPECT_NE(&CurrentClock(), &clock);
}

} // namespace
