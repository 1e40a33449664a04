/*
 * Hands each call of a vacuum post on to the data block and checks the connection anew every time,
 * so a database opened later is picked up without further setup. Calls pass straight through
 * except a card movement, which is packed into one record and has its result code translated.
 */
#include "devices/vacuum/dust_database.h"

#include "data/card_movement.h"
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

bool TDustDatabase::PutMoneyInFlight(const TMoneyInFlight& AMoney) {
    return Open() && FDataBlock->PutMoneyInFlightDB(AMoney);
}

int TDustDatabase::BookMoneyInFlight(int ADevId, int ASumma) {
    // 0 means failed, not "nothing in flight" (-1): BookMoney keeps its record on 0 and tries
    // again later.
    return Open() ? FDataBlock->BookMoneyInFlightDB(ADevId, ASumma) : 0;
}

bool TDustDatabase::SettleMoneyInFlight(int ADevId) {
    return Open() && FDataBlock->SettleMoneyInFlightDB(ADevId);
}

bool TDustDatabase::PassMoneyInFlight(int AFromDevId, const TMoneyInFlight& ATo) {
    return Open() && FDataBlock->PassMoneyInFlightDB(AFromDevId, ATo);
}

int TDustDatabase::MoveCardMoneyInFlight(int ACardId, int ADelta, int ASumma, int AOper, int ADevId,
                                         int ANetAddr, const QString& ACardNumber, int& ANewSumma) {
    if (!Open()) {
        // ANewSumma stays untouched here. BookMoney then tries to settle the record, which fails
        // as well while the database is closed, so the movement stays in flight.
        return kMoveCardFailed;
    }
    TRFIDCardMovement move;
    move.CardId = ACardId;
    move.Delta = ADelta;
    move.Summa = ASumma;
    move.Oper = AOper;
    move.PayType = 2;
    move.DevId = ADevId;
    move.NetAddr = ANetAddr;
    move.CardNumber = ACardNumber;
    // Settling is passed in as a callback to share the movement's transaction; done separately, a
    // failure in between could book the card twice.
    const int result = FDataBlock->BookRFIDCardMovementDB(
        move, ANewSumma, [&] { return FDataBlock->SettleMoneyInFlightDB(ADevId); });
    return result == cmrBooked          ? kMoveOk
           : result == cmrBalanceFailed ? kMoveCardFailed
                                        : kMovePaymentFailed;
}
