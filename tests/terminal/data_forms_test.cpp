/*
 * Checks conversions between text and bytes that need no port: parsing and formatting, checksums,
 * and the two composers that join such parts into a line or frame. The composers return a variant
 * with either the result or an error. std::get therefore also checks the outcome, since it throws
 * and fails the test when the other alternative is held.
 */
#include "terminal/core/checksums.h"
#include "terminal/core/composers.h"
#include "terminal/core/data_forms.h"

#include <gtest/gtest.h>

namespace {

// Bytes is compared only for accepted texts, so refused cases leave it empty.
struct TParseCase {
    const char* Text;
    TDataForm Form;
    bool Accepted;
    QByteArray Bytes;
};

class ParseDataTest : public testing::TestWithParam<TParseCase> {};

TEST_P(ParseDataTest, AcceptsOnlyExactGrouping) {
    const TParseCase& c = GetParam();
    const auto bytes = ParseData(QString::fromUtf8(c.Text), c.Form);
    // Has to be an ASSERT: the dereference below needs a value when the case expects one.
    ASSERT_EQ(bytes.has_value(), c.Accepted) << c.Text;
    if (c.Accepted) {
        EXPECT_EQ(*bytes, c.Bytes) << c.Text;
    }
}

// Hex takes two digits of either case per byte with single spaces between bytes and none outside.
// Dec takes three digits per byte joined by dots, up to 255: "001.255" gives 01 FF, while
// "001.256" is refused. The Ascii case keeps its space as data.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseDataTest,
    testing::Values(TParseCase{"01 02", TDataForm::Hex, true, QByteArray("\x01\x02", 2)},
                    TParseCase{"ff Ab", TDataForm::Hex, true, QByteArray("\xff\xab", 2)},
                    TParseCase{"01 02 ", TDataForm::Hex, false, {}},
                    TParseCase{" 01 02", TDataForm::Hex, false, {}},
                    TParseCase{"1 02", TDataForm::Hex, false, {}},
                    TParseCase{"0102", TDataForm::Hex, false, {}},
                    TParseCase{"01  02", TDataForm::Hex, false, {}},
                    TParseCase{"0G", TDataForm::Hex, false, {}},
                    TParseCase{"0", TDataForm::Hex, false, {}},
                    TParseCase{"", TDataForm::Hex, false, {}},
                    TParseCase{"001.255", TDataForm::Dec, true, QByteArray("\x01\xff", 2)},
                    TParseCase{"000", TDataForm::Dec, true, QByteArray(1, '\0')},
                    TParseCase{"1.255", TDataForm::Dec, false, {}},
                    TParseCase{"001.256", TDataForm::Dec, false, {}},
                    TParseCase{"001 255", TDataForm::Dec, false, {}},
                    TParseCase{"001.255.", TDataForm::Dec, false, {}},
                    TParseCase{"0a1", TDataForm::Dec, false, {}},
                    TParseCase{"a b", TDataForm::Ascii, true, QByteArray("a b")}));

TEST(FormatDataTest, ShowsEachForm) {
    const QByteArray bytes("\x40\x01\x2a", 3);
    EXPECT_EQ(FormatData(bytes, TDataForm::Hex), QStringLiteral("40 01 2A"));
    EXPECT_EQ(FormatData(bytes, TDataForm::Dec), QStringLiteral("064.001.042"));
    // Each byte becomes the Latin-1 character of the same code, so E9 gives one character.
    EXPECT_EQ(FormatData(QByteArray("\xe9Z", 2), TDataForm::Ascii), QString::fromLatin1("\xe9Z"));
    // Every byte survives a round trip through every form.
    QByteArray all;
    for (int i = 0; i < 256; ++i) {
        all.append(static_cast<char>(i));
    }
    for (const TDataForm form : {TDataForm::Hex, TDataForm::Dec, TDataForm::Ascii}) {
        EXPECT_EQ(ParseData(FormatData(all, form), form).value(), all);
    }
}

TEST(ChecksumTest, KnownValues) {
    const QByteArray check("123456789");
    EXPECT_EQ(Crc16Modbus(check), 0x4B37);
    // The sum is 4B37: HL puts the high byte 4B first, LH the low byte 37.
    EXPECT_EQ(ChecksumBytes(check, TChecksumMethod::Crc16HL), QByteArray("\x4B\x37", 2));
    EXPECT_EQ(ChecksumBytes(check, TChecksumMethod::Crc16LH), QByteArray("\x37\x4B", 2));
    // 01 xor 02 xor 04 is 07, and XorFF inverts that: 07 xor FF is F8.
    EXPECT_EQ(ChecksumBytes(QByteArray("\x01\x02\x04", 3), TChecksumMethod::Xor),
              QByteArray(1, '\x07'));
    EXPECT_EQ(ChecksumBytes(QByteArray("\x01\x02\x04", 3), TChecksumMethod::XorFF),
              QByteArray(1, '\xF8'));
    // Sum 0x1DD modulo 256 = 0xDD, as two upper-case characters.
    EXPECT_EQ(ChecksumBytes(check, TChecksumMethod::I7000), QByteArray("DD"));
    // A sum below 10 hexadecimal keeps its leading zero, so the result is always two characters.
    EXPECT_EQ(ChecksumBytes(QByteArray(1, '\x05'), TChecksumMethod::I7000), QByteArray("05"));
}

TEST(ComposeExtLineTest, BuildsMainChecksumExtraAndEnd) {
    TExtLineRequest request;
    request.MainText = QStringLiteral("01 02 03");
    request.UseChecksum = true;
    request.UseEol = true;
    request.EolKind = 1;
    // 01 xor 02 xor 03 is 00, and end kind 1 adds 0D alone.
    EXPECT_EQ(std::get<QByteArray>(ComposeExtLine(request)), QByteArray("\x01\x02\x03\x00\x0D", 5));

    // Start and stop count bytes from 1 and include both ends: bytes 2 to 3 give 02 xor 03 = 01.
    // The extra AA follows the checksum and is not covered by it; end kind 0 adds 0D 0A.
    request.WholeString = false;
    request.StartText = QStringLiteral("2");
    request.StopText = QStringLiteral("3");
    request.UseExtra = true;
    request.ExtraText = QStringLiteral("AA");
    request.EolKind = 0;
    EXPECT_EQ(std::get<QByteArray>(ComposeExtLine(request)),
              QByteArray("\x01\x02\x03\x01\xAA\x0D\x0A", 7));
}

TEST(ComposeExtLineTest, RefusesBadParts) {
    struct TCase {
        QString Main, Start, Stop, Extra;
        TComposeError::TField Field;
        const char* Message;
    };
    // Some rows also fix the order of the checks. With two bytes, start 3 and stop 3 are both out
    // of range, and the start is reported; an empty main text is reported before the range is
    // looked at.
    const TCase cases[] = {
        {"", "1", "1", "00", TComposeError::Main, "Пустая основная строка!"},
        {"01 0", "1", "1", "00", TComposeError::Main, "Строка введена не в Hex-формате!"},
        {"01 02", "x", "1", "00", TComposeError::Start, "Начальный символ не целое число!"},
        {"01 02", "1", "1.5", "00", TComposeError::Stop, "Конечный символ не целое число!"},
        {"01 02", "0", "1", "00", TComposeError::Start,
         "Начальный символ вне пределов длинны строки!"},
        {"01 02", "3", "3", "00", TComposeError::Start,
         "Начальный символ вне пределов длинны строки!"},
        {"01 02", "2", "1", "00", TComposeError::Stop, "Конечный символ задан не корректно!"},
        {"01 02", "1", "3", "00", TComposeError::Stop, "Конечный символ задан не корректно!"},
        {"01 02", "1", "2", "", TComposeError::Extra, "Пустая дополнительная строка!"},
    };
    for (const TCase& c : cases) {
        // Every optional part is switched on, so that each field is examined.
        TExtLineRequest request;
        request.MainText = c.Main;
        request.UseChecksum = true;
        request.WholeString = false;
        request.StartText = c.Start;
        request.StopText = c.Stop;
        request.UseExtra = true;
        request.ExtraText = c.Extra;
        const auto result = ComposeExtLine(request);
        ASSERT_TRUE(std::holds_alternative<TComposeError>(result)) << c.Message;
        EXPECT_EQ(std::get<TComposeError>(result).Field, c.Field) << c.Message;
        EXPECT_EQ(std::get<TComposeError>(result).Message, QString::fromUtf8(c.Message));
    }
}

TEST(MLinkFrameTest, InitialFieldsGiveChecksumOne) {
    const auto frame = std::get<TMLinkFrame>(BuildMLinkFrame(MLinkInitialFields(), TDataForm::Hex));
    // The three 01 bytes after the leading 40 give 01 when combined by xor; including the 40 would
    // give 41.
    EXPECT_EQ(frame.ChecksumText, QStringLiteral("01"));
    EXPECT_EQ(frame.LineText, QStringLiteral("40 01 01 00 00 00 01 00 00 00 00 00 01 2A"));

    TMLinkFields dec;
    const TMLinkFields hex = MLinkInitialFields();
    // Rewrites the same field values in decimal, so the second frame must hold the same bytes: 40
    // becomes 064 and 2A becomes 042.
    for (size_t i = 0; i < hex.size(); ++i) {
        dec[i] =
            FormatData(ParseData(hex[i], TDataForm::Hex).value_or(QByteArray()), TDataForm::Dec);
    }
    const auto decFrame = std::get<TMLinkFrame>(BuildMLinkFrame(dec, TDataForm::Dec));
    EXPECT_EQ(decFrame.LineText,
              QStringLiteral("064.001.001.000.000.000.001.000.000.000.000.000.001.042"));

    TMLinkFields bad = MLinkInitialFields();
    // A single digit is not a whole hex byte, so the builder returns its error text and no frame.
    bad[3] = QStringLiteral("0");
    EXPECT_EQ(std::get<QString>(BuildMLinkFrame(bad, TDataForm::Hex)),
              QStringLiteral("Строка введена не в Hex-формате!"));
}

} // namespace
