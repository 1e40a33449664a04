/*
 * Forwards the exchange terminals' database steps to the shared TDataBlock, asking before each one
 * whether it is set and connected. The check is made anew on every call, so a connection that
 * comes or goes later is noticed without telling this class.
 */
#include "devices/exchange/exch_database.h"

#include "data/database/data_block.h"

bool TExchDatabase::Open() const {
    return FDataBlock && FDataBlock->IsConnected();
}

bool TExchDatabase::AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) {
    return Open() && FDataBlock->AddLogDB(AEventType, AMemo, AParam1, AParam2);
}

// A result of 0 stands for a closed database here, so callers cannot tell that case from a 0
// returned by the data block.
int TExchDatabase::AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                              const QString& AMemo, const QString& ACardNumber, int ACardID) {
    return Open() ? FDataBlock->AddMoneyDB(ASumma, AOper, APayType, ADevId, ANetAddr, AMemo,
                                           ACardNumber, ACardID)
                  : 0;
}

// Has no result, so a counter update made while the database is closed is dropped without a sign
// to the caller.
void TExchDatabase::UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) {
    if (Open()) {
        FDataBlock->UpdateDeviceCounter(ACounterId, ADevId, ACounter);
    }
}

int TExchDatabase::FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) {
    return Open() ? FDataBlock->FindRFIDCardByNumber(ACardNum, ACardData) : 0;
}

int TExchDatabase::AddRFIDCardDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR) {
    return Open() ? FDataBlock->AddRFIDCardDB(ACardData, ACardNumberSTR) : 0;
}

// While the database is closed ANewSumma is left as the caller set it; it may be used only after a
// successful result.
int TExchDatabase::CreditRFIDCardDB(int ACardId, int ADelta, int ASummaClear, int APaySumma,
                                    int ADevId, int ANetAddr, const QString& ACardNumber,
                                    int& ANewSumma) {
    return Open() ? FDataBlock->CreditRFIDCardDB(ACardId, ADelta, ASummaClear, APaySumma, ADevId,
                                                 ANetAddr, ACardNumber, ANewSumma)
                  : 0;
}

bool TExchDatabase::IsActionAdminAllow() {
    return Open() && FDataBlock->IsActionAdminAllow();
}

// The caller sends its money command only after true: with the database closed the answer is false
// and no money moves.
bool TExchDatabase::PutMoneyInFlightDB(const TMoneyInFlight& AMoney) {
    return Open() && FDataBlock->PutMoneyInFlightDB(AMoney);
}

int TExchDatabase::BookMoneyInFlightDB(int ADevId, int ASumma) {
    return Open() ? FDataBlock->BookMoneyInFlightDB(ADevId, ASumma) : 0;
}

bool TExchDatabase::SettleMoneyInFlightDB(int ADevId) {
    return Open() && FDataBlock->SettleMoneyInFlightDB(ADevId);
}
