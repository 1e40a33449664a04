/*
 * Writes rows as semicolon-separated text and reads them back. Writing goes from FileBytes through
 * Line for each row; reading first turns bytes into text with DecodeFile and then splits it with
 * Parse. No state is kept between calls, but the quoting done by NeedsQuotes and Line has to stay
 * the mirror image of what Parse undoes.
 */
#include "windows/cards/csv_text.h"

#include "data/cp1251.h"

#include <QStringDecoder>

namespace csv_text {

namespace {

bool NeedsQuotes(const QString& field) {
    // front() and back() below need at least one character.
    if (field.isEmpty()) {
        return false;
    }
    return field.contains(QLatin1Char(';')) || field.contains(QLatin1Char('"')) ||
           field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
           field.front().isSpace() || field.back().isSpace();
}

} // namespace

QString Line(const QStringList& AFields) {
    QStringList quoted;
    quoted.reserve(AFields.size());
    for (const QString& field : AFields) {
        if (NeedsQuotes(field)) {
            QString text = field;
            // Inner quotes are doubled before the outer pair is added: a"b becomes "a""b".
            text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            quoted << QLatin1Char('"') + text + QLatin1Char('"');
        } else {
            quoted << field;
        }
    }
    return quoted.join(QLatin1Char(';'));
}

QByteArray FileBytes(const QList<QStringList>& ARows) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QStringList& row : ARows) {
        bytes += Line(row).toUtf8();
        // The last row gets a line end too; Parse makes no extra row of it.
        bytes += "\r\n";
    }
    return bytes;
}

QString DecodeFile(const QByteArray& ABytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(ABytes);
    // A single invalid sequence sends the whole file through the other decoding, so the two are
    // not mixed in one text.
    if (utf8.hasError()) {
        return DecodeCp1251(ABytes);
    }
    // Left in place, the mark would become part of the first field.
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    return text;
}

TParsed Parse(const QString& AText) {
    TParsed parsed;
    QStringList row;
    QString field;
    bool inQuotes = false;
    bool afterQuote = false; // a quoted field just closed
    // Tells an empty line from a row with one empty field: an opening quote sets it too, so a line
    // of just "" gives a row.
    bool rowHasText = false;
    int line = 1;
    // Stays at the row's first line while `line` moves on through line breaks inside quotes.
    int rowLine = 1;
    auto endField = [&] {
        row << field;
        field.clear();
        afterQuote = false;
    };
    auto endRow = [&] {
        endField();
        if (rowHasText || row.size() > 1) {
            parsed.Rows << row;
            parsed.LineNumbers << rowLine;
        }
        row.clear();
        rowHasText = false;
    };
    auto fail = [&](const QString& text) {
        parsed.ErrorLine = line;
        parsed.Error = text;
        return parsed;
    };
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote in the field, and the second is skipped.
                // The bounds test covers a quote that ends the text.
                if (i + 1 < AText.size() && AText[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                if (c == QLatin1Char('\n')) {
                    ++line;
                }
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char(';')) {
            endField();
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF counts as one line end; otherwise the LF would end another line and shift the
            // line numbers.
            if (c == QLatin1Char('\r') && i + 1 < AText.size() &&
                AText[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            endRow();
            ++line;
            rowLine = line;
            continue;
        }
        if (afterQuote) {
            return fail(QStringLiteral("текст после закрывающей кавычки"));
        }
        // A quote opens a quoted field only at its start; in a"b it is an ordinary character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            inQuotes = true;
            rowHasText = true;
            continue;
        }
        field += c;
        rowHasText = true;
    }
    if (inQuotes) {
        // The scan has reached the end of the text by now, so the fault is reported at the start
        // of the unfinished row.
        line = rowLine;
        return fail(QStringLiteral("не закрыта кавычка"));
    }
    // Covers a last line without a line end: "a;" still gives the two fields "a" and "".
    if (rowHasText || !row.isEmpty()) {
        endRow();
    }
    return parsed;
}

} // namespace csv_text
