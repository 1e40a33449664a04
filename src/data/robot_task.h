#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>

// One order of a wash-robot program.
struct TRobotTask {
    int Id = 0;
    QString AutoNumber; // car plate
    int Summa = 0;
    int ProgramId = 0;
    int PaymentType = 0;
    int Src = 0;
    int Status = 0; // 0 new
    TDateTime CreatedTime = 0;
    TDateTime UpdateTime = 0; // last state change; 0 while new
};

// Order states.
enum TRobotTaskState : int {
    rtsNew = 0,
    rtsCancelled = 1,
    rtsStarted = 2,
};

// What cancelling an order came to.
enum class TRobotTaskCancel {
    Cancelled, // cancelled now, its money's return recorded
    NotNew,    // started or cancelled before: nothing changed
    Failed,    // the database could not be changed
};

using TArrRobotTasks = QList<TRobotTask>;
