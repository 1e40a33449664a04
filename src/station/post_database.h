#pragma once

#include "devices/post/post_data_sink.h"

class TDataBlock;

// The wash posts' way into the data module. Until the database is open (or
// when it could not be opened) every step reports failure and books nothing.
class TPostDatabase : public TPostDataSink {
public:
    void SetDataBlock(TDataBlock* ADataBlock) { FDataBlock = ADataBlock; }

    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1 = 0, int AParam2 = 0) override;
    void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) override;
    bool FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) override;

private:
    TDataBlock* FDataBlock = nullptr;
};
