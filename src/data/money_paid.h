#pragma once

#include "data/date_time.h"

#include <QList>
#include <QString>

// Operation codes of the money ledger (`PAYMENTS.OPERATION`).
enum TMoneyOperation : int {
    moCredit = 1,            // money credited to a wash or vacuum post by the operator
    moCardPayment = 2,       // payment from an RFID card to a post
    moCardRefund = 3,        // refund from a post back to an RFID card
    moCashReturn = 4,        // cash handed back to a customer
    moCounterReset = 5,      // counter reset at a cash collection (NET_ADDR = shift number)
    moCardTopUp = 6,         // RFID card topped up or its balance changed
    moTokens = 7,            // tokens dispensed (older rows only)
    moCoins = 8,             // coins dispensed (older rows only)
    moDevicePayment = 9,     // payment taken by a post itself
    moExchangeTransfer = 10, // money moved from an exchange terminal to a post
    moPost = 11,             // older rows only
};

// Payment types of the ledger (`PAYMENTS.PAY_TYPE`).
enum TPaymentType : int {
    ptNone = 0,
    ptCash = 1,
    ptRFIDCard = 2,
    ptBankCard = 3,
    ptBeznal = 4,
};

// One ledger row.
struct TMoneyPaid {
    int DB_Id = 0;
    int DeviceId = 0;
    QString Memo;
    int Summa = 0;
    int PayType = 0;
    int Operation = 0;
    TDateTime CreateTime = 0;
};

using TArrMoneyPaid = QList<TMoneyPaid>;
