/*
 * Turns the bytes arriving from a port into recognised packets. HandleBytes appends each chunk to
 * one buffer and, from four bytes on, takes the broadcast or the reply path by the first byte. The
 * chosen path judges the buffer from its start again, then waits for more bytes, discards them or
 * reports to the sink. Collected bytes persist between calls, so the count has to be reset before
 * a new transmission.
 */
#include "bus/receive_handler.h"

#include "bus/crc.h"
#include "bus/frame_directory.h"
#include "bus/reply_length.h"
#include "data/text_logs.h"

#include <cstring>

using bus::Dump;
using bus::Hex2;

namespace {

constexpr quint8 kCodeInfo = 0x21;
constexpr quint8 kCodeCheck = 0xE6;
// The reply to 0xE6 is a 6-byte acknowledgement or a 9-byte receipt (its
// number, amount and "Ok"): shorter counts whose CRC does not match wait for
// more bytes.
constexpr int kCheckReplyLongest = 9;
constexpr int kMinPacket = 4;

} // namespace

TReceiveHandler::TReceiveHandler(const TFrameDirectory& ADirectory, TReceiveSink& ASink)
    : FDirectory(ADirectory), FSink(ASink) {}

void TReceiveHandler::Log(const QString& AText) const {
    Logs().WriteLinkLog(AText);
}

void TReceiveHandler::Clear() {
    FCountRx = 0;
    std::memset(FBufferRx, 0, sizeof(FBufferRx));
}

void TReceiveHandler::HandleBytes(const quint8* AData, int ACount) {
    if (ACount <= 0) {
        Log(FId + " ERROR Rx=0");
        return;
    }
    // A chunk this large is dropped whole and the bytes collected earlier stay. The limit also
    // ensures that an accepted chunk fits the emptied buffer.
    if (ACount >= 1000) {
        Log(FId + " ERROR Rx>1000");
        return;
    }
    // With 600 bytes collected and 500 arriving, 1100 exceeds 1001: the 600 are dropped and the
    // 500 start a new collection.
    if (FCountRx + ACount > kBufferSize) {
        // A device that keeps talking without ever completing a packet: start
        // over rather than write past the buffer.
        Log(FId + " ERROR Rx buffer full: " + QString::number(FCountRx + ACount));
        Clear();
    }
    std::memcpy(FBufferRx + FCountRx, AData, static_cast<size_t>(ACount));
    FCountRx += ACount;
    if (FCountRx < kMinPacket) {
        return;
    }
    const quint8 first = FBufferRx[0];
    if ((FUseRFID && first == FBroadcastCode) || (FUseBroadcastCode0 && first == 0)) {
        HandleBroadcastAnswer();
    } else {
        HandleReply();
    }
}

void TReceiveHandler::HandleBroadcastAnswer() {
    if (FCountRx < bus::kBroadcastAnswerSize) {
        return;
    }
    if (bus::HasValidCrc(FBufferRx, bus::kBroadcastAnswerSize)) {
        FSink.ValidRx();
        Log(FId + " Rx: " + "Correct CRC broadcast: " + Dump(FBufferRx, FCountRx));
        // Copied out before Clear, which zeroes the buffer.
        const quint8 addr = FBufferRx[1];
        const quint8 code = FBufferRx[2];
        if (addr <= bus::kMaxDeviceAddr) {
            Clear();
            FSink.BroadcastAnswer(addr, code);
        }
    } else {
        Log(FId + " Rx: " + "NON Correct CRC RFID: " + Dump(FBufferRx, FCountRx));
        Clear();
    }
}

void TReceiveHandler::HandleReply() {
    const quint8 code = FBufferRx[1];
    const quint8 addr = FBufferRx[0];
    const bool logged = bus::IsLoggedCode(code);
    const TFrameTemplate* lengthFrame = nullptr;
    switch (FLinkMode) {
    case bus::TDeviceKind::Post:
        lengthFrame = FDirectory.GetDevByNetAddr(addr);
        break;
    case bus::TDeviceKind::Exchange:
        lengthFrame = FDirectory.GetExtDevByNetAddr(addr);
        break;
    case bus::TDeviceKind::Dust:
        lengthFrame = FDirectory.GetDustDevByNetAddr(addr);
        break;
    }
    const int expected = ExpectedReplyLength(FLinkMode, code, lengthFrame, FDevVersion);
    int shortest = expected;
    int longest = expected;
    // Vacuum posts have no range, so both bounds stay at the expected length.
    if (FLinkMode == bus::TDeviceKind::Post) {
        PostReplyLengthRange(code, lengthFrame, FDevVersion, &shortest, &longest);
    } else if (FLinkMode == bus::TDeviceKind::Exchange) {
        ExchangeReplyLengthRange(code, lengthFrame, &shortest, &longest);
    }
    // A 0x21 reply is also tried at exactly four bytes; at five, the table length applies again,
    // 37 for a post. The qMax turns an expected length of 0 into four.
    const bool complete =
        (code == kCodeInfo && FCountRx == kMinPacket) || FCountRx >= qMax(shortest, kMinPacket);
    const QString lengths =
        "(" + Hex2(code) + ") " + QString::number(FCountRx) + " == " + QString::number(expected);
    if (!complete) {
        if (logged) {
            Log(" RXLENCHECK: " + lengths);
        }
        return;
    }
    if (logged) {
        Log(" RxLenCheck: " + lengths);
    }
    if (!bus::HasValidCrc(FBufferRx, FCountRx)) {
        // The table gives 6 for a post's 0xE6, so without this exception a 9-byte receipt would be
        // cleared when its first six bytes fail the CRC.
        const bool checkReplyGrowing = FLinkMode == bus::TDeviceKind::Post && code == kCodeCheck &&
                                       FCountRx < kCheckReplyLongest;
        // Below the longest length a mismatch may only mean an unfinished packet, so the bytes are
        // kept. A post's 0x4D reply is tried from 9 bytes and given up at 11.
        if (!checkReplyGrowing && FCountRx >= longest) {
            Clear();
        }
        return;
    }
    // Reported before the address is examined: a valid packet from address 60 still shows that the
    // port is alive, though no frame receives it.
    FSink.ValidRx();
    if (logged) {
        Log(FId + " Rx: " + "Correct CRC: " + Dump(FBufferRx, FCountRx));
    }
    bus::TDeviceKind kind;
    if (!bus::KindOfAddress(addr, &kind)) {
        return;
    }
    switch (kind) {
    case bus::TDeviceKind::Post:
        Log(" rx dev");
        break;
    case bus::TDeviceKind::Exchange:
        Log(" rx exch");
        break;
    case bus::TDeviceKind::Dust:
        Log(" rx dust");
        break;
    }
    if (TFrameTemplate* frame = FDirectory.GetFrameOfAddressKind(addr)) {
        FSink.FrameReply(*frame, FBufferRx, FCountRx);
    }
}
