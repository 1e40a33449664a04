#pragma once

#include "devices/vacuum/dust_data_sink.h"

class TDataBlock;

// The vacuum posts' way into the data module. Until the database is open
// (or when it could not be opened) every step reports failure and books
// nothing.
class TDustDatabase : public TDustDataSink {
public:
    void SetDataBlock(TDataBlock* ADataBlock) { FDataBlock = ADataBlock; }

    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) override;
    int AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                   const QString& AMemo, const QString& ACardNumber, int ACardID) override;
    int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) override;
    bool PutMoneyInFlight(const TMoneyInFlight& AMoney) override;
    int BookMoneyInFlight(int ADevId, int ASumma) override;
    bool SettleMoneyInFlight(int ADevId) override;
    bool PassMoneyInFlight(int AFromDevId, const TMoneyInFlight& ATo) override;
    int MoveCardMoneyInFlight(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                              int ANetAddr, const QString& ACardNumber, int& ANewSumma) override;

private:
    bool Open() const;

    TDataBlock* FDataBlock = nullptr;
};
