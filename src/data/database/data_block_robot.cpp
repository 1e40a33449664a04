// Robot wash orders and the report values of the mailed reports.
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/database/sql_values.h"

#include <cmath>

using namespace sql_values;

namespace {

const QString kTaskColumns =
    QStringLiteral("ID, AUTO_NUMBER, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, STATE, CREATED_TIME");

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
    return task;
}

} // namespace

bool TDataBlock::AddRobotTaskDB(int ASrc, const QString& ACarNumber, int AFunctionID,
                                int /*APrice*/, int ASumma, int APayType) {
    return FConnection.Exec(
        QStringLiteral("INSERT INTO ROBOT_TASKS (CREATED_TIME, SUMMA, OPERATION, DEVICE_ID, "
                       "PAY_TYPE, AUTO_NUMBER) VALUES (?, ?, ?, ?, ?, ?)"),
        {Now(), ASumma, AFunctionID, ASrc, APayType, ACarNumber});
}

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

bool TDataBlock::SetStatusRobotTask(int ATaskId, int ANewStatus) {
    return FConnection.Exec(
        QStringLiteral("UPDATE ROBOT_TASKS SET STATE = ?, UPDATE_TIME = ? WHERE ID = ?"),
        {ANewStatus, Now(), ATaskId});
}

bool TDataBlock::RegisterReportValues(const QString& AsData) {
    return FConnection.Exec(
        QStringLiteral("INSERT INTO REPORT_DATA (DATA, CREATED_TIME) VALUES (?, ?)"),
        {AsData, Now()});
}

QString TDataBlock::GetLastRegisterReport() {
    const std::optional<TSqlRows> rows =
        FConnection.Select(QStringLiteral("SELECT FIRST 1 DATA FROM REPORT_DATA ORDER BY ID DESC"));
    return rows && !rows->isEmpty() ? Text(rows->first().first()) : QString();
}

TDateTime TDataBlock::GetTimeLastReportEmailSend() {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT MAX(CREATED_TIME) FROM LOGS WHERE EVENT_TYPE = ?"),
        {int(letReportMailed)});
    return rows && !rows->isEmpty() ? Time(rows->first().first()) : 0;
}
