/*
 * Answers the requests of the local HTTP interface: the order list, starting an order, the state
 * of the robot and of the barrier, and a plate set manually. CommandGet parses the JSON text,
 * picks a handler by its "action" member, then logs and returns the answer. Orders are looked up
 * in the shared task list, the database decides which request may start one, and the lane receives
 * the program or the plate. No request data is kept in this object, so concurrent calls meet in
 * those shared objects.
 */
#include "services/server_commands.h"

#include "data/database/data_block.h"
#include "data/date_time.h"
#include "data/text_logs.h"
#include "services/json_text.h"
#include "services/robot_lane.h"
#include "services/robot_task_list.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

const QString TServerCommands::kDefaultAnswer =
    QStringLiteral(R"({"error":0,"status":0,"data":[]})");
const QString TServerCommands::kOtherMethodAnswer =
    QStringLiteral(R"({"error":0;"status":2;"data":[]})");

namespace {

// Answers of StartTask and SetCarNumber. A status of 1 reports that the request took effect;
// refusals that give a reason carry error 1 and a message.
const QString kStarted = QStringLiteral(R"({"error":0,"status":1})");
const QString kTaskNotFound =
    QStringLiteral(R"({"error":1,"status":0,"message":"task not found"})");
const QString kRobotNotReady =
    QStringLiteral(R"({"error":1,"status":0,"message":"Robot not ready"})");
const QString kWrongData = QStringLiteral(R"({"error":1,"status":0,"message":"Wrong data"})");
const QString kPlateStored = QStringLiteral(R"({"error":0,"status":1,"data":[]})");

// GetOrderList puts the result into its "data" array through Raw, so it has to be a complete JSON
// object by itself.
QString OrderJson(const TRobotTask& ATask) {
    return TJsonObjectText()
        .Number("id", ATask.Id)
        .String("car_number", ATask.AutoNumber)
        .Number("summa", ATask.Summa)
        .Number("program_id", ATask.ProgramId)
        .Number("payment_type", ATask.PaymentType)
        .String("created_time", date_time::ToQDateTime(ATask.CreatedTime)
                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .Number("payment_src", ATask.Src)
        .Number("status", ATask.Status)
        .Text();
}

// A JSON number that is a whole int; nothing otherwise.
std::optional<int> WholeNumber(const QJsonValue& AValue) {
    // A missing member is no double either and ends here, as does a number sent as text: "7" is
    // refused, while 7 and 7.0 are taken.
    if (!AValue.isDouble()) {
        return std::nullopt;
    }
    const double value = AValue.toDouble();
    // Range and fraction are checked before the cast, as converting a double outside the int range
    // is undefined; 7.5 and 3e9 give nothing.
    if (!std::isfinite(value) || value != std::trunc(value) ||
        value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

} // namespace

// The lane and the task list are held by reference and the database by plain pointer, so they have
// to outlive this object.
TServerCommands::TServerCommands(TDataBlock* AData, TRobotLane& ALane, const TRobotTaskList& ATasks,
                                 TPlateSource APlates)
    : FData(AData), FLane(ALane), FTasks(ATasks), FPlates(std::move(APlates)) {}

QString TServerCommands::CommandGet(const QString& AJson) {
    // Stays the answer for an empty, over-long or malformed request and for an unknown action, so
    // the caller gets a body in these cases too.
    QString answer = kDefaultAnswer;
    if (!AJson.isEmpty()) {
        // Checked before the text is logged or parsed, so an over-long request costs neither log
        // space nor parsing; just its length is logged.
        if (AJson.size() > kMaxJsonLength) {
            Logs().WriteTestLog(QStringLiteral("WEB: CommandGet-ERROR: json too long (") +
                                QString::number(AJson.size()) + QStringLiteral(" chars)"));
        } else {
            Logs().WriteTestLog(QStringLiteral("http: CommandGet-param[json]: ") + AJson);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(AJson.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError) {
                Logs().WriteTestLog(QStringLiteral("WEB: CommandGet-ERROR: ") +
                                    error.errorString());
            } else if (!document.isObject()) {
                Logs().WriteTestLog(QStringLiteral("WEB: CommandGet-ERROR: not a JSON object"));
            } else {
                const QJsonObject request = document.object();
                const QJsonValue action = request.value(QStringLiteral("action"));
                const QString name = action.isString() ? action.toString() : QString();
                if (name == QStringLiteral("get_order_list")) {
                    Logs().WriteTestLog(QStringLiteral("http: GET ORDER LIST "));
                    answer = GetOrderList();
                } else if (name == QStringLiteral("start_task")) {
                    Logs().WriteTestLog(QStringLiteral("http: START TASK "));
                    answer = StartTask(request.value(QStringLiteral("task_id")));
                } else if (name == QStringLiteral("get_state")) {
                    Logs().WriteTestLog(QStringLiteral("http: GET STATE "));
                    // The robot's plate is asked from camera 3, the barrier's further down from
                    // camera 2.
                    answer = GetState(FLane.IsRobotOnline(), 3);
                } else if (name == QStringLiteral("set_car_number_autopay")) {
                    Logs().WriteTestLog(QStringLiteral("http: SET CAR NUMBER "));
                    answer = SetCarNumber(request.value(QStringLiteral("car_number")));
                } else if (name == QStringLiteral("get_state_autopay")) {
                    Logs().WriteTestLog(QStringLiteral("http: GET STATE AUTOPAY "));
                    answer = GetState(FLane.IsBarrierOnline(), 2);
                }
            }
        }
    }
    Logs().WriteTestLog(QStringLiteral("Response: ") + answer + QStringLiteral(" [6060]"));
    return answer;
}

QString TServerCommands::GetOrderList() const {
    // One copy serves both the count and the list, so data_count matches data even if the main
    // thread replaces the list meanwhile. Without orders the count is 0 and data is [].
    const TArrRobotTasks tasks = FTasks.Snapshot();
    QStringList orders;
    for (const TRobotTask& task : tasks) {
        orders.append(OrderJson(task));
    }
    return TJsonObjectText()
        .Number("error", 0)
        .Number("status", 1)
        .Number("data_count", tasks.size())
        .Raw("data", QLatin1Char('[') + orders.join(QLatin1Char(',')) + QLatin1Char(']'))
        .Text();
}

QString TServerCommands::StartTask(const QJsonValue& ATaskId) {
    const std::optional<int> number = WholeNumber(ATaskId);
    if (!number) {
        return kDefaultAnswer;
    }
    if (*number == 0) {
        Logs().WriteTestLog(QStringLiteral("Wrong data: 0 [6025]"));
        return kWrongData;
    }
    // Tested before the order is taken in the database: the other way round, a request made while
    // the robot is offline would mark the order as started without sending a program.
    if (!FLane.IsRobotOnline()) {
        Logs().WriteTestLog(QStringLiteral("Robot not ready: ") + QString::number(*number) +
                            QStringLiteral(" [6024]"));
        return kRobotNotReady;
    }
    // The list may lag behind the database, so a hit here is just a candidate; the conditional
    // update below has the final say.
    const std::optional<TRobotTask> task = FTasks.Find(*number);
    // The order is taken in the database first: only the request whose
    // update found it still new starts the robot, whatever else (a second
    // request, the video timer, a cancel) reached it at the same moment.
    if (!task || !FData || !FData->SetStatusRobotTaskIfNew(task->Id, rtsStarted)) {
        Logs().WriteTestLog(QStringLiteral("Robot task not found: ") + QString::number(*number) +
                            QStringLiteral(" [6023]"));
        return kTaskNotFound;
    }
    Logs().WriteTestLog(QStringLiteral("Robot RUN task: ") + QString::number(task->Id) +
                        QStringLiteral(" prog: ") + QString::number(task->ProgramId) +
                        QStringLiteral(" sum: ") + QString::number(task->Summa) +
                        QStringLiteral(" nomer: ") + task->AutoNumber + QStringLiteral(" [6022]"));
    FLane.SendRobotProgram(task->ProgramId);
    return kStarted;
}

QString TServerCommands::GetState(bool AOnline, int ACamera) const {
    // For an offline device the plate source isn't asked at all and the plate stays empty, as it
    // does when no source was given.
    const QString plate = AOnline && FPlates ? FPlates(ACamera) : QString();
    return TJsonObjectText()
        .Number("error", 0)
        .Number("status", 1)
        .Number("device_online", AOnline ? 1 : 0)
        .String("car_number", plate)
        .Text();
}

QString TServerCommands::SetCarNumber(const QJsonValue& ACarNumber) {
    QString plate;
    if (ACarNumber.isString()) {
        plate = ACarNumber.toString();
    } else if (ACarNumber.isDouble()) {
        // With 17 digits a numeric plate of 123456789 keeps its digits; the default precision of 6
        // would give "1.23457e+08".
        plate = QString::number(ACarNumber.toDouble(), 'g', 17);
    } else {
        return kDefaultAnswer;
    }
    plate.remove(QLatin1Char('"'));
    // Tested after the quotes are removed, so a plate made up of quotes alone counts as empty.
    if (plate.isEmpty() || !FLane.HasBarrierPost()) {
        return kDefaultAnswer;
    }
    FLane.SetBarrierManualPlate(plate);
    Logs().WriteTestLog(QStringLiteral("set car number manually: ") + plate +
                        QStringLiteral(" [6026]"));
    return kPlateStored;
}
