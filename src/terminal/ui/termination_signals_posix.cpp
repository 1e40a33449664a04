// Termination requests through POSIX signals. The signal handler only writes
// a byte to a socket; the event loop reads it and runs the handler.
#include "terminal/ui/termination_signals.h"

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalSockets[2] = {-1, -1};

extern "C" void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(gSignalSockets[0], &byte, 1);
}

} // namespace

void InstallTerminationHandler(QObject* owner, std::function<void()> handler) {
    if (gSignalSockets[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalSockets) != 0) {
            return;
        }
        // Neither the signal handler nor the event loop may ever block here.
        for (const int fd : gSignalSockets) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    auto* notifier = new QSocketNotifier(gSignalSockets[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [handler = std::move(handler)] {
        char buf[16];
        if (::read(gSignalSockets[1], buf, sizeof buf) > 0) {
            handler();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
