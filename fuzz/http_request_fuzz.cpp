// The local HTTP server's request handling without the socket: the query
// string or form body of a request, its "json" parameter decoded as the
// server decodes it, and the answer of the commands. Plates the requests
// store come back in later answers, so every answer must stay JSON.

#include "fuzz_support.h"
#include "services/robot_lane.h"
#include "services/robot_task_list.h"
#include "services/server_commands.h"

#include <QJsonDocument>
#include <httplib.h>

namespace {

class TLane : public TRobotLane {
public:
    bool IsRobotOnline() const override { return Online; }
    bool HasBarrierPost() const override { return true; }
    bool IsBarrierOnline() const override { return Online; }
    void SendRobotProgram(int AProgram) override {
        fuzz::Check(AProgram >= 0, "a robot program is never negative");
    }
    void SetBarrierManualPlate(const QString& APlate) override { Plate = APlate; }
    void SetBarrierCameraPlate(const QString&) override {}

    bool Online = true;
    QString Plate;
};

void CheckAnswer(const QString& AAnswer) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(AAnswer.toUtf8(), &error);
    fuzz::Check(error.error == QJsonParseError::NoError && document.isObject(),
                "an answer of the commands is a JSON object");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    TLane lane;
    lane.Online = input.Bool();
    TRobotTaskList tasks;
    TArrRobotTasks list;
    for (int i = 1; i <= 3; ++i) {
        TRobotTask task;
        task.Id = i;
        task.AutoNumber = QString::fromUtf8(input.Bytes(16));
        task.Summa = 100 * i;
        task.ProgramId = i;
        list.append(task);
    }
    tasks.Replace(list);
    TServerCommands commands(nullptr, lane, tasks, [&lane](int) { return lane.Plate; });
    while (input.Remaining() > 0) {
        const bool raw = input.Bool();
        const std::string text = input.Bytes(6000).toStdString();
        QString json;
        if (raw) {
            json = QString::fromUtf8(text.data(), qsizetype(text.size()));
        } else {
            // A query string or form body, decoded by the HTTP library.
            httplib::Params params;
            httplib::detail::parse_query_text(text, params);
            const auto found = params.find("json");
            if (found != params.end()) {
                json = QString::fromStdString(found->second);
            }
        }
        CheckAnswer(commands.CommandGet(json));
        CheckAnswer(commands.CommandGet(QStringLiteral(R"({"action":"get_state_autopay"})")));
        CheckAnswer(commands.CommandGet(QStringLiteral(R"({"action":"get_order_list"})")));
    }
    return 0;
}
