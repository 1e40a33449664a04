/*
 * Turns the stored JSON text of a closed shift into strings ready for display. Parse mends the
 * text, reads the two sums, orders the device lists by their place in the text and builds one row
 * per device. The member tables decide which JSON member lands in which column, and those column
 * numbers index the same grid that CounterHeaders names.
 */
#include "windows/reports/shift_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace shift_record {

namespace {

// Must match the number of CounterHeaders entries and stay above the highest Column in the member
// tables.
constexpr int kColumns = 15;

// Whole numbers go through qint64 because QString::number on a double keeps six significant
// digits: 1234567 would come out as 1.23457e+06. A fraction such as 12.5 stays "12.5"; null,
// arrays and objects give an empty string.
QString ValueText(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == std::floor(number) ? QString::number(qint64(number))
                                            : QString::number(number);
    }
    if (value.isString()) {
        return value.toString();
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

// Member → column of the counter grid, per list.
struct TMember {
    const char* Name;
    int Column;
};

const TMember kCommon[] = {
    {"id", 0}, {"net_addr", 1}, {"SummaCleared", 2}, {"SummaNoneCleared", 3}};
const TMember kCounters[] = {
    {"DevMoneyCounter", 4}, {"DevTicketCounter", 5}, {"DevPaperCounter", 6}};
const TMember kPostOnly[] = {
    {"SummaCompMoney", 7}, {"SummaDevCard", 8}, {"ReturnDevMoney", 9}, {"ReturnDevCard", 10}};

} // namespace

QStringList CounterHeaders() {
    return {QStringLiteral("№"),
            QStringLiteral("Адрес"),
            QStringLiteral("Обнул. счетчик"),
            QStringLiteral("Необнул. счетчик"),
            QStringLiteral("Монет"),
            QStringLiteral("POS-терминал"),
            QStringLiteral("Купюр"),
            QStringLiteral("Компьютер"),
            QStringLiteral("Пост"),
            QStringLiteral("RFID"),
            QStringLiteral("Кредит"),
            QStringLiteral("Возвр.нал."),
            QStringLiteral("Возвр.RFID"),
            QStringLiteral("Возврат"),
            QStringLiteral("Инкасс")};
}

TShiftRecordView Parse(const QString& AJson) {
    TShiftRecordView view;
    QString text = AJson;
    // QJsonDocument rejects a comma before a closing brace and a missing comma between members, so
    // both are mended first: "a":"x""b":1, becomes "a":"x","b":1 before the brace.
    text.replace(QStringLiteral(",}"), QStringLiteral("}"));
    text.replace(QStringLiteral("\"\""), QStringLiteral("\",\""));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return view;
    }
    const QJsonObject record = document.object();
    // A missing sum keeps the view's default "0"; a sum that is present but null becomes an empty
    // string.
    if (record.contains(QStringLiteral("summa_nal"))) {
        view.SummaNal = ValueText(record.value(QStringLiteral("summa_nal")));
    }
    if (record.contains(QStringLiteral("summa_beznal"))) {
        view.SummaBeznal = ValueText(record.value(QStringLiteral("summa_beznal")));
    }
    struct TList {
        QString Name;
        int Kind; // 0 post, 1 exchange, 2 vacuum
        qsizetype At;
    };
    QList<TList> lists{{QStringLiteral("dev_list"), 0, 0},
                       {QStringLiteral("ext_list"), 1, 0},
                       {QStringLiteral("dust_list"), 2, 0}};
    for (TList& list : lists) {
        // QJsonObject holds its members sorted by key, so the order of the lists has to be taken
        // from the text. A missing list gets -1 and sorts first, which is harmless as it yields no
        // rows.
        list.At = text.indexOf(QLatin1Char('"') + list.Name + QLatin1Char('"'));
    }
    std::stable_sort(lists.begin(), lists.end(),
                     [](const TList& a, const TList& b) { return a.At < b.At; });
    for (const TList& list : lists) {
        for (const QJsonValue& item : record.value(list.Name).toArray()) {
            const QJsonObject device = item.toObject();
            QStringList row;
            // Every cell exists before fill indexes the row, and a member the device lacks leaves
            // its cell blank.
            for (int i = 0; i < kColumns; ++i) {
                row << QString();
            }
            auto fill = [&](const auto& members) {
                for (const TMember& member : members) {
                    const QString name = QString::fromLatin1(member.Name);
                    if (device.contains(name)) {
                        row[member.Column] = ValueText(device.value(name));
                    }
                }
            };
            // Vacuum posts get the common columns, exchange terminals also the counters, and wash
            // posts all three tables.
            fill(kCommon);
            if (list.Kind <= 1) {
                fill(kCounters);
            }
            if (list.Kind == 0) {
                fill(kPostOnly);
            }
            view.DeviceRows.append(row);
        }
    }
    return view;
}

} // namespace shift_record
