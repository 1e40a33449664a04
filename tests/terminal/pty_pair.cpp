/*
 * Opens a pseudo-terminal and moves bytes through its master descriptor, which is set non-blocking
 * so that waiting is done by poll() in short slices. Writing goes on until all the data is taken,
 * while reading gives up at a deadline and returns what has come.
 */
#include "terminal/pty_pair.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

TPtyPair::TPtyPair() {
    FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
        throw std::runtime_error("cannot open a pseudo-terminal");
    }
    char name[128] = {};
    if (::ptsname_r(FMaster, name, sizeof name) != 0) {
        throw std::runtime_error("cannot name the pseudo-terminal");
    }
    FSlavePath = QString::fromLocal8Bit(name);
    ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
}

TPtyPair::~TPtyPair() {
    CloseMaster();
}

void TPtyPair::CloseMaster() {
    if (FMaster >= 0) {
        ::close(FMaster);
        // The destructor calls this again, and -1 keeps it from closing a descriptor number that
        // may since belong to something else.
        FMaster = -1;
    }
}

void TPtyPair::Write(const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(FMaster, data.constData() + done, data.size() - done);
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            throw std::runtime_error("pseudo-terminal write failed");
        } else {
            // A full buffer or an interrupted call waits here for room, then the loop resumes from
            // `done`.
            pollfd fd{FMaster, POLLOUT, 0};
            ::poll(&fd, 1, 100);
        }
    }
}

QByteArray TPtyPair::Read(qsizetype count, int timeoutMs) {
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    while (data.size() < count && timer.elapsed() < timeoutMs) {
        pollfd fd{FMaster, POLLIN, 0};
        if (::poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN)) {
            char buf[4096];
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n > 0) {
                // May overshoot `count`, since up to 4096 bytes are taken at once.
                data.append(buf, n);
            }
        }
    }
    return data;
}

QByteArray TPtyPair::ReadFor(int ms) {
    // The count is too large to be reached, so time ends the read.
    return Read(1 << 30, ms);
}
