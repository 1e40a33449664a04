#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// What a wash post frame needs from the station's database: the operation
// log, the device counters and the card lookup. The data module implements
// it; tests record the calls. Reply handling must never wait for the
// database, so the log entries and counters are written later, in order,
// off the caller's thread, and the balance lookup answers later.
class TPostDataSink {
public:
    virtual ~TPostDataSink() = default;

    // Queues one entry of the operation log (`LOGS`); false when there is no
    // database to write it to.
    virtual bool AddLogDB(int AEventType, const QString& AMemo, int AParam1 = 0,
                          int AParam2 = 0) = 0;
    // Queues a 16-bit counter the post reported, to be accumulated.
    virtual void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) = 0;
    // The balance of the card with that number; false when there is no such
    // card. Waits for the database: not for reply handling.
    virtual bool FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) = 0;
    // Looks the balance up off the caller's thread; `ADone(found, balance)`
    // runs later on the thread of `AContext`, unless the context is gone.
    virtual void RequestRFIDCardBalance(quint32 ANumber, QObject* AContext,
                                        std::function<void(bool, qint32)> ADone) = 0;
    // Grows whenever a card balance may have changed.
    virtual quint64 CardBalanceGeneration() const = 0;
};
