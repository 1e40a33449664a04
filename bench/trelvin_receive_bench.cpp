// Receive throughput of the terminal on a pseudo-terminal pair.
//
// For each data form (HEX, ASCII, DEC) a writer feeds the master side at the
// byte rate of a 115,200 Bd and a 921,600 Bd line (8N1: ten bits a byte), and
// then floods it as fast as the pair takes bytes. The terminal runs as a child
// process (this program with "--terminal"), its window shown on the offscreen
// platform with the default settings, listening on the slave side. The same
// writer against `cat` reading the slave is the floor.
//
// Figures per case: bytes sent and received (any loss, or rows that do not
// hold exactly the bytes sent, is a failure), CPU time (user + sys of the
// reading process) and its share of one core, resident memory growth per
// megabyte received, and how late a 50 ms timer on the window's thread fired.
//
// With --rows-before N the list already holds N rows (written data, as a
// long session leaves them) when the writer starts: the figures then show
// whether the terminal's cost grows with the rows it holds.
//
// Usage: trelvin_receive_bench [--seconds N] [--flood-mb N] [--forms hex,ascii,dec]
//        [--rates 115200,921600] [--rows-before N] [--no-flood] [--no-cat]
#include "terminal/core/data_forms.h"
#include "terminal/core/row_model.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/messenger.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kTickMs = 10;     // the paced writer writes every 10 ms
constexpr int kTimerMs = 50;    // the responsiveness timer on the window's thread
constexpr quint32 kSeed = 4242; // the stream of bytes both sides generate

QByteArray Stream(qint64 size) {
    std::mt19937 random(kSeed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data) {
        c = static_cast<char>(random() & 0xFF);
    }
    return data;
}

// ---------------------------------------------------------------- terminal side

class TQuietMessenger : public TMessenger {
public:
    void Message(QWidget*, TKind, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    void ErrorDialog(QWidget*, const TErrorDialogData& data) override {
        std::fprintf(stderr, "error: %s %s\n", qPrintable(data.Text),
                     qPrintable(data.Error.Message));
    }
};

void Say(const std::string& line) {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

// The terminal window listening on `port`; talks to the parent over stdin
// and stdout: "ready" once listening, "go" starts the timer figures, "got"
// when every expected byte is in the rows the view knows, "report" asks for
// the figures.
// `rowsBefore`: rows of written data the list holds before the port opens.
int RunTerminal(int argc, char** argv, const QString& port, TDataForm form, qint64 expected,
                int rowsBefore) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TQuietMessenger messenger;
    SetMessenger(&messenger);
    QTemporaryDir folder;
    TfrmMain window({folder.filePath("trelvin.ini"), folder.filePath("trelvin.err"),
                     folder.filePath("trelvin.html")});
    window.Options().HEXASCII = form;
    window.Port().Prm().SetName(port);
    window.Port().Prm().SetBaudRate(115200);
    window.show();

    qint64 received = 0;

    bool measuring = false;
    std::vector<double> lateness;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTimerMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double ms = sinceTick.nsecsElapsed() / 1e6;
        sinceTick.restart();
        if (measuring) {
            lateness.push_back(std::max(0.0, ms - kTimerMs));
        }
    });

    // "got" once every expected byte is in rows the view has been told of;
    // looked at when the view hears of a change, so no polling adds work.
    TRowModel& rows = window.Rows();
    bool gotSaid = false;
    const auto lookForAll = [&] {
        if (!gotSaid && received >= expected && rows.rowCount() == rows.Count()) {
            gotSaid = true;
            Say("got");
        }
    };
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, lookForAll);
    QObject::connect(&rows, &TRowModel::StatusText, lookForAll);
    // Connected after the window's own handler: the piece is in the rows then.
    QObject::connect(&window.Port(), &TComPort::OnRead,
                     [&](bool, const QByteArray& data, const QDateTime&) {
                         received += data.size();
                         lookForAll();
                     });
    const auto report = [&] {
        measuring = false;
        const QByteArray stream = Stream(expected);
        QByteArray all;
        bool textsOk = true;
        for (int i = rowsBefore; i < rows.Count(); ++i) {
            QByteArray bytes;
            for (const TReadData& piece : rows.Row(i).Pieces) {
                bytes += piece.Data;
            }
            all += bytes;
            textsOk = textsOk && rows.CellText(i, 3) == FormatData(bytes, rows.Row(i).Form) &&
                      rows.CellText(i, 1) == QStringLiteral("R");
        }
        const bool shown =
            rows.rowCount() == rows.Count() &&
            (rows.Count() == 0 ||
             rows.data(rows.index(rows.Count() - 1, 3), Qt::DisplayRole).toString() ==
                 rows.CellText(rows.Count() - 1, 3));
        std::sort(lateness.begin(), lateness.end());
        const auto at = [&](double q) {
            return lateness.empty() ? 0.0
                                    : lateness[static_cast<size_t>(q * (lateness.size() - 1))];
        };
        std::ostringstream out;
        out << "report received=" << received << " rows=" << rows.Count() - rowsBefore
            << " content="
            << (all == stream.left(all.size()) && all.size() == received ? "ok" : "BAD")
            << " texts=" << (textsOk ? "ok" : "BAD") << " shown=" << (shown ? "ok" : "BAD")
            << " late_max=" << at(1.0) << " late_p99=" << at(0.99) << " ticks=" << lateness.size();
        Say(out.str());
        QCoreApplication::quit();
    };

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, static_cast<size_t>(n));
        size_t end = 0;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line == "go") {
                lateness.clear();
                measuring = true;
            } else if (line == "report") {
                report();
            }
        }
    });

    window.actPortOpenExecute();
    if (!window.Port().Reading()) {
        Say("failed");
        return 1;
    }
    // Rows of 16 written bytes, a second apart, as a session sending a
    // request every second leaves them.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-rowsBefore);
    for (int i = 0; i < rowsBefore; ++i) {
        rows.AddPiece(false, QByteArray(16, static_cast<char>('0' + i % 10)), start.addSecs(i),
                      window.Options().JoinRules());
    }
    rows.UpdateView();
    if (rows.Count() != rowsBefore) {
        Say("failed");
        return 1;
    }
    sinceTick.start();
    tick.start();
    Say("ready");
    const int result = QApplication::exec();
    window.actPortCloseExecute();
    SetMessenger(nullptr);
    return result;
}

// ---------------------------------------------------------------- writer side

struct TChild {
    pid_t Pid = -1;
    int In = -1;  // its stdin
    int Out = -1; // its stdout
};

TChild Spawn(const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        std::perror("pipe");
        std::exit(2);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    return {pid, in[1], out[0]};
}

// User + sys seconds of a process.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stod(field);
        } else if (i == 15) {
            stime = std::stod(field);
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Resident memory of a process in MB.
double ResidentMb(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

double Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

class TPty {
public:
    TPty() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
            std::perror("pty");
            std::exit(2);
        }
        char name[128] = {};
        ::ptsname_r(FMaster, name, sizeof name);
        FSlavePath = name;
        // Raw slave, so that `cat` sees the bytes as they are and nothing is
        // echoed; the terminal sets its own line settings anyway.
        FSlave = ::open(name, O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(FSlave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(FSlave, TCSANOW, &t);
    }
    ~TPty() {
        ::close(FSlave);
        ::close(FMaster);
    }
    const std::string& SlavePath() const { return FSlavePath; }

    void WriteAll(const char* data, size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(FMaster, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                std::perror("write");
                return;
            }
            data += n;
            size -= static_cast<size_t>(n);
        }
    }

private:
    int FMaster = -1;
    int FSlave = -1;
    std::string FSlavePath;
};

// Writes `data` at `bytesPerSecond` in 10 ms steps, or as fast as the pair
// takes it when the rate is 0.
void Feed(TPty& pty, const QByteArray& data, double bytesPerSecond) {
    if (bytesPerSecond <= 0) {
        constexpr qint64 kChunk = 4096;
        for (qint64 pos = 0; pos < data.size(); pos += kChunk) {
            pty.WriteAll(data.constData() + pos,
                         static_cast<size_t>(std::min(kChunk, data.size() - pos)));
        }
        return;
    }
    const double start = Now();
    qint64 sent = 0;
    timespec next{};
    ::clock_gettime(CLOCK_MONOTONIC, &next);
    while (sent < data.size()) {
        const qint64 due = std::min<qint64>(
            data.size(), static_cast<qint64>((Now() - start) * bytesPerSecond) + 1);
        if (due > sent) {
            pty.WriteAll(data.constData() + sent, static_cast<size_t>(due - sent));
            sent = due;
        }
        next.tv_nsec += kTickMs * 1000000L;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}

// Reads a child's stdout: counts its bytes (for `cat`) or collects its lines.
class TChildOutput {
public:
    explicit TChildOutput(int fd) : FFd(fd), FThread([this] { Run(); }) {}
    ~TChildOutput() { FThread.join(); }

    qint64 Bytes() const { return FBytes; }
    bool HasLine(const std::string& prefix) const {
        std::lock_guard lock(FMutex);
        return std::any_of(FLines.begin(), FLines.end(),
                           [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    }
    std::string Line(const std::string& prefix) const {
        std::lock_guard lock(FMutex);
        for (const std::string& l : FLines) {
            if (l.rfind(prefix, 0) == 0) {
                return l;
            }
        }
        return {};
    }

private:
    void Run() {
        char buf[65536];
        std::string pending;
        for (;;) {
            const ssize_t n = ::read(FFd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            FBytes += n;
            pending.append(buf, static_cast<size_t>(n));
            size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::lock_guard lock(FMutex);
                FLines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            if (pending.size() > 4096) {
                pending.clear(); // `cat` output is no text
            }
        }
        ::close(FFd);
    }

    int FFd;
    std::atomic<qint64> FBytes{0};
    mutable std::mutex FMutex;
    std::vector<std::string> FLines;
    std::thread FThread;
};

struct TCase {
    std::string Reader; // "cat" or the form's name
    std::optional<TDataForm> Form;
    int Baud = 0; // 0: flood
    qint64 Bytes = 0;
    int RowsBefore = 0;
};

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const double until = Now() + seconds;
    while (!done()) {
        if (Now() > until) {
            return false;
        }
        ::usleep(2000);
    }
    return true;
}

void SendLine(int fd, const char* line) {
    const size_t size = std::strlen(line);
    if (::write(fd, line, size) != static_cast<ssize_t>(size)) {
        std::perror("child input");
    }
}

std::string Field(const std::string& report, const std::string& key) {
    const size_t at = report.find(key + "=");
    if (at == std::string::npos) {
        return "?";
    }
    const size_t start = at + key.size() + 1;
    return report.substr(start, report.find(' ', start) - start);
}

// Runs one case and prints its line; false when bytes were lost or wrong.
bool RunCase(const std::string& self, const TCase& c, double floodTimeout) {
    TPty pty;
    const QByteArray data = Stream(c.Bytes);
    std::vector<std::string> args;
    if (c.Form) {
        args = {self,
                "--terminal",
                pty.SlavePath(),
                std::to_string(static_cast<int>(*c.Form)),
                std::to_string(c.Bytes),
                std::to_string(c.RowsBefore)};
    } else {
        args = {"cat", pty.SlavePath()};
    }
    TChild child = Spawn(args);
    TChildOutput output(child.Out);
    if (c.Form) {
        if (!WaitFor([&] { return output.HasLine("ready") || output.HasLine("failed"); }, 30) ||
            output.HasLine("failed")) {
            std::printf("%-6s %-7s terminal did not start listening\n", c.Reader.c_str(),
                        c.Baud ? std::to_string(c.Baud).c_str() : "flood");
            ::kill(child.Pid, SIGKILL);
            ::close(child.In);
            ::waitpid(child.Pid, nullptr, 0);
            return false;
        }
        SendLine(child.In, "go\n");
    } else {
        ::usleep(200000); // let `cat` open the slave
    }

    const double cpu0 = CpuSeconds(child.Pid);
    const double rss0 = ResidentMb(child.Pid);
    const double t0 = Now();
    Feed(pty, data, c.Baud / 10.0);
    const double written = Now();
    const auto received = [&] {
        return c.Form ? output.HasLine("got") : output.Bytes() >= c.Bytes;
    };
    const bool complete =
        WaitFor(received, c.Baud ? 20.0 : std::max(5.0, floodTimeout - (written - t0)));
    const double t1 = Now();
    const double cpu1 = CpuSeconds(child.Pid);
    const double rss1 = ResidentMb(child.Pid);

    std::string report;
    qint64 got = output.Bytes();
    if (c.Form) {
        SendLine(child.In, "report\n");
        WaitFor([&] { return output.HasLine("report"); }, 60);
        report = output.Line("report");
        const std::string r = Field(report, "received");
        got = r == "?" ? 0 : std::stoll(r);
    } else {
        ::kill(child.Pid, SIGTERM);
    }
    ::close(child.In);
    ::waitpid(child.Pid, nullptr, 0);

    const double wall = t1 - t0;
    const double cpu = cpu1 - cpu0;
    const double mb = static_cast<double>(got) / (1024.0 * 1024.0);
    const bool ok = complete && got == c.Bytes &&
                    (!c.Form || (Field(report, "content") == "ok" &&
                                 Field(report, "texts") == "ok" && Field(report, "shown") == "ok"));
    std::printf("%-6s %-7s sent=%-9lld recv=%-9lld wall=%6.2fs rate=%8.1fKB/s cpu=%6.2fs "
                "share=%5.1f%% rss=+%.1fMB (%.1fMB/MB)",
                c.Reader.c_str(), c.Baud ? std::to_string(c.Baud).c_str() : "flood",
                static_cast<long long>(c.Bytes), static_cast<long long>(got), wall,
                static_cast<double>(got) / 1024.0 / wall, cpu, 100.0 * cpu / wall, rss1 - rss0,
                mb > 0 ? (rss1 - rss0) / mb : 0.0);
    if (c.Form) {
        std::printf(" late_max=%sms late_p99=%sms rows=%s content=%s texts=%s shown=%s",
                    Field(report, "late_max").c_str(), Field(report, "late_p99").c_str(),
                    Field(report, "rows").c_str(), Field(report, "content").c_str(),
                    Field(report, "texts").c_str(), Field(report, "shown").c_str());
    }
    std::printf("%s\n", ok ? "" : "  FAILED");
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 6 && std::strcmp(argv[1], "--terminal") == 0) {
        return RunTerminal(argc, argv, QString::fromLocal8Bit(argv[2]),
                           DataFormFromByte(std::atoi(argv[3])), std::atoll(argv[4]),
                           std::atoi(argv[5]));
    }
    double seconds = 10;
    double floodMb = 4;
    bool flood = true;
    bool cat = true;
    std::string forms = "hex,ascii,dec";
    std::vector<int> bauds = {115200, 921600};
    int rowsBefore = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--flood-mb" && i + 1 < argc) {
            floodMb = std::atof(argv[++i]);
        } else if (arg == "--forms" && i + 1 < argc) {
            forms = argv[++i];
        } else if (arg == "--rates" && i + 1 < argc) {
            bauds.clear();
            std::istringstream list(argv[++i]);
            for (std::string rate; std::getline(list, rate, ',');) {
                bauds.push_back(std::atoi(rate.c_str()));
            }
        } else if (arg == "--rows-before" && i + 1 < argc) {
            rowsBefore = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--no-flood") {
            flood = false;
        } else if (arg == "--no-cat") {
            cat = false;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds N] [--flood-mb N] [--forms hex,ascii,dec] "
                         "[--rates 115200,921600] [--rows-before N] [--no-flood] [--no-cat]\n",
                         argv[0]);
            return 2;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string self = "/proc/self/exe";
    char path[4096] = {};
    const ssize_t n = ::readlink(self.c_str(), path, sizeof path - 1);
    const std::string program = n > 0 ? std::string(path, static_cast<size_t>(n)) : argv[0];

    if (flood) {
        bauds.push_back(0);
    }
    const auto bytesFor = [&](int baud) {
        return baud ? static_cast<qint64>(baud / 10.0 * seconds)
                    : static_cast<qint64>(floodMb * 1024 * 1024);
    };
    const std::pair<const char*, TDataForm> allForms[] = {
        {"hex", TDataForm::Hex}, {"ascii", TDataForm::Ascii}, {"dec", TDataForm::Dec}};
    std::printf("reader rate    (rate: Bd-equivalent of the paced writer, 8N1; "
                "share: CPU user+sys / wall, one core = 100%%)\n");
    bool ok = true;
    for (const int baud : bauds) {
        if (cat) {
            ok = RunCase(program, {"cat", std::nullopt, baud, bytesFor(baud)}, 120) && ok;
        }
        for (const auto& [name, form] : allForms) {
            if (forms.find(name) != std::string::npos) {
                ok = RunCase(program, {name, form, baud, bytesFor(baud), rowsBefore}, 120) && ok;
            }
        }
    }
    return ok ? 0 : 1;
}
