/*
 * Collects bytes until the CRC over the whole buffer checks out or the caller takes them after a
 * pause; either way the buffer is left empty for the next packet.
 */
#include "packet_splitter.h"

#include "bus/packet.h"

namespace devsim {

bool TPacketSplitter::TakeComplete(QByteArray* APacket) {
    const auto* bytes = reinterpret_cast<const quint8*>(FPending.constData());
    if (FPending.size() >= bus::kBroadcastCallSize &&
        bus::HasValidCrc(bytes, static_cast<int>(FPending.size()))) {
        *APacket = FPending;
        FPending.clear();
        return true;
    }
    // Bytes that never form a valid CRC are handed out past 1024, which bounds the buffer.
    if (FPending.size() > kMaxPacket) {
        *APacket = TakePending();
        return true;
    }
    return false;
}

QByteArray TPacketSplitter::TakePending() {
    QByteArray out;
    out.swap(FPending);
    return out;
}

} // namespace devsim
