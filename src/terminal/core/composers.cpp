/*
 * Turns typed composer texts into bytes or a frame line, or into an error to show. ComposeExtLine
 * parses the main string, then appends the optional parts in a fixed order: checksum, extra
 * string, line end. The first failing check ends the work, so one error comes back and no partial
 * line. BuildMLinkFrame stays with text: it parses the fields to compute the checksum and to
 * verify them, then returns the joined line.
 */
#include "terminal/core/composers.h"

#include <QStringList>

namespace {

std::optional<int> WholeNumber(const QString& text) {
    bool ok = false;
    // Surrounding spaces are accepted, while empty text, fractions and numbers beyond int give no
    // value. A negative number passes here and is refused by the caller's range checks.
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QByteArray EndOfLine(int kind) {
    switch (kind) {
    case 0:
        return QByteArrayLiteral("\r\n");
    case 2:
        return QByteArrayLiteral("\n");
    default:
        return QByteArrayLiteral("\r");
    }
}

} // namespace

std::variant<QByteArray, TComposeError> ComposeExtLine(const TExtLineRequest& request) {
    if (request.MainText.isEmpty()) {
        return TComposeError{TComposeError::Main, QStringLiteral("Пустая основная строка!"), true};
    }
    const auto main = ParseData(request.MainText, request.Form);
    if (!main) {
        return TComposeError{TComposeError::Main, DataFormatError(request.Form), false};
    }
    QByteArray line = *main;
    if (request.UseChecksum) {
        // Positions count parsed bytes, not typed characters: HEX "40 01 2A" allows 1 to 3.
        qsizetype first = 1;
        qsizetype last = main->size();
        if (!request.WholeString) {
            const auto start = WholeNumber(request.StartText);
            if (!start) {
                return TComposeError{TComposeError::Start,
                                     QStringLiteral("Начальный символ не целое число!")};
            }
            const auto stop = WholeNumber(request.StopText);
            if (!stop) {
                return TComposeError{TComposeError::Stop,
                                     QStringLiteral("Конечный символ не целое число!")};
            }
            if (*start < 1 || *start > main->size()) {
                return TComposeError{
                    TComposeError::Start,
                    QStringLiteral("Начальный символ вне пределов длинны строки!")};
            }
            // Start is already known to be at least 1, so this comparison also keeps the length
            // below at 1 or more.
            if (*stop < *start || *stop > main->size()) {
                return TComposeError{TComposeError::Stop,
                                     QStringLiteral("Конечный символ задан не корректно!")};
            }
            first = *start;
            last = *stop;
        }
        // Start 2 and stop 4 take mid(1, 3), the second to fourth bytes. The extra string and line
        // end come later, so the checksum doesn't cover them.
        line += ChecksumBytes(main->mid(first - 1, last - first + 1), request.Method);
    }
    if (request.UseExtra) {
        if (request.ExtraText.isEmpty()) {
            return TComposeError{TComposeError::Extra,
                                 QStringLiteral("Пустая дополнительная строка!"), true};
        }
        const auto extra = ParseData(request.ExtraText, request.Form);
        if (!extra) {
            return TComposeError{TComposeError::Extra, DataFormatError(request.Form), false};
        }
        line += *extra;
    }
    if (request.UseEol) {
        line += EndOfLine(request.EolKind);
    }
    return line;
}

TMLinkFields MLinkInitialFields() {
    return {QStringLiteral("40"),
            QStringLiteral("01"),
            QStringLiteral("01"),
            QStringLiteral("00"),
            QStringLiteral("00"),
            QStringLiteral("00"),
            QStringLiteral("01"),
            QStringLiteral("00"),
            QStringLiteral("00"),
            QStringLiteral("00"),
            QStringLiteral("00"),
            QStringLiteral("00"),
            QString(),
            QStringLiteral("2A")};
}

std::variant<TMLinkFrame, QString> BuildMLinkFrame(const TMLinkFields& fields, TDataForm form) {
    const QString separator = DataSeparator(form);
    QStringList body;
    for (int i = 1; i <= 11; ++i) {
        body << fields[static_cast<size_t>(i)];
    }
    // An empty field leaves two separators side by side, which HEX and DEC parsing refuses.
    const auto bodyBytes = ParseData(body.join(separator), form);
    if (!bodyBytes) {
        return DataFormatError(form);
    }
    TMLinkFields all = fields;
    // Text already in field 12 is replaced. The initial fields in HEX give 01 ^ 01 ^ 01 = 01, so
    // it becomes "01".
    all[12] = FormatData(QByteArray(1, static_cast<char>(XorSum(*bodyBytes))), form);
    QStringList parts(all.begin(), all.end());
    const QString line = parts.join(separator);
    // The first parse covered fields 1 to 11; this one also checks fields 0 and 13.
    if (!ParseData(line, form)) {
        return DataFormatError(form);
    }
    return TMLinkFrame{all[12], line};
}
