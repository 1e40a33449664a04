#pragma once

#include <QList>
#include <QString>

// The money command a device was sent last (`MONEY_IN_FLIGHT`, one row per
// device). While `InFlight` is set, the device has not yet been seen to
// carry it out: the booking waits for that, and a restart finds the command
// and settles it. A settled row keeps the command's control number, so that
// the next command after a restart never repeats it.
struct TMoneyInFlight {
    int DevId = 0; // ledger device id
    int NetAddr = 0;
    int Oper = 0; // ledger operation the command books
    int PayType = 0;
    int Summa = 0;
    int Control = -1; // control number of an amount command; -1 none
    // A return command: the post's count of returns before it went out; -1
    // unknown.
    qint64 ReturnCounter = -1;
    // A return to a card: what the post held when it went out (the card
    // gets the amount sent plus what reached the post before it paid); -1
    // unknown.
    int Held = -1;
    // A terminal's hand-over: the target (wash post index, or 20 + a vacuum
    // post's) that gets the money once the terminal gave it up; -1 none.
    int Target = -1;
    int CardId = 0;
    QString CardNumber;
    bool InFlight = false;
};

using TMoneyInFlightList = QList<TMoneyInFlight>;
