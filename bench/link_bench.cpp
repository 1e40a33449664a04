// Polling speed of one link thread against 29 simulated wash posts on one
// pseudo-terminal. The simulator runs as its own process, so the CPU time
// measured here is the station's alone (link thread plus the main thread
// taking the replies).
//
// Figures: polls per second, their ratio to the bound the timings allow (one
// turn is at least "device_link_timeout" plus the packets' time on the wire),
// and the station's CPU time per poll.
#include "bus/crc.h"
#include "bus/frame_directory.h"
#include "bus/link_thread.h"
#include "data/clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kDevices = 29;
constexpr int kPollsPerIteration = 200;
constexpr quint8 kRequestCode = 0x10;
// Request (address, code, CRC) and its reply (address, code, "Ok", CRC).
constexpr int kRequestBytes = 4;
constexpr int kReplyBytes = 6;

class TBenchFrame : public TFrameTemplate {
public:
    explicit TBenchFrame(quint8 AAddr) : TFrameTemplate(bus::TDeviceKind::Post) {
        NetAddr = AAddr;
        Id = AAddr - 1;
    }
    int GetNextRequest(quint8* ABuffer, int) override {
        ABuffer[0] = NetAddr;
        ABuffer[1] = kRequestCode;
        return 2;
    }
    void RxData() override {
        const TDateTime now = CurrentClock().NowValue();
        TimeLastReqAnsw = now;
        TimeLastCmdAnsw = now;
        State |= 1;
        AcceptAnswer(BufferRx[1], CheckPacketCodeOk(BufferRx + 2, CountRx - 4, 0));
    }
    void ShowState() override {}
    void SetState(qint32 ANewState) override { State = ANewState; }
};

class TBenchDirectory : public TFrameDirectory {
public:
    TFrameTemplate* GetDevByNetAddr(quint8 AAddr) const override {
        return AAddr >= 1 && AAddr <= Frames.size() ? Frames[AAddr - 1] : nullptr;
    }
    TFrameTemplate* GetExtDevByNetAddr(quint8) const override { return nullptr; }
    TFrameTemplate* GetDustDevByNetAddr(quint8) const override { return nullptr; }
    quint8 GetBroadcastCode() override { return 174; }
    void FrameReplied(TFrameTemplate&) override {}

    QList<TFrameTemplate*> Frames;
};

// The simulator program with 29 devices; the path it prints is the port.
class TSimulatorProcess {
public:
    TSimulatorProcess() {
        QStringList args;
        for (int addr = 1; addr <= kDevices; ++addr) {
            args << "--device" << QString::number(addr);
        }
        FProcess.start(DEVSIM_PROGRAM, args);
        FProcess.waitForReadyRead(5000);
        FPath = QString::fromUtf8(FProcess.readLine()).trimmed();
    }
    ~TSimulatorProcess() {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    QString Path() const { return FPath; }

private:
    QProcess FProcess;
    QString FPath;
};

double ProcessCpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Arguments: "device_link_timeout" in ms, broadcasts on (1) or off (0).
void BM_PollTwentyNinePosts(benchmark::State& AState) {
    TLinkSettings settings;
    settings.StartDelayMs = 0;
    settings.DeviceLinkTimeout = static_cast<int>(AState.range(0));
    settings.DontUseBroadcastPriority = AState.range(1) == 0;

    TSimulatorProcess simulator;
    if (simulator.Path().isEmpty()) {
        AState.SkipWithError("device simulator did not start");
        return;
    }
    std::vector<std::unique_ptr<TBenchFrame>> frames;
    TBenchDirectory directory;
    for (int addr = 1; addr <= kDevices; ++addr) {
        frames.push_back(std::make_unique<TBenchFrame>(static_cast<quint8>(addr)));
        directory.Frames.append(frames.back().get());
    }
    TLinkThread link(settings, directory);
    link.Id = "0";
    link.ComPortName = simulator.Path();
    link.FrameArr = directory.Frames;
    link.NumberDevices = kDevices;
    link.start();
    // Let every device come on line first.
    while (link.RepliesHandled() < kDevices) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    qint64 polls = 0;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    for (auto _ : AState) {
        const qint64 start = link.RepliesHandled();
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = ProcessCpuSeconds();
        while (link.RepliesHandled() - start < kPollsPerIteration) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        cpuSeconds += ProcessCpuSeconds() - cpuStart;
        wallSeconds += wall.nsecsElapsed() / 1e9;
        polls += link.RepliesHandled() - start;
    }
    link.Stop();

    const double wireMs =
        (kRequestBytes + kReplyBytes) * 10 * 1000.0 / PortBaudRate(settings.ComPortSpeed);
    const double boundPerSecond = 1000.0 / (qMax(settings.DeviceLinkTimeout, 0) + wireMs);
    const double pollsPerSecond = polls / wallSeconds;
    AState.counters["polls_per_s"] = pollsPerSecond;
    AState.counters["bound_per_s"] = boundPerSecond;
    AState.counters["ratio_to_bound"] = pollsPerSecond / boundPerSecond;
    AState.counters["cpu_us_per_poll"] = cpuSeconds * 1e6 / static_cast<double>(polls);
}

BENCHMARK(BM_PollTwentyNinePosts)
    ->Args({20, 1})
    ->Args({20, 0})
    ->Args({0, 0})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
