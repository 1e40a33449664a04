/*
 * Writes JSON text by hand. The object builder gathers its members in one string: each adding
 * method writes the name through Name, appends its value and returns the object for chaining, and
 * Text puts the braces around the result.
 */
#include "services/json_text.h"

QString JsonQuoted(const QString& AText) {
    QString out;
    out.reserve(AText.size() + 2);
    out += QLatin1Char('"');
    for (const QChar ch : AText) {
        switch (ch.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\b':
            out += QLatin1String("\\b");
            break;
        case '\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (ch.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += ch;
            }
        }
    }
    out += QLatin1Char('"');
    return out;
}

void TJsonObjectText::Name(const char* AName) {
    // An empty body means the first member, which takes no comma. Repeated names are not detected.
    if (!FBody.isEmpty()) {
        FBody += QLatin1Char(',');
    }
    FBody += JsonQuoted(QString::fromUtf8(AName));
    FBody += QLatin1Char(':');
}

TJsonObjectText& TJsonObjectText::Number(const char* AName, qint64 AValue) {
    Name(AName);
    FBody += QString::number(AValue);
    return *this;
}

TJsonObjectText& TJsonObjectText::String(const char* AName, const QString& AValue) {
    Name(AName);
    FBody += JsonQuoted(AValue);
    return *this;
}

TJsonObjectText& TJsonObjectText::Raw(const char* AName, const QString& AJson) {
    Name(AName);
    // Inserted unchecked: invalid JSON here spoils the whole object.
    FBody += AJson;
    return *this;
}

QString TJsonObjectText::Text() const {
    // Without members this gives "{}". The body is unchanged, so more members can follow.
    return QLatin1Char('{') + FBody + QLatin1Char('}');
}
