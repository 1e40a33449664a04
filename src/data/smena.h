#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>

// One shift (cash-desk period between two cash collections).
struct TSmena {
    int Id = 0;
    TDateTime TimeBegin = 0;
    TDateTime TimeEnd = 0;
    int State = 0; // 0 open, 1 closed
    int Summa = 0;
    int SummaRFID = 0;
    QString Comment;
    QString JsonData;
};

using TArrSmen = QList<TSmena>;

// A wash post's last non-cleared sum and when it arrived, as the shift
// timers read them.
struct TPostSummaReading {
    int SummaNoneCleared = 0;
    TDateTime TimeUpdateSummaNoneCleared = 0;
};
