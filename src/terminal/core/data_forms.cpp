/*
 * Converts between bytes and their HEX, DEC and ASCII text. FormatData builds on AppendData for
 * the two grouped forms, and ParseData hands those forms to ParseGroups, which accepts the layout
 * AppendData writes, with HEX letters in either case. Names, separators and error messages depend
 * on the same enum, so a new form needs a branch in each switch and a look at the direct
 * comparisons.
 */
#include "terminal/core/data_forms.h"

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
    QByteArray text;
    AppendData(text, data, form);
    return QString::fromLatin1(text);
}

void AppendData(QByteArray& text, const QByteArray& data, TDataForm form) {
    if (data.isEmpty()) {
        return;
    }
    if (form == TDataForm::Ascii) {
        text.append(data);
        return;
    }
    // Every byte takes a group of fixed width and one separator before it,
    // except before the very first byte of the text; the text grows once.
    const bool hex = form == TDataForm::Hex;
    // DEC pads to three digits, so byte 2A, which is 42, becomes "042".
    const qsizetype group = hex ? 3 : 4;
    const char separator = hex ? ' ' : '.';
    const bool first = text.isEmpty();
    const qsizetype start = text.size();
    // Appending 01 2A to "40" in HEX gives 2 + 2 * 3 = 8 characters, "40 01 2A". On empty text the
    // first separator is dropped, so one byte takes 3 - 1 = 2.
    text.resize(start + data.size() * group - (first ? 1 : 0));
    char* out = text.data() + start;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0 || !first) {
            *out++ = separator;
        }
        // A plain char may be signed; without the cast a byte such as FF could give a negative
        // index into kDigits.
        const auto byte = static_cast<quint8>(data[i]);
        if (hex) {
            *out++ = kDigits[byte >> 4];
            *out++ = kDigits[byte & 0x0F];
        } else {
            *out++ = static_cast<char>('0' + byte / 100);
            *out++ = static_cast<char>('0' + byte / 10 % 10);
            *out++ = static_cast<char>('0' + byte % 10);
        }
    }
}

namespace {

// Groups of `width` digits separated by exactly one `separator`, no spaces
// around; each group is read in `base` and must fit a byte.
std::optional<QByteArray> ParseGroups(const QString& text, int width, QChar separator, int base) {
    // The last group has no separator, so n groups take n * (width + 1) - 1 characters. "40 01"
    // has 5, and 6 divides by 3; "40 " has 3, and 4 doesn't. Empty text is refused too.
    if (text.size() < width || (text.size() + 1) % (width + 1) != 0) {
        return std::nullopt;
    }
    QByteArray bytes;
    for (qsizetype pos = 0; pos < text.size(); pos += width + 1) {
        if (pos + width < text.size() && text[pos + width] != separator) {
            return std::nullopt;
        }
        const QString group = text.mid(pos, width);
        // toInt alone would also take a sign or a space, as in "+5", so the characters are checked
        // first.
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
        // This matters for DEC, where three digits reach 999; two HEX digits can't exceed 255.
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
    // ASCII would get the HEX message, but ParseData doesn't refuse ASCII text.
    return form == TDataForm::Dec ? QStringLiteral("Строка введена не в Dec-формате!")
                                  : QStringLiteral("Строка введена не в Hex-формате!");
}
