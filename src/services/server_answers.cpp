/*
 * Turns the remote service's JSON answers into values the station can store, giving an empty text,
 * 0 or an empty page where something is missing or unreadable. The readers form a chain:
 * MemberText settles whether a member came as a number, text or boolean, MemberNumber parses that
 * text, and MemberInt32 clamps the result. The card readers are built on these, so a change in
 * MemberText reaches amounts, flags and card numbers alike.
 */
#include "services/server_answers.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace server_answers {

namespace {

// Whole numbers below this are held exactly by a double.
constexpr double kExactWholeLimit = 9e15;

} // namespace

QJsonObject ParseObject(const QByteArray& AAnswer, bool* AOk) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(AAnswer, &error);
    if (AOk) {
        *AOk = error.error == QJsonParseError::NoError && document.isObject();
    }
    return document.object();
}

QString MemberText(const QJsonObject& AJson, const char* AName) {
    const QJsonValue value = AJson.value(QLatin1String(AName));
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        // Whole numbers beyond what a double holds exactly (and beyond a
        // 64-bit integer) keep their exponent form: they are no count of
        // anything the station keeps.
        const double number = value.toDouble();
        // The range is tested before the conversion because casting an out-of-range double to
        // qint64 is undefined. A member of 150.0 becomes "150", while 1.5 stays "1.5".
        return number == std::floor(number) && std::abs(number) < kExactWholeLimit
                   ? QString::number(qint64(number))
                   : QString::number(number);
    }
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return {};
}

qint64 MemberNumber(const QJsonObject& AJson, const char* AName) {
    const QString text = MemberText(AJson, AName).trimmed();
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok) {
        return whole;
    }
    // Reached by texts such as "12.7" or "1e3", which give 12 and 1000: the fraction is cut off,
    // not rounded. The text "true" fails here as well and gives 0, and isfinite turns away "nan"
    // and "inf", which Qt parses as numbers.
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) && std::abs(number) < kExactWholeLimit ? qint64(number) : 0;
}

qint32 MemberInt32(const QJsonObject& AJson, const char* AName) {
    return qint32(std::clamp<qint64>(MemberNumber(AJson, AName), INT32_MIN, INT32_MAX));
}

TDateTime ReadServiceDate(const QString& AText) {
    const QString text = AText.trimmed();
    for (const char* format :
         {"yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss",
          "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-dd hh:mm"}) {
        const QDateTime value = QDateTime::fromString(text, QLatin1String(format));
        if (value.isValid()) {
            return date_time::FromQDateTime(value);
        }
    }
    return 0;
}

qint64 WholeSecondsBetween(TDateTime A, TDateTime B) {
    // Rounding to milliseconds first absorbs the binary error of day fractions: 5 s may come out
    // as 4999.9999 ms, which a direct cut would turn into 4 s. The order of the two arguments
    // doesn't matter.
    return qint64(std::abs(std::round((A - B) * date_time::kMsPerDay))) / 1000;
}

TRFIDCard CardOfCardAsk(const QJsonObject& AJson, const QString& ACardNumber) {
    TRFIDCard card;
    card.DB_Id = -1;
    card.Number = ACardNumber.trimmed().toUInt();
    card.Summa = MemberInt32(AJson, "balance");
    card.Bonus = MemberInt32(AJson, "discount");
    // A JSON true and the text "true" both count as enabled; a number 1 reads as "1" and leaves
    // the card inactive.
    card.IsActive = MemberText(AJson, "enabled") == QStringLiteral("true") ? 1 : 0;
    card.Name = MemberText(AJson, "readableName");
    if (card.Summa == 0 && card.Bonus != 0) {
        card.UseType = cutBonus;
    }
    return card;
}

TCardPage ReadCardPage(const QJsonObject& AJson) {
    TCardPage page;
    page.ServiceNow = ReadServiceDate(AJson.value(QStringLiteral("date")).toString());
    const QJsonArray list = AJson.value(QStringLiteral("list")).toArray();
    for (const QJsonValue& item : list) {
        const QJsonObject element = item.toObject();
        const qint64 number = MemberNumber(element, "card_number");
        // An unreadable number has already become 0 here, so this test also drops list elements
        // that are no objects. The upper bound keeps the cast to quint32 below from wrapping.
        if (number <= 0 || number > qint64(UINT32_MAX)) {
            continue;
        }
        TServiceCard entry;
        entry.NumberText = QString::number(number);
        entry.Card.Number = quint32(number);
        entry.Card.UseType = MemberInt32(element, "use_type");
        entry.Card.IsActive = MemberInt32(element, "is_active");
        entry.Card.Summa = MemberInt32(element, "summa");
        entry.Card.Bonus = MemberInt32(element, "bonus");
        entry.Card.Name = MemberText(element, "name");
        entry.Card.Email = MemberText(element, "email");
        entry.Card.Phone = MemberText(element, "phone");
        entry.UpdatedAt = ReadServiceDate(element.value(QStringLiteral("updated_at")).toString());
        page.Cards.append(entry);
    }
    return page;
}

} // namespace server_answers
