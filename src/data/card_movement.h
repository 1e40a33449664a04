#pragma once

#include <QString>
#include <functional>

// One movement of money between a card and a device, booked as a whole: the
// change of the card's balance, its ledger row and its operation log entry.
struct TRFIDCardMovement {
    int CardId = 0;
    // Change of the card's balance (negative for a payment).
    int Delta = 0;
    // False when the balance is kept elsewhere (the remote card service):
    // only the ledger row and the log entry are written.
    bool ChangeBalance = true;

    // The ledger row.
    int Summa = 0;
    int Oper = 0;
    int PayType = 0;
    int DevId = 0;
    int NetAddr = 0;
    QString Memo;
    QString CardNumber;

    // The operation log entry; its text may name the card's new balance.
    int LogEventType = 0;
    std::function<QString(int ANewSumma)> LogMemo;
    int LogParam1 = 0;
    int LogParam2 = 0;
};

// Results of booking a card movement.
enum TRFIDCardMovementResult : int {
    cmrBooked = 0,
    cmrBalanceFailed = 1, // the card's balance could not be changed (or no such card)
    cmrBookingFailed = 2, // the ledger row, the log entry or a joined step failed
};
