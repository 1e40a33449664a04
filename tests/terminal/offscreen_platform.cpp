#include <QByteArray>
#include <QtGlobal>

// The window tests need no screen: unless a platform is chosen, they use the
// offscreen one. This runs before main() creates the application, so it also
// holds when the test list is read while building.
namespace {

const bool kOffscreenPlatform = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
    return true;
}();

} // namespace
