#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>

// One device row of a shift (SMENA_DEVICE) as the shift windows show it.
struct TSmenaDeviceLine {
    int DevId = 0;
    int SummaBegin = 0;
    int SummaEnd = 0;
};

// One shift with its opening and closing sums (and, when asked for, its
// device rows in the database's order).
struct TSmenaLine {
    int Id = 0;
    TDateTime TimeBegin = 0;
    TDateTime TimeEnd = 0;
    int State = 0; // 0 open, 1 closed
    int SummaBegin = 0;
    int SummaEnd = 0;
    QString Comment;
    QList<TSmenaDeviceLine> Devices;
};

using TArrSmenaLine = QList<TSmenaLine>;
