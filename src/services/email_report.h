#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// One device's money counters as the report reads them from its frame.
struct TReportDeviceReading {
    qint64 SummaCleared = 0;
    TDateTime TimeUpdateSummaCleared = 0;
    qint64 SummaNoneCleared = 0;
    TDateTime TimeUpdateSummaNoneCleared = 0;
    // Coin, token and note counters (wash posts and exchange terminals);
    // 0xFFFF: not reported by the device.
    bool HasCounters = false;
    quint16 DevMoneyCounter = 0;
    quint16 DevTicketCounter = 0;
    quint16 DevPaperCounter = 0;
    TDateTime TimeUpdateCounters = 0;
    int ConfigPriceMoney = 0;
    int ConfigPriceTicket = 0;
    int ConfigPricePaper = 0;
};

// Every bus device, each kind in the order of its indices.
struct TReportReadings {
    QList<TReportDeviceReading> Dev;
    QList<TReportDeviceReading> Exch;
    QList<TReportDeviceReading> Dust;
};

// One device's raw counters at the previous report.
struct TLastReportItem {
    qint64 clearedSumma = 0;
    qint64 nonclearedSumma = 0;
    qint64 moneySumma = 0;
    qint64 ticketSumma = 0;
    qint64 paperSumma = 0;
};

// The raw counters stored with a report, the base of the next one.
struct TReportSnapshot {
    QList<TLastReportItem> Dev;
    QList<TLastReportItem> Exch;
    QList<TLastReportItem> Dust;
    // When it was made; 0 when unknown.
    TDateTime Time = 0;
};

// Reads a stored snapshot into items sized for the devices present; items
// of devices it does not name, and all items of a snapshot that cannot be
// read, stay 0.
TReportSnapshot ParseReportSnapshot(const QString& AText, qsizetype ADevCount, qsizetype AExchCount,
                                    qsizetype ADustCount);

struct TEmailReport {
    // The HTML lines of the report table.
    QStringList Lines;
    // The snapshot to store once the report went out.
    QString SnapshotText;
};

// Builds the report table: what every device took since the previous
// report. `ACollectionSince`: a cash collection took place since then, so
// the resettable values are shown as they stand. A value read more than
// 100 seconds before `ANow` is not shown; the snapshot keeps the previous
// report's value for it, so that the next report covers both periods.
TEmailReport MakeReport(const TReportReadings& AReadings, const TReportSnapshot& APrevious,
                        bool ACollectionSince, TDateTime ANow);
