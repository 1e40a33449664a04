// The serial port driver on POSIX terminals (termios). Everything specific to
// this system's serial interface lives in this file.
#include "terminal/core/errors.h"
#include "terminal/core/serial_driver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Call sites pass errno as the argument, so it is read before qt_error_string can overwrite it.
[[noreturn]] void ThrowOs(int code) {
    throw EOSError(code, qt_error_string(code));
}

struct TSpeed {
    quint32 Rate;
    speed_t Code;
};

// One table serves both directions of the lookup. The two highest rates are listed only where the
// system's headers define their codes.
constexpr TSpeed kSpeeds[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

// On false *code is left as it was. WriteDcb presets it and relies on that, while
// UnsupportedLineSettings uses only the answer.
bool SpeedCode(quint32 rate, speed_t* code) {
    for (const TSpeed& s : kSpeeds) {
        if (s.Rate == rate) {
            *code = s.Code;
            return true;
        }
    }
    return false;
}

// Gives 0 for a code outside the table, so ReadDcb can report a BaudRate of 0 for a port left at a
// rate not listed here.
quint32 SpeedRate(speed_t code) {
    for (const TSpeed& s : kSpeeds) {
        if (s.Code == code) {
            return s.Rate;
        }
    }
    return 0;
}

// A pipe that wakes a thread blocked in poll().
class TWakePipe {
public:
    void Open() {
        if (::pipe(FFds) != 0) {
            ThrowOs(errno);
        }
        // Both ends are non-blocking: Drain reads until nothing is left and must then return, and
        // Signal must not hang on a full pipe. Close-on-exec keeps the ends out of started
        // programs.
        for (const int fd : FFds) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    void Close() {
        // The -1 marks an end as closed, so a second Close does nothing and Signal and Drain skip
        // it.
        for (int& fd : FFds) {
            if (fd >= 0) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    void Signal() {
        // The value of the byte means nothing; waiters only look at whether the pipe is readable.
        // A write refused by a full pipe loses nothing, since the pipe is readable already.
        const char byte = 1;
        if (FFds[1] >= 0) {
            [[maybe_unused]] const auto n = ::write(FFds[1], &byte, 1);
        }
    }
    void Drain() {
        char buf[64];
        // Takes all pending bytes, so several signals sent before the waiter runs count as one.
        while (FFds[0] >= 0 && ::read(FFds[0], buf, sizeof buf) > 0) {
        }
    }
    int Fd() const { return FFds[0]; }

private:
    int FFds[2] = {-1, -1};
};

quint32 ModemBits(int lines) {
    quint32 bits = 0;
    bits |= (lines & TIOCM_CTS) ? ModemBit::Cts : 0;
    bits |= (lines & TIOCM_DSR) ? ModemBit::Dsr : 0;
    bits |= (lines & TIOCM_RNG) ? ModemBit::Ring : 0;
    bits |= (lines & TIOCM_CAR) ? ModemBit::Rlsd : 0;
    return bits;
}

quint32 ChangedLineEvents(quint32 before, quint32 now) {
    // A line counts as changed whether it rose or fell. With Cts and Dsr before and Dsr and Ring
    // now, the difference is Cts and Ring, and those two events are returned.
    const quint32 changed = before ^ now;
    quint32 events = 0;
    events |= (changed & ModemBit::Cts) ? PortEvent::Cts : 0;
    events |= (changed & ModemBit::Dsr) ? PortEvent::Dsr : 0;
    events |= (changed & ModemBit::Ring) ? PortEvent::Ring : 0;
    events |= (changed & ModemBit::Rlsd) ? PortEvent::Rlsd : 0;
    return events;
}

// The port's descriptor is non-blocking and the waiting is done in poll() next to a wake pipe, so
// another thread can interrupt WaitEvent through FReadWake and a running Write through FWriteWake.
class TPosixSerialDriver final : public TSerialDriver {
public:
    ~TPosixSerialDriver() override { Close(); }

    void Open(const QString& name) override {
        // Opening again first releases the port held so far, along with both pipes.
        Close();
        // O_NOCTTY keeps the port from becoming the program's controlling terminal. O_NONBLOCK
        // also keeps open() itself from waiting for a carrier.
        FFd = ::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (FFd < 0) {
            ThrowOs(errno);
        }
        FReadWake.Open();
        FWriteWake.Open();
        // This is the lock that ProbeSerialPort tests. A lock held elsewhere is reported as EBUSY,
        // so the message speaks of a busy device and not of an operation that would block.
        if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            ThrowOs(errno == EWOULDBLOCK ? EBUSY : errno);
        }
        if (::ioctl(FFd, TIOCEXCL) != 0) {
            ThrowOs(errno);
        }
        int lines = 0;
        // A device without modem lines fails this call and is still usable; WaitEvent then never
        // polls for them. The lines read here are the baseline, so lines already up at opening do
        // not show as changes.
        FHasModem = ::ioctl(FFd, TIOCMGET, &lines) == 0;
        FLastModem = FHasModem ? ModemBits(lines) : 0;
    }

    bool IsOpen() const override { return FFd >= 0; }

    void Close() override {
        // The exclusive flag belongs to the terminal, not to the descriptor, so it is cleared
        // while the descriptor is still valid.
        if (FFd >= 0) {
            ::ioctl(FFd, TIOCNXCL);
            ::close(FFd);
            FFd = -1;
        }
        FReadWake.Close();
        FWriteWake.Close();
    }

    // The driver's queues are the kernel's; their sizes are fixed.
    // The input queue's size bounds one read, as the system's own queue
    // would; the output size has no counterpart here.
    void SetQueueSizes(quint32 input, quint32) override {
        // At least 1: with 0 the loop in Read would not run and waiting bytes would never be
        // taken.
        FInputQueue = std::max<quint32>(input, 1);
    }

    TDcb ReadDcb() override {
        termios t{};
        if (::tcgetattr(FFd, &t) != 0) {
            ThrowOs(errno);
        }
        TDcb dcb;
        // Only the output speed is looked at; WriteDcb sets both speeds alike.
        dcb.BaudRate = SpeedRate(::cfgetospeed(&t));
        dcb.Flags |= (t.c_lflag & ICANON) ? 0 : DcbFlag::Binary;
        dcb.Flags |= (t.c_iflag & INPCK) ? DcbFlag::Parity : 0;
        dcb.Flags |= (t.c_cflag & CRTSCTS) ? DcbFlag::OutxCtsFlow : 0;
        // termios has one switch for hardware flow control in both directions, so CRTSCTS shows up
        // both as the CTS flag and in the RTS control field.
        dcb.Flags |= (t.c_cflag & CRTSCTS) ? (2u << DcbFlag::RtsControlShift) : 0;
        dcb.Flags |= (t.c_iflag & IXANY) ? DcbFlag::TXContinueOnXoff : 0;
        dcb.Flags |= (t.c_iflag & IXON) ? DcbFlag::OutX : 0;
        dcb.Flags |= (t.c_iflag & IXOFF) ? DcbFlag::InX : 0;
        // termios has no such limits. These are the values of the last successful WriteDcb, or 0
        // before one.
        dcb.XonLim = FXonLim;
        dcb.XoffLim = FXoffLim;
        switch (t.c_cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        default:
            dcb.ByteSize = 8;
            break;
        }
        dcb.Parity = 0;
        if (t.c_cflag & PARENB) {
            // Parity codes are 1 odd, 2 even, 3 mark, 4 space. With CMSPAR set, PARODD tells mark
            // from space, so PARENB with CMSPAR alone first gives 2 here and then 4 below.
            dcb.Parity = (t.c_cflag & PARODD) ? 1 : 2;
#ifdef CMSPAR
            if (t.c_cflag & CMSPAR) {
                dcb.Parity = (t.c_cflag & PARODD) ? 3 : 4;
            }
#endif
        }
        // The code is not a count: 0 is one stop bit and 2 is two. 1 would be one and a half,
        // which UnsupportedLineSettings refuses.
        dcb.StopBits = (t.c_cflag & CSTOPB) ? 2 : 0;
        dcb.XonChar = t.c_cc[VSTART];
        dcb.XoffChar = t.c_cc[VSTOP];
        dcb.EofChar = t.c_cc[VEOF];
        return dcb;
    }

    void WriteDcb(const TDcb& dcb) override {
        // The check comes before the port is touched, so refused settings leave it unchanged. The
        // code below also leans on it: the index into sizes and the speed lookup need values that
        // passed.
        const QString refused =
            UnsupportedLineSettings(dcb.BaudRate, dcb.ByteSize, dcb.StopBits, dcb.Parity);
        if (!refused.isEmpty()) {
            throw EComPortError(refused);
        }
        termios t{};
        // Starts from the port's present settings, so whatever is not named below keeps its value.
        // The fields set later are cleared first, or old bits would mix with new ones.
        if (::tcgetattr(FFd, &t) != 0) {
            ThrowOs(errno);
        }
        // Raw bytes in both directions: no line editing, echo or translation.
        t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                            ICRNL | IXON | IXOFF | IXANY | INPCK);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
#ifdef CMSPAR
        t.c_cflag &= ~static_cast<tcflag_t>(CMSPAR);
#endif
        // CLOCAL makes the port ignore the carrier line, and CREAD turns the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        // With both at 0 a read returns at once with what is there, possibly nothing. Read
        // therefore takes a result of 0 as an empty queue, not as the end of the line.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // ByteSize 7 takes sizes[2], which is CS7; the check above keeps the index within 0 to 3.
        t.c_cflag |= sizes[dcb.ByteSize - 5];
        if (dcb.Parity != 0) {
            t.c_cflag |= PARENB;
            // Odd and mark both set PARODD, and 3 and 4 add CMSPAR. Parity 3 thus becomes PARENB,
            // PARODD and CMSPAR, which ReadDcb turns back into 3.
            t.c_cflag |= (dcb.Parity == 1 || dcb.Parity == 3) ? PARODD : 0;
#ifdef CMSPAR
            t.c_cflag |= dcb.Parity >= 3 ? CMSPAR : 0;
#endif
        }
        t.c_cflag |= dcb.StopBits == 2 ? CSTOPB : 0;
        t.c_iflag |= (dcb.Flags & DcbFlag::Parity) ? INPCK : 0;
        t.c_iflag |= (dcb.Flags & DcbFlag::OutX) ? IXON : 0;
        t.c_iflag |= (dcb.Flags & DcbFlag::InX) ? IXOFF : 0;
        t.c_cflag |= (dcb.Flags & DcbFlag::OutxCtsFlow) ? CRTSCTS : 0;
        t.c_cc[VSTART] = dcb.XonChar;
        t.c_cc[VSTOP] = dcb.XoffChar;
        speed_t speed = B9600;
        SpeedCode(dcb.BaudRate, &speed);
        ::cfsetispeed(&t, speed);
        ::cfsetospeed(&t, speed);
        if (::tcsetattr(FFd, TCSANOW, &t) != 0) {
            ThrowOs(errno);
        }
        // Kept only once the port has taken the settings, so a failed call does not change what
        // ReadDcb reports.
        FXonLim = dcb.XonLim;
        FXoffLim = dcb.XoffLim;
    }

    void SetTimeouts(const TPortTimeouts& timeouts) override {
        FTimeouts = timeouts;
    }

    void SetDtr(bool on) override {
        SetLine(TIOCM_DTR, on);
    }
    void SetRts(bool on) override {
        SetLine(TIOCM_RTS, on);
    }

    quint32 ModemStatus() override {
        int lines = 0;
        // A failed query gives 0, the same as all lines low, and does not throw.
        return ::ioctl(FFd, TIOCMGET, &lines) == 0 ? ModemBits(lines) : 0;
    }

    void Purge(bool receive, bool transmit) override {
        if (receive) {
            ::tcflush(FFd, TCIFLUSH);
            // Makes a blocked WaitEvent look at the port afresh.
            FReadWake.Signal();
        }
        if (transmit) {
            ::tcflush(FFd, TCOFLUSH);
            // Signalled only while a Write runs. A byte left in the pipe at other times would end
            // the next Write at its first wait.
            if (FWriting) {
                FWriteWake.Signal();
            }
        }
    }

    void SetEventMask(quint32 mask) override {
        // The mask is stored before the signal, so the woken WaitEvent finds 0 and returns.
        FMask = mask;
        if (mask == 0) {
            FReadWake.Signal();
        }
    }

    quint32 WaitEvent() override {
        for (;;) {
            // One copy is used for the whole pass, since another thread can change FMask
            // meanwhile.
            const quint32 mask = FMask;
            if (mask == 0) {
                return 0;
            }
            pollfd fds[2] = {{FFd, POLLIN, 0}, {FReadWake.Fd(), POLLIN, 0}};
            // Modem lines have no readiness event here, so they are looked at
            // between short waits.
            const int timeout = (FHasModem && (mask & PortEvent::ModemLines)) ? 50 : -1;
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0) {
                if (errno == EINTR) {
                    continue;
                }
                ThrowOs(errno);
            }
            // The wake pipe is looked at before the port. Going round again rereads the mask,
            // which is how SetEventMask(0) ends the wait; after a Purge the wait simply goes on.
            if (fds[1].revents != 0) {
                FReadWake.Drain();
                continue;
            }
            quint32 events = 0;
            if (fds[0].revents & (POLLERR | POLLNVAL)) {
                ThrowOs(EIO);
            }
            // Input is looked at before the hang-up, so bytes that arrived before the line dropped
            // can still be announced.
            if (fds[0].revents & POLLIN) {
                events |= PortEvent::RxChar;
            } else if (fds[0].revents & POLLHUP) {
                ThrowOs(EIO);
            }
            if (FHasModem) {
                // The baseline moves on for all lines, also those outside the mask. A change
                // nobody asked for is dropped and does not turn up later under another mask.
                const quint32 lines = ModemStatus();
                events |= ChangedLineEvents(FLastModem, lines);
                FLastModem = lines;
            }
            events &= mask;
            if (events != 0) {
                return events;
            }
        }
    }

    QByteArray Read() override {
        QByteArray data;
        char buf[4096];
        // FInputQueue caps one call. At 8192 with 10000 bytes waiting, two full reads of 4096 end
        // the loop and 1808 bytes stay for the next call.
        while (data.size() < FInputQueue) {
            const qsizetype want = std::min<qsizetype>(sizeof buf, FInputQueue - data.size());
            const ssize_t n = ::read(FFd, buf, static_cast<size_t>(want));
            if (n > 0) {
                data.append(buf, n);
                // A read that leaves room took all the line held: asking
                // again would only hear that nothing is left.
                if (n < want) {
                    return data;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                ThrowOs(errno);
            }
            // Reached when the read gave 0 or would block: nothing more is waiting, and the result
            // may be empty.
            return data;
        }
        return data;
    }

    qint64 Write(const QByteArray& data) override {
        using namespace std::chrono;
        FWriting = true;
        // One deadline covers the whole call, however many partial writes it takes. A constant of
        // 500 and a multiplier of 2 give 100 bytes 700 ms.
        const auto deadline =
            steady_clock::now() +
            milliseconds(FTimeouts.WriteTotalTimeoutConstant +
                         static_cast<qint64>(FTimeouts.WriteTotalTimeoutMultiplier) * data.size());
        qint64 written = 0;
        int error = 0;
        while (written < data.size()) {
            const ssize_t n = ::write(FFd, data.constData() + written,
                                      static_cast<size_t>(data.size() - written));
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                // The error is kept and thrown after the loop, so that FWriting is reset and the
                // pipe drained first.
                error = errno;
                break;
            }
            const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
            // The time is checked only when the kernel's queue is full, so data it accepts at once
            // goes out even with a timeout of 0.
            if (left <= 0) {
                break;
            }
            pollfd fds[2] = {{FFd, POLLOUT, 0}, {FWriteWake.Fd(), POLLIN, 0}};
            // A timeout, a purge or trouble on the port ends the loop without an exception; the
            // caller sees it as a count below data.size().
            if (::poll(fds, 2, static_cast<int>(left)) <= 0 || fds[1].revents != 0 ||
                (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
                break;
            }
        }
        FWriting = false;
        // Drained after the flag is cleared, so a purge signal not yet consumed does not cut the
        // next Write short.
        FWriteWake.Drain();
        if (error != 0) {
            ThrowOs(error);
        }
        return written;
    }

private:
    void SetLine(int line, bool on) {
        // These requests change only the line passed, so setting DTR leaves RTS alone and the
        // other way round.
        if (::ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &line) != 0) {
            ThrowOs(errno);
        }
    }

    int FFd = -1;
    TWakePipe FReadWake;
    TWakePipe FWriteWake;
    // Atomic because these two are read by one thread while another sets them.
    std::atomic<quint32> FMask{0};
    std::atomic<bool> FWriting{false};
    TPortTimeouts FTimeouts;
    qsizetype FInputQueue = 8192;
    quint16 FXonLim = 0;
    quint16 FXoffLim = 0;
    bool FHasModem = false;
    quint32 FLastModem = 0;
};

} // namespace

std::unique_ptr<TSerialDriver> CreateSystemSerialDriver() {
    return std::make_unique<TPosixSerialDriver>();
}

// Returns the first objection as text for the user, or an empty string when the settings will do.
// It needs no open port, so settings can be checked beforehand.
QString UnsupportedLineSettings(quint32 baudRate, quint8 byteSize, quint8 stopBits, quint8 parity) {
    if (byteSize < 5 || byteSize > 8) {
        return QStringLiteral("Порт не поддерживает %1 бита данных. Выберите от 5 до 8 бит.")
            .arg(byteSize);
    }
    if (stopBits == 1) {
        return QStringLiteral("Порт не поддерживает 1.5 стоповых бита. Выберите 1 или 2.");
    }
    if (stopBits > 2) {
        return QStringLiteral("Неверное число стоповых бит.");
    }
#ifndef CMSPAR
    if (parity == 3 || parity == 4) {
        return QStringLiteral("Порт не поддерживает четность \"маркер\" и \"пробел\".");
    }
#endif
    if (parity > 4) {
        return QStringLiteral("Неверная четность.");
    }
    speed_t code{};
    if (!SpeedCode(baudRate, &code)) {
        return QStringLiteral("Порт не поддерживает скорость %1 бит/с.").arg(baudRate);
    }
    return {};
}

bool ProbeSerialPort(const QString& name) {
    // Only an open and a non-blocking lock: no settings, no lines, no
    // exclusive flag that would outlive the probe.
    const int fd =
        ::open(name.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // Open takes the same lock, so a port held by another driver object counts as taken. Closing
    // the descriptor gives the probe's lock back.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}
