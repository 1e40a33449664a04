#include "station/post_database.h"

#include "data/database/data_block.h"

bool TPostDatabase::AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) {
    return FDataBlock && FDataBlock->IsConnected() &&
           FDataBlock->AddLogDB(AEventType, AMemo, AParam1, AParam2);
}

void TPostDatabase::UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) {
    if (FDataBlock && FDataBlock->IsConnected()) {
        FDataBlock->UpdateDeviceCounter(ACounterId, ADevId, ACounter);
    }
}

bool TPostDatabase::FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) {
    if (!FDataBlock || !FDataBlock->IsConnected()) {
        return false;
    }
    TRFIDCard card;
    if (FDataBlock->FindRFIDCardByNumber(QString::number(ANumber), card) == 0) {
        return false;
    }
    if (ABalance) {
        *ABalance = card.Summa;
    }
    return true;
}
