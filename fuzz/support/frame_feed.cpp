#include "frame_feed.h"

#include "bus/frame_template.h"
#include "bus/packet.h"
#include "data/clock.h"

#include <cstring>
#include <mutex>

namespace fuzz {

namespace {

constexpr int kRequestBufferSize = 1001;

// The link thread's sending of the command at the head of the ring.
void SendHead(TFrameTemplate& AFrame) {
    std::lock_guard lock(AFrame.Mutex());
    PBuf head = AFrame.GetStartTxBuf();
    if (head == nullptr || head->Len < 2) {
        return;
    }
    AFrame.LastTxCmdBuf = head;
    AFrame.LastCmdCode = head->Buf[1];
    AFrame.IsLastCmdAnswd = false;
    head->State = 1;
}

// The link thread's sending of the next periodic request.
void AskRequest(TFrameTemplate& AFrame) {
    quint8 buffer[kRequestBufferSize] = {};
    std::lock_guard lock(AFrame.Mutex());
    const int len = AFrame.GetNextRequest(buffer, kRequestBufferSize - bus::kCrcSize);
    Check(len <= kRequestBufferSize - bus::kCrcSize, "a request fits the transmit buffer");
    if (len > 0) {
        AFrame.LastReqCode = buffer[1];
        AFrame.IsLastReqAnswd = false;
        AFrame.TxCmdWoReqCounter = 0;
    }
}

} // namespace

const TDefaults& Defaults() {
    static const TDefaults defaults;
    return defaults;
}

void FeedReply(TFrameTemplate& AFrame, quint8 AAddr, quint8 ACode, const QByteArray& AData) {
    QByteArray packet;
    packet.append(char(AAddr));
    packet.append(char(ACode));
    packet.append(AData.left(TFrameTemplate::kRxBufferSize - 4));
    packet = bus::WithCrc(packet);
    std::lock_guard lock(AFrame.Mutex());
    std::memcpy(AFrame.BufferRx, packet.constData(), size_t(packet.size()));
    AFrame.CountRx = int(packet.size());
    AFrame.RxData();
    AFrame.ShowState();
}

void RunLinkSteps(TFrameTemplate& AFrame, TInput& AInput, TManualClock& AClock, int AMaxData,
                  const std::function<void()>& AAfterStep) {
    while (AInput.Remaining() > 0) {
        switch (AInput.Range(0, 7)) {
        case 0:
            SendHead(AFrame);
            break;
        case 1:
            AskRequest(AFrame);
            break;
        case 2:
            // Up to 25.5 s: enough to cross the time-outs of the frames.
            AClock.Advance(qint64(AInput.Byte()) * 100);
            break;
        default: {
            const bool ownAddress = AInput.Range(0, 15) != 0;
            const quint8 addr = ownAddress ? AFrame.NetAddr : AInput.Byte();
            const quint8 code = AInput.Byte();
            FeedReply(AFrame, addr, code, AInput.Bytes(AMaxData));
            break;
        }
        }
        if (AAfterStep) {
            AAfterStep();
        }
    }
}

} // namespace fuzz
