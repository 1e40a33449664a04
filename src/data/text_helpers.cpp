/*
 * Independent conversions and checks without shared state: date-times to seconds, characters to
 * single display bytes, typed contact data, and speed codes to text. Input outside the expected
 * range gives a limit, a zero, an empty text or a placeholder, not an error.
 */
#include "data/text_helpers.h"

#include <QUuid>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

constexpr char16_t kCapitalA = 0x0410;
constexpr char16_t kSmallEr = 0x0440; // first lower-case letter after the gap in code page 866
constexpr char16_t kSmallYa = 0x044F;

bool IsEmailChar(QChar ch) {
    const char16_t c = ch.unicode();
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// True for an empty part as well, so IsValidEmail checks the lengths before calling it.
bool AllEmailChars(QStringView part) {
    return std::all_of(part.begin(), part.end(), IsEmailChar);
}

QString SpeedText(const std::array<const char*, 5>& texts, int code) {
    // Codes start at 1 and array indexes at 0, so the range is checked before 1 is subtracted.
    if (code < 1 || code > static_cast<int>(texts.size())) {
        return QStringLiteral("---");
    }
    return QString::fromLatin1(texts[static_cast<std::size_t>(code - 1)]);
}

} // namespace

int64_t ToUnixSeconds(TDateTime dateTime) {
    // A time held as a fraction of a day is seldom exact in binary. Without rounding, a product
    // just under a whole second would be cut to the second before.
    const double seconds =
        std::nearbyint((dateTime - date_time::kUnixEpochDays) * date_time::kSecondsPerDay);
    if (std::isnan(seconds)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or above it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    if (seconds >= kLimit) {
        return std::numeric_limits<int64_t>::max();
    }
    // Strictly less, because -2^63 itself still fits an int64.
    if (seconds < -kLimit) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(seconds);
}

uint8_t CharToDeviceByte(QChar ch) {
    const char16_t code = ch.unicode();
    // U+0410 minus 0x50 is 0x3C0, whose low byte is 0xC0.
    return static_cast<uint8_t>(code < kCapitalA ? code : code - 0x50);
}

uint8_t CharToDosByte(QChar ch) {
    const char16_t code = ch.unicode();
    // The first 48 letters fill 0x80 to 0xAF; the remaining 16 continue at 0xE0.
    if (code >= kCapitalA && code < kSmallEr) {
        return static_cast<uint8_t>(0x80 + (code - kCapitalA));
    }
    if (code >= kSmallEr && code <= kSmallYa) {
        return static_cast<uint8_t>(0xE0 + (code - kSmallEr));
    }
    return static_cast<uint8_t>(code);
}

bool IsValidEmail(const QString& text) {
    const qsizetype at = text.indexOf('@');
    // Covers both a missing "@" (-1) and one at the very start (0).
    if (at < 1) {
        return false;
    }
    const QStringView local = QStringView(text).left(at);
    const QStringView domain = QStringView(text).mid(at + 1);
    if (domain.size() < 5) {
        return false;
    }
    const qsizetype dot = domain.indexOf('.');
    if (dot < 0 || domain.size() - dot - 1 < 2) {
        return false;
    }
    // A second "@" lands in the domain part and is rejected here.
    return AllEmailChars(local) && AllEmailChars(domain);
}

bool IsPhoneNumber(const QString& text) {
    return text.size() == 10;
}

QString CreateGUIDString() {
    const QUuid uuid = QUuid::createUuid();
    if (uuid.isNull()) {
        return {};
    }
    return uuid.toString(QUuid::WithBraces).toUpper();
}

// The three tables are not interchangeable: code 1 is 57600 here, 19200 in SlaveSpeedText2 and
// 9600 in InverterSpeedText.
QString SlaveSpeedText(int code) {
    return SpeedText({"57600", "115200", "9600", "19200", "38400"}, code);
}

QString SlaveSpeedText2(int code) {
    return SpeedText({"19200", "38400", "57600", "76800", "115200"}, code);
}

QString InverterSpeedText(int code) {
    // Code 5 has no speed here and reads the same as an unknown code.
    return SpeedText({"9600", "19200", "38400", "57600", "---"}, code);
}
