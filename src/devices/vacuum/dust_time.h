#pragma once

#include "data/clock.h"
#include "data/date_time.h"

#include <QString>

namespace dust_time {

// Milliseconds from `AFrom` to `ATo` (date-time values).
inline qint64 MsBetween(TDateTime AFrom, TDateTime ATo) {
    return qRound64((ATo - AFrom) * date_time::kMsPerDay);
}

// The time stamp that opens the frame's own log texts: "hh:nn.ss ".
inline QString LogTime() {
    return CurrentClock().Now().toString(QStringLiteral("HH:mm.ss "));
}

} // namespace dust_time
