// A scripted video recognition service for the demo station: answers the
// camera state and current event requests of the station's video client.
// Every camera is recording; each camera sees a car plate from its list,
// the next one every period.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <httplib.h>
#include <string>
#include <vector>

namespace {

struct TCamera {
    std::string Id;
    // Must hold at least one plate, because the event handler takes the turn number modulo the
    // list's size.
    std::vector<std::string> Plates;
};

void Usage() {
    std::printf("videopeer [--port PORT] [--period SECONDS]\n"
                "Answers /rsapi/camerastate and /rsapi/getcurrentevents on 127.0.0.1:PORT\n"
                "(default 8093) for the cameras cam-1, cam-2 and cam-3; each camera sees\n"
                "the next plate of its list every PERIOD seconds (default 40).\n");
}

} // namespace

int main(int argc, char** argv) {
    int port = 8093;
    int period = 40;
    for (int i = 1; i < argc; ++i) {
        // A flag given last without its value fails this test, so it ends in the usage branch with
        // exit code 2.
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--period") == 0 && i + 1 < argc) {
            // atoi gives 0 for text that is not a number; raising it to 1 keeps the division in
            // turn from dividing by zero.
            period = std::max(1, std::atoi(argv[++i]));
        } else {
            Usage();
            return std::strcmp(argv[i], "--help") == 0 ? 0 : 2;
        }
    }
    const std::vector<TCamera> cameras = {
        {"cam-1", {"А123ВС77", "#######", "Е555КХ50"}},
        {"cam-2", {"К001КК77", "М777ММ99", "#######"}},
        {"cam-3", {"Р500РР77", "#######", "С321ТУ197"}},
    };
    const auto start = std::chrono::steady_clock::now();
    // Counts whole periods since start on the steady clock, so changes to the system time do not
    // disturb it. With period 40, 95 seconds give turn 2.
    const auto turn = [&] {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count();
        return static_cast<size_t>(seconds / period);
    };
    httplib::Server server;
    // The id is echoed back without being looked up in cameras, so an unknown one is reported as
    // Writing too.
    server.Get("/rsapi/camerastate", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("\xEF\xBB\xBF<CameraStateInfo><ID>" + req.get_param_value("id") +
                            "</ID><State>Writing</State></CameraStateInfo>",
                        "text/xml; charset=utf-8");
    });
    // Captures by reference are valid here because main's locals outlive the server, and the
    // handler only reads them.
    server.Get("/rsapi/getcurrentevents", [&](const httplib::Request&, httplib::Response& res) {
        std::string body = "\xEF\xBB\xBF<EventInfos>";
        for (const TCamera& camera : cameras) {
            // With three plates, turn 2 picks the last and turn 3 wraps round to the first.
            body += "<EventInfo><CameraID>" + camera.Id + "</CameraID><ShortDescription>" +
                    camera.Plates[turn() % camera.Plates.size()] +
                    "</ShortDescription><Type>1</Type></EventInfo>";
        }
        body += "</EventInfos>";
        res.set_content(body, "text/xml; charset=utf-8");
    });
    // Binding apart from listening lets a port already in use be reported before the ready message
    // is printed.
    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "videopeer: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("videopeer: listening on 127.0.0.1:%d\n", port);
    // The next call blocks, so without a flush the message could stay buffered when stdout is a
    // pipe.
    std::fflush(stdout);
    server.listen_after_bind();
    return 0;
}
