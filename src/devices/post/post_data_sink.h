#pragma once

#include <QString>
#include <QtGlobal>

// What a wash post frame needs from the station's database: the operation
// log, the device counters and the card lookup. The data module implements
// it; tests record the calls.
class TPostDataSink {
public:
    virtual ~TPostDataSink() = default;

    // One entry of the operation log (`LOGS`).
    virtual bool AddLogDB(int AEventType, const QString& AMemo, int AParam1 = 0,
                          int AParam2 = 0) = 0;
    // Accumulates a 16-bit counter the post reported.
    virtual void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) = 0;
    // The balance of the card with that number; false when there is no such card.
    virtual bool FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) = 0;
};
