/*
 * Carries SIGTERM and SIGINT from the signal handler into the Qt event loop. The handler writes a
 * byte into a pipe, a socket notifier on the read end calls OnSignalPipe(), and that emits
 * TerminationRequested. Pipe and notifier are set up before the handlers, so a signal finds the
 * path ready. On platforms other than Unix the class does nothing.
 */
#include "station/termination_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only do async-signal-safe work: it writes one byte into a
// pipe whose other end the event loop watches.
int SignalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {
    if (::pipe(SignalPipe) != 0) {
        return;
    }
    for (const int fd : SignalPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TTerminationSignals::OnSignalPipe);

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    FInstalled =
        ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

TTerminationSignals::~TTerminationSignals() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // The notifier goes before its descriptor is closed, as it must not watch a closed one.
    delete FNotifier;
    for (int& fd : SignalPipe) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
}

void TTerminationSignals::OnSignalPipe() {
    char buffer[16];
    // Drains the non-blocking pipe, so several signals waiting together give one
    // TerminationRequested.
    while (::read(SignalPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit TerminationRequested();
}

#else

// Other platforms close the station through their own session messages.
TTerminationSignals::TTerminationSignals(QObject* parent) : QObject(parent) {}
TTerminationSignals::~TTerminationSignals() = default;
void TTerminationSignals::OnSignalPipe() {}

#endif
