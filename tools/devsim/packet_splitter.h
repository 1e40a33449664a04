#pragma once

#include <QByteArray>

namespace devsim {

// Cuts the station's byte stream into packets. A packet ends as soon as its
// last two bytes are the CRC of the bytes before them, or when the line has
// been quiet for a while (then it is a packet with a bad CRC). The station
// writes each packet at once and waits for the answer, so a stretch of bytes
// between two pauses is one packet.
class TPacketSplitter {
public:
    static constexpr int kMaxPacket = 1024;

    void Append(const char* AData, int ALen) { FPending.append(AData, ALen); }
    bool HasPending() const { return !FPending.isEmpty(); }

    // Takes a packet whose CRC checks out; false while none is complete.
    bool TakeComplete(QByteArray* APacket);
    // Takes whatever is pending as one packet (after a pause on the line).
    QByteArray TakePending();

private:
    QByteArray FPending;
};

} // namespace devsim
