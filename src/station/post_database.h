#pragma once

#include "devices/post/post_data_sink.h"

class TDataBlock;

// The wash posts' way into the data module. Writes and lookups go through
// the data module's queue, so reply handling never waits for the database.
// Until the database is open (or when it could not be opened) every step
// reports failure and books nothing.
class TPostDatabase : public TPostDataSink {
public:
    void SetDataBlock(TDataBlock* ADataBlock) { FDataBlock = ADataBlock; }

    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1 = 0, int AParam2 = 0) override;
    void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) override;
    bool FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) override;
    void RequestRFIDCardBalance(quint32 ANumber, QObject* AContext,
                                std::function<void(bool, qint32)> ADone) override;
    quint64 CardBalanceGeneration() const override;

private:
    TDataBlock* FDataBlock = nullptr;
};
