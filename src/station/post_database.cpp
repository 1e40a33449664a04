/*
 * Passes the posts' log entries, counter updates and card lookups on to the data module, once
 * SetDataBlock has supplied one. Writes go to the module's queue with their arguments copied into
 * the lambda, and RequestRFIDCardBalance looks the card up there too, while FindRFIDCardByNumber
 * does it directly in the calling thread. Both lookups share LookUpCardBalance, so they agree on
 * what counts as found.
 */
#include "station/post_database.h"

#include "data/database/data_block.h"

#include <utility>

namespace {

struct TCardBalance {
    bool Found = false;
    qint32 Balance = 0;
};

TCardBalance LookUpCardBalance(TDataBlock& ADataBlock, quint32 ANumber) {
    TRFIDCard card;
    if (!ADataBlock.IsConnected() ||
        ADataBlock.FindRFIDCardByNumber(QString::number(ANumber), card) == 0) {
        return {};
    }
    return {true, card.Summa};
}

} // namespace

bool TPostDatabase::AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) {
    TDataBlock* data = FDataBlock;
    if (!data || !data->IsConnected()) {
        return false;
    }
    // True means the entry was queued, not that it has been written.
    data->Queue().Post([data, AEventType, AMemo, AParam1, AParam2] {
        data->AddLogDB(AEventType, AMemo, AParam1, AParam2);
    });
    return true;
}

void TPostDatabase::UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) {
    TDataBlock* data = FDataBlock;
    if (data && data->IsConnected()) {
        data->Queue().Post([data, ACounterId, ADevId, ACounter] {
            data->UpdateDeviceCounter(ACounterId, ADevId, ACounter);
        });
    }
}

bool TPostDatabase::FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) {
    if (!FDataBlock) {
        return false;
    }
    const TCardBalance found = LookUpCardBalance(*FDataBlock, ANumber);
    if (found.Found && ABalance) {
        *ABalance = found.Balance;
    }
    return found.Found;
}

void TPostDatabase::RequestRFIDCardBalance(quint32 ANumber, QObject* AContext,
                                           std::function<void(bool, qint32)> ADone) {
    TDataBlock* data = FDataBlock;
    // Without a data module ADone is not called at all; with one that is not connected the lookup
    // reports false and 0.
    if (!data) {
        return;
    }
    data->Queue().Query<TCardBalance>(
        AContext, [data, ANumber] { return LookUpCardBalance(*data, ANumber); },
        [done = std::move(ADone)](TCardBalance AFound) { done(AFound.Found, AFound.Balance); });
}

quint64 TPostDatabase::CardBalanceGeneration() const {
    return FDataBlock ? FDataBlock->CardBalanceGeneration() : 0;
}
