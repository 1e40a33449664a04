/*
 * Opens one end of a serial line and moves raw bytes over it with timeouts. Either open call first
 * closes what was open, then sets the tty raw and stores the descriptor only when every step has
 * succeeded, so a failure leaves the port closed. Read waits in poll and then takes what has
 * arrived, while Write goes on until all bytes are out or an error occurs.
 */
#include "sim_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno, so it has to run before any close() that could overwrite it.
QString LastError(const char* AWhat) {
    return QString::fromUtf8(AWhat) + ": " + QString::fromUtf8(std::strerror(errno));
}

bool MakeRaw(int AFd, speed_t ASpeed) {
    termios tio{};
    if (tcgetattr(AFd, &tio) != 0) {
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
    // With both values at 0 a read on the tty returns at once, even with no bytes; the waiting is
    // left to poll in Read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, ASpeed);
    cfsetospeed(&tio, ASpeed);
    return tcsetattr(AFd, TCSANOW, &tio) == 0;
}

speed_t SpeedOf(qint32 ABaudRate) {
    switch (ABaudRate) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 115200:
        return B115200;
    // Any rate not listed runs at 57600.
    default:
        return B57600;
    }
}

} // namespace

TSimPort::TSimPort() = default;

TSimPort::~TSimPort() {
    Close();
}

bool TSimPort::OpenPseudoTerminal(QString* AError) {
    Close();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        *AError = LastError("posix_openpt");
        return false;
    }
    char name[256] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof(name)) != 0) {
        *AError = LastError("pseudo-terminal");
        ::close(master);
        return false;
    }
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of this process.
    const int station = ::open(name, O_RDWR | O_NOCTTY);
    if (station < 0 || !MakeRaw(station, B57600)) {
        *AError = LastError("pseudo-terminal setup");
        if (station >= 0) {
            ::close(station);
        }
        ::close(master);
        return false;
    }
    FFd = master;
    FStationFd = station;
    FStationPath = QString::fromUtf8(name);
    return true;
}

bool TSimPort::OpenDevice(const QString& APath, qint32 ABaudRate, QString* AError) {
    Close();
    const int fd = ::open(APath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        *AError = LastError("open");
        return false;
    }
    if (!MakeRaw(fd, SpeedOf(ABaudRate))) {
        *AError = LastError("termios");
        ::close(fd);
        return false;
    }
    FFd = fd;
    // A real device has no station side, so a path left from an earlier pseudo-terminal must go.
    FStationPath.clear();
    return true;
}

void TSimPort::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    if (FStationFd >= 0) {
        ::close(FStationFd);
        FStationFd = -1;
    }
}

int TSimPort::Read(quint8* ABuf, int AMax, int ATimeoutMs) {
    if (FFd < 0) {
        return -1;
    }
    pollfd pfd{FFd, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, ATimeoutMs);
    if (ready < 0) {
        // A signal that interrupts the wait counts as no bytes yet, not as a failed port.
        return errno == EINTR ? 0 : -1;
    }
    if (ready == 0) {
        return 0;
    }
    if (!(pfd.revents & POLLIN)) {
        if (pfd.revents & (POLLERR | POLLNVAL)) {
            return -1;
        }
        // Hung up with nobody on the other side: wait out the time instead
        // of returning at once again and again.
        ::poll(nullptr, 0, ATimeoutMs);
        return 0;
    }
    const ssize_t got = ::read(FFd, ABuf, static_cast<size_t>(AMax));
    if (got < 0) {
        return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    }
    return static_cast<int>(got);
}

bool TSimPort::Write(const quint8* AData, int ALen) {
    int done = 0;
    while (done < ALen) {
        // A write may take only part of the data: if 6 of 10 bytes go out, the next call offers
        // the remaining 4 from offset 6.
        const ssize_t put = ::write(FFd, AData + done, static_cast<size_t>(ALen - done));
        if (put < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return false;
        }
        done += static_cast<int>(put);
    }
    return true;
}
