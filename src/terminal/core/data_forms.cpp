#include "terminal/core/data_forms.h"

#include <QStringList>

TDataForm DataFormFromByte(int value, TDataForm fallback) {
    switch (value) {
    case 0:
        return TDataForm::Hex;
    case 1:
        return TDataForm::Ascii;
    case 2:
        return TDataForm::Dec;
    default:
        return fallback;
    }
}

QString DataFormName(TDataForm form) {
    switch (form) {
    case TDataForm::Hex:
        return QStringLiteral("HEX");
    case TDataForm::Ascii:
        return QStringLiteral("ASCII");
    case TDataForm::Dec:
        return QStringLiteral("DEC");
    }
    return {};
}

QString DataSeparator(TDataForm form) {
    switch (form) {
    case TDataForm::Hex:
        return QStringLiteral(" ");
    case TDataForm::Dec:
        return QStringLiteral(".");
    case TDataForm::Ascii:
        break;
    }
    return {};
}

QString FormatData(const QByteArray& data, TDataForm form) {
    if (form == TDataForm::Ascii) {
        return QString::fromLatin1(data);
    }
    QStringList parts;
    parts.reserve(data.size());
    for (const char c : data) {
        const auto byte = static_cast<quint8>(c);
        parts << (form == TDataForm::Hex
                      ? QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper()
                      : QStringLiteral("%1").arg(byte, 3, 10, QLatin1Char('0')));
    }
    return parts.join(DataSeparator(form));
}

namespace {

// Groups of `width` digits separated by exactly one `separator`, no spaces
// around; each group is read in `base` and must fit a byte.
std::optional<QByteArray> ParseGroups(const QString& text, int width, QChar separator, int base) {
    if (text.size() < width || (text.size() + 1) % (width + 1) != 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    for (qsizetype pos = 0; pos < text.size(); pos += width + 1) {
        if (pos + width < text.size() && text[pos + width] != separator) {
            return std::nullopt;
        }
        const QString group = text.mid(pos, width);
        for (const QChar c : group) {
            const bool digit = base == 16 ? (c.isDigit() && c.unicode() < 128) ||
                                                (c.toLower() >= QLatin1Char('a') &&
                                                 c.toLower() <= QLatin1Char('f'))
                                          : c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (!digit) {
                return std::nullopt;
            }
        }
        const int value = group.toInt(nullptr, base);
        if (value > 255) {
            return std::nullopt;
        }
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

} // namespace

std::optional<QByteArray> ParseData(const QString& text, TDataForm form) {
    switch (form) {
    case TDataForm::Hex:
        return ParseGroups(text, 2, QLatin1Char(' '), 16);
    case TDataForm::Dec:
        return ParseGroups(text, 3, QLatin1Char('.'), 10);
    case TDataForm::Ascii:
        break;
    }
    return text.toLatin1();
}

QString DataFormatError(TDataForm form) {
    return form == TDataForm::Dec ? QStringLiteral("Строка введена не в Dec-формате!")
                                  : QStringLiteral("Строка введена не в Hex-формате!");
}
