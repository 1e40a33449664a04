/*
 * Feeds bytes to the desk reader's frame parser and checks when it decides, whether the frame is
 * good and which card number results. A frame has 14 bytes: 0x02, two bytes that the tests fill
 * freely, eight hex digits, CR, LF and the terminator 0x03. Incomplete input stays in the parser
 * between calls of Feed, and after a decision its count is back at 0.
 */
#include "station/desk_reader_parser.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

QByteArray Frame(const QByteArray& digits, char last = 0x03) {
    return QByteArray("\x02") + "xy" + digits + "\r\n" + last;
}

TEST(DeskReaderParser, DecidesWholeFrames) {
    struct TCase {
        const char* Name;
        QList<QByteArray> Reads;
        bool Good;
        quint32 Card;
    };
    // Only the low 24 bits make the card number: FFA1B2C3 gives 0xA1B2C3, which is 10597059. In
    // 00a1B2C3 the lower-case a counts as 0, which leaves 0x01B2C3.
    const TCase cases[] = {
        {"good frame", {Frame("00A1B2C3")}, true, 10597059},
        {"24-bit card number", {Frame("FFA1B2C3")}, true, 0xA1B2C3},
        {"lower-case digits count as 0", {Frame("00a1B2C3")}, true, 0x01B2C3},
        {"bad terminator", {Frame("00A1B2C3", 0x04)}, false, 0},
        {"split in two", {Frame("00A1B2C3").left(5), Frame("00A1B2C3").mid(5)}, true, 10597059},
        {"noise before the frame", {QByteArray("\x11\x7F") + Frame("00000010")}, true, 16},
        {"no STX: first 14 bytes are a bad frame", {QByteArray(14, 'A')}, false, 0},
    };
    for (const auto& c : cases) {
        TDeskReaderParser parser;
        std::optional<TDeskReaderParser::TDecision> decision;
        for (const QByteArray& read : c.Reads) {
            // Before each further read the earlier ones must have left the frame undecided, so a
            // split frame is decided by its last piece.
            EXPECT_FALSE(decision.has_value()) << c.Name << ": decided too early";
            decision = parser.Feed(read);
        }
        ASSERT_TRUE(decision.has_value()) << c.Name;
        EXPECT_EQ(decision->Good, c.Good) << c.Name;
        EXPECT_EQ(decision->CardNumber, c.Card) << c.Name;
        EXPECT_EQ(parser.Count(), 0) << c.Name;
    }
}

TEST(DeskReaderParser, WaitsForAWholeFrameAndTakesBoundedReads) {
    TDeskReaderParser parser;
    EXPECT_FALSE(parser.Feed(QByteArray("\x02") + "ab0000").has_value());
    // One start byte and six more characters are held, half of the 14 a frame needs.
    EXPECT_EQ(parser.Count(), 7);
    // A flood is taken in bounded pieces, and each piece ends in a decision.
    TDeskReaderParser flooded;
    const auto decision = flooded.Feed(QByteArray(5000, '\x02'));
    ASSERT_TRUE(decision.has_value());
    EXPECT_FALSE(decision->Good);
    EXPECT_EQ(flooded.Count(), 0);
}

} // namespace
