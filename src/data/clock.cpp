/*
 * Gives the process one replaceable time source: CurrentClock returns the installed clock or, when
 * none is set, a system clock built on first use. The manual clock keeps elapsed time and wall
 * time as separate offsets from its start. Advance moves both.
 */
#include "data/clock.h"

#include <QElapsedTimer>
#include <atomic>

namespace {

class TSystemClock : public TClock {
public:
    TSystemClock() { FTimer.start(); }

    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 MonotonicMs() const override { return FTimer.elapsed(); }

private:
    QElapsedTimer FTimer;
};

TSystemClock& SystemClock() {
    static TSystemClock clock;
    return clock;
}

std::atomic<TClock*> InstalledClock{nullptr};

} // namespace

TClock& CurrentClock() {
    TClock* clock = InstalledClock.load(std::memory_order_acquire);
    return clock ? *clock : SystemClock();
}

void InstallClock(TClock* clock) {
    InstalledClock.store(clock, std::memory_order_release);
}

TManualClock::TManualClock(const QDateTime& start) : FStart(start) {}

QDateTime TManualClock::Now() const {
    return FStart.addMSecs(FWallOffsetMs.loadAcquire());
}

qint64 TManualClock::MonotonicMs() const {
    return FElapsedMs.loadAcquire();
}

void TManualClock::Advance(qint64 ms) {
    FElapsedMs.fetchAndAddOrdered(ms);
    FWallOffsetMs.fetchAndAddOrdered(ms);
}

void TManualClock::Set(const QDateTime& now) {
    // Leaves FElapsedMs alone, so putting the wall time back an hour does not disturb intervals
    // being measured.
    FWallOffsetMs.storeRelease(FStart.msecsTo(now));
}
