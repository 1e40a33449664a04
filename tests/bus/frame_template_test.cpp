/*
 * Checks the frame's ring of 100 command slots directly, with no link thread or port. Queue fills
 * the slot at EndTx and moves it on, GetStartTxBuf finds the oldest occupied slot and keeps its
 * index in StartTx, and a Len of 0 marks a free slot. Where a command has to be in flight, the
 * test plays the sender by setting State to 1.
 */
#include "bus_test_support.h"
#include "test_frame.h"

#include <gtest/gtest.h>

using bus::TDeviceKind;

namespace {

class FrameTemplateTest : public testing::Test {
protected:
    // Declared before the frame, so the log is open before the frame is built and closes after it
    // is destroyed.
    TLinkLogCapture FLog;
    TTestFrame FFrame{TDeviceKind::Post, 4, 0x0C};
};

} // namespace

TEST_F(FrameTemplateTest, HundredFirstCommandClearsTheFullRing) {
    for (int i = 0; i < 100; ++i) {
        FFrame.Queue(static_cast<quint8>(0x30 + i % 50));
    }
    // After 100 commands EndTx has wrapped to 0, the same value as in an empty ring; only the Len
    // of slot 99 shows that the ring is full.
    EXPECT_EQ(FFrame.EndTx, 0);
    EXPECT_NE(FFrame.BufferTx[99].Len, 0);
    EXPECT_EQ(FLog.Count("Overflow Tx:"), 0);

    FFrame.Queue(0x99);
    EXPECT_EQ(FLog.Count("Overflow Tx: 4 / 0C"), 1);
    // The overflow discards all 100 waiting commands, and the new one takes slot 0.
    EXPECT_EQ(FFrame.StartTx, 0);
    EXPECT_EQ(FFrame.EndTx, 1);
    for (int i = 1; i < 100; ++i) {
        ASSERT_EQ(FFrame.BufferTx[i].Len, 0) << i;
    }
    const PBuf head = FFrame.GetStartTxBuf();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Buf[1], 0x99);
}

// The commands take slots 0 to 4. Dropping 0x32 empties 1 and 3, dropping 0x31 moves the head to
// 2, and clearing slot 2 makes the search jump over 3 to 4.
TEST_F(FrameTemplateTest, HeadSkipsHolesLeftByDrop) {
    FFrame.Queue(0x31);
    FFrame.Queue(0x32);
    FFrame.Queue(0x33);
    FFrame.Queue(0x32);
    FFrame.Queue(0x34);

    // A hole in the middle: the head stays, later the search jumps it.
    FFrame.DropCommandTxBuf(0x32);
    EXPECT_EQ(FLog.Count("DROP COMMAND Tx: 4 / 0C CMD: 32"), 1);
    EXPECT_EQ(FFrame.GetStartTxBuf()->Buf[1], 0x31);

    // Dropping the head's code moves the head to the next occupied slot.
    FFrame.DropCommandTxBuf(0x31);
    const PBuf head = FFrame.GetStartTxBuf();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Buf[1], 0x33);
    EXPECT_EQ(FFrame.StartTx, 2);

    FFrame.ClearTxBuf(FFrame.StartTx);
    EXPECT_EQ(FFrame.GetStartTxBuf()->Buf[1], 0x34);
    FFrame.ClearTxBuf(FFrame.StartTx);
    EXPECT_EQ(FFrame.GetStartTxBuf(), nullptr);
}

TEST_F(FrameTemplateTest, HeadFoundAcrossTheWrap) {
    // Each round fills slot i and frees it again, so EndTx reaches 98 while the ring stays empty.
    for (int i = 0; i < 98; ++i) {
        FFrame.Queue(0x40);
        FFrame.ClearTxBuf(i);
    }
    FFrame.Queue(0x41); // slot 98
    EXPECT_EQ(FFrame.GetStartTxBuf()->Buf[1], 0x41);
    EXPECT_EQ(FFrame.StartTx, 98);
    FFrame.Queue(0x42); // slot 99
    FFrame.Queue(0x43); // slot 0
    FFrame.ClearTxBuf(98);
    FFrame.ClearTxBuf(99);
    const PBuf head = FFrame.GetStartTxBuf();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Buf[1], 0x43);
    EXPECT_EQ(FFrame.StartTx, 0);
}

TEST_F(FrameTemplateTest, PriorityFollowsTheSlotInFlight) {
    // The third argument is the priority; queueing raises the frame's priority at once, and
    // CheckPriority works it out anew.
    FFrame.Queue(0x53, {}, 1);
    EXPECT_EQ(FFrame.Priority, 1);
    FFrame.Queue(0x54, {}, 0);
    FFrame.CheckPriority();
    // Nothing sent yet: only a slot in flight keeps the priority.
    EXPECT_EQ(FFrame.Priority, 0);
    FFrame.GetStartTxBuf()->State = 1;
    FFrame.CheckPriority();
    EXPECT_EQ(FFrame.Priority, 1);
    FFrame.ClearTxBuf(FFrame.StartTx);
    EXPECT_EQ(FFrame.Priority, 0);
    // Indexes outside 0 to 99 are ignored, so 0x54 in slot 1 survives.
    FFrame.ClearTxBuf(100);
    FFrame.ClearTxBuf(-1);
    EXPECT_NE(FFrame.BufferTx[1].Len, 0);
}

TEST_F(FrameTemplateTest, AnswerAcceptedOnlyForTheCommandInFlight) {
    FFrame.Queue(0x81, QByteArray(4, '\x01'));
    // Not sent yet.
    FFrame.AcceptAnswer(0x81, true);
    EXPECT_EQ(FFrame.StatisticCmdTxOk, 0);
    FFrame.GetStartTxBuf()->State = 1;
    // Another code, or no acknowledgement.
    FFrame.AcceptAnswer(0x80, true);
    FFrame.AcceptAnswer(0x81, false);
    EXPECT_EQ(FFrame.StatisticCmdTxOk, 0);
    // The right code, in flight and acknowledged: the command is counted, its slot freed and the
    // head moved to 1.
    FFrame.AcceptAnswer(0x81, true);
    EXPECT_EQ(FFrame.StatisticCmdTxOk, 1);
    EXPECT_EQ(FFrame.StatisticCmdTxOk0Retry, 1);
    EXPECT_EQ(FFrame.GetStartTxBuf(), nullptr);
    EXPECT_EQ(FFrame.StartTx, 1);
}
