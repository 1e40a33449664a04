#pragma once

#include "bus/link_settings.h"
#include "bus/link_thread.h"
#include "bus_test_support.h"
#include "data/clock.h"
#include "device_simulator.h"
#include "test_frame.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A link thread on a real pseudo-terminal with simulated devices on the
// other end, the manual clock for the timed rules and short waits.
class LinkFixture : public testing::Test {
protected:
    LinkFixture();
    void SetUp() override;
    void TearDown() override;

    // A post frame on the link and a generic device at the same address.
    TTestFrame& AddPost(quint8 AAddr, quint8 ARequestCode = 0x10);
    void StartLink(const QString& APortName = {});
    void StopLink();

    // Command codes of the good packets the devices at `AAddr` received.
    QList<int> CodesTo(quint8 AAddr) const;
    // Addresses of the good non-broadcast packets, in order.
    QList<int> PolledAddresses() const;
    QList<QByteArray> BroadcastCalls() const;
    // Reads frame fields under the frame's lock.
    template <class F> auto Locked(TTestFrame& AFrame, F AReader) {
        std::lock_guard lock(AFrame.Mutex());
        return AReader();
    }

    TManualClock FClock{QDateTime(QDate(2026, 3, 2), QTime(9, 30))};
    TLinkLogCapture FLog;
    devsim::TDeviceSimulator FSim;
    TTestDirectory FDirectory;
    TLinkSettings FSettings;
    std::vector<std::unique_ptr<TTestFrame>> FFrames;
    std::unique_ptr<TLinkThread> FLink;
};
