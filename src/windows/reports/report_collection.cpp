/*
 * Reads the money records of a period from the database and feeds them to the summary rules.
 * CollectMoneySummary goes month by month through ReportChunks, which gives it points to stop at
 * and progress to report. CollectDeviceDetails reads one device's period in one go and returns the
 * single operations by the same rules.
 */
#include "windows/reports/report_collection.h"

#include "data/database/data_block.h"

#include <algorithm>

// From 15 January 10:00 to 3 March the parts are 15 to 31 January, all of February and 1 to 3
// March. Equal ends give one part; reversed ends give none, and the collection then completes with
// nothing added.
QList<QPair<TDateTime, TDateTime>> ReportChunks(TDateTime AFrom, TDateTime ATo) {
    QList<QPair<TDateTime, TDateTime>> chunks;
    if (ATo < AFrom) {
        return chunks;
    }
    QDateTime start = date_time::ToQDateTime(AFrom);
    const QDateTime end = date_time::ToQDateTime(ATo);
    while (start <= end) {
        const QDate first = start.date();
        const QDateTime next(QDate(first.year(), first.month(), 1).addMonths(1), QTime(0, 0));
        // Each part ends a millisecond before the next begins.
        const QDateTime stop = std::min(end, next.addMSecs(-1));
        chunks.append({date_time::FromQDateTime(start), date_time::FromQDateTime(stop)});
        start = next;
    }
    return chunks;
}

// ASummary is added to, never reset, so it must start empty. After Stopped or Failed it keeps what
// was added before.
TCollectionEnd CollectMoneySummary(TDataBlock& AData, TDateTime AFrom, TDateTime ATo,
                                   TMoneySummary& ASummary, const std::atomic<bool>& AStop,
                                   const std::function<void(int, int)>& AProgress) {
    const auto chunks = ReportChunks(AFrom, ATo);
    const QList<int> operations = money_summary::LedgerOperations();
    const auto kinds = money_summary::LogKinds();
    int done = 0;
    for (const auto& [from, to] : chunks) {
        if (AStop.load()) {
            return TCollectionEnd::Stopped;
        }
        const std::optional<TLedgerSums> sums = AData.GetLedgerSumsDB(from, to, operations, true);
        if (!sums) {
            return TCollectionEnd::Failed;
        }
        for (const TLedgerSum& sum : *sums) {
            ASummary.AddLedgerSum(sum);
        }
        // Checked again between the two queries to react sooner; a stop here leaves this month
        // with its ledger sums but without its log entries.
        if (AStop.load()) {
            return TCollectionEnd::Stopped;
        }
        const std::optional<TLogEntries> entries = AData.GetReportLogEntriesDB(from, to, kinds, {});
        if (!entries) {
            return TCollectionEnd::Failed;
        }
        for (const TLogEntry& entry : *entries) {
            ASummary.AddLogEntry(entry);
        }
        ++done;
        // Called on the thread that runs the collection, once both reads of a month are in.
        if (AProgress) {
            AProgress(done, static_cast<int>(chunks.size()));
        }
    }
    return TCollectionEnd::Complete;
}

QList<TReportDetail> CollectDeviceDetails(TDataBlock& AData, TDateTime AFrom, TDateTime ATo,
                                          int ALedgerId) {
    QList<TReportDetail> details;
    const std::optional<TLedgerRows> rows =
        AData.GetLedgerRowsDB(AFrom, ATo, {ALedgerId}, money_summary::LedgerOperations());
    // A failed read adds no rows here, and the other source is still read.
    for (const TLedgerRow& row : rows.value_or(TLedgerRows{})) {
        TReportDetail detail = money_summary::LedgerDetail(row.Operation, row.PayType, row.Summa);
        if (detail.Operation.isEmpty()) {
            continue;
        }
        // LedgerDetail knows neither time nor device, and the sort below needs the time.
        detail.Time = row.Time;
        detail.DeviceId = row.DeviceId;
        details.append(detail);
    }
    const std::optional<TLogEntries> entries =
        AData.GetReportLogEntriesDB(AFrom, ATo, money_summary::LogKinds(), {ALedgerId});
    for (const TLogEntry& entry : entries.value_or(TLogEntries{})) {
        if (const std::optional<TReportDetail> detail = money_summary::LogDetail(entry)) {
            details.append(*detail);
        }
    }
    // Oldest first; at equal times ledger operations stay ahead of log entries.
    std::stable_sort(
        details.begin(), details.end(),
        [](const TReportDetail& a, const TReportDetail& b) { return a.Time < b.Time; });
    return details;
}
