#include "frame_feed.h"

#include "bus/frame_template.h"
#include "bus/packet.h"
#include "bus/reply_length.h"
#include "data/clock.h"
#include "data/config.h"

#include <cstring>
#include <mutex>
#include <sanitizer/asan_interface.h>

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

// The shortest reply with that code the receive handler hands over to a
// frame of that kind (address and CRC included).
int ShortestReply(const TFrameTemplate& AFrame, quint8 ACode) {
    const int devVersionSetting = Config->DevVersion;
    int shortest = ExpectedReplyLength(AFrame.Kind(), ACode, &AFrame, devVersionSetting);
    int longest = shortest;
    if (AFrame.Kind() == bus::TDeviceKind::Post) {
        PostReplyLengthRange(ACode, &AFrame, devVersionSetting, &shortest, &longest);
    } else if (AFrame.Kind() == bus::TDeviceKind::Exchange) {
        ExchangeReplyLengthRange(ACode, &AFrame, &shortest, &longest);
    }
    return qMax(shortest, 4);
}

} // namespace

const TDefaults& Defaults() {
    static const TDefaults defaults;
    return defaults;
}

void StartFrameTarget() {
    StartApplication();
    Defaults();
}

TInputClock::TInputClock() : TManualClock(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))) {
    InstallClock(this);
}

TInputClock::~TInputClock() {
    InstallClock(nullptr);
}

void FeedReply(TFrameTemplate& AFrame, quint8 AAddr, quint8 ACode, const QByteArray& AData) {
    QByteArray packet;
    packet.append(char(AAddr));
    packet.append(char(ACode));
    packet.append(AData.left(TFrameTemplate::kRxBufferSize - 4));
    // The receive handler completes a reply only from the length its code
    // has: a shorter one never reaches the frame.
    const int shortest = ShortestReply(AFrame, ACode);
    if (packet.size() + bus::kCrcSize < shortest) {
        packet.append(QByteArray(shortest - bus::kCrcSize - packet.size(), '\0'));
    }
    packet = bus::WithCrc(packet);
    std::lock_guard lock(AFrame.Mutex());
    std::memcpy(AFrame.BufferRx, packet.constData(), size_t(packet.size()));
    AFrame.CountRx = int(packet.size());
    // Whatever lies behind the reply is left from earlier replies: reading
    // it is a fault, which the address sanitizer reports.
    quint8* const rest = AFrame.BufferRx + AFrame.CountRx;
    const size_t restSize = size_t(TFrameTemplate::kRxBufferSize - AFrame.CountRx);
    ASAN_POISON_MEMORY_REGION(rest, restSize);
    AFrame.RxData();
    ASAN_UNPOISON_MEMORY_REGION(rest, restSize);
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

void RunFrame(std::unique_ptr<TFrameTemplate> AFrame, TInput& AInput, TManualClock& AClock,
              int AMaxData, const std::function<void()>& AAfterStep) {
    RunLinkSteps(*AFrame, AInput, AClock, AMaxData, AAfterStep);
    AFrame.reset();
    RunEvents();
}

} // namespace fuzz
