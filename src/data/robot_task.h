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
};

using TArrRobotTasks = QList<TRobotTask>;
