/*
 * Tests the camera side from the answers' text up to the programs sent to the robot. The first
 * tests parse XML alone. The others use a database fixture with a test clock and a scripted HTTP
 * peer: the thread polls the peer, and the timer's ticks, called by hand, turn what it learned
 * into plates, views and robot programs. Time moves only when a test advances the clock, so
 * polling and expiry need no real waiting.
 */
#include "../data/database/database_fixture.h"
#include "data/money_paid.h"
#include "data/text_logs.h"
#include "scripted_peer.h"
#include "services/video_answers.h"
#include "services/video_plates.h"
#include "services/video_timer.h"
#include "support/wait_for.h"
#include "test_robot_lane.h"

namespace {

// An event counts only if its own element has both a camera and a readable plate. The second has
// no camera and must not inherit "cam-1", the third has no plate, and the fourth has only "#"
// signs. Two of the five remain.
TEST(VideoAnswersTest, EventsPerElementWithoutCarryOver) {
    const QString xml = QStringLiteral(
        "<EventInfos>"
        "<EventInfo><CameraID>cam-1</CameraID><ShortDescription>А111АА</ShortDescription>"
        "<Type>1</Type></EventInfo>"
        "<EventInfo><ShortDescription>В222ВВ</ShortDescription></EventInfo>"
        "<EventInfo><CameraID>cam-2</CameraID></EventInfo>"
        "<EventInfo><CameraID>cam-3</CameraID><ShortDescription>#######</ShortDescription>"
        "</EventInfo>"
        "<EventInfo><CameraID>cam-3</CameraID><ShortDescription>С333СС</ShortDescription>"
        "</EventInfo>"
        "</EventInfos>");
    const QList<TVideoEvent> events = ParseVideoEvents(xml);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].CameraId, "cam-1");
    EXPECT_EQ(events[0].Plate, "А111АА");
    EXPECT_EQ(events[1].CameraId, "cam-3");
    EXPECT_EQ(events[1].Plate, "С333СС");

    // Cut-off XML, text that is no XML and a foreign root element all give an empty list, even
    // where a complete event stands inside.
    for (const char* bad : {"<EventInfos><EventInfo><CameraID>c</CameraID>", "plain text",
                            "<Other><EventInfo><CameraID>c</CameraID><ShortDescription>P"
                            "</ShortDescription></EventInfo></Other>"}) {
        EXPECT_TRUE(ParseVideoEvents(QString::fromUtf8(bad)).isEmpty()) << bad;
    }
}

TEST(VideoAnswersTest, StatesAndByteOrderMark) {
    const auto state = ParseVideoState(
        QStringLiteral("<CameraStateInfo><ID>cam-2</ID><State>Writing</State></CameraStateInfo>"));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->Id, "cam-2");
    EXPECT_TRUE(IsVideoStateOnline(state->State));
    EXPECT_TRUE(IsVideoStateOnline("RecordingIsOff"));
    EXPECT_TRUE(IsVideoStateOnline("NotWriting"));
    EXPECT_FALSE(IsVideoStateOnline("Disconnected"));
    // An answer with an identifier but no state gives no result at all, rather than one with an
    // empty state.
    EXPECT_FALSE(ParseVideoState(QStringLiteral("<CameraStateInfo><ID>c</ID></CameraStateInfo>")));

    // Only a leading byte-order mark goes; an answer without one is kept whole.
    EXPECT_EQ(VideoAnswerText(QByteArray("\xEF\xBB\xBF<a/>")), "<a/>");
    EXPECT_EQ(VideoAnswerText(QByteArray("<a/>")), "<a/>");
}

class VideoTest : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        // The plates live outside the fixture and outlast a test, so they are cleared both before
        // and after it.
        VideoPlates().Clear();
    }
    void TearDown() override {
        // The timer was given plain pointers to the lane and the data block, so it goes first. The
        // block goes next, while the database is still there.
        Timer.reset();
        Block.reset();
        VideoPlates().Clear();
        TDatabaseTest::TearDown();
    }

    TVideoSettings Settings(const TScriptedPeer& peer) const {
        TVideoSettings settings;
        settings.VideoServiceUrl = peer.Url();
        // The "&", "=" and space would break up a query string if they were sent without encoding.
        settings.UserName = QStringLiteral("op&1");
        settings.Password = QStringLiteral("s3cr=t pass");
        settings.CameraIds = {QStringLiteral("cam-1"), QStringLiteral("cam-2"),
                              QStringLiteral("cam-3")};
        settings.Timeout = 1;
        return settings;
    }

    // Short pauses keep the thread's real waiting small, as the poll period itself follows the
    // test clock.
    static TVideoTimings Fast() {
        TVideoTimings timings;
        timings.StartPauseMs = 0;
        timings.PassPauseMs = 5;
        timings.ReadTimeoutMs = 2000;
        return timings;
    }

    // Moves the clock on until the next request arrives (the poll period
    // counts from the end of the last request).
    void NextRequest(const TScriptedPeer& peer) {
        // The count is taken before the clock moves, so only a request that arrives after this
        // point ends the wait. Each failed check adds 250 ms of test time. A timeout ends this
        // helper only: the calling test is marked failed but runs on.
        const size_t before = peer.RequestCount();
        ASSERT_TRUE(WaitFor(
            [&] {
                if (peer.RequestCount() > before) {
                    return true;
                }
                Clock.Advance(250);
                return false;
            },
            5000));
    }

    std::unique_ptr<TDataBlock> Block;
    TTestRobotLane Lane;
    std::unique_ptr<TVideoTimer> Timer;
};

// At 299 seconds the plate is still given, at exactly 300 it is gone. Numbers 0 and 4, either side
// of the cameras 1 to 3, give an empty string.
TEST_F(VideoTest, PlatesExpireAfter300Seconds) {
    VideoPlates().Set(2, QStringLiteral("Е001ЕЕ"));
    Clock.Advance(299 * 1000);
    EXPECT_EQ(GetVideoAutoNumber(2), "Е001ЕЕ");
    Clock.Advance(1000);
    EXPECT_EQ(GetVideoAutoNumber(2), "");
    EXPECT_EQ(GetVideoAutoNumber(0), "");
    EXPECT_EQ(GetVideoAutoNumber(4), "");
}

TEST_F(VideoTest, RequestSequenceEncodedValuesAndNoPasswordInLogs) {
    TScriptedPeer peer([](const TPeerRequest&) { return TScriptedPeer::TAnswer{200, ""}; });
    TVideoThread thread(Settings(peer), Fast());
    // The log has to be open before the thread starts, or the first request lines would be missing
    // from it.
    ASSERT_TRUE(Logs().Open(Folder.Path(), true, nullptr));
    thread.start();
    for (int i = 0; i < 9; ++i) {
        NextRequest(peer);
    }
    thread.Stop();
    const std::vector<TPeerRequest> requests = peer.Requests();
    ASSERT_GE(requests.size(), 9u);
    // An empty string stands for an events request. One camera's state is asked, then events three
    // times, then the next camera's state, so nine requests reach all three cameras.
    const std::string expected[] = {"cam-1", "", "", "", "cam-2", "", "", "", "cam-3"};
    for (size_t i = 0; i < 9; ++i) {
        if (expected[i].empty()) {
            EXPECT_EQ(requests[i].Path, "/rsapi/getcurrentevents") << i;
            EXPECT_EQ(requests[i].Param("sessionid"), thread.SessionGUIDStr().toStdString());
        } else {
            EXPECT_EQ(requests[i].Path, "/rsapi/camerastate") << i;
            EXPECT_EQ(requests[i].Param("id"), expected[i]);
        }
        // Values arrive whole: "&" and "=" were encoded.
        EXPECT_EQ(requests[i].Param("user"), "op&1");
        EXPECT_EQ(requests[i].Param("password"), "s3cr=t pass");
    }
    const QStringList lines = DebugLogLines();
    EXPECT_FALSE(lines.filter(QStringLiteral("video req: ")).isEmpty());
    // "s3cr" comes before the first character that encoding changes, so this search finds the
    // password in its plain and its encoded form.
    EXPECT_TRUE(lines.filter(QStringLiteral("s3cr")).isEmpty());
}

// Follows two orders for one plate from the database to the robot. While the robot is off line the
// plates are shown but nothing starts. Once it is on line, each order starts one program.
TEST_F(VideoTest, PlatesPerCameraStatesAndOneStartPerOrder) {
    Block = MakeDataBlock();
    Block->DataModuleCreate();
    ASSERT_TRUE(Block->IsConnected());
    ASSERT_TRUE(Block->AddRobotTaskDB(1, QStringLiteral("Р500РР"), 3, 300, 300, ptCash));
    // Gives the second order a later time, so that "oldest first" has one right answer.
    Clock.Advance(1000);
    ASSERT_TRUE(Block->AddRobotTaskDB(1, QStringLiteral("Р500РР"), 4, 400, 400, ptCash));

    TScriptedPeer peer([](const TPeerRequest& request) {
        if (request.Path == "/rsapi/camerastate") {
            // The byte-order mark in front shows that the thread strips it before parsing. The
            // identifier asked for is sent back, so every camera gets an answer that fits.
            return TScriptedPeer::TAnswer{200, "\xEF\xBB\xBF<CameraStateInfo><ID>" +
                                                   request.Param("id") +
                                                   "</ID><State>Writing</State></CameraStateInfo>"};
        }
        return TScriptedPeer::TAnswer{
            200, "<EventInfos>"
                 "<EventInfo><CameraID>cam-2</CameraID><ShortDescription>Т200ТТ"
                 "</ShortDescription></EventInfo>"
                 "<EventInfo><CameraID>cam-3</CameraID><ShortDescription>Р500РР"
                 "</ShortDescription></EventInfo>"
                 "<EventInfo><CameraID>cam-9</CameraID><ShortDescription>Х999ХХ"
                 "</ShortDescription></EventInfo>"
                 "</EventInfos>"};
    });
    TVideoSettings settings = Settings(peer);
    // One event for "cam-2" must therefore reach cameras 1 and 2 alike, while "cam-9" belongs to
    // no camera in the settings.
    settings.CameraIds[0] = QStringLiteral("cam-2"); // two cameras, one identifier
    Lane.RobotOnline = false;
    Timer = std::make_unique<TVideoTimer>(settings, &Lane, Block.get(), Fast());
    QList<TVideoView> views;
    QObject::connect(Timer.get(), &TVideoTimer::ViewChanged,
                     [&](const TVideoView& view) { views.append(view); });
    Timer->StartThread();
    NextRequest(peer); // state of camera 1 ("cam-2")
    NextRequest(peer); // events
    ASSERT_TRUE(WaitFor(
        [&] {
            // The answer comes in on the other thread, so the tick is repeated until its result
            // shows.
            Timer->TimerVideoTimer();
            return GetVideoAutoNumber(3) == "Р500РР";
        },
        5000));
    EXPECT_EQ(GetVideoAutoNumber(1), "Т200ТТ");
    EXPECT_EQ(GetVideoAutoNumber(2), "Т200ТТ");
    ASSERT_FALSE(views.isEmpty());
    EXPECT_EQ(views.last().Plates[2], "Р500РР");
    EXPECT_TRUE(views.last().Online[0]);
    // Only camera 1 has had its state asked so far. Camera 2 shares its identifier but stays off
    // line until its own turn.
    EXPECT_FALSE(views.last().Online[1]);
    EXPECT_EQ(Lane.CameraPlate(), "Т200ТТ");
    // The robot is off line: nothing starts.
    EXPECT_TRUE(Lane.Programs().isEmpty());

    Lane.RobotOnline = true;
    ASSERT_TRUE(WaitFor(
        [&] {
            Timer->TimerVideoTimer();
            return Lane.Programs().size() == 2;
        },
        5000));
    // Oldest first, each once, however many ticks see the plate.
    for (int i = 0; i < 10; ++i) {
        Timer->TimerVideoTimer();
        // A condition that never holds makes this a plain pause, which gives a wrong extra start
        // time to show.
        WaitFor([] { return false; }, 20);
    }
    // The programs of the two orders, in the order they were added.
    EXPECT_EQ(Lane.Programs(), (QList<int>{3, 4}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ROBOT_TASKS WHERE STATE = 2").toInt(), 2);

    // 30 s without an on-line answer: the camera goes off line.
    Clock.Advance(31 * 1000);
    // Called directly, so the check runs now and not on the thread's next round; the tick after it
    // brings the result into the view.
    Timer->Thread().UpdateCameraState();
    Timer->TimerVideoTimer();
    EXPECT_FALSE(Timer->View().Online[0]);
    Timer->Stop();
}

} // namespace
