#include <gtest/gtest.h>

#ifdef VIRESKA_TEST_WIDGETS
#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

// Tests run inside a Qt application object so that event loops, timers and
// queued signals work.
int main(int argc, char** argv) {
    // Windows are tested without a screen, also when the build lists the
    // tests (that run does not get the test environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    TTestApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
