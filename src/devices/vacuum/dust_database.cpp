#include "devices/vacuum/dust_database.h"

#include "data/database/data_block.h"

bool TDustDatabase::Open() const {
    return FDataBlock && FDataBlock->IsConnected();
}

bool TDustDatabase::AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) {
    return Open() && FDataBlock->AddLogDB(AEventType, AMemo, AParam1, AParam2);
}

int TDustDatabase::AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                              const QString& AMemo, const QString& ACardNumber, int ACardID) {
    if (!Open()) {
        return 0;
    }
    return FDataBlock->AddMoneyDB(ASumma, AOper, APayType, ADevId, ANetAddr, AMemo, ACardNumber,
                                  ACardID);
}

int TDustDatabase::FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) {
    if (!Open()) {
        return 0;
    }
    return FDataBlock->FindRFIDCardByNumber(ACardNum, ACardData);
}

int TDustDatabase::MoveCardMoney(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                                 int ANetAddr, const QString& ACardNumber, int& ANewSumma) {
    if (!Open()) {
        return kMoveCardFailed;
    }
    return FDataBlock->MoveRFIDCardMoneyDB(ACardId, ADelta, ASumma, AOper, ADevId, ANetAddr,
                                           ACardNumber, ANewSumma);
}
