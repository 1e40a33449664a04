/*
 * Runs a TUpdateChecker against a real HTTP server on the loopback interface and watches its
 * signals. The page server must be up and both spies attached before Check is called. Each test
 * then waits for Finished, after which the number of UpdateFound signals can be judged.
 */
#include "station/update_checker.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

namespace {

// A loopback HTTP server answering one path with a fixed page.
class TPageServer {
public:
    explicit TPageServer(std::string page) {
        FServer.Get("/update.htm", [page](const httplib::Request&, httplib::Response& res) {
            res.set_content(page, "text/html");
        });
        // The port is bound before the thread starts, so FPort is set before Url() can read it,
        // and the system picks a free one.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Without this wait a request, or the stop() in the destructor, could come before the
        // accept loop runs.
        while (!FServer.is_running()) {
            std::this_thread::yield();
        }
    }
    ~TPageServer() {
        // stop() makes listen_after_bind return; without it the join would block forever.
        FServer.stop();
        FThread.join();
    }
    QUrl Url(const char* path = "/update.htm") const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path));
    }

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
};

TEST(UpdateChecker, ReportsTheVersionOfADownloadedPage) {
    TPageServer server("<META NAME=\"mxVersion\" CONTENT=\"3.0.1.2\">\n");
    TUpdateChecker checker;
    QSignalSpy found(&checker, &TUpdateChecker::UpdateFound);
    QSignalSpy finished(&checker, &TUpdateChecker::Finished);
    checker.Check(server.Url());
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.at(0).at(0).toString(), "Доступна новая версия - 3.0.1.2");
}

TEST(UpdateChecker, DownloadErrorsAreIgnored) {
    TPageServer server("x");
    TUpdateChecker checker;
    QSignalSpy found(&checker, &TUpdateChecker::UpdateFound);
    QSignalSpy finished(&checker, &TUpdateChecker::Finished);
    checker.Check(server.Url("/missing"));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(found.isEmpty());
}

} // namespace
