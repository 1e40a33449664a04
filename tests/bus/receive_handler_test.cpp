/*
 * Feeds raw bytes into a TReceiveHandler and checks which packets come out. The handler finds
 * frames through the test directory and reports to a sink that records valid packets, broadcast
 * answers and frame replies, while a log capture holds the messages. The handler keeps bytes
 * between calls, so a reply may arrive in pieces. For the same reason several tests call
 * ResetCount before the next packet, as the link would start a new reception.
 */
#include "bus/packet.h"
#include "bus/receive_handler.h"
#include "bus_test_support.h"
#include "test_frame.h"

#include <gtest/gtest.h>

using bus::TDeviceKind;

namespace {

struct TRecordingSink : TReceiveSink {
    void ValidRx() override { ++ValidCount; }
    void BroadcastAnswer(quint8 AAddr, quint8 ACode) override { Answers.append({AAddr, ACode}); }
    // Copies the bytes, so a recorded reply stays intact whatever the handler does with its buffer
    // later. Frames and Replies grow in step, and equal indexes belong together as long as neither
    // list is cleared alone.
    void FrameReply(TFrameTemplate& AFrame, const quint8* AData, int ACount) override {
        Frames.append(&AFrame);
        Replies.append(QByteArray(reinterpret_cast<const char*>(AData), ACount));
    }

    int ValidCount = 0;
    QList<std::pair<quint8, quint8>> Answers;
    QList<TFrameTemplate*> Frames;
    QList<QByteArray> Replies;
};

class ReceiveHandlerTest : public testing::Test {
protected:
    // The directory holds plain pointers to the two frames, which listen at addresses 5 and 31.
    // The link id "0" is the prefix of the expected log lines, as in "0 Rx: Correct CRC".
    ReceiveHandlerTest() {
        FDirectory.Posts = {&FPost};
        FDirectory.Exchanges = {&FExch};
        FHandler.SetLinkId("0");
        FHandler.SetBroadcastCode(0xAE);
    }

    void Feed(const QByteArray& ABytes) {
        FHandler.HandleBytes(reinterpret_cast<const quint8*>(ABytes.constData()),
                             static_cast<int>(ABytes.size()));
    }
    // The handler judges its buffer after each byte, so a packet taken as complete too early shows
    // up as a wrong reply.
    void FeedByteByByte(const QByteArray& ABytes) {
        for (char byte : ABytes) {
            Feed(QByteArray(1, byte));
        }
    }
    // Builds a packet four bytes longer than its data: address and code in front, two CRC bytes
    // behind.
    static QByteArray Reply(quint8 AAddr, quint8 ACode, const QByteArray& AData) {
        QByteArray packet;
        packet.append(static_cast<char>(AAddr));
        packet.append(static_cast<char>(ACode));
        packet.append(AData);
        return bus::WithCrc(packet);
    }

    TLinkLogCapture FLog;
    TTestFrame FPost{TDeviceKind::Post, 0, 5};
    TTestFrame FExch{TDeviceKind::Exchange, 0, 31};
    TTestDirectory FDirectory;
    TRecordingSink FSink;
    // Declared last because it refers to the directory and the sink: they are built before it and
    // destroyed after it.
    TReceiveHandler FHandler{FDirectory, FSink};
};

} // namespace

TEST_F(ReceiveHandlerTest, StatusReplyInTwoPieces) {
    // 15 data bytes plus 4 make 19, the table length of 0x50 for a post with setting 0.
    const QByteArray reply = Reply(5, 0x50, QByteArray(15, '\x07'));
    ASSERT_EQ(reply.size(), 19);
    Feed(reply.left(10));
    EXPECT_TRUE(FSink.Replies.isEmpty());
    // An incomplete reply is logged in capitals, with the code in hex, the bytes held and the
    // bytes expected; the complete one below uses mixed case.
    EXPECT_EQ(FLog.Count(" RXLENCHECK: (50) 10 == 19"), 1);
    Feed(reply.mid(10));
    ASSERT_EQ(FSink.Replies.size(), 1);
    EXPECT_EQ(FSink.Replies[0], reply);
    EXPECT_EQ(FSink.Frames[0], &FPost);
    EXPECT_EQ(FLog.Count(" RxLenCheck: (50) 19 == 19"), 1);
    EXPECT_EQ(FLog.Count("0 Rx: Correct CRC: " +
                         bus::Dump(reinterpret_cast<const quint8*>(reply.constData()), 19)),
              1);
    EXPECT_EQ(FLog.Count(" rx dev"), 1);
}

TEST_F(ReceiveHandlerTest, ShortInformationReplyIsComplete) {
    Feed(Reply(5, 0x21, {}));
    ASSERT_EQ(FSink.Replies.size(), 1);
    EXPECT_EQ(FSink.Replies[0].size(), 4);
}

TEST_F(ReceiveHandlerTest, CheckReplyLongerThanItsTableLength) {
    // The table gives 6 bytes for 0xE6, but this reply has 4 + 4 = 8. At six bytes the CRC does
    // not match, so the handler has to go on collecting.
    const QByteArray reply = Reply(5, 0xE6, "\x01\x02\x03\x04");
    FeedByteByByte(reply);
    ASSERT_EQ(FSink.Replies.size(), 1);
    EXPECT_EQ(FSink.Replies[0], reply);
    // A delivered reply stays in the buffer, because more bytes could still make it a longer
    // packet.
    EXPECT_EQ(FHandler.Count(), 8);
    // A ninth byte makes no packet and empties the buffer.
    Feed("\x55");
    EXPECT_EQ(FHandler.Count(), 0);
    EXPECT_EQ(FSink.Replies.size(), 1);
    // A receipt: number, amount and "Ok", nine bytes with the CRC.
    const QByteArray receipt = Reply(5, 0xE6, QByteArray("\x07\x01\x2COk", 5));
    FeedByteByByte(receipt);
    ASSERT_EQ(FSink.Replies.size(), 2);
    EXPECT_EQ(FSink.Replies[1], receipt);
}

// Post replies whose layouts come in several lengths are complete at
// whichever length their CRC matches, even where the length table has another.
TEST_F(ReceiveHandlerTest, PostRepliesOfSeveralLengths) {
    struct TCase {
        const char* Name;
        int DevVersion;
        quint8 Code;
        int DataLen; // "Ok" included
    };
    // The packet is DataLen + 4 bytes. The prices with a short tail come to 38, although the table
    // gives 42 for version 67, so only the matching CRC can end them.
    const TCase cases[] = {
        {"behaviour, 12 bytes", 0, 0x64, 14},  {"behaviour, 16 bytes", 0, 0x64, 18},
        {"behaviour, 18 bytes", 0, 0x64, 20},  {"ports", 0, 0x4C, 19},
        {"note reader", 0, 0x4D, 7},           {"prices with a short tail", 67, 0x62, 34},
        {"prices, 16-bit tail", 67, 0x62, 38},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        FSink.Replies.clear();
        FPost.DevVersion = item.DevVersion;
        const QByteArray reply = Reply(5, item.Code, QByteArray(item.DataLen - 2, '\x01') + "Ok");
        FeedByteByByte(reply);
        ASSERT_EQ(FSink.Replies.size(), 1);
        EXPECT_EQ(FSink.Replies[0], reply);
        // The delivered reply is still in the buffer; without this the next case would be appended
        // to it.
        FHandler.ResetCount();
    }
}

TEST_F(ReceiveHandlerTest, BadCrcIsDroppedButTheNextReplyStillReads) {
    QByteArray bad = Reply(5, 0x31, "Ok");
    // Index 5 is the last of six bytes, the high half of the CRC; address, code and data stay
    // correct.
    bad[5] = static_cast<char>(bad[5] ^ 0xFF);
    Feed(bad);
    EXPECT_EQ(FHandler.Count(), 0);
    Feed(Reply(5, 0x31, "Ok"));
    EXPECT_EQ(FSink.Replies.size(), 1);
    EXPECT_EQ(FSink.ValidCount, 1);
}

TEST_F(ReceiveHandlerTest, ReplyFromUnknownAddressIsIgnored) {
    Feed(Reply(6, 0x31, "Ok"));
    FHandler.ResetCount();
    Feed(Reply(0, 0x31, "Ok"));
    EXPECT_TRUE(FSink.Replies.isEmpty());
    // Both packets have a good CRC and count as valid although no frame takes them, so ValidRx
    // does not depend on finding a device.
    EXPECT_EQ(FSink.ValidCount, 2);
}

TEST_F(ReceiveHandlerTest, ExchangeTableForTheExchangeKind) {
    FHandler.SetLinkMode(TDeviceKind::Exchange);
    // Unknown codes of a terminal are complete at four bytes.
    Feed(Reply(31, 0x99, {}));
    ASSERT_EQ(FSink.Replies.size(), 1);
    EXPECT_EQ(FSink.Frames[0], &FExch);
}

TEST_F(ReceiveHandlerTest, BroadcastAnswers) {
    // An answer is broadcast code, address, requested code and two more bytes, then the CRC. The
    // length 5 is needed because a plain C string would end at the first zero byte.
    const QByteArray answer = bus::WithCrc(QByteArray("\xAE\x05\x01\x00\x00", 5));
    const QByteArray answer0 = bus::WithCrc(QByteArray("\x00\x05\x04\x00\x00", 5));
    // 0x38 is 56, one past the last device address.
    const QByteArray farAddr = bus::WithCrc(QByteArray("\xAE\x38\x01\x00\x00", 5));
    QByteArray badCrc = answer;
    badCrc[6] = static_cast<char>(badCrc[6] ^ 1);

    // Without "use_rfid" the answer is read like a reply and dropped.
    Feed(answer);
    EXPECT_TRUE(FSink.Answers.isEmpty());
    FHandler.ResetCount();

    FHandler.SetUseRFID(true);
    FeedByteByByte(answer);
    ASSERT_EQ(FSink.Answers.size(), 1);
    EXPECT_EQ(FSink.Answers[0], std::make_pair(quint8(5), quint8(1)));
    // An accepted answer empties the buffer by itself, so the next feed needs no ResetCount.
    EXPECT_EQ(FHandler.Count(), 0);
    EXPECT_EQ(FLog.Count("0 Rx: Correct CRC broadcast: .AE.05.01.00.00"), 1);

    Feed(badCrc);
    EXPECT_EQ(FSink.Answers.size(), 1);
    EXPECT_EQ(FHandler.Count(), 0);
    EXPECT_EQ(FLog.Count("0 Rx: NON Correct CRC RFID: .AE.05.01"), 1);

    // Addresses above 55 are no devices.
    Feed(farAddr);
    EXPECT_EQ(FSink.Answers.size(), 1);
    FHandler.ResetCount();

    // Code 0 only when the calls use it.
    Feed(answer0);
    // The first byte 0x00 is not the broadcast code 0xAE set in the fixture, so the answer is not
    // accepted until code 0 is switched on.
    EXPECT_EQ(FSink.Answers.size(), 1);
    FHandler.ResetCount();
    FHandler.SetUseBroadcastCode0(true);
    Feed(answer0);
    ASSERT_EQ(FSink.Answers.size(), 2);
    EXPECT_EQ(FSink.Answers[1], std::make_pair(quint8(5), quint8(4)));
}

TEST_F(ReceiveHandlerTest, BufferIsNeverOverrun) {
    // A long reply in progress, then a burst that would not fit behind it.
    QByteArray head = Reply(5, 0x2C, QByteArray(66, '\x01')).left(60);
    Feed(head);
    EXPECT_EQ(FHandler.Count(), 60);
    // 990 bytes pass the limit for a single arrival, but 60 + 990 = 1050 do not fit, and the log
    // reports that sum.
    Feed(QByteArray(990, '\x05'));
    EXPECT_LE(FHandler.Count(), TReceiveHandler::kBufferSize);
    EXPECT_EQ(FLog.Count("0 ERROR Rx buffer full: 1050"), 1);

    // Oversized and empty arrivals are refused.
    Feed(QByteArray(1000, '\x05'));
    EXPECT_EQ(FLog.Count("0 ERROR Rx>1000"), 1);
    FHandler.HandleBytes(nullptr, 0);
    EXPECT_EQ(FLog.Count("0 ERROR Rx=0"), 1);

    // The line recovers with the next transmission.
    FHandler.ResetCount();
    Feed(Reply(5, 0x31, "Ok"));
    EXPECT_EQ(FSink.Replies.size(), 1);
}
