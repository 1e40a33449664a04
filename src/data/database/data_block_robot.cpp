// Robot wash orders and the report values of the mailed reports.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"
#include "data/money.h"
#include "data/money_paid.h"

#include <cmath>

using namespace sql_values;

namespace {

// Stores robot orders in ROBOT_TASKS, where an order begins in STATE 0 and leaves it when it is
// taken up or cancelled. Three readers share this column list with TaskFromRow, which reads by
// position, so a change here needs the same change there. The two conditional updates move an
// order only while it is still new, and a cancellation also books the refund in the same
// transaction. The report values at the end are independent of the orders.
const QString kTaskColumns = QStringLiteral(
    "ID, AUTO_NUMBER, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, STATE, CREATED_TIME, UPDATE_TIME");

// Some columns go by other names in the record: OPERATION becomes ProgramId and DEVICE_ID becomes
// Src, the source of the order.
TRobotTask TaskFromRow(const TSqlRow& row) {
    TRobotTask task;
    task.Id = Int(row[0]);
    task.AutoNumber = Text(row[1]);
    // A DECIMAL(15,2) column holding whole amounts.
    task.Summa = Int(static_cast<qint64>(std::llround(row[2].toDouble())));
    task.ProgramId = Int(row[3]);
    task.PaymentType = Int(row[4]);
    task.Src = Int(row[5]);
    task.Status = Int(row[6]);
    task.CreatedTime = Time(row[7]);
    task.UpdateTime = Time(row[8]);
    return task;
}

} // namespace

// STATE is not given, so a new order gets the column's default. The price argument is accepted but
// not stored.
bool TDataBlock::AddRobotTaskDB(int ASrc, const QString& ACarNumber, int AFunctionID,
                                int /*APrice*/, int ASumma, int APayType) {
    return FConnection.Exec(
        QStringLiteral("INSERT INTO ROBOT_TASKS (CREATED_TIME, SUMMA, OPERATION, DEVICE_ID, "
                       "PAY_TYPE, AUTO_NUMBER) VALUES (?, ?, ?, ?, ?, ?)"),
        {Now(), ASumma, AFunctionID, ASrc, APayType, ACarNumber});
}

// With several new orders for one number the oldest wins, so they are served in the order they
// were placed. Finding none and a failed query both give a default TRobotTask.
TRobotTask TDataBlock::GetNewRobotTaskByAutoNumber(const QString& ACarNumber) {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT FIRST 1 ") + kTaskColumns +
            QStringLiteral(" FROM ROBOT_TASKS WHERE AUTO_NUMBER = ? AND STATE = 0 "
                           "ORDER BY CREATED_TIME, ID"),
        {ACarNumber});
    return rows && !rows->isEmpty() ? TaskFromRow(rows->first()) : TRobotTask();
}

TArrRobotTasks TDataBlock::GetNewRobotTasks() {
    TArrRobotTasks result;
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT ") + kTaskColumns +
        QStringLiteral(" FROM ROBOT_TASKS WHERE STATE = 0 ORDER BY CREATED_TIME, ID"));
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        result.append(TaskFromRow(row));
    }
    return result;
}

// Sets the status whatever the present one is. Where two parties may act on the same order,
// SetStatusRobotTaskIfNew is the one that checks.
bool TDataBlock::SetStatusRobotTask(int ATaskId, int ANewStatus) {
    return FConnection.Exec(
        QStringLiteral("UPDATE ROBOT_TASKS SET STATE = ?, UPDATE_TIME = ? WHERE ID = ?"),
        {ANewStatus, Now(), ATaskId});
}

bool TDataBlock::SetStatusRobotTaskIfNew(int ATaskId, int ANewStatus) {
    bool changed = false;
    FConnection.Run([&](TDbTransaction& transaction) {
        changed = false;
        // The test for the new state and the change are one statement. If two callers try to take
        // the same order, one changes it and the other finds it no longer new; a separate read
        // beforehand would leave a gap between the two.
        const std::optional<TSqlRow> row = transaction.ExecReturning(
            QStringLiteral("UPDATE ROBOT_TASKS SET STATE = ?, UPDATE_TIME = ? "
                           "WHERE ID = ? AND STATE = ? RETURNING ID"),
            {ANewStatus, Now(), ATaskId, int(rtsNew)});
        if (!row) {
            return false;
        }
        // No new task with that key: the statement returns NULLs.
        changed = !row->value(0).isNull();
        return true;
    });
    return changed;
}

// Tells three outcomes apart: Cancelled, NotNew when the order is gone or already taken, and
// Failed when the database refused.
TRobotTaskCancel TDataBlock::CancelRobotTaskDB(int ATaskId,
                                               const std::function<int(int ASrc)>& ADevIdOfSource) {
    TRobotTaskCancel result = TRobotTaskCancel::Failed;
    FConnection.Run([&](TDbTransaction& transaction) {
        // Set again on each run, so that an outcome from an abandoned run can't be reported.
        result = TRobotTaskCancel::Failed;
        const std::optional<TSqlRow> row = transaction.ExecReturning(
            QStringLiteral("UPDATE ROBOT_TASKS SET STATE = ?, UPDATE_TIME = ? "
                           "WHERE ID = ? AND STATE = ? "
                           "RETURNING ID, SUMMA, PAY_TYPE, DEVICE_ID, AUTO_NUMBER"),
            {int(rtsCancelled), Now(), ATaskId, int(rtsNew)});
        if (!row) {
            return false;
        }
        // No row matched, so there is nothing to refund. This is a normal answer, hence the true.
        if (row->value(0).isNull()) {
            result = TRobotTaskCancel::NotNew;
            return true;
        }
        const int summa = Int(static_cast<qint64>(std::llround(row->value(1).toDouble())));
        // An order without an amount is cancelled without ledger or log rows.
        if (summa > 0) {
            const int payType = Int(row->value(2));
            // DEVICE_ID of an order holds its source, which the callback turns into the device id
            // for the ledger; without a callback -1 is booked. The call happens inside the
            // transaction and may be repeated, so it should be quick and have no side effects.
            const int devId = ADevIdOfSource ? ADevIdOfSource(Int(row->value(3))) : -1;
            const QString plate = Text(row->value(4));
            const QString what = QStringLiteral("заказ робота №") + QString::number(ATaskId) +
                                 QStringLiteral(" отменен, госномер ") + plate;
            // A failure of either insert fails the whole body, so an order is not left cancelled
            // without its refund.
            if (!transaction.Exec(
                    QStringLiteral(
                        "INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, "
                        "DEVICE_ID, NET_ADDR, MEMO) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {Now(), summa, int(moCashReturn), payType, devId, 0, what}) ||
                !transaction.Exec(
                    QStringLiteral("INSERT INTO LOGS (CREATED_TIME, EVENT_TYPE, USER_ID, INFO, "
                                   "SRC_PAYMENT_ID) VALUES (?, ?, ?, ?, ?)"),
                    {Now(), int(letCashReturn), devId,
                     QStringLiteral("Возврат ") + FormatMoney(summa) + QStringLiteral(": ") + what,
                     0})) {
                return false;
            }
        }
        result = TRobotTaskCancel::Cancelled;
        return true;
    });
    return result;
}

// Newest orders come first, so the limit cuts off the oldest ones. An empty state list means
// orders in any state.
TArrRobotTasks TDataBlock::GetRobotTasks(TDateTime AFrom, TDateTime ATo, const QList<int>& AStates,
                                         int ALimit) {
    QString sql = QStringLiteral("SELECT FIRST ? ") + kTaskColumns +
                  QStringLiteral(" FROM ROBOT_TASKS WHERE CREATED_TIME >= ? AND CREATED_TIME <= ?");
    // The limit is bound first because its mark stands first in the text. A negative limit becomes
    // 0, which returns no rows.
    TSqlParams params{std::max(0, ALimit), Param(AFrom), Param(ATo)};
    if (!AStates.isEmpty()) {
        QStringList marks;
        for (const int state : AStates) {
            marks.append(QStringLiteral("?"));
            // States are appended after the period, matching the place of their marks at the end
            // of the condition.
            params.append(state);
        }
        sql += QStringLiteral(" AND STATE IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY CREATED_TIME DESC, ID DESC");
    TArrRobotTasks result;
    for (const TSqlRow& row : FConnection.Select(sql, params).value_or(TSqlRows{})) {
        result.append(TaskFromRow(row));
    }
    return result;
}

bool TDataBlock::RegisterReportValues(const QString& AsData) {
    return FConnection.Exec(
        QStringLiteral("INSERT INTO REPORT_DATA (DATA, CREATED_TIME) VALUES (?, ?)"),
        {AsData, Now()});
}

// Takes the highest ID and not the latest time, so a clock that was set back doesn't change which
// report is the last.
QString TDataBlock::GetLastRegisterReport() {
    const std::optional<TSqlRows> rows =
        FConnection.Select(QStringLiteral("SELECT FIRST 1 DATA FROM REPORT_DATA ORDER BY ID DESC"));
    return rows && !rows->isEmpty() ? Text(rows->first().first()) : QString();
}

TDateTime TDataBlock::GetTimeLastReportEmailSend() {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT MAX(CREATED_TIME) FROM LOGS WHERE EVENT_TYPE = ?"),
        {int(letReportMailed)});
    // MAX without any matching entry still returns one row with NULL, so the 0 here covers a
    // failed query.
    return rows && !rows->isEmpty() ? Time(rows->first().first()) : 0;
}
