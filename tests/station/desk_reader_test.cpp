/*
 * Tests the desk reader on a simulated port and, separately, the object that turns its card
 * numbers into a label and a signal. Bytes written by the simulated peer pass through the port and
 * come out as CardRead or BadFrame signals, which spies count. The card object is driven by direct
 * calls under a manual clock, so no test waits for its ten-second clearing.
 */
#include "data/clock.h"
#include "sim_desk_reader.h"
#include "station/desk_card.h"
#include "station/desk_reader.h"
#include "support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QByteArray Frame(const QByteArray& digits, char last = 0x03) {
    return QByteArray("\x02") + "xy" + digits + "\r\n" + last;
}

TEST(DeskReader, FramesFromThePortBecomeCards) {
    devsim::TSimDeskReader peer;
    QString error;
    ASSERT_TRUE(peer.Open(&error)) << error.toStdString();
    TDeskReader reader(1);
    ASSERT_TRUE(reader.Open(peer.StationPath(), 7, 0, 0));
    QSignalSpy cards(&reader, &TDeskReader::CardRead);
    QSignalSpy bad(&reader, &TDeskReader::BadFrame);

    // Noise, then a frame written in two pieces.
    const QByteArray bytes = QByteArray("\x55") + devsim::TSimDeskReader::Frame(0xA1B2C3);
    ASSERT_TRUE(peer.WriteRaw(bytes.left(6)));
    // This wait is expected to time out: the six bytes are the noise byte and five bytes of the
    // frame, and neither signal may come from them.
    EXPECT_FALSE(WaitFor([&] { return !cards.isEmpty() || !bad.isEmpty(); }, 200))
        << "half a frame decides nothing";
    ASSERT_TRUE(peer.WriteRaw(bytes.mid(6)));
    ASSERT_TRUE(WaitFor([&] { return cards.size() == 1; }));
    EXPECT_EQ(cards.at(0).at(0).toUInt(), 10597059u);

    ASSERT_TRUE(peer.WriteRaw(Frame("00A1B2C3", 0x04)));
    ASSERT_TRUE(WaitFor([&] { return bad.size() == 1; }));
    // A bad frame is reported by its own signal alone, so the number of cards stays at 1.
    EXPECT_EQ(cards.size(), 1);

    ASSERT_TRUE(peer.PresentCard(16));
    ASSERT_TRUE(WaitFor([&] { return cards.size() == 2; }));
    EXPECT_EQ(cards.at(1).at(0).toUInt(), 16u);
}

TEST(DeskReader, UnknownReaderTypeOnlyTraces) {
    TDeskReader reader(2);
    QSignalSpy cards(&reader, &TDeskReader::CardRead);
    QSignalSpy bad(&reader, &TDeskReader::BadFrame);
    // The bytes are handed over directly, without a port. The same frame is a good one for reader
    // type 1, so the silence comes from the type.
    reader.Receive(Frame("00A1B2C3"));
    EXPECT_TRUE(cards.isEmpty());
    EXPECT_TRUE(bad.isEmpty());
}

TEST(DeskReader, MissingPortDoesNotOpen) {
    TDeskReader reader(1);
    EXPECT_FALSE(reader.Open("/dev/does-not-exist-vireska", 7, 0, 0));
}

TEST(DeskCard, OpensACardOnceUntilItIsForgotten) {
    TManualClock clock(QDateTime(QDate(2025, 1, 1), QTime(12, 0)));
    InstallClock(&clock);
    TDeskCard card;
    QSignalSpy shown(&card, &TDeskCard::ShowCard);
    EXPECT_EQ(card.LabelText(), "RFID-карта: ");

    card.OnCardRead(0xA1B2C3);
    EXPECT_EQ(card.LabelText(), "RFID-карта: 10597059 [00A1B2C3]");
    ASSERT_EQ(shown.size(), 1);
    // The signal carries the plain decimal number, while the label adds the eight hex digits in
    // brackets.
    EXPECT_EQ(shown.at(0).at(0).toString(), "10597059");
    EXPECT_TRUE(card.IsClearTimerActive());

    clock.Advance(5000);
    card.OnCardRead(0xA1B2C3); // still on the reader
    EXPECT_EQ(shown.size(), 1);

    card.OnBadFrame();
    EXPECT_EQ(card.LabelText(), "RFID-карта: ошибка");
    EXPECT_EQ(card.RFIDCardNumber(), 0);

    // Called directly in place of the timer. It also forgets the last processed card, which is why
    // the same number is announced again below.
    card.ClearCard(); // 10 s after the last read
    EXPECT_EQ(card.LabelText(), "RFID-карта: ");
    EXPECT_EQ(card.ProducedCardNumber(), 0);
    card.OnCardRead(0xA1B2C3);
    EXPECT_EQ(shown.size(), 2);
    // The clock is a local object, so it is uninstalled before it goes out of scope.
    InstallClock(nullptr);
}

} // namespace
