// A wash post's reply handling (`RxData`), fed reply after reply through its
// frame as the link thread hands them over, between the commands and
// requests that go out and the time that passes.

#include "data/clock.h"
#include "data/config.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_data_sink.h"
#include "frame_feed.h"

#include <memory>

namespace {

class TQuietSink : public TPostDataSink {
public:
    bool AddLogDB(int, const QString&, int, int) override { return true; }
    void UpdateDeviceCounter(int, int, int) override {}
    bool FindRFIDCardByNumber(quint32 ANumber, qint32* ABalance) override {
        *ABalance = 500;
        return ANumber % 2 == 1;
    }
    void RequestRFIDCardBalance(quint32 ANumber, QObject*,
                                std::function<void(bool, qint32)> ADone) override {
        qint32 balance = 0;
        const bool found = FindRFIDCardByNumber(ANumber, &balance);
        ADone(found, balance);
    }
    quint64 CardBalanceGeneration() const override { return 0; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartFrameTarget();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    fuzz::TInput input(AData, ASize);
    fuzz::TInputClock clock;
    const int devVersionSetting = input.Range(0, 1);
    const int useRFID = input.Range(0, 1);
    Config.Update([&](TConfigData& c) {
        c = fuzz::Defaults().Config;
        c.DevVersion = devVersionSetting;
        c.UseRFID = useRFID;
        c.DevicesCount = 1;
        TDeviceData post = fuzz::Defaults().Post;
        post.NetAddr = 5;
        c.DeviceData = {post};
    });
    TFrameDevice::SetProgramStartTime(clock.NowValue() - 120000.0 / date_time::kMsPerDay);
    TQuietSink sink;
    auto frame = std::make_unique<TFrameDevice>(0, 5);
    frame->SetDataSink(&sink);
    frame->DevVersion = input.Range(0, 100);
    frame->DevBoardVersion = input.Range(0, 10);
    TFrameDevice* raw = frame.get();
    // The receipt reply is read by the money part from the frame's buffer:
    // the "Ok" it is pointed at must lie inside the reply.
    frame->Hooks.CheckReply = [raw](const quint8* AReply, int AOkPos) {
        const auto offset = AReply - raw->BufferRx;
        fuzz::Check(offset >= 0 && AOkPos >= 0 && offset + AOkPos + 2 <= raw->CountRx,
                    "the receipt reply's \"Ok\" lies inside the reply");
    };
    frame->Hooks.CommandAcknowledged = [](const quint8*, int ALen) {
        fuzz::Check(ALen >= 0 && ALen <= TBuf::kSize, "an acknowledged command fits its slot");
    };
    fuzz::RunFrame(std::move(frame), input, clock, 80, [] { fuzz::RunEvents(); });
    return 0;
}
