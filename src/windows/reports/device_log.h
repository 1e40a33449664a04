#pragma once

#include "data/card_admin_records.h"
#include "data/report_records.h"

#include <QList>
#include <QString>

// Which rows the device log shows (its check boxes).
struct TDeviceLogFilter {
    bool Returns = true;      // "Показать возвраты"
    bool CashPayments = true; // "Показать платежи налич."
    bool Cards = true;        // "Операции по RFID-картам"
    bool Test = true;         // "Показать режим ТЕСТ"
    bool StartStop = true;    // "Запуск/останов программы"
    bool Exchange = true;     // "Работа разменника"
    bool States = false;      // "Состояния постов"
};

// One line of the device log.
struct TDeviceLogLine {
    TDateTime Time = 0;
    QString TimeText;
    QString Device;
    QString Operation;
    QString Summa;
    QString PayType;
    QString Comment;
};

namespace device_log {

// The lines of one device's ledger rows and log entries (both oldest first),
// newest first, then one "ВСЕГО" line per bus address with a positive sum of
// its credits and card payments less its refunds and cash returns.
QList<TDeviceLogLine> Build(const TLedgerRows& ALedger, const TLogEntries& ALog,
                            const TDeviceLogFilter& AFilter);

} // namespace device_log

class TDataBlock;

namespace device_log {

// The rows of the device with ledger number `ALedgerId` in [AFrom, ATo]: its
// ledger rows and log entries, and the counter resets booked for it under
// its shift number (a station with `APostCount` wash posts).
struct TDeviceLogData {
    TLedgerRows Ledger;
    TLogEntries Log;
};
TDeviceLogData Read(TDataBlock& AData, TDateTime AFrom, TDateTime ATo, int ALedgerId,
                    int APostCount);

} // namespace device_log
