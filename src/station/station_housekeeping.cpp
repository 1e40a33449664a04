/*
 * Collects the money and counter readings of the device frames for the e-mail reports and looks
 * after the e-mail, service and tool threads. The e-mail thread receives the device adapter, which
 * has two separate steps: one sends the frames their requests, the other copies what the frames
 * hold at that moment. Both take a frame's mutex while they touch it. The threads are built
 * together from the data module, but the service thread waits for its own start call.
 */
#include "station/station_housekeeping.h"

#include "data/config.h"
#include "data/text_logs.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "services/service_thread.h"
#include "services/tool_thread.h"

#include <QDir>

namespace {

// Holds the mutex over the whole list, so nobody else who takes it can slip a command in between.
void Ask(TFrameTemplate* AFrame, std::initializer_list<int> ACommands) {
    std::lock_guard lock(AFrame->Mutex());
    for (const int command : ACommands) {
        AFrame->SendCommand(quint8(command), 0);
    }
}

// The caller must hold the frame's mutex, so that each sum is copied with the update time that
// belongs to it.
template <class TFrame> TReportDeviceReading MoneyOf(const TFrame& AFrame) {
    TReportDeviceReading reading;
    reading.SummaCleared = AFrame.SummaCleared;
    reading.TimeUpdateSummaCleared = AFrame.TimeUpdateSummaCleared;
    reading.SummaNoneCleared = AFrame.SummaNoneCleared;
    reading.TimeUpdateSummaNoneCleared = AFrame.TimeUpdateSummaNoneCleared;
    return reading;
}

// The caller holds the frame's mutex here too. With a null AData the counters are still copied and
// the prices keep their initial values.
template <class TFrame, class TData>
void CountersOf(const TFrame& AFrame, const TData* AData, TReportDeviceReading& AReading) {
    AReading.HasCounters = true;
    AReading.DevMoneyCounter = AFrame.DevMoneyCounter;
    AReading.DevTicketCounter = AFrame.DevTicketCounter;
    AReading.DevPaperCounter = AFrame.DevPaperCounter;
    AReading.TimeUpdateCounters = AFrame.TimeUpdateCounters;
    if (AData) {
        AReading.ConfigPriceMoney = AData->ConfigPriceMoney;
        AReading.ConfigPriceTicket = AData->ConfigPriceTicket;
        AReading.ConfigPricePaper = AData->ConfigPricePaper;
    }
}

// Pairs a frame with its configuration entry by index. The list may be shorter than the frames:
// with 2 entries, index 1 gives the last one and index 2 gives nullptr. AIndex must not be
// negative.
template <class TData> const TData* At(const std::vector<TData>& AList, qsizetype AIndex) {
    return AIndex < qsizetype(AList.size()) ? &AList[size_t(AIndex)] : nullptr;
}

QString LogFolder() {
    const QString folder = Logs().LogsFolder();
    return folder.isEmpty() ? QDir(Config->DataFilePath).filePath(QStringLiteral("logs")) : folder;
}

// Handed to the tool thread as a function, so the names are looked up when it is called, not when
// the thread is created.
QStringList OpenLogFiles() {
    return {Logs().LinkLogFileName(), Logs().DebugLogFileName(), Logs().TestLogFileName()};
}

} // namespace

TStationEmailDevices::TStationEmailDevices(const QList<TFrameTemplate*>& ADevFrames,
                                           const QList<TFrameTemplate*>& AExtDevFrames,
                                           const QList<TFrameTemplate*>& ADustDevFrames)
    : FDevFrames(ADevFrames), FExtDevFrames(AExtDevFrames), FDustDevFrames(ADustDevFrames) {}

void TStationEmailDevices::RequestCounters() {
    using T = TEmailThread;
    for (TFrameTemplate* frame : FDevFrames) {
        Ask(frame, {T::kCmdSummaNoneCleared, T::kCmdSummaCleared, T::kCmdCounters});
    }
    for (TFrameTemplate* frame : FExtDevFrames) {
        Ask(frame, {T::kCmdSummaNoneCleared, T::kCmdSummaCleared, T::kCmdCounters, T::kCmdHoper1,
                    T::kCmdHoper2});
    }
    for (TFrameTemplate* frame : FDustDevFrames) {
        Ask(frame, {T::kCmdSummaNoneCleared, T::kCmdSummaCleared});
    }
}

TReportReadings TStationEmailDevices::Readings() {
    // One snapshot serves both loops below, so all prices come from the same configuration, and
    // holding it keeps the pointers from At usable.
    const auto config = Config.Snapshot();
    TReportReadings readings;
    for (qsizetype i = 0; i < FDevFrames.size(); ++i) {
        const auto* post = qobject_cast<const TFrameDevice*>(FDevFrames[i]);
        TReportDeviceReading reading;
        if (post) {
            std::lock_guard lock(post->Mutex());
            reading = MoneyOf(*post);
            CountersOf(*post, At(config->DeviceData, i), reading);
        }
        // Appended even when the cast failed, so that positions match the frame list: if the
        // second of three frames is of another class, Dev still has three entries.
        readings.Dev << reading;
    }
    for (qsizetype i = 0; i < FExtDevFrames.size(); ++i) {
        const auto* terminal = qobject_cast<const TFrameExtDevice*>(FExtDevFrames[i]);
        TReportDeviceReading reading;
        if (terminal) {
            std::lock_guard lock(terminal->Mutex());
            reading = MoneyOf(*terminal);
            CountersOf(*terminal, At(config->ExchData, i), reading);
        }
        readings.Exch << reading;
    }
    // Vacuum frames supply sums only, so no configuration entry is looked up and CountersOf is not
    // called.
    for (TFrameTemplate* frame : FDustDevFrames) {
        const auto* dust = qobject_cast<const TFrameDustDevice*>(frame);
        TReportDeviceReading reading;
        if (dust) {
            std::lock_guard lock(dust->Mutex());
            reading = MoneyOf(*dust);
        }
        readings.Dust << reading;
    }
    return readings;
}

TStationHousekeeping::TStationHousekeeping(const QList<TFrameTemplate*>& ADevFrames,
                                           const QList<TFrameTemplate*>& AExtDevFrames,
                                           const QList<TFrameTemplate*>& ADustDevFrames,
                                           std::function<bool()> AIsSystemIdle)
    : FDevices(ADevFrames, AExtDevFrames, ADustDevFrames), FIsSystemIdle(std::move(AIsSystemIdle)) {
}

TStationHousekeeping::~TStationHousekeeping() {
    Stop();
}

void TStationHousekeeping::Create(TDataBlock& ADataBlock) {
    // FService marks that creation was done, because FEmail may legitimately stay null. Stop does
    // not reset it, so a later call does nothing either.
    if (FService) {
        return;
    }
    // Read only here: switching the reports on afterwards does not create the thread.
    if (Config->SendReportToEmail > 0) {
        FEmail = std::make_unique<TEmailThread>(ADataBlock, FDevices);
        FEmail->start();
    }
    FService = std::make_unique<TServiceThread>(ADataBlock, FIsSystemIdle);
    FTool = std::make_unique<TToolThread>(LogFolder(), OpenLogFiles);
    FTool->start();
}

// Has no effect before Create or while the thread runs.
void TStationHousekeeping::StartService() {
    if (FService && !FService->isRunning()) {
        FService->start();
    }
}

void TStationHousekeeping::Stop() {
    if (FEmail) {
        FEmail->Stop();
    }
    if (FService) {
        FService->Stop();
    }
    if (FTool) {
        FTool->Stop();
    }
}

bool TStationHousekeeping::IsServiceRunning() const {
    return FService && FService->isRunning();
}

bool TStationHousekeeping::IsToolRunning() const {
    return FTool && FTool->isRunning();
}

// Without an e-mail thread the collection simply goes unreported here.
void TStationHousekeeping::ReportAfterIncassa() {
    if (FEmail) {
        FEmail->ReportAfterIncassa();
    }
}
