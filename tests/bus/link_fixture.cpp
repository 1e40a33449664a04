/*
 * Joins a link thread, its frames and a device simulator for one test. Frames are added before
 * StartLink, which hands the thread the ones present at that moment. TearDown goes in reverse
 * order of use: the link stops first, then the simulator, and last the manual clock is withdrawn,
 * so no pointer to this fixture's clock stays installed.
 */
#include "link_fixture.h"

LinkFixture::LinkFixture() {
    FSettings.StartDelayMs = 0;
    FSettings.DeviceLinkTimeout = 2;
    FSettings.TimeWaitLinkRx = 60;
    FSettings.TimeWaitBroadcastRx = 20;
    FSettings.DontUseBroadcastPriority = true;
}

void LinkFixture::SetUp() {
    InstallClock(&FClock);
    QString error;
    // A failed assertion here skips the test body, while TearDown still runs.
    ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
    FSim.Start();
}

void LinkFixture::TearDown() {
    StopLink();
    FSim.Stop();
    InstallClock(nullptr);
}

// Frames are held by unique_ptr, so the returned reference and the directory's pointer stay valid
// when the vector grows.
TTestFrame& LinkFixture::AddPost(quint8 AAddr, quint8 ARequestCode) {
    FFrames.push_back(std::make_unique<TTestFrame>(
        bus::TDeviceKind::Post, static_cast<qint32>(FDirectory.Posts.size()), AAddr, ARequestCode));
    FDirectory.Posts.append(FFrames.back().get());
    FSim.AddGenericDevice(AAddr);
    return *FFrames.back();
}

void LinkFixture::StartLink(const QString& APortName) {
    FLink = std::make_unique<TLinkThread>(FSettings, FDirectory);
    FLink->Id = "0";
    FLink->ComPortName = APortName.isEmpty() ? FSim.StationPath() : APortName;
    for (const auto& frame : FFrames) {
        FLink->FrameArr.append(frame.get());
    }
    FLink->NumberDevices = static_cast<qint32>(FLink->FrameArr.size());
    FLink->start();
}

// May be called twice: after a test's own call, TearDown finds FLink empty and does nothing.
void LinkFixture::StopLink() {
    if (FLink) {
        FLink->Stop();
        FLink.reset();
    }
}

QList<int> LinkFixture::CodesTo(quint8 AAddr) const {
    QList<int> codes;
    for (const QByteArray& packet : FSim.ReceivedBy(AAddr)) {
        // The code is the second byte. Without the cast, 0xA1 would become -95 where char is
        // signed.
        codes.append(static_cast<quint8>(packet[1]));
    }
    return codes;
}

QList<int> LinkFixture::PolledAddresses() const {
    QList<int> addrs;
    for (const devsim::TReceivedPacket& packet : FSim.Received()) {
        if (packet.CrcOk && !packet.Broadcast) {
            addrs.append(static_cast<quint8>(packet.Bytes[0]));
        }
    }
    return addrs;
}

QList<QByteArray> LinkFixture::BroadcastCalls() const {
    QList<QByteArray> calls;
    for (const devsim::TReceivedPacket& packet : FSim.Received()) {
        if (packet.Broadcast) {
            calls.append(packet.Bytes);
        }
    }
    return calls;
}
