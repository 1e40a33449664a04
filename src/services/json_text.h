#pragma once

#include <QString>
#include <QtGlobal>

// The text as a JSON string: in double quotes, with quotes, backslashes and
// control characters escaped.
QString JsonQuoted(const QString& AText);

// Builds one JSON object as text with its members in the order they are
// added (the service reads them in that order; QJsonObject would sort them).
class TJsonObjectText {
public:
    TJsonObjectText& Number(const char* AName, qint64 AValue);
    TJsonObjectText& String(const char* AName, const QString& AValue);
    // A member whose value is already JSON text (an array, an object).
    TJsonObjectText& Raw(const char* AName, const QString& AJson);
    QString Text() const;

private:
    void Name(const char* AName);
    QString FBody;
};
