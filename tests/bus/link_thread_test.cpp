/*
 * Runs the link thread against simulated devices and judges it by the packets they received, the
 * frames' counters and the link log. A typical test prepares frames, replies and faults, starts
 * the link and waits with WaitUntil, which also runs the main event loop through which replies
 * reach the frames. While the thread runs, frame fields are read under Locked; after StopLink they
 * are read directly. Rules that last seconds or longer are driven by FClock.Advance, so they take
 * no real time.
 */
#include "link_fixture.h"

#include <QCoreApplication>
#include <QThread>

using devsim::TFaults;

namespace {

// Count keeps its default, and the tests rely on the silence lasting until SetFaults replaces it;
// a test that needs a limited number sets Count on its copy.
TFaults Silent() {
    TFaults faults;
    faults.NoAnswer = true;
    return faults;
}

// "-10-" / "-23-" trace of the link log reduced to one letter per try:
// 's' for a try that sent, '.' for one that did not.
QString OfflineTries(const QStringList& ALines) {
    // Each "-10-" adds a dot and a following "-23-" turns that dot into 's', so a try stays one
    // letter: "-10-", "-10-", "-23-" gives ".s".
    QString tries;
    for (const QString& line : ALines) {
        if (line == "0:-10-") {
            tries += '.';
        } else if (line == "0:-23-" && !tries.isEmpty()) {
            tries[tries.size() - 1] = 's';
        }
    }
    return tries;
}

} // namespace

TEST_F(LinkFixture, EachCyclePollsTheNextFrame) {
    for (quint8 addr : {1, 2, 3}) {
        AddPost(addr).GoOnline();
    }
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return PolledAddresses().size() >= 6; }));
    // Only the first six are compared, because the link goes on polling while the test looks.
    EXPECT_EQ(PolledAddresses().mid(0, 6), QList<int>({1, 2, 3, 1, 2, 3}));
    // Broadcast priority switched off: no calls at all.
    EXPECT_TRUE(BroadcastCalls().isEmpty());
}

TEST_F(LinkFixture, PriorityFrameTakesThreeCyclesOutOfFour) {
    for (quint8 addr : {1, 2, 3}) {
        AddPost(addr).GoOnline();
    }
    // Set before the thread starts, so no lock is needed.
    FFrames[1]->Priority = 1;
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return PolledAddresses().size() >= 12; }));
    // Every fourth cycle the frame in turn is polled instead.
    EXPECT_EQ(PolledAddresses().mid(0, 12), QList<int>({2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 2, 3}));
}

TEST_F(LinkFixture, FourCommandsThenARequest) {
    TTestFrame& post = AddPost(1);
    post.GoOnline();
    for (int code = 0xA0; code < 0xAA; ++code) {
        post.Queue(static_cast<quint8>(code));
    }
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).size() >= 13; }));
    // Ten commands split into groups of 4, 4 and 2, each followed by the request 0x10, the default
    // code of AddPost: 13 packets.
    EXPECT_EQ(CodesTo(1).mid(0, 13), QList<int>({0xA0, 0xA1, 0xA2, 0xA3, 0x10, 0xA4, 0xA5, 0xA6,
                                                 0xA7, 0x10, 0xA8, 0xA9, 0x10}));
    // The last request leaves after the tenth answer was handled, so the counter is already final.
    EXPECT_EQ(Locked(post, [&] { return post.StatisticCmdTxOk; }), 10);
}

TEST_F(LinkFixture, CommandsStillGoOutWhenTheDeviceHasNothingToAsk) {
    // Without a request to send, the fifth command must not wait forever.
    TTestFrame& post = AddPost(1, 0);
    post.GoOnline();
    for (int code = 0xA0; code < 0xA6; ++code) {
        post.Queue(static_cast<quint8>(code));
    }
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).size() >= 6; }));
    // Compares the whole list, not a prefix, so a stray request packet would fail the test as
    // well.
    EXPECT_EQ(CodesTo(1), QList<int>({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
}

TEST_F(LinkFixture, UnansweredCommandIsResentThreeTimesThenDropped) {
    TTestFrame& post = AddPost(1, 0);
    post.GoOnline();
    FSim.WithDevice(1, [](devsim::TSimDevice& device) {
        // The device still records the command but does not answer this code. The cast holds
        // because AddPost creates its devices with AddGenericDevice.
        static_cast<devsim::TGenericDevice&>(device).SetSilent(0xA1);
    });
    post.Queue(0xA1);
    post.Queue(0xA2);
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).size() >= 5; }));
    // The next command goes out in the very visit that drops the first.
    EXPECT_EQ(CodesTo(1), QList<int>({0xA1, 0xA1, 0xA1, 0xA1, 0xA2}));
    // The device sees 0xA2 before its answer is counted, so the test waits for the counter before
    // it stops the link.
    ASSERT_TRUE(
        WaitUntil([&] { return Locked(post, [&] { return post.StatisticCmdTxOk; }) == 1; }));
    StopLink();
    EXPECT_EQ(FLog.Count("0 0:Повтор команды A100 (Пост №1/1)"), 3);
    EXPECT_EQ(FLog.Count("0 0:Нет ответа на команду A100 (Пост №1/1)"), 1);
    // One dropped command counts once, however many times it was sent.
    EXPECT_EQ(post.ErrorCmdNoTxCount, 1);
    EXPECT_EQ(post.ErrorLastCmdNoTx, 0xA1);
    EXPECT_EQ(post.StatisticCmdTxOk0Retry, 1);
}

TEST_F(LinkFixture, NoRetryCommandIsDroppedAtTheNextVisit) {
    TTestFrame& post = AddPost(1, 0);
    post.GoOnline();
    FSim.WithDevice(1, [](devsim::TSimDevice& device) {
        static_cast<devsim::TGenericDevice&>(device).SetSilent(0xA1);
    });
    // The last argument forbids re-sending: 0xA1 goes out once and the next visit drops it.
    post.Queue(0xA1, {}, 0, true);
    post.Queue(0xA2);
    StartLink();
    ASSERT_TRUE(
        WaitUntil([&] { return Locked(post, [&] { return post.StatisticCmdTxOk; }) == 1; }));
    StopLink();
    EXPECT_EQ(CodesTo(1), QList<int>({0xA1, 0xA2}));
    EXPECT_EQ(FLog.Count("0 0:Без повторов A100 (Пост №1/1)"), 1);
    // Dropping a command that allows no retry is not counted as an error.
    EXPECT_EQ(post.ErrorCmdNoTxCount, 0);
}

TEST_F(LinkFixture, StatisticsCountTheRetransmissionsBeforeTheAnswer) {
    // With request code 0 the post is sent commands only, so no poll can use up a reply that the
    // fault was meant for.
    TTestFrame& post = AddPost(1, 0);
    post.GoOnline();
    StartLink();
    // A reply lost in different ways before the command gets through.
    struct TCase {
        int Lost;
        TFaults Fault;
        int Ok0, Ok1, Ok2;
    };
    TFaults badCrc;
    badCrc.BadCrc = true;
    TFaults garbage;
    garbage.Garbage = QByteArray("\x01\x40\x13\x37\x00\xFF\x01\x40", 8);
    // The expected values add up over the cases, because all use one frame. An answer after 0, 1
    // or 2 re-sends raises its own counter; after 3 re-sends only the total grows, so the last row
    // repeats the one before.
    const TCase cases[] = {
        {0, TFaults(), 1, 0, 0},
        {1, badCrc, 1, 1, 0},
        {2, garbage, 1, 1, 1},
        {3, Silent(), 1, 1, 1},
    };
    int total = 0;
    for (const TCase& c : cases) {
        TFaults fault = c.Fault;
        fault.Count = c.Lost;
        // Set before the command is queued, since the link is already running and may send it at
        // once.
        FSim.SetFaults(1, fault);
        post.Queue(static_cast<quint8>(0x40 + c.Lost));
        ++total;
        ASSERT_TRUE(WaitUntil([&] {
            return Locked(post, [&] { return post.StatisticCmdTxOk; }) == total;
        })) << c.Lost;
        // Each lost reply costs one more transmission: with 3 lost the command is received 4
        // times.
        EXPECT_EQ(CodesTo(1).count(0x40 + c.Lost), c.Lost + 1);
        Locked(post, [&] {
            EXPECT_EQ(post.StatisticCmdTxOk0Retry, c.Ok0) << c.Lost;
            EXPECT_EQ(post.StatisticCmdTxOk1Retry, c.Ok1) << c.Lost;
            EXPECT_EQ(post.StatisticCmdTxOk2Retry, c.Ok2) << c.Lost;
            return 0;
        });
    }
    // 0 + 1 + 2 + 3 lost replies over the four cases.
    EXPECT_GE(FLog.Count("0:  >> Tx not answered"), 6);
}

TEST_F(LinkFixture, OfflineDeviceIsVisitedButSentToOnlyInItsBackoff) {
    // GoOnline is not called, so the device is off-line from the start.
    TTestFrame& post = AddPost(1);
    FSim.SetFaults(1, Silent());
    // A raw command goes out even to an off-line device.
    post.Queue(0x77, {}, 0, false, 1);
    StartLink();
    // Eight sends are the five at the beginning, the one that ends the first back-off and two
    // more, which gives at least two random gaps to check.
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("0:-23-") >= 8; }, 10000));
    StopLink();
    const QString tries = OfflineTries(FLog.Lines());
    // The raw command and its three re-sends; the visit that drops it sends
    // a request instead, then the back-off keeps quiet until its counter
    // passes 10; later gaps are random, from 1 to 10 quiet visits.
    ASSERT_TRUE(tries.startsWith("sssss.......s")) << tries.toStdString();
    // The expected start is 5 + 7 + 1 = 13 letters long; what follows it are the random gaps.
    const QStringList gaps = tries.mid(13).split('s', Qt::SkipEmptyParts);
    EXPECT_GE(gaps.size(), 2) << tries.toStdString();
    // The last gap is left out, because stopping the link may have cut it short.
    for (const QString& gap : gaps.mid(0, gaps.size() - 1)) {
        EXPECT_GE(gap.size(), 1) << tries.toStdString();
        EXPECT_LE(gap.size(), 10) << tries.toStdString();
    }
    // The first five sends are the raw command four times and a request; the sixth is the request
    // that ends the first back-off.
    EXPECT_EQ(CodesTo(1).mid(0, 6), QList<int>({0x77, 0x77, 0x77, 0x77, 0x10, 0x10}));
}

TEST_F(LinkFixture, SilentDeviceGoesOfflineAfterTenSecondsAndComesBack) {
    TTestFrame& post = AddPost(1);
    post.GoOnline();
    FSim.SetFaults(1, Silent());
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).size() >= 2; }));
    // Two polls without an answer do not put the device off-line while the manual clock stands
    // still.
    EXPECT_TRUE(Locked(post, [&] { return post.IsOnline(); }));
    FClock.Advance(10000);
    ASSERT_TRUE(WaitUntil([&] { return Locked(post, [&] { return !post.IsOnline(); }); }));
    Locked(post, [&] {
        EXPECT_EQ(post.StatisticOffline, 1);
        EXPECT_GE(post.ShowStateCalls, 1);
        return 0;
    });
    EXPECT_GE(FLog.Count("0 0:Нет ответа на опрос 10 (Пост №1/1)"), 1);
    // A default TFaults takes the silence away, so the device answers again.
    FSim.SetFaults(1, TFaults());
    ASSERT_TRUE(WaitUntil([&] { return Locked(post, [&] { return post.IsOnline(); }); }));
    StopLink();
    EXPECT_TRUE(post.OnlyMainThread);
    // Coming back does not change the count: it holds the one loss of connection.
    EXPECT_EQ(post.StatisticOffline, 1);
}

TEST_F(LinkFixture, ReplySplitOrTrickledReachesTheFrameWhole) {
    struct TCase {
        quint8 Code;
        QByteArray Data;
        QList<int> Pieces;
        QString LengthLine;
    };
    // With address, code and CRC the replies are 19 and 8 bytes long. The first breaks after 10
    // bytes; the second arrives byte by byte.
    const TCase cases[] = {
        {0x50, QByteArray(13, '\x02') + "Ok", {10}, " RXLENCHECK: (50) 10 == 19"},
        {0xE6, QByteArray("\x01\x02Ok"), {1, 1, 1, 1, 1, 1, 1}, " RxLenCheck: (E6) 7 == 6"},
    };
    // Eight single bytes 15 ms apart take about 105 ms, longer than the 60 ms the fixture allows.
    FSettings.TimeWaitLinkRx = 300;
    quint8 addr = 1;
    for (const TCase& c : cases) {
        TTestFrame& post = AddPost(addr, c.Code);
        post.GoOnline();
        FSim.WithDevice(addr, [&](devsim::TSimDevice& device) {
            static_cast<devsim::TGenericDevice&>(device).SetReply(c.Code, c.Data);
        });
        TFaults pieces;
        pieces.Pieces = c.Pieces;
        pieces.PieceGapMs = 15;
        FSim.SetFaults(addr, pieces);
        ++addr;
    }
    StartLink();
    ASSERT_TRUE(WaitUntil([&] {
        return Locked(*FFrames[0], [&] { return FFrames[0]->Replies.size(); }) >= 2 &&
               Locked(*FFrames[1], [&] { return FFrames[1]->Replies.size(); }) >= 2;
    }));
    StopLink();
    for (size_t i = 0; i < FFrames.size(); ++i) {
        const TCase& c = cases[i];
        // Frame i was added with address i + 1, so the whole reply can be rebuilt from the case
        // and compared byte for byte.
        const QByteArray whole = bus::WithCrc(QByteArray(1, char(i + 1)) + char(c.Code) + c.Data);
        EXPECT_EQ(FFrames[i]->Replies[0], whole) << i;
        EXPECT_GE(FLog.Count(c.LengthLine), 1) << c.LengthLine.toStdString();
    }
    // Every reply was awaited, none timed out.
    EXPECT_EQ(FLog.Count("0:  >> Tx not answered"), 0);
}

TEST_F(LinkFixture, StopDoesNotWaitForAMainThreadThatIsBusy) {
    TTestFrame& post = AddPost(1);
    post.GoOnline();
    StartLink();
    // The main thread takes no events: the first reply stays undelivered and
    // the link thread waits for it.
    for (int i = 0; i < 500 && FSim.Received().isEmpty(); ++i) {
        // Sleeps instead of calling WaitUntil, which would process events and so deliver the
        // reply.
        QThread::msleep(2);
    }
    ASSERT_FALSE(FSim.Received().isEmpty());
    // Gives the link thread time to read the answer and start waiting for the main thread.
    QThread::msleep(50);
    // Runs on the main thread itself, so a link thread that insisted on delivering first would
    // never finish.
    StopLink();
    // Runs whatever is still queued, so a reply handed over late would show up in the checks
    // below.
    QCoreApplication::processEvents();
    // The reply was withdrawn, not handed over after the stop.
    EXPECT_TRUE(post.Replies.isEmpty());
    EXPECT_EQ(FDirectory.RepliedCalls, 0);
}

class LinkBroadcastTest : public LinkFixture {
protected:
    LinkBroadcastTest() {
        // This constructor runs after that of LinkFixture, so it overrides the switch-off made
        // there.
        FSettings.DontUseBroadcastPriority = false;
        FSettings.UseRFID = true;
        FSettings.TimeBroadcastTx = 0;
    }

    // Packets after the first broadcast call that a device answered.
    QList<int> AddressesAfterAnswer() const {
        QList<int> addrs;
        bool answered = false;
        for (const devsim::TReceivedPacket& packet : FSim.Received()) {
            if (answered && packet.CrcOk && !packet.Broadcast) {
                addrs.append(static_cast<quint8>(packet.Bytes[0]));
            }
            // Updated after the test above, so the list starts with the first packet that follows
            // the answered call.
            answered = answered || (packet.Broadcast && packet.Answered);
        }
        return addrs;
    }
};

TEST_F(LinkBroadcastTest, CardRequestGetsAPriorityTurnThatFinishes) {
    AddPost(1).GoOnline();
    TTestFrame& caller = AddPost(2);
    caller.GoOnline();
    FSim.WithDevice(2, [](devsim::TSimDevice& device) {
        // Six data bytes with address, code and CRC make the 10 bytes expected of the reply below.
        static_cast<devsim::TGenericDevice&>(device).SetReply(0x53, "\x11\x22\x33\x44Ok");
    });
    FSim.SetAttention(2, 0x01);
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("0 PRIORITY FINISH  [2003] ") == 1; }));
    StopLink();
    EXPECT_EQ(FLog.Count("0 PRIORITY START  answer addr: 2 code: 01 [2001] "), 1);
    // The caller is served first after its answer, and attention bit 0x01 makes that first packet
    // the request 0x53.
    EXPECT_EQ(AddressesAfterAnswer().value(0), 2);
    EXPECT_EQ(CodesTo(2).value(0), 0x53);
    EXPECT_EQ(caller.StepBroadcastRx, 0);
    EXPECT_EQ(caller.Replies.value(0).size(), 10);
    EXPECT_EQ(FLog.Count("0:контроль этапа 53 этап 1"), 1);
    EXPECT_EQ(FLog.Count("PRIORITY CANCEL"), 0);
}

TEST_F(LinkBroadcastTest, ReceiptRequestRunsTheCheckAndEndsTheTurn) {
    AddPost(1).GoOnline();
    TTestFrame& caller = AddPost(2);
    caller.GoOnline();
    // Both bits are set, but the check belonging to 0x02 ends the turn, so the status request 0x50
    // that 0x04 alone would cause is not sent.
    FSim.SetAttention(2, 0x02 | 0x04);
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("0 PRIORITY FINISH  [2003] ") == 1; }));
    StopLink();
    EXPECT_EQ(caller.ChecksProduced, 1);
    EXPECT_FALSE(CodesTo(2).contains(0x50));
}

TEST_F(LinkBroadcastTest, UnfinishedTurnIsCancelledAfterTwoSeconds) {
    AddPost(1).GoOnline();
    TTestFrame& caller = AddPost(2);
    caller.GoOnline();
    FSim.WithDevice(2, [](devsim::TSimDevice& device) {
        static_cast<devsim::TGenericDevice&>(device).SetReply(0x50, QByteArray(13, 0) + "Ok");
    });
    // Bit 0x04 alone starts a turn that the simulated replies do not bring to an end.
    FSim.SetAttention(2, 0x04);
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return AddressesAfterAnswer().size() >= 6; }));
    // The status request goes first; the turn then holds the link.
    EXPECT_EQ(CodesTo(2).value(0), 0x50);
    // Six packets in a row go to device 2 and none to device 1, although both are on-line.
    EXPECT_EQ(AddressesAfterAnswer().mid(0, 6), QList<int>({2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(Locked(caller, [&] { return caller.StepBroadcastRx; }), 5);
    // The clock stood still until now, so the turn could not time out earlier.
    FClock.Advance(2000);
    ASSERT_TRUE(
        WaitUntil([&] { return FLog.Count("0 PRIORITY CANCEL !!! TIMEOUT [2002] ") == 1; }));
    // Device 1 appears among the packets only once the turn has been given up.
    ASSERT_TRUE(WaitUntil([&] { return AddressesAfterAnswer().contains(1); }));
    StopLink();
    EXPECT_EQ(caller.StepBroadcastRx, 0);
}

TEST_F(LinkBroadcastTest, AnswerFromAnAddressOffThisPortEndsTheTurnAtOnce) {
    AddPost(1).GoOnline();
    // A device the simulator plays but no frame of this link has.
    FSim.AddGenericDevice(9);
    FSim.SetAttention(9, 0x01);
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("0 PRIORITY CANCEL !!! NO DEVICE 9") == 1; }));
    // Further calls and polls of device 1 show that the link went on working after the cancelled
    // turn.
    ASSERT_TRUE(WaitUntil([&] { return BroadcastCalls().size() >= 3 && CodesTo(1).size() >= 2; }));
    StopLink();
    EXPECT_EQ(FLog.Count("0 PRIORITY START  answer addr: 9 code: 01 [2001] "), 1);
    // With no frame for address 9 the link has nothing to send there; only the broadcast call
    // reached it.
    EXPECT_TRUE(CodesTo(9).isEmpty());
}

TEST_F(LinkBroadcastTest, CallsAlternateWithCodeZero) {
    FSettings.UseBroadcastCode0 = true;
    AddPost(1).GoOnline();
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return BroadcastCalls().size() >= 4; }));
    const QList<QByteArray> calls = BroadcastCalls().mid(0, 4);
    const QByteArray zero = bus::MakeBroadcastCall(0);
    const QByteArray code = bus::MakeBroadcastCall(0xAE);
    // Calls take turns, starting with code 0.
    EXPECT_EQ(calls, QList<QByteArray>({zero, code, zero, code}));
    // The code was fetched once and used for several calls.
    EXPECT_EQ(FLog.Count("0 GET Broadcast: AE"), 1);
    // The code is asked for again after an hour.
    FClock.Advance(3600 * 1000);
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("0 GET Broadcast: AE") == 2; }));
    StopLink();
    EXPECT_EQ(FDirectory.BroadcastCodeCalls, 2);
    EXPECT_TRUE(FDirectory.OnlyMainThread);
}

TEST_F(LinkBroadcastTest, VotedCodeWhenNoneIsConfigured) {
    // Zero means that no code is configured, so the code comes from the frames; the only post here
    // carries 0x5A and decides alone.
    FDirectory.ConfiguredCode = 0;
    TTestFrame& post = AddPost(1);
    post.GoOnline();
    post.IsBroadcastRequested = true;
    post.DevBroadcastCommandCode = 0x5A;
    FSim.SetAttention(1, 0x04);
    FSim.WithDevice(1, [](devsim::TSimDevice& device) {
        static_cast<devsim::TGenericDevice&>(device).SetReply(0x50, QByteArray(13, 0) + "Ok");
    });
    StartLink();
    // Request 0x50 follows from attention bit 0x04, so seeing it proves that the answer to the
    // call was accepted.
    ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).contains(0x50); }));
    StopLink();
    EXPECT_EQ(BroadcastCalls().value(0), bus::MakeBroadcastCall(0x5A));
    // The answer carries the voted code and is recognised.
    EXPECT_EQ(FLog.Count("0 PRIORITY START  answer addr: 1 code: 04 [2001] "), 1);
}

TEST_F(LinkFixture, SilentPortIsReopenedEveryThirtySeconds) {
    AddPost(1).GoOnline();
    FSim.SetFaults(1, Silent());
    StartLink();
    ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).size() >= 1; }));
    for (int round = 1; round <= 2; ++round) {
        // Each round moves the clock by another 30 s and expects exactly one more reopening.
        FClock.Advance(30000);
        ASSERT_TRUE(WaitUntil([&] { return FLog.Count(" REINIT COM PORT!!!! ") == round; }));
        // The port works again after being re-opened.
        const qsizetype before = CodesTo(1).size();
        // The earlier count was taken after the reopening was logged, so growth means the reopened
        // port is sending.
        ASSERT_TRUE(WaitUntil([&] { return CodesTo(1).size() > before; }));
    }
    // The text awaited above is also part of the failure line, so this check is what shows that
    // the reopenings succeeded.
    EXPECT_EQ(FLog.Count("ERROR REINIT COM PORT!!!! [2200]"), 0);
}

TEST_F(LinkFixture, PortThatCannotOpenIsRetriedAndStopStillWorks) {
    AddPost(1).GoOnline();
    StartLink("/nonexistent/ttyBUS9");
    // The clock moves only once the thread has begun, so the 30 s fall within its run.
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("0 Begin Link") == 1; }));
    FClock.Advance(30000);
    ASSERT_TRUE(WaitUntil([&] { return FLog.Count("ERROR REINIT COM PORT!!!! [2200]") == 1; }));
    StopLink();
    // The link was given another path, so nothing may have reached the simulator.
    EXPECT_TRUE(FSim.Received().isEmpty());
}

TEST_F(LinkFixture, IdleCyclesSleepWithoutAPortOrWithoutDevices) {
    // Takes away the per-device wait, so that it cannot hide a cycle that spins.
    FSettings.DeviceLinkTimeout = 0;
    struct TCase {
        const char* Name;
        bool WithDevice;
        QString Port;
    };
    // The case without devices has to come first: a post added by AddPost stays in the fixture for
    // the following cases.
    const TCase cases[] = {
        {"no devices", false, {}},
        {"no port", true, "/nonexistent/ttyBUS9"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.WithDevice) {
            AddPost(1).GoOnline();
        }
        StartLink(c.Port);
        // Makes sure the thread is already cycling, so its start-up is not part of the measured
        // half second.
        ASSERT_TRUE(WaitUntil([&] { return FLink->CyclesRun() > 0; }));
        const qint64 before = FLink->CyclesRun();
        QThread::msleep(500);
        // A sleeping cycle takes tens of milliseconds; a spinning one runs
        // hundreds of thousands of times in half a second.
        EXPECT_LT(FLink->CyclesRun() - before, 100);
        StopLink();
    }
}
