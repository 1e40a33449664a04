#pragma once

// Event types of the operation log (`LOGS.EVENT_TYPE`).
enum TLogEventType : int {
    letStart = 1,             // program start, "СТАРТ"
    letStop = 2,              // program stop, "СТОП"
    letCardMoneyReturn = 3,   // money returned to a card, or credited by an exchange terminal
    letCardPayment = 4,       // card payment at a post: attempt, lack of funds, result
    letCashReturn = 5,        // cash returned to a customer ("Возврат ...")
    letCashCredit = 6,        // cash credited to a device by the operator ("Оплата ...")
    letTestModeOn = 7,        // test mode switched on
    letTestModeOff = 8,       // test mode switched off
    letCardBalance = 9,       // card created, topped up or its balance changed
    letExchangeDispense = 10, // tokens or coins dispensed by an exchange terminal
    letDeviceState = 11,      // device state changed ("Состояние: ...")
    letCountersCleared = 12,  // counters cleared at a cash collection, "Инкассация"
    letSmenaStart = 13,       // shift started, "Начало смены"
    letCardHolderData = 14,   // card holder data or the bonus of all cards changed
    letReportMailed = 15,     // report sent by e-mail
    letCardBonus = 16,        // bonus added to a card
    letCardAutoTopUp = 17,    // automatic top-up of a card (cashback, company cards)
    letPostPayment = 18,      // payment reported by a post itself
    letIncassaSums = 19,      // sums of a device or the station total at a cash collection
    letFraudReset = 20,       // fraud protection reset a post
    letRobotProgramSold = 21, // robot program sold at the cashier window
    letRobotTaskDone = 22,    // robot task processed at a post
    letAdminPwdReset = 23,    // administrator password replaced with the master code
};
