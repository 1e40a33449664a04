/*
 * Converts between UTF-16 text and windows-1251 in three ranges: ASCII is copied, the 64 letters
 * from U+0410 are shifted by a fixed distance, and bytes 0x80 to 0xBF go through one table that
 * decoding indexes and encoding searches.
 */
#include "data/cp1251.h"

#include <array>

namespace {

// Characters of the bytes 0x80 ... 0xBF; the bytes 0xC0 ... 0xFF are the
// letters U+0410 ... U+044F in order.
constexpr std::array<char16_t, 64> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

constexpr char16_t kFirstLetter = 0x0410;
constexpr char16_t kLastLetter = 0x044F;
constexpr unsigned char kFirstLetterByte = 0xC0;

char EncodeOne(char16_t ch) {
    if (ch < 0x80) {
        return static_cast<char>(ch);
    }
    if (ch >= kFirstLetter && ch <= kLastLetter) {
        // U+0430 is 0x20 past the first letter and becomes 0xE0.
        return static_cast<char>(kFirstLetterByte + (ch - kFirstLetter));
    }
    // U+FFFD stands in the table for the unassigned byte; without this test it would be encoded as
    // 0x98 instead of "?".
    if (ch != 0xFFFD) {
        for (std::size_t i = 0; i < kHighHalf.size(); ++i) {
            if (kHighHalf[i] == ch) {
                // U+0401 is at index 40 and becomes 0xA8.
                return static_cast<char>(0x80 + i);
            }
        }
    }
    return '?';
}

} // namespace

QByteArray EncodeCp1251(QStringView text) {
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i; // one replacement for the whole pair
            result.append('?');
            continue;
        }
        // A surrogate without its partner comes here too and ends as "?".
        result.append(EncodeOne(ch.unicode()));
    }
    return result;
}

QString DecodeCp1251(QByteArrayView bytes) {
    QString result;
    result.reserve(bytes.size());
    for (const char raw : bytes) {
        // Where char is signed, 0xE0 would be negative and pass the ASCII test below; the cast
        // prevents that.
        const auto byte = static_cast<unsigned char>(raw);
        if (byte < 0x80) {
            result.append(QChar(byte));
        } else if (byte >= kFirstLetterByte) {
            result.append(QChar(static_cast<char16_t>(kFirstLetter + (byte - kFirstLetterByte))));
        } else {
            result.append(QChar(kHighHalf[byte - 0x80]));
        }
    }
    return result;
}
