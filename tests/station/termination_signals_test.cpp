/*
 * Raises SIGTERM and SIGINT in the test process itself and checks that each arrives as one
 * TerminationRequested signal while the Qt event loop runs.
 */
#include "station/termination_signals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>

namespace {

TEST(TerminationSignals, TermAndIntArriveOnTheEventLoop) {
    TTerminationSignals termination;
    // Without installed handlers the default action of the raised signal would end the test
    // process.
    ASSERT_TRUE(termination.IsInstalled());
    int requests = 0;
    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, [&] { ++requests; });
    for (const int sig : {SIGTERM, SIGINT}) {
        const int before = requests;
        std::raise(sig);
        QElapsedTimer waited;
        waited.start();
        while (requests == before && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_EQ(requests, before + 1) << sig;
    }
}

} // namespace
