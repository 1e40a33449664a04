/*
 * Runs a whole TStation against a simulated serial bus, a temporary data folder and a real
 * database, and checks its life from opening to shutdown. OpenDatabase starts the link threads,
 * Start leads to the delayed start work that ends in the Started signal, and Shutdown stops the
 * threads before the final log entry. Requests to devices are observed in the frames' transmit
 * rings. Waits keep the Qt event loop turning, because the timers need it. Config, the clock and
 * the camera plates are shared by the whole process, so the tests set them explicitly.
 */
#include "bus/link_thread.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/db_connection.h"
#include "device_simulator.h"
#include "devices/post/frame_device.h"
#include "services/server_thread.h"
#include "services/video_plates.h"
#include "station/station.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "test_frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// A station on a simulated bus with two generic devices and a data folder.
class StationTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        FSim.AddGenericDevice(1);
        FSim.AddGenericDevice(2);
        FSim.Start();
        // The simulator is already open here, since its StationPath is what the station must use
        // as its port.
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.ComPort = FSim.StationPath();
            c.UseLogs = 0;
            c.UseManyComPorts = 0;
            c.BroadcastCode = 174;
        });
        for (quint8 addr : {1, 2}) {
            // The frame index is the address less one, so addresses 1 and 2 become indexes 0 and
            // 1.
            auto frame = std::make_unique<TTestFrame>(bus::TDeviceKind::Post, addr - 1, addr);
            // The raw pointer is taken before the move, because the station owns the frame from
            // the next line on.
            FFrames.append(frame.get());
            FStation.AddFrame(std::move(frame));
        }
        FStation.CreateLinkThreads();
    }
    void TearDown() override {
        // Runs even when a test has already shut the station down, so Shutdown must accept a
        // second call. It comes before FSim.Stop so that the link threads end while the bus is
        // still there.
        FStation.Shutdown();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    QStringList LogTexts() {
        TDbConnection sql;
        QString error;
        EXPECT_TRUE(sql.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error))
            << error.toStdString();
        QStringList texts;
        // A failed query yields an empty list. Ordering by ID makes the first and last texts those
        // of the lowest and highest log IDs.
        for (const auto& row :
             sql.Select("SELECT INFO FROM LOGS ORDER BY ID").value_or(TSqlRows{})) {
            texts.append(row.value(0).toString());
        }
        return texts;
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    TStation FStation;
    QList<TTestFrame*> FFrames;
    TRecordedMessages FMessages;
};

TEST_F(StationTest, StartWritesStartPollsAndShutdownStopsThreadsBeforeStop) {
    ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
    ASSERT_EQ(FStation.LinkThreads().size(), 1u);
    EXPECT_EQ(FStation.LinkThreads()[0]->ComPortName, FSim.StationPath());

    FStation.OpenDatabase(FMessages, [](int) {});
    EXPECT_TRUE(FMessages.DatabaseErrors.isEmpty());
    EXPECT_TRUE(FStation.AreLinkThreadsRunning());
    EXPECT_TRUE(WaitFor([&] {
        return !FSim.ReceivedBy(1).isEmpty() && !FSim.ReceivedBy(2).isEmpty();
    })) << "both devices are polled";

    // The log is read after this call, because the closing entry is written during shutdown.
    // Finding it last also shows that nothing was logged behind it.
    FStation.Shutdown();
    EXPECT_FALSE(FStation.AreLinkThreadsRunning());
    const QStringList texts = LogTexts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(texts.first(), "СТАРТ");
    EXPECT_EQ(texts.last(), "СТОП");
}

TEST_F(StationTest, MissingDatabaseShowsE1000AndKeepsTheBusSilent) {
    FStation.OpenDatabase(FMessages, [](int) {});
    ASSERT_EQ(FMessages.DatabaseErrors.size(), 1);
    EXPECT_TRUE(FMessages.DatabaseErrors[0].startsWith("E1000: Не найден файл БД!"));
    EXPECT_FALSE(FStation.AreLinkThreadsRunning());
    // This wait is meant to run out: anything the simulator receives within 1.5 s fails the test.
    EXPECT_FALSE(WaitFor([&] { return !FSim.Received().isEmpty(); }, 1500));
}

TEST_F(StationTest, LookupsByIndexAndAddress) {
    EXPECT_EQ(FStation.GetDevFrame(0), FFrames[0]);
    EXPECT_EQ(FStation.GetDevFrame(1), FFrames[1]);
    EXPECT_EQ(FStation.GetDevFrame(2), nullptr);
    EXPECT_EQ(FStation.GetDevFrame(-1), nullptr);
    EXPECT_EQ(FStation.GetExtDevFrame(0), nullptr);
    EXPECT_EQ(FStation.GetDevByNetAddr(2), FFrames[1]);
    EXPECT_EQ(FStation.GetDevByNetAddr(0), nullptr);
    EXPECT_EQ(FStation.GetDustDevByNetAddr(2), nullptr);
    // The last frame with a shared address wins.
    FFrames[0]->NetAddr = 2;
    EXPECT_EQ(FStation.GetDevByNetAddr(2), FFrames[1]);
    // With the second frame moved to address 3, the first is the one left at address 2. The lookup
    // therefore has to follow the present NetAddr, not the one known when the frame was added.
    FFrames[1]->NetAddr = 3;
    EXPECT_EQ(FStation.GetDevByNetAddr(2), FFrames[0]);

    EXPECT_EQ(FStation.GetBroadcastCode(), 174);
    // A code set in Config wins, as 174 did above. With 0 there, the code comes from the frame
    // that requested a broadcast, here 0x5A.
    Config.Update([](TConfigData& c) { c.BroadcastCode = 0; });
    FFrames[1]->IsBroadcastRequested = true;
    FFrames[1]->DevBroadcastCommandCode = 0x5A;
    EXPECT_EQ(FStation.GetBroadcastCode(), 0x5A);
    EXPECT_EQ(FStation.BroadcastCode(), 0x5A);
}

} // namespace

namespace {

QList<int> QueuedCodes(TTestFrame& frame) {
    // The ring is shared with other threads, so it is read under the frame's mutex.
    std::lock_guard lock(frame.Mutex());
    QList<int> codes;
    for (const TBuf& slot : frame.BufferTx) {
        // The command code is the second byte, so empty and one-byte slots have none. Codes are
        // listed in slot order.
        if (slot.Len >= 2) {
            codes.append(slot.Buf[1]);
        }
    }
    return codes;
}

TEST_F(StationTest, StateTimerAsksCountersHourlyAndPumpsOfTheSelectedPost) {
    TManualClock clock(QDateTime(QDate(2026, 5, 4), QTime(8, 0)));
    // Set before Start, so that the hour below passes by Advance instead of by real waiting.
    InstallClock(&clock);
    FFrames[1]->DevVersion = 100; // posts from version 100 keep their own counters
    FStation.SetSelectedPost(FFrames[0]);
    FStation.Start();
    // Eleven seconds are enough for the pump request 0x63 but far short of the hour that the
    // counter request 0x8A needs.
    clock.Advance(11 * 1000);
    ASSERT_TRUE(WaitFor([&] { return QueuedCodes(*FFrames[0]).contains(0x63); }));
    EXPECT_FALSE(QueuedCodes(*FFrames[0]).contains(0x8A)) << "not before an hour";

    clock.Advance(3600 * 1000);
    ASSERT_TRUE(WaitFor([&] { return QueuedCodes(*FFrames[0]).contains(0x8A); }));
    // The second post gets neither request: its version rules out the counters, and it is not the
    // selected post.
    EXPECT_FALSE(QueuedCodes(*FFrames[1]).contains(0x8A));
    EXPECT_FALSE(QueuedCodes(*FFrames[1]).contains(0x63));
    FStation.Shutdown();
    InstallClock(nullptr);
}

TEST_F(StationTest, IdleOnlyWhenEveryDeviceRestsInAQuietState) {
    for (const qint32 state : {0, 1, 5}) {
        FFrames[0]->State = state;
        FFrames[1]->State = 1;
        EXPECT_TRUE(FStation.IsSystemIdle()) << state;
    }
    // The first frame still holds 5, a quiet state, so the single device in state 3 is what makes
    // the station busy.
    FFrames[1]->State = 3;
    EXPECT_FALSE(FStation.IsSystemIdle());
}

} // namespace

namespace {

TEST_F(StationTest, ShiftModeAsksTheSumsAndTheTimersBookAndCloseTheShift) {
    ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
    FStation.OpenDatabase(FMessages, [](int) {});
    ASSERT_EQ(FStation.SmenaId(), 1) << "a start opens the first shift";
    for (const auto& thread : FStation.LinkThreads()) {
        thread->Stop(); // keep the queued requests in the rings
    }
    // The third value is the shift timer interval. At 50 ms both shift timers can fire well within
    // the 5 s waits.
    FStation.SetTimings({3000, 1000, 50});
    // The spy is connected before the mode changes, so that no early signal is missed. Each wait
    // below needs a new emission, so the second cannot pass on the first one's signal.
    QSignalSpy recorded(&FStation, &TStation::SmenaSumsRecorded);

    FStation.SetMainMode(1);
    EXPECT_TRUE(FStation.IsSmenaOpeningTimerActive());
    for (TTestFrame* frame : FFrames) {
        const QList<int> codes = QueuedCodes(*frame);
        EXPECT_TRUE(codes.contains(0x82) && codes.contains(0x83));
    }
    ASSERT_TRUE(recorded.wait(5000));
    // Booking the sums after opening leaves shift 1 open. SmenaId falls to 0 when the closing
    // timer has run.
    EXPECT_EQ(FStation.SmenaId(), 1);

    FStation.SetMainMode(2);
    EXPECT_TRUE(FStation.IsSmenaClosingTimerActive());
    EXPECT_FALSE(FStation.IsSmenaOpeningTimerActive());
    ASSERT_TRUE(recorded.wait(5000));
    EXPECT_EQ(FStation.SmenaId(), 0) << "the closing timer closes the shift";

    // No events are processed between these two calls, so the opening timer is still pending when
    // mode 0 has to cancel it.
    FStation.SetMainMode(1);
    FStation.SetMainMode(0);
    EXPECT_FALSE(FStation.IsSmenaOpeningTimerActive());
}

} // namespace

namespace {

TEST_F(StationTest, DataTimerReadsWaitingRobotOrdersAfterTenTicks) {
    ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
    FStation.OpenDatabase(FMessages, [](int) {});
    ASSERT_TRUE(FStation.DataBlock()->AddRobotTaskDB(1, "А123ВС77", 2, 300, 300, 1));
    // Ten data ticks of 10 ms take about 0.1 s, while the shift interval of 10 s is long enough to
    // stay out of the way.
    FStation.SetTimings({10, 10, 10000});
    QSignalSpy started(&FStation, &TStation::Started);
    FStation.Start();
    ASSERT_TRUE(started.wait(5000));
    ASSERT_TRUE(WaitFor([&] { return !FStation.PendingRobotTasks().isEmpty(); }, 5000));
    EXPECT_EQ(FStation.PendingRobotTasks().first().AutoNumber, "А123ВС77");
}

TEST_F(StationTest, OpeningTheDatabaseClearsTheCameraPlates) {
    ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
    VideoPlates().Set(1, "А001АА77");
    VideoPlates().Set(3, "В002ВВ77");
    // Proves that the plate was really stored, so that the empty result later must come from
    // OpenDatabase.
    ASSERT_EQ(GetVideoAutoNumber(3), "В002ВВ77");
    FStation.OpenDatabase(FMessages, [](int) {});
    EXPECT_TRUE(FMessages.DatabaseErrors.isEmpty());
    EXPECT_EQ(GetVideoAutoNumber(1), "");
    EXPECT_EQ(GetVideoAutoNumber(3), "");
}

TEST_F(StationTest, HousekeepingThreadsFollowStartAndShutdown) {
    Config.Update([](TConfigData& c) {
        c.SendReportToEmail = 1;
        c.ReportSendMode = 6;
    });
    ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
    // Shortens the delay before the start work to 50 ms and leaves the other two intervals at
    // their defaults.
    FStation.SetTimings({50, TStation::kDataIntervalMs, TStation::kSmenaTimerMs});
    FStation.OpenDatabase(FMessages, [](int) {});
    TStationHousekeeping& housekeeping = FStation.Housekeeping();
    ASSERT_NE(housekeeping.EmailThread(), nullptr);
    EXPECT_TRUE(housekeeping.EmailThread()->isRunning());
    EXPECT_TRUE(housekeeping.IsToolRunning());
    // The e-mail thread and the tool run as soon as the database is open, but the service waits
    // for the start work, so it is checked again after Started.
    EXPECT_FALSE(housekeeping.IsServiceRunning());

    QSignalSpy started(&FStation, &TStation::Started);
    FStation.Start();
    ASSERT_TRUE(WaitFor([&] { return started.count() == 1; }));
    EXPECT_TRUE(housekeeping.IsServiceRunning());

    FStation.Shutdown();
    // The thread object is still used here, so Shutdown has to stop it without deleting it.
    EXPECT_FALSE(housekeeping.EmailThread()->isRunning());
    EXPECT_FALSE(housekeeping.IsServiceRunning());
    EXPECT_FALSE(housekeeping.IsToolRunning());
    EXPECT_EQ(LogTexts().last(), "СТОП");
}

TEST_F(StationTest, ReportAsksEveryDeviceForItsCounters) {
    TStationEmailDevices devices(FStation.DevFrames(), FStation.ExtDevFrames(),
                                 FStation.DustDevFrames());
    devices.RequestCounters();
    for (TTestFrame* frame : FFrames) {
        // These are 0x82, 0x83 and 0x8A, the sum and counter requests seen in the tests above. The
        // exact match also requires that nothing else is queued.
        EXPECT_EQ(QueuedCodes(*frame), (QList<int>{130, 131, 138}));
    }
    EXPECT_EQ(devices.Readings().Dev.size(), 2);
}

} // namespace

namespace {

// Sub-codes of the robot program commands (0x1A 0x71..0x74) queued for a post.
QList<int> QueuedPrograms(TFrameDevice& APost) {
    QList<int> programs;
    std::lock_guard lock(APost.Mutex());
    for (const TBuf& slot : APost.BufferTx) {
        // The third byte less 0x70 is the program number, so 0x73 gives 3, and the range check
        // limits the result to 1 to 4.
        if (slot.Len != 0 && slot.Buf[1] == 0x1A && slot.Buf[2] >= 0x71 && slot.Buf[2] <= 0x74) {
            programs.append(slot.Buf[2] - 0x70);
        }
    }
    return programs;
}

// A local robot controller lists, starts and sets plates through the
// station's HTTP server; the posts change on the main thread.
TEST(StationHttpServerTest, ControllerListsStartsAndSetsThePlate) {
    const auto saved = Config.Snapshot();
    TTempFolder data;
    ASSERT_EQ(CreateBaseDatabase(data.File("database.fdb")), "");
    Config.Update([&](TConfigData& c) {
        c.DataFilePath = data.Path();
        c.XMLConfigFilePath = data.Path();
        c.UseLogs = 0;
        c.HttpServerAddress = QStringLiteral("127.0.0.1");
        c.HttpServerPeers.clear();
    });
    {
        // The inner block destroys the station before Config is restored below.
        TStation station;
        auto robotFrame = std::make_unique<TFrameDevice>(0, 1);
        auto barrierFrame = std::make_unique<TFrameDevice>(1, 2);
        TFrameDevice* robot = robotFrame.get();
        TFrameDevice* barrier = barrierFrame.get();
        robot->DeviceConfig.DeviceType = 1;
        barrier->DeviceConfig.DeviceType = 2;
        station.AddFrame(std::move(robotFrame));
        station.AddFrame(std::move(barrierFrame));
        // Needs the frames added and their DeviceType set, as it finds the robot post (1) and the
        // barrier post (2) by type.
        station.FindSpecialPosts();
        // Port 0 lets the system choose a free port, which the client later reads from Port().
        station.CreateHttpServer(0);
        TRecordedMessages messages;
        station.OpenDatabase(messages, [](int) {});
        ASSERT_TRUE(station.DataBlock()->AddRobotTaskDB(1, "А123ВС77", 3, 300, 300, 1));
        station.SetTimings({10, 10, 10000});
        QSignalSpy started(&station, &TStation::Started);
        station.Start();
        ASSERT_TRUE(started.wait(5000));
        ASSERT_TRUE(WaitFor([&] { return station.HttpServer()->IsListening(); }, 5000));
        ASSERT_TRUE(WaitFor([&] { return !station.PendingRobotTasks().isEmpty(); }, 5000));
        // The id is read back from the pending list, because start_task must name the stored
        // order.
        const int id = station.PendingRobotTasks().first().Id;
        {
            std::lock_guard lock(robot->Mutex());
            robot->State = 1;
        }

        // Sends one request and returns the body. The blocking call has its own thread, since on
        // the main thread it would halt the event loop that has to change the posts.
        const auto ask = [&](const std::string& json) {
            std::string body;
            std::atomic<bool> done{false};
            std::thread controller([&] {
                httplib::Client client("127.0.0.1", station.HttpServer()->Port());
                const auto answer = client.Get("/", httplib::Params{{"json", json}}, {});
                // A failed request becomes plain text, so the comparison fails with a readable
                // value instead of reading a missing answer.
                body = answer ? answer->body : "no answer";
                done = true;
            });
            // The main thread keeps running its events meanwhile.
            WaitFor([&] { return done.load(); }, 5000);
            // Joining even after a timeout keeps body and done alive for as long as the thread
            // uses them, and makes body complete before it is returned.
            controller.join();
            return body;
        };
        EXPECT_NE(ask(R"({"action":"get_order_list"})").find(R"("car_number":"А123ВС77")"),
                  std::string::npos);
        EXPECT_EQ(ask(R"({"action":"start_task","task_id":)" + std::to_string(id) + "}"),
                  R"({"error":0,"status":1})");
        // The answer does not prove that the command is queued yet, so the ring is polled until
        // program 3, the one in the order, appears.
        EXPECT_TRUE(WaitFor([&] { return QueuedPrograms(*robot) == QList<int>{3}; }, 5000));
        EXPECT_EQ(ask(R"({"action":"set_car_number_autopay","car_number":"В001ВВ"})"),
                  R"({"error":0,"status":1,"data":[]})");
        EXPECT_TRUE(WaitFor([&] { return barrier->AutoNumberManual == "В001ВВ"; }, 5000));
        EXPECT_EQ(ask(R"({"action":"get_state_autopay"})"),
                  R"({"error":0,"status":1,"device_online":0,"car_number":""})");
        // Shutdown also removes the HTTP server, so HttpServer() is null from here on.
        station.Shutdown();
        EXPECT_EQ(station.HttpServer(), nullptr);
    }
    Config.Update([&](TConfigData& c) { c = *saved; });
}

} // namespace
