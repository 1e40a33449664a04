#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>
#include <QtGlobal>

// Ledger totals of a report period: one per device, operation, payment type
// and (when asked for) calendar month.
struct TLedgerSum {
    int DeviceId = 0;
    int Operation = 0;
    int PayType = 0;
    int Month = 0; // 1...12, or 0 when not grouped by month
    qint64 Summa = 0;
};

using TLedgerSums = QList<TLedgerSum>;

// One ledger row as the reports show it.
struct TLedgerRow {
    int Id = 0;
    TDateTime Time = 0;
    int DeviceId = 0;
    int NetAddr = 0;
    int Operation = 0;
    int PayType = 0;
    int Summa = 0;
    QString CardNumber;
    QString Memo;
};

using TLedgerRows = QList<TLedgerRow>;
