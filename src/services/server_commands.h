#pragma once

#include <QJsonValue>
#include <QString>
#include <functional>

class TDataBlock;
class TRobotLane;
class TRobotTaskList;

// The requests of the local HTTP interface, without the transport: the
// value of the "json" parameter in, the answer body out. Used from the HTTP
// server's connection threads, concurrently.
//
// Answers are real JSON: texts are escaped, so a plate with a quote or a
// backslash can neither break an answer nor add members to it. The request
// is read with a JSON parser and refused above `kMaxJsonLength` characters.
class TServerCommands {
public:
    static constexpr int kMaxJsonLength = 4096;
    static const QString kDefaultAnswer;
    static const QString kOtherMethodAnswer;

    using TPlateSource = std::function<QString(int ACamera)>;

    // `AData` may be null (no database: no order can be started).
    TServerCommands(TDataBlock* AData, TRobotLane& ALane, const TRobotTaskList& ATasks,
                    TPlateSource APlates);

    QString CommandGet(const QString& AJson);

private:
    QString GetOrderList() const;
    QString StartTask(const QJsonValue& ATaskId);
    QString GetState(bool AOnline, int ACamera) const;
    QString SetCarNumber(const QJsonValue& ACarNumber);

    TDataBlock* FData;
    TRobotLane& FLane;
    const TRobotTaskList& FTasks;
    TPlateSource FPlates;
};
