/*
 * Checks the packet splitter on its own, then the device simulator through a QSerialPort opened on
 * its station path. The simulator test sends a good packet, a damaged one, one for an unknown
 * address and two broadcast calls, waiting between them so that the records keep a known order.
 * Their flags are compared after the simulator has stopped.
 */
#include "bus/packet.h"
#include "bus_test_support.h"
#include "device_simulator.h"
#include "packet_splitter.h"

#include <QSerialPort>
#include <gtest/gtest.h>

// The packet is 3 bytes plus 2 of CRC. The first 3 alone are not complete; the other 2 finish it
// and leave nothing pending. Four bytes without a matching CRC are never complete and come out
// only through TakePending.
TEST(PacketSplitterTest, CutsOnTheCrcAndOnQuiet) {
    devsim::TPacketSplitter splitter;
    const QByteArray packet = bus::WithCrc(QByteArray("\x05\x50\x01", 3));
    QByteArray taken;
    splitter.Append(packet.constData(), 3);
    EXPECT_FALSE(splitter.TakeComplete(&taken));
    splitter.Append(packet.constData() + 3, 2);
    ASSERT_TRUE(splitter.TakeComplete(&taken));
    EXPECT_EQ(taken, packet);
    EXPECT_FALSE(splitter.HasPending());

    splitter.Append("\x05\x50\x01\x02", 4);
    EXPECT_FALSE(splitter.TakeComplete(&taken));
    EXPECT_EQ(splitter.TakePending(), QByteArray("\x05\x50\x01\x02", 4));
}

TEST(DeviceSimulatorTest, AnswersGoodPacketsAndRecordsBadOnes) {
    devsim::TDeviceSimulator sim;
    QString error;
    ASSERT_TRUE(sim.Open({}, 57600, &error)) << error.toStdString();
    // The reply is given without address, code and CRC: 2 + 4 + 2 makes the 8 bytes read below.
    sim.AddGenericDevice(7).SetReply(0x22, "xyOk");
    sim.Start();

    QSerialPort port(sim.StationPath());
    port.setBaudRate(57600);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    const auto send = [&](const QByteArray& ABytes) {
        port.write(ABytes);
        port.waitForBytesWritten(1000);
    };
    const auto readReply = [&](int ASize) {
        QByteArray got;
        // A second of silence ends the loop, so a missing reply fails the comparison instead of
        // hanging the test.
        while (got.size() < ASize && port.waitForReadyRead(1000)) {
            got += port.readAll();
        }
        return got;
    };

    send(bus::WithCrc(QByteArray("\x07\x22", 2)));
    EXPECT_EQ(readReply(8), bus::WithCrc(QByteArray("\x07\x22xyOk", 6)));

    // A bad CRC and a packet for nobody: recorded, not answered.
    QByteArray bad = bus::WithCrc(QByteArray("\x07\x23", 2));
    // Flips one bit in the last of the 4 bytes, which spoils the CRC but leaves address and code
    // intact.
    bad[3] = static_cast<char>(bad[3] ^ 1);
    send(bad);
    ASSERT_TRUE(WaitUntil([&] { return sim.Received().size() == 2; }));
    send(bus::WithCrc(QByteArray("\x08\x22", 2)));
    ASSERT_TRUE(WaitUntil([&] { return sim.Received().size() == 3; }));

    // A broadcast call is answered by the device that wants attention.
    sim.SetAttention(7, 0x01);
    send(bus::MakeBroadcastCall(0xAE));
    // Seven bytes: the call's code, address 7, the attention bits, two zeros and the CRC.
    EXPECT_EQ(readReply(7), bus::WithCrc(QByteArray("\xAE\x07\x01\x00\x00", 5)));
    ASSERT_TRUE(WaitUntil([&] { return sim.Received().size() == 4; }));
    // Only once: the next call goes unanswered.
    send(bus::MakeBroadcastCall(0xAE));
    ASSERT_TRUE(WaitUntil([&] { return sim.Received().size() == 5; }));
    sim.Stop();

    const QList<devsim::TReceivedPacket> got = sim.Received();
    EXPECT_TRUE(got[0].CrcOk && got[0].Answered);
    EXPECT_FALSE(got[1].CrcOk);
    EXPECT_EQ(got[1].Bytes, bad);
    EXPECT_FALSE(got[1].Answered);
    EXPECT_TRUE(got[2].CrcOk);
    EXPECT_FALSE(got[2].Answered);
    EXPECT_TRUE(got[3].Broadcast && got[3].Answered);
    EXPECT_TRUE(got[4].Broadcast);
    EXPECT_FALSE(got[4].Answered);
    // Of the five records only the first counts for device 7; the damaged packet does not, though
    // its first byte is 7.
    EXPECT_EQ(sim.ReceivedBy(7).size(), 1);
}
