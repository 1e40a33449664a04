/*
 * Turns a card's log entries into table rows by looking for fixed phrases in each entry's text.
 * Build tries the phrases that belong to the card kind and fills a row from what it finds:
 * AmountAfter cuts out the amounts, and BalanceChange handles the entries whose amount carries a
 * sign. Nothing is kept between calls. The phrases have to match the logged wording exactly,
 * spaces and colons included, or the entry falls back to plain text.
 */
#include "windows/cards/card_history.h"

#include "data/money.h"
#include "data/rfid_card.h"

#include <cmath>
#include <optional>

namespace card_history {

namespace {

// One recognised wording: the text to look for, with the amount right behind it, and the caption
// shown in its place.
struct TPhrase {
    const char16_t* Phrase;
    const char16_t* Operation;
    // Where the balance comes from: " Было на карте: " or " Итого на карте: ".
    bool Before;
};

// Build does not stop at the first hit, so if a text held two of these phrases, the later entry
// would set the caption and the amount.
const TPhrase kPhrases[] = {
    {u"Попытка зачисления на карту ", u"Пополнение карты", true},
    {u"Успешное начисление ", u"Пополнение карты", false},
    {u"Попытка оплаты ", u"Попытка оплата с карты", true},
    {u"Успешное списание в счет оплаты ", u"Оплата с карты", false},
    {u"Попытка возврата ", u"Попытка возврата на карту", true},
    {u"Успешный возврат ", u"Возврат на карту", false},
};

const QString kWas = QStringLiteral(" Было на карте: ");
const QString kBecame = QStringLiteral(" Итого на карте: ");

// A signed amount text read as a number with either decimal separator.
std::optional<double> NumberOf(QString text) {
    text.remove(QLatin1Char(' '));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// Balance changes by the operator: in or out, the amount without its sign.
void BalanceChange(const QString& info, TCardHistoryRow& row) {
    const QString code = GetCurrencyCode();
    const QString amount = AmountAfter(info, QStringLiteral(" на сумму "));
    QString number = amount;
    // AmountAfter puts the currency code at the end, so it is taken off again before reading the
    // number. An empty amount stays empty and gives no value.
    number.chop(code.size());
    const std::optional<double> value = NumberOf(number.trimmed());
    // The sign picks the caption: "50" is money put in, "-50" is money taken out.
    row.Operation = value && *value > 0 ? QStringLiteral("Внесение на карту")
                                        : QStringLiteral("Снятие с карты");
    if (value) {
        const double magnitude = std::abs(*value);
        // Whole amounts lose their decimals: -50 becomes "50" and -50.5 becomes "50.50", each
        // followed by the code.
        const bool whole = magnitude == std::floor(magnitude);
        row.Summa =
            (whole ? QString::number(qint64(magnitude)) : QString::number(magnitude, 'f', 2)) +
            QLatin1Char(' ') + code;
    }
    row.Became = AmountAfter(info, kBecame);
}

} // namespace

QString AmountAfter(const QString& AText, const QString& APhrase) {
    const qsizetype at = AText.indexOf(APhrase);
    if (at < 0) {
        return {};
    }
    const QString code = GetCurrencyCode();
    const qsizetype start = at + APhrase.size();
    // The code is searched for only behind the phrase, so an earlier amount cannot end this one.
    // In "Сумма=50 RUB" the phrase is 6 characters long, start is 6, end is 9, and "50 " is
    // trimmed to "50".
    const qsizetype end = AText.indexOf(code, start);
    if (end < 0) {
        return {};
    }
    return AText.mid(start, end - start).trimmed() + QLatin1Char(' ') + code;
}

QList<TCardHistoryRow> Build(const TLogEntries& AEntries, int AUseType) {
    QList<TCardHistoryRow> rows;
    for (const TLogEntry& entry : AEntries) {
        TCardHistoryRow row;
        row.Time = date_time::ToQDateTime(entry.Time).toString(QStringLiteral("dd.MM.yy hh:mm"));
        const QString& info = entry.Info;
        bool matched = false;
        if (AUseType == cutBonus) {
            const QString phrase = QStringLiteral("Добавление бонусов ");
            if (info.contains(phrase)) {
                row.Operation = QStringLiteral("Добавление бонусов");
                row.Was = AmountAfter(info, phrase);
                matched = true;
            }
        } else {
            for (const TPhrase& p : kPhrases) {
                const QString phrase = QString::fromUtf16(p.Phrase);
                if (!info.contains(phrase)) {
                    continue;
                }
                matched = true;
                row.Operation = QString::fromUtf16(p.Operation);
                row.Summa = AmountAfter(info, phrase);
                if (p.Before) {
                    row.Was = AmountAfter(info, kWas);
                } else {
                    row.Became = AmountAfter(info, kBecame);
                }
            }
            // Tested after the table, so BalanceChange has the last word on the operation, and on
            // the balance afterwards even when that comes out empty.
            if (info.contains(QStringLiteral("Изменение суммы на RFID-карте ")) ||
                info.contains(QStringLiteral("Пополнение RFID-карты №"))) {
                matched = true;
                BalanceChange(info, row);
            }
            const QString noFunds = QStringLiteral("Нет средств ");
            if (info.contains(noFunds)) {
                matched = true;
                row.Operation = QStringLiteral("Неудача оплаты с карты");
                row.Was = AmountAfter(info, QStringLiteral("Сумма="));
            }
        }
        if (!matched) {
            // An unknown text is shown whole instead of being dropped, so each entry gives exactly
            // one row, in log order.
            row.Operation = info;
        }
        rows.append(row);
    }
    return rows;
}

} // namespace card_history
