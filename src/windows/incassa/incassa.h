#pragma once

#include "data/database/data_block.h"
#include "windows/incassa/incassa_grid.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

class TFrameTemplate;
class TStation;

// The cash collection without its window: asks every device for its
// counters, reads them 20 s later into the grid and the shift record, and
// carries out a confirmed collection:
//
// 1. everything the database holds of it (log entries, the closing of the
//    open shift with its sums and record, the opening of a new shift with
//    its opening sums) is booked in one transaction, all or nothing. When
//    it fails nothing is booked and no device is touched; the collection
//    can simply be run again;
// 2. only then, with the new shift in place, every device is told to clear
//    its counters (command 132) and the server events go out;
// 3. a device that acknowledges the clearing gets its counter reset
//    record; one that does not within the wait is named to the operator,
//    its queued clearing is withdrawn and its collected sum is taken back
//    out of the closed shift: the money stays in its counter and is
//    collected next time, so nothing is counted twice.
class TIncassa : public QObject {
    Q_OBJECT

public:
    static constexpr int kCountingMs = 20000;
    static constexpr int kRefreshDelayMs = 2000;
    static constexpr int kResetWaitMs = 20000;
    // The wait is stretched by this much while a clearing is on the line.
    static constexpr int kResetRecheckMs = 1000;
    static constexpr int kResetRechecks = 10;

    struct TTimings {
        int CountingMs = kCountingMs;
        int RefreshDelayMs = kRefreshDelayMs;
        int ResetWaitMs = kResetWaitMs;
    };

    explicit TIncassa(TStation& AStation, QObject* AParent = nullptr);
    void SetTimings(const TTimings& ATimings);

    // Asks every device for its counters and reads them `CountingMs` later.
    void StartCounting();
    // The operator confirmed "Обнулить все счетчики?": the collection runs
    // with the next reading. False (nothing done) while one is under way.
    bool StartCollection();

    // `FIsFullClear`: from the confirmation until the collection ran.
    bool IsFullClear() const { return FIsFullClear; }
    bool IsCounting() const { return FTimerSmena.isActive(); }
    // A collection is confirmed, booking, or waiting for its resets.
    bool IsBusy() const { return FIsFullClear || !FPendingResets.isEmpty(); }

    const TIncassaSnapshot& Snapshot() const { return FSnapshot; }
    bool HasSnapshot() const { return FHasSnapshot; }
    // Card top-ups since the earliest reset, read with the last refresh.
    int CardTopUps() const { return FCardTopUps; }
    // End of the newest closed shift; 0 when there is none.
    TDateTime LastIncassaTime();

    // The grid refresh (the counting timer's tick).
    void TimerSmenaTimer();

signals:
    // A refresh read the counters; the grid shows `Snapshot()`.
    void Refreshed();
    // The collection could not be booked: nothing changed.
    void CollectionFailed(const QString& AMessage);
    // The collection was booked; the new shift is `ANewSmenaId`.
    void CollectionBooked(int ANewSmenaId);
    // The resets are settled; `ANotReset` names the devices that did not
    // clear their counters (empty when all did).
    void ResetsSettled(const QStringList& ANotReset);

private:
    struct TPendingReset {
        TIncassaDevice Device;
        bool Acknowledged = false;
    };

    void SendCounterRequest();
    void CarryOut();
    TIncassaBooking MakeBooking() const;
    void QueueServerEvents();
    void SendResets();
    void OnCommandAccepted(TFrameTemplate* AFrame, quint8 ACode);
    void CheckResetsDone();
    void SettleResets();

    TStation& FStation;
    TTimings FTimings;
    QTimer FTimerSmena;
    QTimer FTimerRefresh;
    QTimer FTimerResets;
    int FResetRechecks = 0;
    bool FIsFullClear = false;
    TIncassaSnapshot FSnapshot;
    bool FHasSnapshot = false;
    int FCardTopUps = 0;
    // The shift the last collection closed and its devices awaiting their
    // reset acknowledgement.
    int FClosedSmenaId = 0;
    QHash<TFrameTemplate*, TPendingReset> FPendingResets;
};
