/*
 * Checks the packet building blocks of the bus code with fixed bytes: CRC, acknowledgement, log
 * filter, address ranges, port speeds, expected reply lengths and the vote on the broadcast code.
 * Larger tests are tables run through one loop, so a new case is usually one more row. Only the
 * length and vote tests need device frames; they set version or request fields on TTestFrame
 * objects and pass pointers to the function under test.
 */
#include "bus/crc.h"
#include "bus/frame_directory.h"
#include "bus/link_settings.h"
#include "bus/packet.h"
#include "bus/reply_length.h"
#include "test_frame.h"

#include <gtest/gtest.h>

using bus::TDeviceKind;

namespace {

// Takes ints so that values above 0x7F, such as 0xAE, can stand in braces; a list of char would
// reject them as narrowing where char is signed.
QByteArray Bytes(std::initializer_list<int> AValues) {
    QByteArray out;
    for (int value : AValues) {
        out.append(static_cast<char>(value));
    }
    return out;
}

} // namespace

TEST(CrcTest, CheckValueAndBroadcastCall) {
    const QByteArray text("123456789");
    EXPECT_EQ(CalcCrc16(reinterpret_cast<const quint8*>(text.constData()), 9), 0x4B37);
    // The CRC goes out low byte first: 0x4B37 becomes 37 4B.
    EXPECT_EQ(bus::WithCrc(text).right(2), Bytes({0x37, 0x4B}));

    // The call is one byte plus its CRC, like any packet.
    EXPECT_EQ(bus::MakeBroadcastCall(0xAE), Bytes({0xAE, 0x3E, 0xFC}));
    EXPECT_EQ(bus::MakeBroadcastCall(0x00), Bytes({0x00, 0xBF, 0x40}));
}

TEST(CrcTest, ValidCrcNeedsMatchingTail) {
    QByteArray packet = bus::WithCrc(Bytes({0x05, 0x50}));
    const auto* bytes = reinterpret_cast<const quint8*>(packet.constData());
    EXPECT_TRUE(bus::HasValidCrc(bytes, 4));
    // With a count of 3 the last two bytes are 0x50 and the low CRC byte, which do not match; a
    // count of 2 leaves no data in front of the tail.
    EXPECT_FALSE(bus::HasValidCrc(bytes, 3));
    EXPECT_FALSE(bus::HasValidCrc(bytes, 2));
    // The pointer in bytes was taken before this write, so the change has to happen in place;
    // QByteArray detaches only while its data is shared.
    packet[3] = static_cast<char>(packet[3] ^ 1);
    EXPECT_FALSE(bus::HasValidCrc(bytes, 4));
}

TEST(PacketTest, AcknowledgementOnlyInsideTheData) {
    const quint8 data[] = {0x01, 'O', 'k', 'O'};
    EXPECT_TRUE(CheckPacketCodeOk(data, 4, 1));
    EXPECT_FALSE(CheckPacketCodeOk(data, 4, 0));
    // 'O' is the last byte: the 'k' would lie outside the data.
    EXPECT_FALSE(CheckPacketCodeOk(data, 4, 3));
    EXPECT_FALSE(CheckPacketCodeOk(data, 4, -1));
    // The count decides, not the memory behind the pointer: with no data, no position can hold an
    // acknowledgement.
    EXPECT_FALSE(CheckPacketCodeOk(data, 0, 0));
}

TEST(PacketTest, DumpAndLogFilter) {
    const quint8 bytes[] = {0x01, 0x50, 0xA3};
    EXPECT_EQ(bus::Dump(bytes, 3), ".01.50.A3");
    for (int code : {0x01, 0x05, 0x09, 0xDF, 0xE0, 0xE2, 0xE7, 0xE8}) {
        EXPECT_FALSE(bus::IsLoggedCode(static_cast<quint8>(code))) << code;
    }
    // Both lists sit on the borders of the quiet ranges: 0x09 is quiet and 0x0A logged, 0xDE
    // logged and 0xDF quiet, 0xE2 quiet and 0xE3 logged.
    for (int code : {0x00, 0x0A, 0x50, 0xDE, 0xE3, 0xE6, 0xE9}) {
        EXPECT_TRUE(bus::IsLoggedCode(static_cast<quint8>(code))) << code;
    }
}

TEST(PacketTest, AddressRangesAndPortSpeeds) {
    TDeviceKind kind;
    EXPECT_FALSE(bus::KindOfAddress(0, &kind));
    EXPECT_FALSE(bus::KindOfAddress(56, &kind));
    // First and last address of each kind: 1 to 29, 30 to 34 and 35 to 55, with 0 and 56 just
    // outside.
    const std::pair<int, TDeviceKind> cases[] = {
        {1, TDeviceKind::Post},      {29, TDeviceKind::Post}, {30, TDeviceKind::Exchange},
        {34, TDeviceKind::Exchange}, {35, TDeviceKind::Dust}, {55, TDeviceKind::Dust}};
    for (const auto& [addr, expected] : cases) {
        ASSERT_TRUE(bus::KindOfAddress(static_cast<quint8>(addr), &kind)) << addr;
        EXPECT_EQ(kind, expected) << addr;
    }
    EXPECT_EQ(PortBaudRate(1), 38400);
    EXPECT_EQ(PortBaudRate(2), 19200);
    EXPECT_EQ(PortBaudRate(3), 9600);
    EXPECT_EQ(PortBaudRate(0), 57600);
    EXPECT_EQ(PortBaudRate(7), 57600);
}

TEST(ReplyLengthTest, TablesDependOnKindVersionsAndSetting) {
    TTestFrame post(TDeviceKind::Post, 0, 1);
    TTestFrame exch(TDeviceKind::Exchange, 0, 30);
    struct TCase {
        TDeviceKind Kind;
        int Code;
        int DevVersion;
        int BoardVersion;
        int Setting;
        // When false, a null frame is passed and the row's versions are not used: 0x62 with
        // version 99 then gives the same 24 as version 52.
        bool WithFrame;
        int Expected;
    };
    // Lengths count the whole packet, so 6 is address, code, "Ok" and two CRC bytes. Neighbouring
    // versions pin a limit: for 0x62, version 67 gives 42 and 66 gives 38.
    const TCase cases[] = {
        {TDeviceKind::Post, 0x9D, 0, 0, 0, true, 7},
        {TDeviceKind::Post, 0x50, 0, 0, 0, true, 19},
        {TDeviceKind::Post, 0x50, 0, 0, 1, true, 16},
        {TDeviceKind::Post, 0x62, 67, 0, 0, true, 42},
        {TDeviceKind::Post, 0x62, 66, 0, 0, true, 38},
        {TDeviceKind::Post, 0x62, 52, 0, 0, true, 24},
        {TDeviceKind::Post, 0x62, 99, 0, 0, false, 24},
        {TDeviceKind::Post, 0x63, 0, 4, 0, true, 12},
        {TDeviceKind::Post, 0x63, 0, 5, 0, true, 16},
        {TDeviceKind::Post, 0x63, 0, 4, 0, false, 16},
        {TDeviceKind::Post, 0x83, 61, 0, 0, true, 12},
        {TDeviceKind::Post, 0x83, 60, 0, 0, true, 10},
        {TDeviceKind::Post, 0xE6, 0, 0, 0, true, 6},
        {TDeviceKind::Exchange, 0x50, 76, 0, 0, true, 21},
        {TDeviceKind::Exchange, 0x50, 75, 0, 1, true, 16},
        {TDeviceKind::Exchange, 0x50, 75, 0, 0, true, 19},
        {TDeviceKind::Exchange, 0x85, 76, 0, 0, true, 44},
        {TDeviceKind::Exchange, 0x85, 75, 0, 0, true, 8},
        {TDeviceKind::Exchange, 0x5A, 0, 0, 0, true, 6},
        {TDeviceKind::Exchange, 0x79, 0, 0, 0, true, 0},
        {TDeviceKind::Dust, 0x79, 0, 0, 0, false, 6},
        {TDeviceKind::Dust, 0x5D, 0, 0, 0, false, 0},
        {TDeviceKind::Dust, 0x64, 0, 0, 0, false, 24},
        {TDeviceKind::Dust, 0xFF, 0, 0, 0, false, 6},
        // Acknowledged with "Ok" like the other settings.
        {TDeviceKind::Dust, 0x55, 0, 0, 0, false, 6},
        {TDeviceKind::Dust, 0xDB, 0, 0, 0, false, 6},
    };
    for (const TCase& c : cases) {
        TFrameTemplate* frame = nullptr;
        if (c.WithFrame) {
            frame = c.Kind == TDeviceKind::Exchange ? static_cast<TFrameTemplate*>(&exch) : &post;
            // The two frames are shared by the rows, so both versions are written each time;
            // otherwise a value from an earlier row would leak into this one.
            frame->DevVersion = c.DevVersion;
            frame->DevBoardVersion = c.BoardVersion;
        }
        EXPECT_EQ(ExpectedReplyLength(c.Kind, static_cast<quint8>(c.Code), frame, c.Setting),
                  c.Expected)
            << "kind " << static_cast<int>(c.Kind) << " code " << c.Code;
    }
}

TEST(BroadcastVoteTest, MostRequestedCodeWins) {
    struct TCase {
        std::vector<int> Requests; // -1: the device asked for nothing
        int Expected;
    };
    // The most votes win, and a tie between 0x3C and 0x5A goes to the one asked first. Code 0
    // loses a one-to-one tie even when it came first, but wins two to one. Without any request the
    // result is 0.
    const TCase cases[] = {
        {{0x5A, 0x3C, 0x5A}, 0x5A}, {{0x3C, 0x5A}, 0x3C}, {{0, 0x5A}, 0x5A},
        {{0, 0, 0x5A}, 0},          {{-1, -1}, 0},        {{}, 0},
        {{-1, 0x11, -1}, 0x11},
    };
    for (const TCase& c : cases) {
        std::vector<std::unique_ptr<TTestFrame>> frames;
        QList<const TFrameTemplate*> list;
        for (int request : c.Requests) {
            frames.push_back(std::make_unique<TTestFrame>(TDeviceKind::Post, 0, 1));
            // A request of 0 is a real vote for code 0, while -1 leaves the flag off; qMax only
            // keeps the unused code from becoming 0xFF.
            frames.back()->IsBroadcastRequested = request >= 0;
            frames.back()->DevBroadcastCommandCode = static_cast<quint8>(qMax(request, 0));
            list.append(frames.back().get());
        }
        EXPECT_EQ(VoteBroadcastCode(list), c.Expected);
    }
}

TEST(BroadcastVoteTest, CodesBeyondFortySlotsAreNotCounted) {
    std::vector<std::unique_ptr<TTestFrame>> frames;
    QList<const TFrameTemplate*> list;
    auto ask = [&](int code) {
        frames.push_back(std::make_unique<TTestFrame>(TDeviceKind::Post, 0, 1));
        frames.back()->IsBroadcastRequested = true;
        frames.back()->DevBroadcastCommandCode = static_cast<quint8>(code);
        list.append(frames.back().get());
    };
    for (int code = 1; code <= 40; ++code) {
        ask(code);
    }
    // The 41st distinct code finds no slot, however often it is asked for.
    for (int i = 0; i < 5; ++i) {
        ask(200);
    }
    // Codes 1 to 40 have one vote each, so the first of them wins the tie. Were 200 counted, its
    // five votes would win.
    EXPECT_EQ(VoteBroadcastCode(list), 1);
}
