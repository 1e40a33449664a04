#pragma once

#include "data/money_in_flight.h"
#include "data/rfid_card.h"

#include <QString>
#include <QtGlobal>

// What a vacuum post frame needs from the station's database: the operation
// log, the ledger, the card lookup and the card movements that must land
// together with their ledger row. The data module implements it; tests use
// a real database file through it.
class TDustDataSink {
public:
    // Results of `MoveCardMoneyInFlight`.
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
    // The money command in flight of a device (`MONEY_IN_FLIGHT`, one row per
    // device): recorded before the command goes out.
    virtual bool PutMoneyInFlight(const TMoneyInFlight& AMoney) = 0;
    // Books the recorded cash movement (with `ASumma` in place of the
    // recorded amount when it is not -1) and settles the record in one
    // transaction: 1 booked, -1 nothing was in flight, 0 failed.
    virtual int BookMoneyInFlight(int ADevId, int ASumma) = 0;
    // Settles the record without booking (the device did not carry it out).
    virtual bool SettleMoneyInFlight(int ADevId) = 0;
    // Settles `AFromDevId`'s record and records `ATo`, in one transaction.
    virtual bool PassMoneyInFlight(int AFromDevId, const TMoneyInFlight& ATo) = 0;
    // Changes the card's balance by `ADelta`, books `ASumma` with the
    // operation `AOper` (payment type 2) and settles the record of `ADevId`,
    // all in one database transaction: all or nothing. The new balance goes
    // to `ANewSumma`. Returns kMoveOk, or kMoveCardFailed when the card could
    // not be changed, kMovePaymentFailed when a later step failed.
    virtual int MoveCardMoneyInFlight(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                                      int ANetAddr, const QString& ACardNumber, int& ANewSumma) = 0;
};
