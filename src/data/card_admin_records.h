#pragma once

#include "data/date_time.h"
#include "data/rfid_card.h"

#include <QList>
#include <QString>
#include <functional>

// A change of one card made by the operator: its holder data and flags, and
// its balance. The balance is worked out from the balance stored at the
// moment of the change (read under a row lock in the same transaction), so
// a payment booked at a post meanwhile is never overwritten.
struct TRFIDCardEdit {
    int CardId = 0;

    // Holder data, written when `WriteHolder`.
    bool WriteHolder = true;
    QString Name;
    QString Email;
    QString Phone;
    // Flags, written when `WriteFlags`; `UseType` -1 keeps the stored kind.
    bool WriteFlags = false;
    int IsActive = 1;
    int UseType = cutKeep;
    int Bonus = 0;

    // The new balance from the stored one; empty keeps the balance.
    std::function<int(int AOldSumma)> NewSumma;
    // When the balance changes: the ledger row (operation 6, cash) and the
    // operation log entry (event 9) with this text, and `LogParam1`.
    std::function<QString(int ADelta, int ANewSumma)> MemoText;
    // The log entry's first parameter from the change.
    std::function<int(int ADelta)> LogParam1;
    // When the balance stays: this log entry (event 14), if not empty.
    QString UnchangedLogText;
};

// What an operator change did.
struct TRFIDCardEditResult {
    bool Ok = false;    // written (all of it)
    bool Found = false; // the live card exists
    int OldSumma = 0;
    int NewSumma = 0;
    int Delta() const { return NewSumma - OldSumma; }
};

// One card of an import file, ready to be added.
struct TRFIDCardImportItem {
    TRFIDCard Card;
    QString NumberText;
};

// What an import did: every card of the file counted once.
struct TRFIDCardImportResult {
    bool Ok = false;
    int Known = 0;
    int Added = 0;
};

// One entry of the operation log.
struct TLogEntry {
    int Id = 0;
    TDateTime Time = 0;
    int EventType = 0;
    int UserId = 0;
    QString Info;
};

using TLogEntries = QList<TLogEntry>;
