#pragma once

#include "data/date_time.h"
#include "data/rfid_card.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Reading the remote service's answers: JSON objects whose members come as
// numbers or as texts, the service's dates, the cloud card of a card
// question and the cards of a card page. Nothing here trusts the answer:
// whatever it holds gives a value.
namespace server_answers {

// The answer as a JSON object (empty when it is none); `AOk` tells whether
// it was a well-formed object.
QJsonObject ParseObject(const QByteArray& AAnswer, bool* AOk = nullptr);

// A member as text: strings as they are, whole numbers without a fraction
// (up to 9e15; larger ones, like fractions, in the shortest form),
// booleans as "true"/"false"; missing ones empty.
QString MemberText(const QJsonObject& AJson, const char* AName);
// A member as a whole number (a number or a text holding one, below 9e15);
// 0 otherwise.
qint64 MemberNumber(const QJsonObject& AJson, const char* AName);
// `MemberNumber` held within the 32-bit range.
qint32 MemberInt32(const QJsonObject& AJson, const char* AName);

// The service's dates: year-month-day with "-" and a time of day; 0 when
// the text is not such a date.
TDateTime ReadServiceDate(const QString& AText);
qint64 WholeSecondsBetween(TDateTime A, TDateTime B);

// The cloud card the answer to a card question about `ACardNumber` describes.
TRFIDCard CardOfCardAsk(const QJsonObject& AJson, const QString& ACardNumber);

// One card of a card page's "list".
struct TServiceCard {
    TRFIDCard Card;
    QString NumberText;
    TDateTime UpdatedAt = 0; // 0 when the service gave no date
};

// A card page: the service's "date" and the cards of its "list" whose
// number is a positive 32-bit number (others are skipped), in order.
struct TCardPage {
    TDateTime ServiceNow = 0;
    QList<TServiceCard> Cards;
};
TCardPage ReadCardPage(const QJsonObject& AJson);

} // namespace server_answers
