#pragma once

#include "data/money_in_flight.h"
#include "data/rfid_card.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class TFrameExtDevice;

// What an exchange terminal needs from the station's database. The data
// module implements it; tests use a real database file through it too.
class TExchDataSink {
public:
    virtual ~TExchDataSink() = default;

    virtual bool AddLogDB(int AEventType, const QString& AMemo, int AParam1, int AParam2) = 0;
    // 1 on success.
    virtual int AddMoneyDB(int ASumma, int AOper, int APayType, int ADevId, int ANetAddr,
                           const QString& AMemo, const QString& ACardNumber, int ACardID) = 0;
    // Accumulates a 16-bit counter of the terminal (`ADevId` as in the shift rows).
    virtual void UpdateDeviceCounter(int ACounterId, int ADevId, int ACounter) = 0;
    // The card's key, or 0 when there is no live card with that number.
    virtual int FindRFIDCardByNumber(const QString& ACardNum, TRFIDCard& ACardData) = 0;
    // The new card's key, or 0.
    virtual int AddRFIDCardDB(const TRFIDCard& ACardData, const QString& ACardNumberSTR) = 0;
    // Adds `ADelta` to the card's balance and books the top-up of `APaySumma`
    // in the ledger in one transaction: both or neither. 1 on success with
    // the new balance in `ANewSumma`.
    virtual int CreditRFIDCardDB(int ACardId, int ADelta, int ASummaClear, int APaySumma,
                                 int ADevId, int ANetAddr, const QString& ACardNumber,
                                 int& ANewSumma) = 0;
    // The operator's administrator check (true when no check is configured
    // is the caller's business).
    virtual bool IsActionAdminAllow() = 0;
    // The operator's cash in flight: recorded before its command goes out,
    // then booked with its ledger row (1 booked, -1 none in flight, 0
    // failed) or settled without one.
    virtual bool PutMoneyInFlightDB(const TMoneyInFlight& AMoney) = 0;
    // `ASumma` (from 0) books the amount the terminal reported instead.
    virtual int BookMoneyInFlightDB(int ADevId, int ASumma) = 0;
    virtual bool SettleMoneyInFlightDB(int ADevId) = 0;
};

// One wash post or vacuum post that can take a terminal's money.
class TExchHandOverTarget {
public:
    virtual ~TExchHandOverTarget() = default;
    virtual bool IsOnline() const = 0;
    // Whether the target could take a hand-over of `ASumma` now: no money of
    // its own in flight and room for the credit command.
    virtual bool CanCredit(qint32 ASumma) = 0;
    // Takes over the money the terminal gave up as the target's own credit
    // in flight: in one database transaction the terminal's record
    // `AFromDevId` is settled and the target's recorded; then the credit
    // goes out (cash) and is booked as a hand-over once the target
    // acknowledges it. False, with nothing changed, when it cannot now.
    virtual bool TakeHandOver(qint32 ASumma, int AFromDevId) = 0;
    virtual void AddTargetLog(const QString& AText) = 0;
    virtual QString TargetCaption() const = 0;
    // The hand-over the operator made at the desk was booked: the remote
    // service hears of the money the post received.
    virtual void ReportCredit(qint32 ASumma) = 0;
};

// The hand-over targets of the station: wash posts by `Id`, vacuum posts by
// 20 + `Id`.
class TExchTargetDirectory {
public:
    virtual ~TExchTargetDirectory() = default;
    virtual int PostCount() const = 0;
    virtual int DustCount() const = 0;
    // None when the index names no device.
    virtual TExchHandOverTarget* Target(int AIndex) = 0;
};

// Steps other parts of the station carry out for a terminal. Each is
// optional; an empty one is skipped.
struct TExchHooks {
    // Prints a fiscal receipt (amount, payment type, item name).
    std::function<void(qint32 ASumma, int APaymentType, const QString& AItem)> DoCheck;
    // Opens the card dialog for a new (`ANewCard`) or known card. Runs after
    // the reply handling returned.
    std::function<void(TFrameExtDevice& AFrame, const TRFIDCard& ACard, bool ANewCard)>
        ShowCardDialog;
    // True while a card dialog is open.
    std::function<bool()> IsCardDialogOpen;
    // A money problem the operator has to see.
    std::function<void(const QString& AText)> OperatorMessage;
};
