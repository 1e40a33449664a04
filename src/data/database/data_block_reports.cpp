// Reads of the money reports: ledger totals and rows, and log entries, of a
// period. Every outside value is a bound parameter; the lists become one
// placeholder per value.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"

using namespace sql_values;

namespace {

// " AND COLUMN IN (?, ?, ...)" for a non-empty list, its values appended.
QString InList(const QString& AColumn, const QList<int>& AValues, TSqlParams& AParams) {
    // An empty list means no restriction, not no match: the condition is left out and no parameter
    // is added.
    if (AValues.isEmpty()) {
        return {};
    }
    QStringList marks;
    // Marks and parameters grow together, so their numbers agree: the values 3 and 7 give two
    // marks and append 3, then 7.
    for (int value : AValues) {
        marks << QStringLiteral("?");
        AParams << value;
    }
    // The column name goes into the SQL text as it is, so it has to be a constant from the code
    // and not an outside value.
    return QStringLiteral(" AND ") + AColumn + QStringLiteral(" IN (") +
           marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Relies on the column order ID, CREATED_TIME, EVENT_TYPE, USER_ID, INFO, which both log queries
// below select.
TLogEntry EntryFromRow(const TSqlRow& row) {
    return {Int(row[0]), Time(row[1]), Int(row[2]), Int(row[3]), Text(row[4])};
}

// Passes a failed query on as nullopt, so a report can tell it from a period without entries.
std::optional<TLogEntries> Entries(const std::optional<TSqlRows>& rows) {
    if (!rows) {
        return std::nullopt;
    }
    TLogEntries entries;
    entries.reserve(rows->size());
    for (const TSqlRow& row : *rows) {
        entries.append(EntryFromRow(row));
    }
    return entries;
}

} // namespace

// Gives one sum per device, operation and pay type, and per month if asked. Both ends of the
// period are included, as BETWEEN is inclusive.
std::optional<TLedgerSums> TDataBlock::GetLedgerSumsDB(TDateTime AFrom, TDateTime ATo,
                                                       const QList<int>& AOperations,
                                                       bool AByMonth) {
    TSqlParams params{Param(AFrom), Param(ATo)};
    // The constant 0 stands in for the month so that the query keeps its five columns; the GROUP
    // BY positions and the row indexes then fit both cases. A real month is 1 to 12 and carries no
    // year.
    const QString month =
        AByMonth ? QStringLiteral("EXTRACT(MONTH FROM CREATED_TIME)") : QStringLiteral("0");
    const QString sql = QStringLiteral("SELECT DEVICE_ID, OPERATION, PAY_TYPE, ") + month +
                        QStringLiteral(", SUM(SUMMA) FROM PAYMENTS WHERE CREATED_TIME BETWEEN ? "
                                       "AND ?") +
                        InList(QStringLiteral("OPERATION"), AOperations, params) +
                        QStringLiteral(" GROUP BY 1, 2, 3, 4");
    // The SQL text is finished before this call because InList extends params while the text is
    // built. Built inside the call, the parameters could be passed on before they were complete.
    const std::optional<TSqlRows> rows = FConnection.Select(sql, params);
    if (!rows) {
        return std::nullopt;
    }
    TLedgerSums sums;
    sums.reserve(rows->size());
    for (const TSqlRow& row : *rows) {
        // The sum is read in 64 bits, since a total over a long period can exceed an int where
        // single amounts don't.
        sums.append({Int(row[0]), Int(row[1]), Int(row[2]), Int(row[3]), row[4].toLongLong()});
    }
    return sums;
}

// Either list may be empty, which drops its condition; with both empty, every ledger row of the
// period is returned.
std::optional<TLedgerRows> TDataBlock::GetLedgerRowsDB(TDateTime AFrom, TDateTime ATo,
                                                       const QList<int>& ADeviceIds,
                                                       const QList<int>& AOperations) {
    TSqlParams params{Param(AFrom), Param(ATo)};
    // The lists append their values in the order of their placeholders.
    const QString devices = InList(QStringLiteral("DEVICE_ID"), ADeviceIds, params);
    const QString operations = InList(QStringLiteral("OPERATION"), AOperations, params);
    const QString sql =
        QStringLiteral("SELECT ID, CREATED_TIME, DEVICE_ID, NET_ADDR, OPERATION, PAY_TYPE, SUMMA, "
                       "CARD_NUMBER, MEMO FROM PAYMENTS WHERE CREATED_TIME BETWEEN ? AND ?") +
        devices + operations + QStringLiteral(" ORDER BY CREATED_TIME, ID");
    const std::optional<TSqlRows> rows = FConnection.Select(sql, params);
    if (!rows) {
        return std::nullopt;
    }
    TLedgerRows result;
    result.reserve(rows->size());
    for (const TSqlRow& row : *rows) {
        result.append({Int(row[0]), Time(row[1]), Int(row[2]), Int(row[3]), Int(row[4]),
                       Int(row[5]), Int(row[6]), Text(row[7]), Text(row[8])});
    }
    return result;
}

std::optional<TLogEntries>
TDataBlock::GetReportLogEntriesDB(TDateTime AFrom, TDateTime ATo,
                                  const QList<QPair<int, QString>>& AKinds,
                                  const QList<int>& AUserIds) {
    // No kinds means no entries, unlike the user list, where empty means all users. Without this
    // exit the SQL would contain an empty pair of brackets and fail.
    if (AKinds.isEmpty()) {
        return TLogEntries{};
    }
    TSqlParams params{Param(AFrom), Param(ATo)};
    QStringList kinds;
    // Each kind is an event type together with a phrase that its text must contain, and an entry
    // needs to match just one of the pairs. CONTAINING ignores case.
    for (const auto& [eventType, phrase] : AKinds) {
        kinds << QStringLiteral("(EVENT_TYPE = ? AND INFO CONTAINING ?)");
        params << eventType << phrase;
    }
    // The brackets around the kinds are needed because AND binds tighter than OR; without them the
    // period would limit only the first kind and the user list only the last.
    const QString sql =
        QStringLiteral("SELECT ID, CREATED_TIME, EVENT_TYPE, USER_ID, INFO FROM LOGS WHERE "
                       "CREATED_TIME BETWEEN ? AND ? AND (") +
        kinds.join(QStringLiteral(" OR ")) + QLatin1Char(')') +
        InList(QStringLiteral("USER_ID"), AUserIds, params) +
        QStringLiteral(" ORDER BY CREATED_TIME, ID");
    return Entries(FConnection.Select(sql, params));
}

// Returns the entries of one device plus the start and stop entries stored under user 0, so that
// the device's log shows when the station was running. USER_ID holds a device id here.
std::optional<TLogEntries> TDataBlock::GetDeviceLogEntriesDB(TDateTime AFrom, TDateTime ATo,
                                                             int AUserId) {
    return Entries(FConnection.Select(
        QStringLiteral("SELECT ID, CREATED_TIME, EVENT_TYPE, USER_ID, INFO FROM LOGS WHERE "
                       "CREATED_TIME BETWEEN ? AND ? AND (USER_ID = ? OR (USER_ID = 0 AND "
                       "EVENT_TYPE IN (?, ?))) "
                       "ORDER BY CREATED_TIME, ID"),
        {Param(AFrom), Param(ATo), AUserId, int(letStart), int(letStop)}));
}
