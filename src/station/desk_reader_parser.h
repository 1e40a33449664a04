#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// Collects the bytes of the desk RFID reader and decides one frame at a time.
// A frame is STX, two unused bytes, eight hexadecimal digits, CR, LF, ETX.
class TDeskReaderParser {
public:
    static constexpr int kFrameLength = 14;
    static constexpr int kBufferSize = 1001;
    // Bytes taken from one read of the port.
    static constexpr int kMaxReadChunk = 100;

    struct TDecision {
        bool Good = false;
        quint32 CardNumber = 0; // the 24-bit card number of a good frame
    };

    // Appends the bytes (at most kMaxReadChunk of them are taken) and returns a
    // decision once a whole frame lies in the buffer; the buffer is emptied
    // after every decision.
    std::optional<TDecision> Feed(const QByteArray& bytes);

    // For readers whose frames are not decoded: drop what was collected.
    void Clear();

    int Count() const { return static_cast<int>(FBuffer.size()); }

private:
    QByteArray FBuffer;
};
