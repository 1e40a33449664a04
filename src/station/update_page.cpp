/*
 * Picks known fields out of a page by plain text search, line by line, and builds the update
 * message from the version field.
 */
#include "station/update_page.h"

#include <QStringList>

namespace {

const QStringList& KnownNames() {
    static const QStringList names = {"mxProduct", "mxClientSideName", "mxVersion",
                                      "mxAuthor",  "mxEmail",          "mxDownload"};
    return names;
}

// The text between the first double quote at or after `from` and the next one.
QString QuotedAfter(const QString& line, qsizetype from) {
    const qsizetype open = line.indexOf('"', from);
    if (open < 0) {
        return {};
    }
    const qsizetype close = line.indexOf('"', open + 1);
    return close < 0 ? QString() : line.mid(open + 1, close - open - 1);
}

} // namespace

QMap<QString, QString> ParseUpdatePage(const QString& page) {
    QMap<QString, QString> fields;
    for (const QString& line : page.split('\n')) {
        const qsizetype meta = line.indexOf(QLatin1String("META NAME"));
        if (meta < 0) {
            continue;
        }
        const QString name = QuotedAfter(line, meta);
        if (!KnownNames().contains(name)) {
            continue;
        }
        // The search starts at the tag, so text before it is ignored. A line with META
        // NAME="mxVersion" CONTENT="2.1" stores 2.1 under mxVersion; if a name occurs again, the
        // later line replaces the value.
        const qsizetype content = line.indexOf(QLatin1String("CONTENT="), meta);
        if (content >= 0) {
            fields.insert(name, QuotedAfter(line, content));
        }
    }
    return fields;
}

QString UpdateMessage(const QMap<QString, QString>& fields) {
    // A missing version field yields an empty string, leaving just the leading text.
    return QStringLiteral("Доступна новая версия - ") + fields.value(QStringLiteral("mxVersion"));
}
