// The server side of bench/http_server_bench: the station's local HTTP
// server answering "get_state" (robot post on line, a plate of camera 3),
// or a bare cpp-httplib server answering the same body, on 127.0.0.1:PORT
// until stdin closes.
#include "services/robot_lane.h"
#include "services/robot_task_list.h"
#include "services/server_commands.h"
#include "services/server_thread.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <iostream>
#include <string>
#include <thread>

namespace {

// Starts one of two HTTP servers on the loopback address, chosen by the first argument, so a
// client can compare the station's request handling with the bare library. Both print "listening"
// once they can be reached, then the main thread blocks on stdin and its end triggers an orderly
// stop. Exit code 2 means bad arguments, 1 a server that could not listen.
const QString kPlate = QStringLiteral("А123ВС77");

// Stands in for the lane hardware: the robot is reported on line, there is no barrier, and
// commands are dropped.
class TOnlineLane : public TRobotLane {
public:
    bool IsRobotOnline() const override { return true; }
    bool HasBarrierPost() const override { return false; }
    bool IsBarrierOnline() const override { return false; }
    void SendRobotProgram(int) override {}
    void SetBarrierManualPlate(const QString&) override {}
    void SetBarrierCameraPlate(const QString&) override {}
};

// Input lines are discarded; only the end of the stream matters, which also comes when a parent
// process holding the pipe exits.
void WaitForStdinEnd() {
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "station") != 0 && std::strcmp(argv[1], "bare") != 0)) {
        std::fprintf(stderr, "usage: http_server_bench_server station|bare PORT\n");
        return 2;
    }
    const int port = std::atoi(argv[2]);
    if (std::strcmp(argv[1], "bare") == 0) {
        httplib::Server server;
        // The same socket tuning as the station's server.
        server.set_tcp_nodelay(true);
        const std::string body = R"({"error":0,"status":1,"device_online":1,"car_number":")" +
                                 kPlate.toStdString() + "\"}";
        // The handler refers to the local body, which stays valid because the listener thread is
        // joined before this block returns.
        server.Get(".*", [&body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/json");
        });
        // Binding here rather than in the thread lets a busy port end the program before
        // "listening" is printed.
        if (!server.bind_to_port("127.0.0.1", port)) {
            return 1;
        }
        std::thread listener([&server] { server.listen_after_bind(); });
        std::puts("listening");
        // Stdout to a pipe is block buffered, so without the flush a waiting parent would not see
        // the line.
        std::fflush(stdout);
        WaitForStdinEnd();
        server.stop();
        listener.join();
        return 0;
    }
    TOnlineLane lane;
    TRobotTaskList tasks;
    TServerCommands commands(nullptr, lane, tasks, [](int) { return kPlate; });
    TServerSettings settings;
    settings.Address = QStringLiteral("127.0.0.1");
    settings.Port = port;
    TServerThread server(commands, settings);
    server.start();
    // Also ends when the thread finishes without listening, so a failed start cannot loop forever.
    while (!server.IsListening() && server.isRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!server.IsListening()) {
        return 1;
    }
    std::puts("listening");
    std::fflush(stdout);
    WaitForStdinEnd();
    server.Stop();
    return 0;
}
