// Retention purge: rows older than the retention period leave the database.
#include "data/clock.h"
#include "data/database/data_block.h"
#include "data/text_logs.h"

#include <QDateTime>

namespace {

// Shortest retention the purge accepts, in days.
constexpr int kMinPeriodDataStore = 30;

} // namespace

// A period of 0 turns the purge off: it reports success and leaves the last purge time alone.
// Other values below 30, negative ones included, are raised to 30 and stored back, so 7 becomes
// 30.
bool TDataBlock::DeleteOldData() {
    int days = FPeriodDataStore.load();
    if (days == 0) {
        return true;
    }
    if (days < kMinPeriodDataStore) {
        days = kMinPeriodDataStore;
        FPeriodDataStore.store(days);
    }
    const QDateTime now = CurrentClock().Now();
    // The cast comes before the multiplication, since the seconds of a very long period exceed an
    // int. For 30 days the step back is 2,592,000 seconds.
    const QDateTime cutOff = now.addSecs(-static_cast<qint64>(days) * 24 * 3600);
    Logs().WriteTestLog(QStringLiteral("DeleteOldData Start => delete to time ") +
                        cutOff.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) +
                        QStringLiteral(" [9100]"));
    // The deletes share one transaction, and the first failure skips the rest and undoes those
    // before it. SMENS rows go by their end time, and those with another STATE stay however old
    // they are.
    const bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        return transaction.Exec(QStringLiteral("DELETE FROM LOGS WHERE CREATED_TIME < ?"),
                                {cutOff}) &&
               transaction.Exec(QStringLiteral("DELETE FROM PAYMENTS WHERE CREATED_TIME < ?"),
                                {cutOff}) &&
               transaction.Exec(QStringLiteral("DELETE FROM ROBOT_TASKS WHERE CREATED_TIME < ?"),
                                {cutOff}) &&
               transaction.Exec(QStringLiteral("DELETE FROM SMENA_DEVICE WHERE TIME_CREATE < ?"),
                                {cutOff}) &&
               transaction.Exec(
                   QStringLiteral("DELETE FROM SMENS WHERE TIME_END < ? AND STATE = 1"), {cutOff});
    });
    if (!ok) {
        Logs().WriteTestLog(QStringLiteral("DeleteOldData Error  [9101]"));
    }
    FLastDeleteOldDataTime.store(date_time::FromQDateTime(now));
    return ok;
}
