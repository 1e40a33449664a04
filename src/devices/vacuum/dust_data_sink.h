#pragma once

#include "data/rfid_card.h"

#include <QString>
#include <QtGlobal>

// What a vacuum post frame needs from the station's database: the operation
// log, the ledger, the card lookup and the card movements that must land
// together with their ledger row. The data module implements it; tests use
// a real database file through it.
class TDustDataSink {
public:
    // Results of `MoveCardMoney`.
    static constexpr int kMoveOk = 0;
    static constexpr int kMoveCardFailed = 1;
    static constexpr int kMovePaymentFailed = 2;

    virtual ~TDustDataSink() = default;

    // One entry of the operation log (`LOGS`).
    virtual bool AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) = 0;
    // One row of the ledger; 1 on success.
    virtual int AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                           const QString& AMemo, const QString& ACardNumber, int ACardID) = 0;
    // The live card with that number; its key, or 0.
    virtual int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) = 0;
    // Changes the card's balance by `ADelta` and books `ASumma` with the
    // operation `AOper` (payment type 2) in one database transaction: both or
    // neither. The new balance goes to `ANewSumma`. Returns kMoveOk, or which
    // of the two writes failed (nothing is kept then).
    virtual int MoveCardMoney(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                              int ANetAddr, const QString& ACardNumber, int& ANewSumma) = 0;
};
