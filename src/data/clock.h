#pragma once

#include "data/date_time.h"

#include <QDateTime>
#include <QtGlobal>

// Source of time for every timed rule (retries, off-line detection,
// transaction time-outs, shift timers). Production code reads the system
// clock; tests install a manual clock and move it forward.
class TClock {
public:
    virtual ~TClock() = default;

    // Local wall-clock time.
    virtual QDateTime Now() const = 0;

    // Milliseconds on a monotonic scale, for measuring intervals.
    virtual qint64 MonotonicMs() const = 0;

    TDateTime NowValue() const { return date_time::FromQDateTime(Now()); }
};

// The clock in force. Never null.
TClock& CurrentClock();

// Installs a clock for the whole process (tests); nullptr restores the system
// clock. The clock must outlive its installation.
void InstallClock(TClock* clock);

// A clock that moves only when told to. Thread-safe.
class TManualClock : public TClock {
public:
    explicit TManualClock(const QDateTime& start);

    QDateTime Now() const override;
    qint64 MonotonicMs() const override;

    void Advance(qint64 ms);
    void Set(const QDateTime& now);

private:
    QAtomicInteger<qint64> FElapsedMs{0};
    const QDateTime FStart;
    QAtomicInteger<qint64> FWallOffsetMs{0};
};
