// The bus receive handler: the bytes of one link in the chunks a port may
// deliver them, under each device kind's reply-length table, both status
// layouts, the broadcast settings and the firmware versions that change
// reply lengths.

#include "bus/crc.h"
#include "bus/frame_directory.h"
#include "bus/packet.h"
#include "bus/receive_handler.h"
#include "fuzz_support.h"

#include <array>

namespace {

// A device whose versions select reply lengths; it only counts replies.
class TLengthFrame : public TFrameTemplate {
public:
    TLengthFrame(bus::TDeviceKind AKind, quint8 AAddr) : TFrameTemplate(AKind) { NetAddr = AAddr; }
    int GetNextRequest(quint8*, int) override { return 0; }
    void RxData() override {}
    void ShowState() override {}
    void SetState(qint32 ANewState) override { State = ANewState; }
};

class TDirectory : public TFrameDirectory {
public:
    TDirectory(TFrameTemplate& APost, TFrameTemplate& AExch, TFrameTemplate& ADust)
        : FPost(APost), FExch(AExch), FDust(ADust) {}
    TFrameTemplate* GetDevByNetAddr(quint8 A) const override { return Match(FPost, A); }
    TFrameTemplate* GetExtDevByNetAddr(quint8 A) const override { return Match(FExch, A); }
    TFrameTemplate* GetDustDevByNetAddr(quint8 A) const override { return Match(FDust, A); }
    quint8 GetBroadcastCode() override { return 0; }
    void FrameReplied(TFrameTemplate&) override {}

private:
    static TFrameTemplate* Match(TFrameTemplate& AFrame, quint8 AAddr) {
        return AAddr != 0 && AFrame.NetAddr == AAddr ? &AFrame : nullptr;
    }
    TFrameTemplate& FPost;
    TFrameTemplate& FExch;
    TFrameTemplate& FDust;
};

// Every reply handed on must be a whole packet with a good CRC, addressed to
// the frame it is handed to, within the handler's buffer.
class TCheckingSink : public TReceiveSink {
public:
    void ValidRx() override {}
    void BroadcastAnswer(quint8 AAddr, quint8) override {
        fuzz::Check(AAddr <= bus::kMaxDeviceAddr, "a broadcast answer names a bus address");
    }
    void FrameReply(TFrameTemplate& AFrame, const quint8* AData, int ACount) override {
        fuzz::Check(ACount >= 4 && ACount <= TReceiveHandler::kBufferSize,
                    "a reply lies within the receive buffer");
        fuzz::Check(bus::HasValidCrc(AData, ACount), "a reply handed on has a good CRC");
        fuzz::Check(AData[0] == AFrame.NetAddr, "a reply goes to the frame of its address");
        // The link thread copies the reply into the frame's buffer.
        fuzz::Check(ACount <= TFrameTemplate::kRxBufferSize, "a reply fits the frame's buffer");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    TLengthFrame post(bus::TDeviceKind::Post, input.Range(1, 29));
    TLengthFrame exch(bus::TDeviceKind::Exchange, input.Range(30, 34));
    TLengthFrame dust(bus::TDeviceKind::Dust, input.Range(35, 55));
    post.DevVersion = input.Range(0, 100);
    post.DevBoardVersion = input.Range(0, 10);
    exch.DevVersion = input.Range(0, 100);
    TDirectory directory(post, exch, dust);
    TCheckingSink sink;
    TReceiveHandler handler(directory, sink);
    handler.SetLinkMode(static_cast<bus::TDeviceKind>(input.Range(0, 2)));
    handler.SetDevVersion(input.Range(0, 1));
    handler.SetUseRFID(input.Bool());
    handler.SetUseBroadcastCode0(input.Bool());
    handler.SetBroadcastCode(input.Byte());

    while (input.Remaining() > 0) {
        const int step = input.Range(0, 15);
        if (step == 0) {
            // A new transmission: the link thread forgets what came before.
            handler.ResetCount();
            continue;
        }
        // Mostly small chunks, sometimes one larger than any packet.
        const int most = step == 1 ? 1100 : 64;
        const QByteArray chunk = input.Bytes(most);
        handler.HandleBytes(reinterpret_cast<const quint8*>(chunk.constData()),
                            static_cast<int>(chunk.size()));
        fuzz::Check(handler.Count() >= 0 && handler.Count() <= TReceiveHandler::kBufferSize,
                    "the collected count stays within the buffer");
    }
    return 0;
}
