/*
 * Pins the exact bytes that the fr functions build and the way TReplyCollector takes replies
 * apart, with no port or thread involved. The builders get a filled TCheckData, and the result is
 * compared with a hand-written hex string. Amount conversion depends on the global Config, so the
 * fixture keeps a snapshot and puts it back after each test.
 */
#include "data/config.h"
#include "fiscal/fr_protocol.h"

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const char* AText) {
    return QByteArray::fromHex(QByteArray(AText).replace(' ', ""));
}

class FrProtocolTest : public testing::Test {
protected:
    void SetUp() override { FSaved = Config.Snapshot(); }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(FrProtocolTest, CrcIsCcittWithInitialFfff) {
    const QByteArray check("123456789");
    EXPECT_EQ(fr::Crc16(reinterpret_cast<const quint8*>(check.constData()), 9), 0x29B1);
    // Length 1, command 0x01: CRC over 00 01 01, low byte first.
    const QByteArray frame = fr::BuildFrame(0x01, {});
    // The CRC starts at offset 2, past B6 29. The length goes high byte first, unlike the CRC.
    EXPECT_EQ(frame.left(5), Hex("B6 29 00 01 01"));
    const quint16 crc = fr::Crc16(reinterpret_cast<const quint8*>(frame.constData()) + 2, 3);
    EXPECT_EQ(static_cast<quint8>(frame[5]), crc & 0xFF);
    EXPECT_EQ(static_cast<quint8>(frame[6]), crc >> 8);
}

// Fields are tag, length and value, each number low byte first. The outer length 21 00 is 33, the
// size of the five inner fields: 9 + 8 + 6 + 5 + 5. The text is in code page 866, one byte a
// letter.
TEST_F(FrProtocolTest, ItemOfOneHundredFiftyUnits) {
    fr::TCheckData check;
    check.Price = 15000;
    check.Summa = 15000;
    check.Text = QStringLiteral("Мойка");
    EXPECT_EQ(fr::ItemData(check, 5), Hex("23 04 21 00"
                                          "06 04 05 00 8C AE A9 AA A0"
                                          "37 04 04 00 98 3A 00 00"
                                          "FF 03 02 00 00 01"
                                          "AF 04 01 00 06"
                                          "BE 04 01 00 04"));
}

// Sums drop their leading zero bytes: 15000 is 3A98 and takes two, 70000 is 011170 and takes
// three, and 0 still takes one. CloseData writes 70000 in four bytes. The e-mail field appears for
// the receipt that has an address and is left out for the other.
TEST_F(FrProtocolTest, PaymentSumsTakeTwoOrThreeBytes) {
    fr::TCheckData cash;
    cash.Summa = 15000;
    cash.PaymentType = 1;
    EXPECT_EQ(fr::PaymentData(cash, 1), Hex("1F 04 01 00 01"
                                            "07 04 02 00 98 3A"
                                            "39 04 01 00 00"
                                            "BF 04 01 00 00 C0 04 01 00 00 C1 04 01 00 00"));
    fr::TCheckData card;
    card.Summa = 70000;
    card.PaymentType = 3;
    card.Email = QStringLiteral("a@b.ru");
    EXPECT_EQ(fr::PaymentData(card, 5), Hex("1F 04 01 00 20"
                                            "07 04 01 00 00"
                                            "39 04 03 00 70 11 01"
                                            "BF 04 01 00 00 C0 04 01 00 00 C1 04 01 00 00"
                                            "F0 03 06 00 61 40 62 2E 72 75"));
    EXPECT_EQ(fr::CloseData(card), Hex("01 70 11 01 00 00"));
}

TEST_F(FrProtocolTest, AmountsReachTheRegisterInHundredthsForEveryCurrency) {
    struct Case {
        int Valuta;
        int DotPos;
        qint32 Stored;
        qint64 Hundredths;
    };
    const Case cases[] = {
        {0, 0, 150, 15000},  // whole roubles
        {1, 0, 1255, 12550}, // tenths: 125.5
        {7, 0, 5, 50},       // tenths: 0.5
        {8, 2, 1999, 1999},  // two decimals
        {9, 3, 12346, 1235}, // three decimals, rounded
    };
    for (const Case& c : cases) {
        // ToHundredths is given no currency and reads it from Config, so each case sets it first.
        // The last case is 12346 / 10 = 1234.6, rounded to 1235.
        Config.Update([&](TConfigData& d) {
            d.Valuta = c.Valuta;
            d.ValutaDotPos = c.DotPos;
        });
        EXPECT_EQ(fr::ToHundredths(c.Stored), c.Hundredths) << "valuta " << c.Valuta;
    }
}

TEST_F(FrProtocolTest, CollectorReassemblesAndChecksWithinTheFrameLength) {
    const QByteArray reply = fr::BuildFrame(0, Hex("01 02 00 05 00"));
    fr::TReplyCollector collector;
    // Noise before the frame, the frame in two pieces.
    EXPECT_EQ(collector.Add(Hex("00 FF") + reply.left(4)), fr::TReplyCollector::Incomplete);
    EXPECT_EQ(collector.Add(reply.mid(4)), fr::TReplyCollector::Complete);
    EXPECT_EQ(collector.Reply().Result, 0);
    EXPECT_EQ(collector.Reply().Data, Hex("01 02 00 05 00"));

    // Bytes after the frame do not spoil it.
    collector.Clear();
    EXPECT_EQ(collector.Add(reply + Hex("B6")), fr::TReplyCollector::Complete);

    QByteArray broken = reply;
    broken[broken.size() - 1] = static_cast<char>(broken[broken.size() - 1] ^ 1);
    collector.Clear();
    EXPECT_EQ(collector.Add(broken), fr::TReplyCollector::BadCrc);

    // A length no register sends is noise, not a reason to collect forever.
    collector.Clear();
    EXPECT_EQ(collector.Add(Hex("B6 29 FF FF 00")), fr::TReplyCollector::Incomplete);
    EXPECT_EQ(collector.Collected(), 0);
    // Without B6 no frame can start, so these bytes are dropped and a stream of noise cannot make
    // the buffer grow.
    EXPECT_EQ(collector.Add(QByteArray(1000, '\x01')), fr::TReplyCollector::Incomplete);
    EXPECT_EQ(collector.Collected(), 0);
}

} // namespace
