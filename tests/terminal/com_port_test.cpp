/*
 * Exercises TComPort mostly over a pseudo-terminal pair: the port opens the slave side while the
 * test plays the device at the master side. What the reader thread finds reaches the test through
 * the port's signals, so tests wait with WaitUntil before they check it. Two tests use a fake
 * driver instead, whose shared state they steer and inspect. Parameters have to be set before
 * Open, and reading or repeated writing is started after it.
 */
#include "terminal/core/com_port.h"
#include "terminal/core/port_list.h"
#include "terminal/core/port_threads.h"
#include "terminal/pty_pair.h"
#include "terminal/terminal_test_support.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture for each test, so neither port settings nor collected warnings
// carry over from one test to the next.
class ComPortTest : public testing::Test {
protected:
    // Only names the port; opening is left to the tests, since parameters cannot be changed once
    // it is open.
    ComPortTest() { Port.Prm().SetName(Pty.SlavePath()); }

    void OpenAndListen() {
        Port.Open();
        Port.StartRead();
    }

    // The order matters: members are destroyed in reverse, so the port goes away while its
    // pseudo-terminal still exists.
    TPtyPair Pty;
    TComPort Port;
    QStringList Warnings;
    // A connection without a receiver object calls the lambda directly in the emitting thread, so
    // a test can compare Warnings right after the call that raised them.
    QMetaObject::Connection FWarnings =
        QObject::connect(&Port, &TComPort::Warning, [this](const QString& t) { Warnings << t; });
};

TEST_F(ComPortTest, MissingPortRaisesSystemTextAndStaysClosed) {
    Port.Prm().SetName(QStringLiteral("/dev/trelvin-no-such-port"));
    try {
        Port.Open();
        FAIL() << "opened a missing port";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), qt_error_string(ENOENT));
    }
    EXPECT_FALSE(Port.Connected());
    // Closing a port that never opened must not throw.
    Port.Close();
}

TEST_F(ComPortTest, UnusableLineSettingsAreRefusedBeforeOpening) {
    // The system's terminal settings know 5 to 8 data bits, so 4 cannot be expressed.
    Port.Prm().SetByteSize(4);
    EXPECT_THROW(Port.Open(), EComPortError);
    Port.Prm().SetByteSize(8);
    // The stop bits are given as a code, not a count: 1 means 1.5 stop bits, as the expected
    // message shows.
    Port.Prm().SetStopBits(1);
    try {
        Port.Open();
        FAIL() << "1.5 stop bits accepted";
    } catch (const EComPortError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("1.5 стоповых бита")));
    }
    EXPECT_FALSE(Port.Connected());
}

TEST_F(ComPortTest, ParametersAreLockedWhileOpen) {
    Port.Open();
    try {
        Port.Prm().SetBaudRate(19200);
        FAIL() << "changed an open port";
    } catch (const EComPortError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Попытка изменнения параметров открытого порта"));
    }
    // Still the rate the port started with: the refused setter must leave the old value in place.
    EXPECT_EQ(Port.Prm().BaudRate(), 9600u);
    Port.Close();
    Port.Prm().SetBaudRate(19200);
    EXPECT_EQ(Port.Prm().BaudRate(), 19200u);
}

TEST_F(ComPortTest, DcbDumpShowsOldAndWrittenBlocks) {
    Port.Prm().SetParity(0);
    Port.Open();
    const QStringList none = Port.DcbInfo();
    // Three heading lines, 28 lines of the old block, a blank line with three more heading lines,
    // then 28 lines of the written block.
    ASSERT_GE(none.size(), 3 + 28 + 4 + 28);
    EXPECT_EQ(none.mid(0, 3), QStringList({"=======", "Old DCB:", "======="}));
    const int written = none.indexOf(QStringLiteral("Trelvin DCB:"));
    ASSERT_GT(written, 0);
    EXPECT_EQ(none[written - 2], QString());
    EXPECT_TRUE(none.contains(QStringLiteral("dcb.Flags = 1(DEC) 00000001(HEX) 1 (BIN)")));
    // Counted from the title: +1 is the line closing the heading, +2 the block length, +3 the rate
    // and +4 the flags.
    EXPECT_EQ(none[written + 3], QStringLiteral("dcb.BaudRate = 9600"));
    Port.Close();

    Port.Prm().SetParity(2);
    Port.Prm().SetBaudRate(115200);
    Port.Open();
    const QStringList even = Port.DcbInfo();
    const int at = even.indexOf(QStringLiteral("Trelvin DCB:"));
    // With parity on, the fParity bit (2) joins fBinary (1), which gives 3; without parity the
    // flags above were 1.
    EXPECT_EQ(even[at + 4], QStringLiteral("dcb.Flags = 3(DEC) 00000003(HEX) 11 (BIN)"));
    EXPECT_TRUE(even.contains(QStringLiteral("dcb.XonLim = 4096")));
    EXPECT_TRUE(even.contains(QStringLiteral("dcb.Parity = 2")));
    // The system's settings follow the block (a pseudo-terminal keeps no
    // parity, so only the rate and the raw mode show).
    const int fd =
        ::open(Pty.SlavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Terminal settings belong to the device and not to a descriptor, so this second descriptor
    // sees what the port has set. If the device cannot be opened again, the check is skipped.
    if (fd >= 0) {
        termios t{};
        ASSERT_EQ(::tcgetattr(fd, &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
        EXPECT_FALSE(t.c_lflag & ICANON);
        ::close(fd);
    }
}

TEST(DcbDumpTest, LabelsAndValues) {
    TDcb dcb;
    dcb.BaudRate = 9600;
    dcb.Flags = 0x5011; // binary, DTR enable, RTS enable, abort on error
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 8;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.EofChar = 0x1A;
    // 20497 is 16384 + 4096 + 16 + 1. The hexadecimal text is padded to eight digits, the binary
    // one is not padded. The lists are compared whole, so the order and number of lines count as
    // well.
    const QStringList expected = {
        "dcb.DCBlength = 28 byte",
        "dcb.BaudRate = 9600",
        "dcb.Flags = 20497(DEC) 00005011(HEX) 101000000010001 (BIN)",
        "  f0: fBinary = 1",
        "  f1: fParity = 0",
        "  f2: fOutxCtsFlow = 0",
        "  f3: fOutxDsrFlow = 0",
        "  f4-5: fDtrControl = 1 (DTR_CONTROL_ENABLE)",
        "  f6: fDsrSensitivity = 0",
        "  f7: fTXContinueOnXoff = 0",
        "  f8: fOutX = 0",
        "  f9: fInX = 0",
        "  f10: fErrorChar = 0",
        "  f11: fNull = 0",
        "  f11-12: fRtsControl = 1 (RTS_CONTROL_ENABLE)",
        "  f13: fAbortOnError = 1",
        "dcb.wReserved = 0",
        "dcb.XonLim = 2048",
        "dcb.XoffLim = 512",
        "dcb.ByteSize = 8",
        "dcb.Parity = 0",
        "dcb.StopBits = 0",
        "dcb.XonChar = 11 (HEX)",
        "dcb.XoffChar = 13 (HEX)",
        "dcb.ErrorChar = 00 (HEX)",
        "dcb.EofChar = 1A (HEX)",
        "dcb.EvtChar = 00 (HEX)",
        "dcb.wReserved1 = 0",
    };
    EXPECT_EQ(DcbDump(dcb), expected);
    dcb.Flags = 0;
    // Zero is the edge case of the unpadded binary text: one digit must remain.
    EXPECT_EQ(DcbDump(dcb)[2], QStringLiteral("dcb.Flags = 0(DEC) 00000000(HEX) 0 (BIN)"));
}

TEST_F(ComPortTest, PiecesArriveInOrderWithTheirTimes) {
    QList<QPair<QByteArray, QDateTime>> pieces;
    QByteArray all;
    QObject::connect(&Port, &TComPort::OnRead,
                     [&](bool isRead, const QByteArray& data, const QDateTime& time) {
                         EXPECT_TRUE(isRead);
                         pieces.append({data, time});
                         all += data;
                     });
    OpenAndListen();
    Pty.Write("\x01\x02");
    ASSERT_TRUE(WaitUntil([&] { return all.size() == 2; }));
    // The two bytes may come as one piece or as two, so the number of pieces is taken here and not
    // assumed.
    const qsizetype first = pieces.size();
    QThread::msleep(30);
    Pty.Write("\x03");
    ASSERT_TRUE(WaitUntil([&] { return pieces.size() == first + 1; }));
    EXPECT_EQ(all, QByteArray("\x01\x02\x03"));
    EXPECT_EQ(pieces.last().first, QByteArray("\x03"));
    // Compares the last piece before the pause with the one after it. The limit lies below the 30
    // ms slept to leave room for inexact timing.
    EXPECT_GE(pieces[first - 1].second.msecsTo(pieces.last().second), 25);
}

// A long stream written in pieces of random sizes and pauses, with a window
// that is busy now and then for longer than the held pieces last, reaches
// the owner whole and in order, each piece with its own time.
TEST_F(ComPortTest, LongStreamInRandomPiecesArrivesWholeAndInOrder) {
    // Fixed seeds give the same bytes and piece sizes on each run; only the thread timing varies.
    std::mt19937 random(2525);
    // Three times what the reader may hold, so the stream cannot pass through in one hold.
    QByteArray stream(3 * TReadThread::MaxPendingBytes, Qt::Uninitialized);
    for (char& c : stream) {
        c = static_cast<char>(random());
    }
    QByteArray received;
    QList<QDateTime> times;
    int busy = 0;
    QObject::connect(&Port, &TComPort::OnRead,
                     [&](bool, const QByteArray& data, const QDateTime& time) {
                         ASSERT_FALSE(data.isEmpty());
                         received += data;
                         times << time;
                         // With a stream of three holds this is true once more than one hold has
                         // come and again after more than two. The comparison is strict, so the
                         // end of the stream adds no third pause, and the check for `busy` below
                         // needs both.
                         if (received.size() > (busy + 1) * stream.size() / 3) {
                             ++busy;
                             QThread::msleep(150); // the reader fills its hold meanwhile
                         }
                     });
    OpenAndListen();
    std::atomic<bool> written{false};
    std::thread writer([&] {
        std::mt19937 pace(52);
        for (qsizetype pos = 0; pos < stream.size();) {
            // About one piece in ten may reach 65536 bytes, the others at most 300; the minimum
            // cuts the last piece to what is left.
            const qsizetype size = std::min<qsizetype>(
                stream.size() - pos, pace() % 10 == 0 ? pace() % 65536 + 1 : pace() % 300 + 1);
            Pty.Write(stream.mid(pos, size));
            pos += size;
            if (pace() % 4 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(pace() % 3000));
            }
        }
        written = true;
    });
    // Until all has come, or nothing more comes for a while after the writer ended.
    qsizetype seen = 0;
    QElapsedTimer quiet;
    quiet.start();
    const bool whole = WaitUntil(
        [&] {
            // std::exchange stores the current size and returns the one from the previous poll, so
            // the timer restarts whenever data came or the writer is still at work.
            if (std::exchange(seen, received.size()) != received.size() || !written) {
                quiet.restart();
            }
            // Ending after two quiet seconds lets a lost byte show up in the size check below, not
            // as a timeout after a full minute.
            return received.size() >= stream.size() || quiet.elapsed() > 2000;
        },
        60000);
    // Joined before the first ASSERT, which may return: destroying a thread that is still joinable
    // terminates the program.
    writer.join();
    ASSERT_TRUE(whole);
    ASSERT_EQ(received.size(), stream.size());
    // Comparing inside EXPECT_TRUE keeps the whole stream out of the message when the test fails.
    EXPECT_TRUE(received == stream);
    EXPECT_GE(busy, 2);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
}

// Pieces the reader has read but the port has not handed on yet are handed
// on when listening stops.
TEST(ComPortHoldTest, PiecesReadBeforeStoppingAreHandedOn) {
    // The test keeps its own reference to the state, because the driver itself is handed over to
    // the port.
    auto state = std::make_shared<TFakeSerialDriver::TState>();
    TComPort port(std::make_unique<TFakeSerialDriver>(state));
    QByteArray received;
    QObject::connect(&port, &TComPort::OnRead,
                     [&](bool, const QByteArray& data, const QDateTime&) { received += data; });
    port.Open();
    port.StartRead();
    TFakeSerialDriver::Receive(*state, "abc");
    ASSERT_TRUE(TFakeSerialDriver::WaitUntilRead(*state));
    EXPECT_TRUE(received.isEmpty()); // no event loop has run
    port.StopRead();
    // Nothing runs between the two checks except StopRead, so it must have delivered the held
    // bytes itself before returning.
    EXPECT_EQ(received, QByteArray("abc"));
    port.Close();
}

TEST_F(ComPortTest, StopReadEndsAnIdleReader) {
    OpenAndListen();
    ASSERT_TRUE(Port.Reading());
    Port.StopRead();
    // No byte was sent that could wake the reader, so StopRead has to end a waiting thread, and it
    // must have ended by the time the call returns.
    EXPECT_FALSE(Port.Reading());
    EXPECT_TRUE(Warnings.isEmpty());
    // A second stop finds no reader and warns, while the first one stayed silent.
    Port.StopRead();
    EXPECT_EQ(Warnings, QStringList({"Поток чтения порта не запущен!"}));
}

TEST_F(ComPortTest, CallsThatNeedAnOpenPortOnlyWarn) {
    Port.StartRead();
    Port.StartWrite("x", 10);
    Port.Write("x");
    Port.SetDTR(true);
    Port.StopWrite();
    // One warning for each call, in call order: four calls ask for an open port, while StopWrite
    // complains about the missing writer.
    EXPECT_EQ(Warnings, QStringList({"Необходимо открыть порт!", "Необходимо открыть порт!",
                                     "Необходимо открыть порт!", "Необходимо открыть порт!",
                                     "Поток записи в порт не запущен!"}));
    EXPECT_FALSE(Port.Reading());
    EXPECT_FALSE(Port.Writing());
}

TEST_F(ComPortTest, StartingARunningWorkerIsRefused) {
    OpenAndListen();
    TReadThread* reader = Port.ReadThread();
    Port.StartRead();
    // The same pointer shows that the running reader was kept and not replaced by a new one.
    EXPECT_EQ(Port.ReadThread(), reader);
    Port.StartWrite("a", 1000);
    TWriteThread* writer = Port.WriteThread();
    Port.StartWrite("b", 1000);
    EXPECT_EQ(Port.WriteThread(), writer);
    // Exactly two warnings, so the first start of each worker raised none.
    EXPECT_EQ(Warnings,
              QStringList({"Поток чтения порта уже запущен!", "Поток записи в порт уже запущен!"}));
    Port.Close();
}

TEST_F(ComPortTest, RepeatedWriteWithoutPauseWritesBackToBack) {
    int reported = 0;
    QObject::connect(&Port, &TComPort::OnWrite, [&](const QByteArray& data, const QDateTime&) {
        EXPECT_EQ(data, QByteArray("AB"));
        ++reported;
    });
    Port.Open();
    Port.StartWrite("AB", 0);
    const QByteArray received = Pty.Read(20);
    // The writer repeats until it is stopped, so only a lower limit for the reports can be
    // checked.
    ASSERT_TRUE(WaitUntil([&] { return reported >= 3; }));
    Port.StopWrite();
    EXPECT_FALSE(Port.Writing());
    EXPECT_TRUE(received.startsWith("ABABABABAB"));
}

TEST_F(ComPortTest, CloseStopsBothWorkers) {
    OpenAndListen();
    Port.StartWrite("Z", 5);
    // Makes sure the writer has really written before the port is closed; otherwise the silence
    // checked below would prove nothing.
    ASSERT_FALSE(Pty.Read(3).isEmpty());
    Port.Close();
    EXPECT_FALSE(Port.Reading());
    EXPECT_FALSE(Port.Writing());
    EXPECT_FALSE(Port.Connected());
    // Nothing is written once the port is closed.
    Pty.ReadFor(30);
    // The read above takes out bytes written before Close. A writer that had survived, with its
    // short pause of 5, would show up in this second, longer read.
    EXPECT_TRUE(Pty.ReadFor(60).isEmpty());
    EXPECT_TRUE(Warnings.isEmpty());
}

TEST_F(ComPortTest, SingleWriteReportsWhatWasWritten) {
    QByteArray reported;
    QObject::connect(&Port, &TComPort::OnWrite,
                     [&](const QByteArray& data, const QDateTime&) { reported = data; });
    Port.Open();
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end. 0A must arrive alone: a terminal with output processing would turn it into 0D 0A.
    Port.Write(QByteArray("\x00\x0A\xFF", 3));
    EXPECT_EQ(Pty.Read(3), QByteArray("\x00\x0A\xFF", 3));
    EXPECT_EQ(reported, QByteArray("\x00\x0A\xFF", 3));
}

TEST_F(ComPortTest, PeerGoingAwayStopsTheReaderWithAnError) {
    std::vector<TErrorInfo> errors;
    QObject::connect(&Port, &TComPort::OnError, [&](const TErrorInfo& e) { errors.push_back(e); });
    OpenAndListen();
    // Closing the master side hangs up the slave, which the reader meets as a system error.
    Pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors[0].ClassName, QStringLiteral("EOSError"));
    // The failed reader object stays reachable until Close, so its stored exception can be
    // compared with the reported one.
    EXPECT_EQ(errors[0].Message, Port.ReadThread()->FException.Message);
    Port.Close();
    EXPECT_FALSE(Port.Reading());
}

TEST_F(ComPortTest, ProbingLeavesOtherPortsAlone) {
    TPtyPair free;
    // Differs from the initial 9600, so the dump checked at the end shows this test's own setting.
    Port.Prm().SetBaudRate(57600);
    OpenAndListen();
    QList<TPortListEntry> ports =
        ListSerialPorts({Pty.SlavePath(), free.SlavePath(), QStringLiteral("/dev/trelvin-none")});
    ProbePorts(ports);
    const auto status = [&ports](const QString& path) {
        for (const TPortListEntry& e : ports) {
            if (e.Port == path) {
                return e.Busy ? 1 : 0;
            }
        }
        return -1;
    };
    // 1 is busy, 0 is free and -1 would mean that the path is not listed. The missing device stays
    // in the list and counts as busy, like the port held open here.
    EXPECT_EQ(status(Pty.SlavePath()), 1);
    EXPECT_EQ(status(free.SlavePath()), 0);
    EXPECT_EQ(status(QStringLiteral("/dev/trelvin-none")), 1);

    // The held port still works with its own settings.
    QByteArray received;
    QObject::connect(&Port, &TComPort::OnRead,
                     [&](bool, const QByteArray& d, const QDateTime&) { received += d; });
    Pty.Write("ok");
    ASSERT_TRUE(WaitUntil([&] { return received == "ok"; }));
    EXPECT_TRUE(Port.Reading());
    EXPECT_TRUE(Port.DcbInfo().contains(QStringLiteral("dcb.BaudRate = 57600")));
}

TEST(ComPortLinesTest, LinesGoThroughTheDriver) {
    auto state = std::make_shared<TFakeSerialDriver::TState>();
    TComPort port(std::make_unique<TFakeSerialDriver>(state));
    // Only with this option off does Open set the lines; DTR and RTS get different values so that
    // a mix-up would show.
    port.Prm().SetNoRTSDTR(false);
    port.Prm().SetDTR(true);
    port.Prm().SetRTS(false);
    port.Open();
    EXPECT_TRUE(state->Dtr);
    EXPECT_FALSE(state->Rts);
    EXPECT_TRUE(port.DTRState());
    port.Close();

    // With "Не менять" the lines are not touched at opening.
    const int dtrCalls = state->DtrCalls;
    const int rtsCalls = state->RtsCalls;
    port.Prm().SetNoRTSDTR(true);
    port.Open();
    EXPECT_EQ(state->DtrCalls, dtrCalls);
    EXPECT_EQ(state->RtsCalls, rtsCalls);

    std::vector<std::array<bool, 4>> seen;
    QObject::connect(&port, &TComPort::OnSignal, [&](bool cts, bool dsr, bool ring, bool rlsd) {
        seen.push_back({cts, dsr, ring, rlsd});
    });
    port.StartRead();
    TFakeSerialDriver::SetLines(*state, ModemBit::Cts | ModemBit::Rlsd);
    ASSERT_TRUE(WaitUntil([&] { return !seen.empty(); }));
    // The order is that of the signal's arguments: CTS, DSR, ring, RLSD. The two bits set above
    // therefore give true at the first and last place.
    EXPECT_EQ(seen[0], (std::array<bool, 4>{true, false, false, true}));
    port.Close();
    EXPECT_FALSE(port.Reading());
}

} // namespace
