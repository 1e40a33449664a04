/*
 * Sends real HTTP requests to a server on the loopback interface and compares the answers, with a
 * test database and a test robot lane behind it. A request passes from the server thread to the
 * command object, which draws on the order list, the database, the lane and the plate store shared
 * by the whole process. StartServer has to run before a client is made, because the port is known
 * only once the server listens. Orders reach the server through the in-memory list, so a test adds
 * them to the database and then refreshes that list.
 */
#include "../data/database/database_fixture.h"
#include "data/money_paid.h"
#include "services/robot_task_list.h"
#include "services/server_commands.h"
#include "services/server_thread.h"
#include "services/video_plates.h"
#include "support/wait_for.h"
#include "test_robot_lane.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <httplib.h>
#include <thread>

namespace {

// The answer to a request that names no known action or has a needed field missing or of the wrong
// type. It still comes with HTTP status 200.
const std::string kDefault = R"({"error":0,"status":0,"data":[]})";

// The server on a free loopback port over a real database, with the lane
// and the waiting orders the test sets.
class ServerThreadTest : public TDatabaseTest {
protected:
    // The plate store outlives a test, so it is cleared here as well as in TearDown; a plate left
    // by another test would change the state answers.
    void SetUp() override {
        TDatabaseTest::SetUp();
        Block = MakeDataBlock();
        Block->DataModuleCreate();
        ASSERT_TRUE(Block->IsConnected());
        VideoPlates().Clear();
    }
    // The server refers to the commands and the commands point to the data block, so they are
    // destroyed in that order, users first. The server thread is gone before the objects it calls.
    void TearDown() override {
        Server.reset();
        Commands.reset();
        Block.reset();
        VideoPlates().Clear();
        TDatabaseTest::TearDown();
    }

    // Port 0 lets the system pick a free port, so parallel runs do not collide. start() returns
    // before the socket is open, hence the wait of up to 5 seconds; without it Port() could be
    // read too early.
    void StartServer(QStringList peers = {}) {
        Commands = std::make_unique<TServerCommands>(Block.get(), Lane, Tasks, GetVideoAutoNumber);
        TServerSettings settings;
        settings.Address = QStringLiteral("127.0.0.1");
        settings.Port = 0;
        settings.Peers = std::move(peers);
        Server = std::make_unique<TServerThread>(*Commands, settings);
        Server->start();
        ASSERT_TRUE(WaitFor([&] { return Server->IsListening(); }, 5000));
    }

    // Stores an order and reloads the list the server answers from. The clock moves on a second so
    // that two orders get different creation times, and the id is read from the end of the list,
    // where the newest order is expected.
    int AddOrder(const QString& plate, int program, int summa) {
        EXPECT_TRUE(Block->AddRobotTaskDB(1, plate, program, summa, summa, ptCash));
        Clock.Advance(1000);
        Tasks.Replace(Block->GetNewRobotTasks());
        return Tasks.Snapshot().last().Id;
    }

    // Each call makes a client of its own, so the threads of a test share no connection.
    httplib::Client Client() const { return httplib::Client("127.0.0.1", Server->Port()); }

    // The body of a GET with the "json" parameter (none when empty).
    std::string Ask(const std::string& json) const {
        httplib::Client client = Client();
        httplib::Params params;
        if (!json.empty()) {
            params.emplace("json", json);
        }
        // A failed connection yields a result that must not be dereferenced. EXPECT_TRUE only
        // records the failure, so the check below it is what returns early.
        const auto answer = client.Get("/any/path", params, httplib::Headers{});
        EXPECT_TRUE(answer);
        if (!answer) {
            return {};
        }
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
        return answer->body;
    }

    std::unique_ptr<TDataBlock> Block;
    TTestRobotLane Lane;
    TRobotTaskList Tasks;
    std::unique_ptr<TServerCommands> Commands;
    std::unique_ptr<TServerThread> Server;
};

// The rows share one server and only the lane's online flag changes between them. Plate 3 answers
// get_state and plate 2 get_state_autopay, but an offline robot gives an empty number although a
// plate is set. For start_task the order of the checks shows: id 0 is wrong data even while the
// robot is offline, id 77 is then "not ready", and only an online robot gets as far as "task not
// found".
TEST_F(ServerThreadTest, FixedBodiesByteForByte) {
    StartServer();
    VideoPlates().Set(2, QStringLiteral("К001КК77"));
    VideoPlates().Set(3, QStringLiteral("М002ММ99"));
    const struct {
        bool robotOnline;
        std::string json;
        std::string body;
    } cases[] = {
        {true, "", kDefault},
        {true, "not json", kDefault},
        {true, "[1,2]", kDefault},
        {true, R"({"action":"reboot"})", kDefault},
        {true, R"({"action":7})", kDefault},
        {true, R"({"action":"get_order_list"})",
         R"({"error":0,"status":1,"data_count":0,"data":[]})"},
        {true, R"({"action":"get_state"})",
         R"({"error":0,"status":1,"device_online":1,"car_number":"М002ММ99"})"},
        {false, R"({"action":"get_state"})",
         R"({"error":0,"status":1,"device_online":0,"car_number":""})"},
        {true, R"({"action":"get_state_autopay"})",
         R"({"error":0,"status":1,"device_online":1,"car_number":"К001КК77"})"},
        {false, R"({"action":"start_task","task_id":0})",
         R"({"error":1,"status":0,"message":"Wrong data"})"},
        {false, R"({"action":"start_task","task_id":77})",
         R"({"error":1,"status":0,"message":"Robot not ready"})"},
        {true, R"({"action":"start_task","task_id":77})",
         R"({"error":1,"status":0,"message":"task not found"})"},
        {true, R"({"action":"start_task"})", kDefault},
        {true, R"({"action":"start_task","task_id":"77"})", kDefault},
        {true, R"({"action":"set_car_number_autopay","car_number":""})", kDefault},
        {true, R"({"action":"set_car_number_autopay"})", kDefault},
        {true, R"({"action":"set_car_number_autopay","car_number":"Р123РР"})",
         R"({"error":0,"status":1,"data":[]})"},
    };
    for (const auto& c : cases) {
        Lane.RobotOnline = c.robotOnline;
        EXPECT_EQ(Ask(c.json), c.body) << c.json;
    }
    // Of the three plate requests only the one with a non-empty number reached the lane, and none
    // of the failed starts ran a program.
    EXPECT_EQ(Lane.ManualPlates(), QStringList{QStringLiteral("Р123РР")});
    EXPECT_TRUE(Lane.Programs().isEmpty());
    // There are 17 rows, and each must have logged its response.
    EXPECT_TRUE(TestLogLines().filter(QStringLiteral("Response: ")).size() >= 17);
}

TEST_F(ServerThreadTest, OrderListStartAndPlatesWithQuotes) {
    StartServer();
    // The plate contains a quote and a backslash, the two characters that JSON text has to escape.
    const int first = AddOrder(QStringLiteral(R"(А"1\В)"), 2, 350);
    AddOrder(QStringLiteral("С777СС"), 4, 500);
    const QString created = date_time::ToQDateTime(Tasks.Snapshot().first().CreatedTime)
                                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    const std::string list = Ask(R"({"action":"get_order_list"})");
    const std::string expectedFirst = R"({"id":)" + std::to_string(first) +
                                      R"(,"car_number":"А\"1\\В","summa":350,)" +
                                      R"("program_id":2,"payment_type":1,"created_time":")" +
                                      created.toStdString() + R"(","payment_src":1,"status":0})";
    // rfind from position 0 tests for a prefix. Only the first order is spelled out; the comma
    // after it shows that a second one follows.
    EXPECT_EQ(
        list.rfind(R"({"error":0,"status":1,"data_count":2,"data":[)" + expectedFirst + ",", 0), 0u)
        << list;
    // The whole answer is JSON whose plate is the stored text.
    const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(list)).object();
    ASSERT_EQ(answer.value("data").toArray().size(), 2);
    EXPECT_EQ(answer.value("data").toArray()[0].toObject().value("car_number").toString(),
              QStringLiteral(R"(А"1\В)"));

    EXPECT_EQ(Ask(R"({"action":"start_task","task_id":)" + std::to_string(first) + "}"),
              R"({"error":0,"status":1})");
    EXPECT_EQ(Lane.Programs(), QList<int>{2});
    // Still in the list until its next refresh, but started already.
    EXPECT_EQ(Ask(R"({"action":"start_task","task_id":)" + std::to_string(first) + "}"),
              R"({"error":1,"status":0,"message":"task not found"})");
    EXPECT_EQ(Lane.Programs(), QList<int>{2});
    // The start is also recorded in the database, not just passed to the lane.
    EXPECT_EQ(Value("SELECT STATE FROM ROBOT_TASKS WHERE ID = ?", {first}).toInt(), rtsStarted);

    // A plate that would close the string and add members stays one text.
    VideoPlates().Set(3, QStringLiteral(R"(X","device_online":7,"y":")"));
    const QJsonObject state =
        QJsonDocument::fromJson(QByteArray::fromStdString(Ask(R"({"action":"get_state"})")))
            .object();
    EXPECT_EQ(state.value("device_online").toInt(), 1);
    EXPECT_EQ(state.value("car_number").toString(),
              QStringLiteral(R"(X","device_online":7,"y":")"));
    // The four members are error, status, device_online and car_number. Had the plate closed its
    // string, "y" would have become a fifth.
    EXPECT_EQ(state.size(), 4);
}

TEST_F(ServerThreadTest, FormBodyOtherMethodsHeadAndHugeRequests) {
    StartServer();
    httplib::Client client = Client();
    const auto post = client.Post("/", httplib::Params{{"json", R"({"action":"get_state"})"}});
    ASSERT_TRUE(post);
    EXPECT_EQ(post->body, R"({"error":0,"status":1,"device_online":1,"car_number":""})");

    // Both requests are finished before the loop body first runs. Methods other than GET, POST and
    // HEAD get a fixed body and content type, whatever the path.
    for (const auto& put : {client.Put("/x", "{}", "application/json"), client.Delete("/x")}) {
        ASSERT_TRUE(put);
        EXPECT_EQ(put->body, R"({"error":0;"status":2;"data":[]})");
        EXPECT_EQ(put->get_header_value("Content-Type"), "text/html; charset=windows-1251");
    }
    // HEAD carries the headers of a GET and no body.
    const auto head = client.Head("/");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Type"), "application/json");
    EXPECT_TRUE(head->body.empty());

    // A "json" above the limit is not parsed; a body above the server's
    // limit is refused; the server answers on.
    const std::string longJson =
        R"({"action":"get_state","pad":")" + std::string(5000, 'x') + R"("})";
    // The JSON is valid and asks for a known action, so only its length of over 5000 characters
    // can explain the default answer.
    const auto longPost = client.Post("/", httplib::Params{{"json", longJson}});
    ASSERT_TRUE(longPost);
    EXPECT_EQ(longPost->body, kDefault);
    // 200 KiB is refused at the HTTP level with 413, before any command is looked at. The request
    // after it shows that the server still works.
    const auto huge = client.Post("/", std::string(200 * 1024, 'j'), "application/json");
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_EQ(Ask(R"({"action":"get_state"})"),
              R"({"error":0,"status":1,"device_online":1,"car_number":""})");
    EXPECT_FALSE(TestLogLines().filter(QStringLiteral("json too long")).isEmpty());
}

TEST_F(ServerThreadTest, TwoClientsStartingOneOrderStartItOnce) {
    StartServer();
    const int id = AddOrder(QStringLiteral("О123ОО"), 3, 400);
    const std::string request = R"({"action":"start_task","task_id":)" + std::to_string(id) + "}";
    // The answers are sized beforehand and each thread writes only its own element, so no lock is
    // needed. The index is captured by value because the loop goes on changing it.
    std::vector<std::string> answers(4);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < answers.size(); ++i) {
        clients.emplace_back([&, i] {
            httplib::Client client = Client();
            const auto answer = client.Get("/", httplib::Params{{"json", request}}, {});
            answers[i] = answer ? answer->body : "no answer";
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    // One success and three refusals make up all four answers, so no client was left without a
    // connection and no order was started twice.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), R"({"error":0,"status":1})"), 1);
    EXPECT_EQ(std::count(answers.begin(), answers.end(),
                         R"({"error":1,"status":0,"message":"task not found"})"),
              3);
    EXPECT_EQ(Lane.Programs(), QList<int>{3});
}

TEST_F(ServerThreadTest, PeersOutsideTheListAreRefused) {
    // The list names one other address, so the loopback client of the test is itself the refused
    // peer.
    StartServer({QStringLiteral("192.0.2.10")});
    const auto refused = Client().Get("/", httplib::Params{{"json", R"({"action":"get_state"})"}},
                                      httplib::Headers{});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body.find("device_online"), std::string::npos);
    EXPECT_FALSE(TestLogLines().filter(QStringLiteral("http: refused peer 127.0.0.1")).isEmpty());

    // An empty list admits everyone. Entries are trimmed before comparing, and an IPv4 address in
    // its IPv6-mapped form matches the plain one.
    EXPECT_TRUE(TServerThread::IsPeerAllowed({}, QStringLiteral("10.1.1.1")));
    EXPECT_TRUE(TServerThread::IsPeerAllowed({QStringLiteral(" 127.0.0.1")},
                                             QStringLiteral("::ffff:127.0.0.1")));
    EXPECT_FALSE(
        TServerThread::IsPeerAllowed({QStringLiteral("127.0.0.2")}, QStringLiteral("127.0.0.1")));
}

TEST_F(ServerThreadTest, StopsPromptlyAndRefusesAPortInUse) {
    StartServer();
    TServerSettings settings;
    settings.Address = QStringLiteral("127.0.0.1");
    settings.Port = Server->Port();
    TServerThread second(*Commands, settings);
    second.start();
    // The second thread must end by itself when it cannot bind. The wait is asserted because a
    // QThread destroyed while still running aborts the process.
    ASSERT_TRUE(second.wait(5000));
    EXPECT_EQ(second.Port(), 0);
    EXPECT_FALSE(TestLogLines().filter(QStringLiteral("http: cannot listen on")).isEmpty());
    Server->Stop();
    // There is no wait in between, so Stop may return only after the thread has ended.
    EXPECT_FALSE(Server->isRunning());
}

} // namespace
