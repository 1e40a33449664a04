#pragma once

#include "devices/exchange/exch_seams.h"

class TDataBlock;

// The exchange terminals' way into the data module. Until the database is
// open (or when it could not be opened) every step reports failure and
// books nothing.
class TExchDatabase : public TExchDataSink {
public:
    void SetDataBlock(TDataBlock* ADataBlock) { FDataBlock = ADataBlock; }

    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) override;
    int AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                   const QString& AMemo, const QString& ACardNumber, int ACardID) override;
    void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) override;
    int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) override;
    int AddRFIDCardDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR) override;
    int CreditRFIDCardDB(int ACardId, int ADelta, int ASummaClear, int APaySumma, int ADevId,
                         int ANetAddr, const QString& ACardNumber, int& ANewSumma) override;
    bool IsActionAdminAllow() override;
    bool PutMoneyInFlightDB(const TMoneyInFlight& AMoney) override;
    int BookMoneyInFlightDB(int ADevId, int ASumma) override;
    bool SettleMoneyInFlightDB(int ADevId) override;

private:
    bool Open() const;

    TDataBlock* FDataBlock = nullptr;
};
