/*
 * Runs a single post frame without a link thread: replies are written straight into its receive
 * buffer and commands are read straight from its transmit ring. SetUp installs the clock and saves
 * the configuration before the frame is built on them, and TearDown destroys the frame before it
 * gives both back.
 */
#include "post_test_support.h"

#include "bus/packet.h"

#include <cstring>

void PostFixture::SetUp() {
    InstallClock(&FClock);
    FSavedConfig = Config.Snapshot();
    Config.Update([](TConfigData& c) {
        c = DefaultConfigData();
        c.DevicesCount = 1;
        TDeviceData post = DefaultDeviceData();
        post.NetAddr = 5;
        c.DeviceData = {post};
    });
    StartedAgo(120000);
    FFrame = std::make_unique<TFrameDevice>(0, 5);
    FFrame->SetDataSink(&FSink);
}

void PostFixture::TearDown() {
    FFrame.reset();
    Config.Update([this](TConfigData& c) { c = *FSavedConfig; });
    InstallClock(nullptr);
}

void PostFixture::StartedAgo(qint64 AMs) {
    // The clock value is in days, so 120000 ms are taken off as about 0.00139.
    TFrameDevice::SetProgramStartTime(FClock.NowValue() - AMs / date_time::kMsPerDay);
}

void PostFixture::Reply(quint8 ACode, const QByteArray& AData) {
    QByteArray packet;
    packet.append(char(FFrame->NetAddr));
    packet.append(char(ACode));
    packet.append(AData);
    packet = bus::WithCrc(packet);
    std::lock_guard lock(FFrame->Mutex());
    std::memcpy(FFrame->BufferRx, packet.constData(), size_t(packet.size()));
    FFrame->CountRx = int(packet.size());
    FFrame->RxData();
    FFrame->ShowState();
}

QList<QByteArray> PostFixture::Queued() const {
    QList<QByteArray> packets;
    int index = FFrame->StartTx;
    // Goes once round the ring from the head and skips empty slots instead of stopping there, so
    // packets behind a gap are still listed.
    for (int step = 0; step < TFrameTemplate::kTxRingSize; ++step) {
        const TBuf& slot = FFrame->BufferTx[index];
        if (slot.Len != 0) {
            packets.append(QByteArray(reinterpret_cast<const char*>(slot.Buf), slot.Len));
        }
        index = (index + 1) % TFrameTemplate::kTxRingSize;
    }
    return packets;
}

QList<int> PostFixture::QueuedCodes() const {
    QList<int> codes;
    for (const QByteArray& packet : Queued()) {
        // Byte 0 is the address and byte 1 the code; the cast keeps codes from 0x80 up from
        // turning negative where char is signed.
        codes.append(quint8(packet[1]));
    }
    return codes;
}

void PostFixture::ClearQueue() {
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        FFrame->ClearTxBuf(i);
    }
    FFrame->StartTx = FFrame->EndTx = 0;
}

void PostFixture::MarkHeadSent() {
    if (PBuf head = FFrame->GetStartTxBuf()) {
        head->State = 1;
    }
}

QByteArray WithOk(const QByteArray& AData) {
    return AData + "Ok";
}
