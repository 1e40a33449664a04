/*
 * Pins the exact results of small helpers that map characters to bytes, check emails and phone
 * numbers, turn day counts into Unix seconds, create GUID texts and name serial speeds. The tests
 * call free functions, mostly over tables of input and expected output, and share no fixture, so
 * their order does not matter.
 */
#include "data/date_time.h"
#include "data/text_helpers.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(TextHelpersTest, CharacterBytes) {
    struct TCase {
        char16_t Char;
        uint8_t Device;
        uint8_t Dos;
    };
    // The Cyrillic device bytes from А to я are the low byte of the code point plus 0xB0: А is
    // U+0410, so 0x10 becomes 0xC0. For ё the same sum, 0x51 + 0xB0, wraps to 0x01. The DOS bytes
    // have a gap, with п at 0xAF and р at 0xE0; Ё, ё and № just keep their low byte there.
    const std::vector<TCase> cases = {
        {u'A', 0x41, 0x41},   {u' ', 0x20, 0x20}, {u'А', 0xC0, 0x80}, {u'Я', 0xDF, 0x9F},
        {u'а', 0xE0, 0xA0},   {u'п', 0xEF, 0xAF}, {u'р', 0xF0, 0xE0}, {u'я', 0xFF, 0xEF},
        {u'Ё', 0x01, 0x01},   {u'ё', 0x01, 0x51}, {u'№', 0xC6, 0x16}, {0x00FF, 0xFF, 0xFF},
        {0x040F, 0x0F, 0x0F},
    };
    for (const TCase& t : cases) {
        EXPECT_EQ(CharToDeviceByte(QChar(t.Char)), t.Device) << int(t.Char);
        EXPECT_EQ(CharToDosByte(QChar(t.Char)), t.Dos) << int(t.Char);
    }
}

TEST(TextHelpersTest, EmailAndPhoneChecks) {
    const std::vector<std::pair<const char*, bool>> emails = {
        {"a@bc.de", true},
        {"ivan.petrov_1-2@mail.example.ru", true},
        {"a@b.cd", false},       // four characters after "@"
        {"@mail.ru", false},     // nothing before "@"
        {"ivan@mailru", false},  // no "." after "@"
        {"ivan@mail.r", false},  // one character after the "."
        {"ivan@mail.ru.", true}, // the first "." decides
        {"iv an@mail.ru", false},
        {"ivan@ma+il.ru", false},
        {"ivan@mail@x.ru", false},
        {"иван@mail.ru", false},
        {"", false},
    };
    for (const auto& [text, valid] : emails) {
        EXPECT_EQ(IsValidEmail(QString::fromUtf8(text)), valid) << text;
    }
    // A phone number is exactly ten digits, so the form with a leading 8 is refused.
    EXPECT_TRUE(IsPhoneNumber("9161234567"));
    EXPECT_FALSE(IsPhoneNumber("916123456"));
    EXPECT_FALSE(IsPhoneNumber("89161234567"));
}

TEST(TextHelpersTest, UnixSeconds) {
    // Day 25569 is 1 January 1970, and the distance from it is multiplied by 86400 and rounded to
    // the nearest second. No time zone shift is applied: 12:30:15 on 1 March 2024 gives
    // 1709296215, the UTC value. NaN gives 0, and huge values stop at the int64_t limits.
    const std::vector<std::pair<double, int64_t>> cases = {
        {25569.0, 0},
        {25570.0, 86400},
        {25569.5, 43200},
        {25569.0 + 0.4 / 86400, 0},
        {25569.0 + 0.6 / 86400, 1},
        {25568.0, -86400},
        {date_time::Encode(2024, 3, 1, 12, 30, 15), 1709296215},
        {std::nan(""), 0},
        {1e300, std::numeric_limits<int64_t>::max()},
        {-1e300, std::numeric_limits<int64_t>::min()},
    };
    for (const auto& [value, seconds] : cases) {
        EXPECT_EQ(ToUnixSeconds(value), seconds) << value;
    }
}

TEST(TextHelpersTest, GuidStrings) {
    const QString first = CreateGUIDString();
    const QString second = CreateGUIDString();
    // The braces and upper-case hex digits are part of the expected form; a lower-case GUID would
    // fail here.
    const QRegularExpression form(
        "^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$");
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_NE(first, second);
}

TEST(TextHelpersTest, SpeedTexts) {
    struct TCase {
        int Code;
        const char* Slave;
        const char* Slave2;
        const char* Inverter;
    };
    // The same code means a different speed in the three functions: 5 is 38400, 115200 and no
    // speed at all. Codes without a speed, including 0 and negative ones, give "---".
    const std::vector<TCase> cases = {
        {0, "---", "---", "---"},        {1, "57600", "19200", "9600"},
        {2, "115200", "38400", "19200"}, {3, "9600", "57600", "38400"},
        {4, "19200", "76800", "57600"},  {5, "38400", "115200", "---"},
        {6, "---", "---", "---"},        {-1, "---", "---", "---"},
    };
    for (const TCase& t : cases) {
        EXPECT_EQ(SlaveSpeedText(t.Code).toStdString(), t.Slave) << t.Code;
        EXPECT_EQ(SlaveSpeedText2(t.Code).toStdString(), t.Slave2) << t.Code;
        EXPECT_EQ(InverterSpeedText(t.Code).toStdString(), t.Inverter) << t.Code;
    }
}

} // namespace
