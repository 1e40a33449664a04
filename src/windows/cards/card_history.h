#pragma once

#include "data/card_admin_records.h"

#include <QList>
#include <QString>

// One line of a card's history: an operation log entry read back.
struct TCardHistoryRow {
    QString Time;
    QString Operation;
    QString Summa;
    QString Was;
    QString Became;
};

namespace card_history {

// The amount text after `APhrase` in `AText` up to the currency code, with
// the code: "50 RUB"; empty when the phrase or the code is missing.
QString AmountAfter(const QString& AText, const QString& APhrase);

// The history lines of the card's log entries. A balance card (and a card
// no longer found, `AUseType` < 0) reads payments, refunds and top-ups; a
// bonus card (kind 2) reads the bonuses given.
QList<TCardHistoryRow> Build(const TLogEntries& AEntries, int AUseType);

} // namespace card_history
