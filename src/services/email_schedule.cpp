/*
 * Decides from the mode and the given times whether a report is due, keeping nothing between
 * calls. The daily mode compares both times with today's send moment, the collection mode passes
 * the caller's flag through, and the other modes measure elapsed minutes against a table.
 */
#include "services/email_schedule.h"

#include <QTime>
#include <cmath>

namespace {

qint64 IntervalMinutes(int AMode) {
    switch (AMode) {
    case rsmEveryHour:
        return 60;
    case rsmEvery2Hours:
        return 120;
    case rsmEvery4Hours:
        return 240;
    case rsmEvery6Hours:
        return 360;
    case rsmEvery12Hours:
        return 720;
    default:
        // Zero marks a mode without an interval, so an unknown mode is never due.
        return 0;
    }
}

} // namespace

TReportDue IsReportDue(int AMode, const QString& ASendTime, TDateTime ANow, TDateTime ALastSent,
                       bool AIncassaRequested) {
    TReportDue result;
    if (AMode == rsmDaily) {
        const QString text =
            ASendTime.trimmed().isEmpty() ? QStringLiteral("00:00") : ASendTime.trimmed();
        QTime time = QTime::fromString(text, QStringLiteral("h:mm"));
        if (!time.isValid()) {
            // Accepts one-digit minutes such as "9:5", which "h:mm" rejects.
            time = QTime::fromString(text, QStringLiteral("h:m"));
        }
        if (!time.isValid()) {
            result.Error = QStringLiteral("Некорректное время");
            return result;
        }
        const QDateTime now = date_time::ToQDateTime(ANow);
        const TDateTime moment =
            date_time::FromQDateTime(QDateTime(now.date(), QTime(time.hour(), time.minute())));
        result.Due = ANow > moment && ALastSent < moment;
        return result;
    }
    if (AMode == rsmAfterIncassa) {
        result.Due = AIncassaRequested;
        return result;
    }
    const qint64 interval = IntervalMinutes(AMode);
    if (interval > 0) {
        // The times count days, hence 1440 minutes; the small addend keeps rounding noise from
        // turning 61 into 60. Hourly reports are due at 61 whole minutes, not at 60.
        const qint64 minutes = qint64(std::floor((ANow - ALastSent) * 1440.0 + 1e-6));
        result.Due = minutes > interval;
    }
    return result;
}
