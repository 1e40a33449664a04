/*
 * Gathers serial bytes until 14 of them lie from the first STX on, then checks the ending and
 * decodes the digits. Bytes behind a decided frame are dropped with it, because the whole buffer
 * is cleared.
 */
#include "station/desk_reader_parser.h"

#include <algorithm>

namespace {

constexpr char kStx = 0x02;
constexpr char kCr = 0x0D;
constexpr char kLf = 0x0A;
constexpr char kEtx = 0x03;

// An upper-case hexadecimal digit; anything else counts as 0.
quint32 DigitValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return static_cast<quint32>(ch - '0');
    }
    if (ch >= 'A' && ch <= 'F') {
        return static_cast<quint32>(ch - 'A' + 10);
    }
    return 0;
}

} // namespace

std::optional<TDeskReaderParser::TDecision> TDeskReaderParser::Feed(const QByteArray& bytes) {
    const qsizetype room = kBufferSize - FBuffer.size();
    FBuffer.append(bytes.left(std::min<qsizetype>({kMaxReadChunk, room, bytes.size()})));

    // Without an STX the frame is taken from the start of the buffer, so 14 stray bytes also lead
    // to a decision.
    qsizetype start = FBuffer.indexOf(kStx);
    if (start < 0) {
        start = 0;
    }
    if (FBuffer.size() - start < kFrameLength) {
        // A full buffer without a frame is noise: start over.
        if (FBuffer.size() >= kBufferSize) {
            Clear();
        }
        return std::nullopt;
    }
    const char* frame = FBuffer.constData() + start;
    quint32 value = 0;
    for (int i = 3; i < 11; ++i) {
        value = (value << 4) | DigitValue(frame[i]);
    }
    TDecision decision;
    decision.Good = frame[11] == kCr && frame[12] == kLf && frame[13] == kEtx;
    // The mask keeps the last six digits: "AB123456" gives 0x123456.
    decision.CardNumber = decision.Good ? (value & 0xFFFFFF) : 0;
    Clear();
    return decision;
}

void TDeskReaderParser::Clear() {
    FBuffer.clear();
}
