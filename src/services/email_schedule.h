#pragma once

#include "data/date_time.h"

#include <QString>

// Report modes ("report_send_mode").
enum TReportSendMode : int {
    rsmDaily = 0,
    rsmEveryHour = 1,
    rsmEvery2Hours = 2,
    rsmEvery4Hours = 3,
    rsmEvery6Hours = 4,
    rsmEvery12Hours = 5,
    rsmAfterIncassa = 6,
};

struct TReportDue {
    bool Due = false;
    // Why the schedule cannot be followed ("Некорректное время"); empty
    // when it can.
    QString Error;
};

// Whether a report is due at `ANow`, the last one having been sent at
// `ALastSent` (0: never):
// - daily: past today's `ASendTime` ("hh:nn", empty "00:00") and the last
//   report was sent before that moment;
// - every 1, 2, 4, 6 or 12 hours: more whole minutes than that have passed;
// - after each collection: when one was reported (`AIncassaRequested`).
TReportDue IsReportDue(int AMode, const QString& ASendTime, TDateTime ANow, TDateTime ALastSent,
                       bool AIncassaRequested);
