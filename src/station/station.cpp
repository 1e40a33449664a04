/*
 * Ties the station together: it owns the device frames, the bus link threads, the data module and
 * the servers, and drives recurring work from timers. Frames are added first, CreateLinkThreads
 * spreads them over the ports, and OpenDatabase brings up the data module and recovers the money
 * in flight. The link threads start through ResumeLinkThreads, which the data module gets as a
 * hook. Start then arms the timers, and the single-shot start timer brings up the servers and
 * sends the devices their settings. Shutdown stops the timers and threads first and destroys the
 * data module last.
 */
#include "station/station.h"

#include "bus/link_thread.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/database/ledger_device_id.h"
#include "data/text_logs.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"
#include "devices/vacuum/frame_dust_device.h"
#include "fiscal/fiscal_register.h"
#include "fiscal/receipt_printer.h"
#include "services/server_commands.h"
#include "services/server_events.h"
#include "services/server_thread.h"
#include "services/video_plates.h"
#include "station/dust_hand_over_target.h"
#include "station/station_settings.h"
#include "station/tile_layout.h"

#include <QDebug>

// The server link finds a wash post by its position in FDevFrames; an unknown number or a frame of
// another class gives null.
TStation::TStation(QObject* parent)
    : QObject(parent),
      FServerLink([this](int ADevId) { return qobject_cast<TFrameDevice*>(GetDevFrame(ADevId)); }) {
    FTimerState.setInterval(kStateIntervalMs);
    FTimerStart.setInterval(kStartDelayMs);
    FTimerStart.setSingleShot(true);
    FTimerCounters.setInterval(kCountersIntervalMs);
    connect(&FTimerState, &QTimer::timeout, this, &TStation::OnStateTimer);
    connect(&FTimerStart, &QTimer::timeout, this, &TStation::OnStartTimer);
    connect(&FTimerCounters, &QTimer::timeout, this, &TStation::OnCountersTimer);
    FTimerData.setInterval(kDataIntervalMs);
    connect(&FTimerData, &QTimer::timeout, this, &TStation::OnDataTimer);
    // The e-mail report that follows a cash collection (when reports go out
    // after each one).
    connect(this, &TStation::CashCollected, this, [this] { FHousekeeping.ReportAfterIncassa(); });
    // Exchange terminals hand their money over to vacuum posts as well.
    FExchTargets.SetDustTargetFactory(
        [](TFrameTemplate& AFrame) -> std::unique_ptr<TExchHandOverTarget> {
            // Null tells the caller that this frame is no vacuum post.
            auto* dust = qobject_cast<TFrameDustDevice*>(&AFrame);
            return dust ? std::make_unique<TDustHandOverTarget>(*dust) : nullptr;
        });
    // A cloud card the card service found goes to the post's card handling.
    FServerLink.SetCloudCardTarget([this](TFrameDevice& APost, const TRFIDCard& ACard) {
        // The card is dropped when the post has no money handling.
        if (TPostPayments* payments = FPostMoney->PaymentsOf(APost)) {
            payments->ProduceCloudCard(ACard);
        }
    });
    for (QTimer* timer : {&FTimerSmenaBegin, &FTimerSmenaEnd}) {
        timer->setSingleShot(true);
        timer->setInterval(kSmenaTimerMs);
    }
    connect(&FTimerSmenaBegin, &QTimer::timeout, this, &TStation::OnSmenaBeginTimer);
    connect(&FTimerSmenaEnd, &QTimer::timeout, this, &TStation::OnSmenaEndTimer);
}

TStation::~TStation() {
    // The link threads work with a reference to this object, so they have to end before its
    // members are destroyed.
    Shutdown();
}

namespace {

// The wash post's events go to the server link's queue.
void QueuePostServerEvent(const TPostServerEvent& AEvent) {
    TServerData data;
    data.postId = AEvent.postId;
    data.operation = AEvent.operation;
    data.functionId = AEvent.functionId;
    data.data1 = AEvent.data1;
    data.data2 = AEvent.data2;
    data.globalId = AEvent.globalId;
    data.timeOn = AEvent.timeOn;
    data.timeOff = AEvent.timeOff;
    QueueServerEvent(data);
}

} // namespace

// Sorts the frame into the list of its kind. Its position there is the device number that
// GetDevFrame and its siblings look up, so the order of the calls decides the numbering.
void TStation::AddFrame(std::unique_ptr<TFrameTemplate> frame) {
    switch (frame->Kind()) {
    case bus::TDeviceKind::Post:
        FDevFrames.append(frame.get());
        if (auto* post = qobject_cast<TFrameDevice*>(frame.get())) {
            // Set before AddPost, which installs a hook that only logs when it finds none.
            post->Hooks.QueueServerEvent = QueuePostServerEvent;
        }
        break;
    case bus::TDeviceKind::Exchange:
        FExtDevFrames.append(frame.get());
        break;
    case bus::TDeviceKind::Dust:
        FDustDevFrames.append(frame.get());
        break;
    }
    if (auto* post = qobject_cast<TFrameDevice*>(frame.get())) {
        // RecoverMoneyInFlight finds a handler by the post's index, so posts get their handlers in
        // the order in which they enter the list.
        FPostMoney->AddPost(*post);
    }
    // The lists above hold bare pointers; ownership moves here last, once `frame` is no longer
    // needed.
    FOwnedFrames.push_back(std::move(frame));
}

QList<TFrameTemplate*> TStation::AllFrames() const {
    return FDevFrames + FExtDevFrames + FDustDevFrames;
}

// Creates one thread per port group without starting it. All frames have to be added before,
// because a frame added later belongs to no thread.
void TStation::CreateLinkThreads() {
    const auto config = Config.Snapshot();
    const QList<TFrameTemplate*> frames = AllFrames();
    QStringList ports;
    for (const TFrameTemplate* frame : frames) {
        ports.append(frame->COMPortName);
    }
    const TLinkSettings settings = LinkSettingsFromConfig(*config);
    const auto groups = GroupByPort(ports, config->UseManyComPorts == 1, config->ComPort);
    for (size_t index = 0; index < groups.size(); ++index) {
        auto thread = std::make_unique<TLinkThread>(settings, *this);
        thread->Id = QString::number(index);
        thread->Index = static_cast<qint32>(index);
        thread->ComPortName = groups[index].PortName;
        // The device numbers of a group are indexes into `ports`, which was filled in the order of
        // `frames`, so the same number leads back to the frame.
        for (const int device : groups[index].Devices) {
            TFrameTemplate* frame = frames[device];
            // The frame keeps the number of its thread: the frames of the second group get
            // LinkIndex 1.
            frame->LinkIndex = static_cast<qint32>(index);
            thread->FrameArr.append(frame);
        }
        thread->NumberDevices = static_cast<qint32>(thread->FrameArr.size());
        FLinkThreads.push_back(std::move(thread));
    }
}

// False means the settings do not allow a data module, and nothing has been set up by then. True
// says that the module exists, not that the database is connected; its users check that
// themselves.
bool TStation::OpenDatabase(TDataBlockMessages& messages, TDataBlock::TWaitFunction wait) {
    const TDataBlockSettings settings = DataBlockSettingsFromConfig(*Config.Snapshot());
    const QString problem = TDataBlock::CreationProblem(settings);
    if (!problem.isEmpty()) {
        qCritical().noquote() << "The data module cannot be created:" << problem;
        return false;
    }
    // The module takes the hooks over in its constructor, so they are filled in before it is
    // created.
    TDataBlockHooks hooks;
    hooks.ResetSessionState = [this] { SetAdminMode(false); };
    hooks.SetCurrentSmena = [this](int smena) { FSmenaId = smena; };
    hooks.SetMainMode = [this](int mode) { SetMainMode(mode); };
    hooks.ResumeLinkThreads = [this] { ResumeLinkThreads(); };
    // Plates remembered before the database opened belong to no order the
    // station can still see: the cameras start afresh.
    hooks.ClearVideoPlates = [] { VideoPlates().Clear(); };
    FDataBlock = std::make_unique<TDataBlock>(settings, messages, std::move(hooks));
    if (wait) {
        FDataBlock->SetWaitFunction(std::move(wait));
    }
    // The registry and the users of the module are set before DataModuleCreate, so whatever it
    // calls back finds them in place.
    FDataBlock->SetFrameRegistry(this);
    FPostDatabase.SetDataBlock(FDataBlock.get());
    FPostMoney->SetDataBlock(FDataBlock.get());
    FDustDatabase.SetDataBlock(FDataBlock.get());
    FExchDatabase.SetDataBlock(FDataBlock.get());
    FDataBlock->DataModuleCreate();
    // Has to follow DataModuleCreate, since recovery returns at once without a connected database.
    // The callback gets the entries of devices other than wash posts; one whose frame does not
    // exist is passed over.
    FPostMoney->RecoverMoneyInFlight([this](const TMoneyInFlight& AMoney) {
        const std::optional<TShiftDevice> device = DecodeLedgerDeviceId(AMoney.DevId);
        if (device && device->Kind == TShiftDeviceKind::Exchange) {
            if (auto* terminal = qobject_cast<TFrameExtDevice*>(GetExtDevFrame(device->Index))) {
                terminal->RecoverCashInFlight(AMoney);
            }
        } else if (device && device->Kind == TShiftDeviceKind::Dust) {
            if (auto* dust = qobject_cast<TFrameDustDevice*>(GetDustDevFrame(device->Index))) {
                dust->RecoverMoneyInFlight(AMoney);
            }
        }
    });
    FHousekeeping.Create(*FDataBlock);
    return true;
}

// The flag lets only the first call start the threads, however often the hook is invoked. The
// threads must have been created by then, because later ones would not be started.
void TStation::ResumeLinkThreads() {
    if (FLinkThreadsStarted) {
        return;
    }
    FLinkThreadsStarted = true;
    for (const auto& thread : FLinkThreads) {
        thread->start();
    }
}

bool TStation::AreLinkThreadsRunning() const {
    for (const auto& thread : FLinkThreads) {
        if (thread->isRunning()) {
            return true;
        }
    }
    return false;
}

void TStation::Start() {
    FBroadcastCode = 0;
    // Counting from now instead of 0 makes the first queries wait their full interval.
    FTimeLastAskCountersMs = CurrentClock().MonotonicMs();
    FTimeLastAskNasosMs = FTimeLastAskCountersMs;
    FTimerCounters.start();
    FTimerState.start();
    FTimerStart.start();
}

// The order matters: the timers stop first so that they begin no new work, then the threads that
// may still use the data module, and the module goes last.
void TStation::Shutdown() {
    FTimerState.stop();
    FTimerStart.stop();
    FTimerCounters.stop();
    FTimerData.stop();
    FTimerSmenaBegin.stop();
    FTimerSmenaEnd.stop();
    for (const auto& thread : FLinkThreads) {
        thread->Stop();
    }
    FServerLink.Stop();
    if (FFiscalRegister) {
        // Taken out as the receipt printer before it stops, so that later receipts are not handed
        // to it.
        InstallReceiptPrinter(nullptr);
        FFiscalRegister->Stop();
    }
    // Then the e-mail and service threads and the log cleaner, and the local
    // HTTP server, whose requests use the database.
    FHousekeeping.Stop();
    FServerThread.reset();
    // Destroying the data module writes the stop event, after every thread
    // that could still book something has ended.
    FPostMoney->StopBonusTimer();
    // These users keep bare pointers, which would dangle after the reset below.
    FPostDatabase.SetDataBlock(nullptr);
    FPostMoney->SetDataBlock(nullptr);
    FDustDatabase.SetDataBlock(nullptr);
    FExchDatabase.SetDataBlock(nullptr);
    FDataBlock.reset();
}

void TStation::OnStateTimer() {
    FTimerState.stop();
    for (TFrameTemplate* frame : AllFrames()) {
        // The lock covers one frame at a time and is released before the counters are asked for
        // and the signal goes out.
        std::lock_guard lock(frame->Mutex());
        frame->ShowState();
    }
    AskCountersAndPumps();
    emit StateRefreshed();
    FTimerState.start();
}

// Called on every state tick, it sends a query only when more than its interval has passed since
// the last one. Counters and pumps keep separate times.
void TStation::AskCountersAndPumps() {
    const qint64 now = CurrentClock().MonotonicMs();
    if (now - FTimeLastAskCountersMs > kAskCountersMs) {
        for (TFrameTemplate* frame : FDevFrames) {
            // Posts with version 100 or above are not sent this query; the exchange terminals get
            // it regardless of version.
            if (frame->DevVersion.load() < 100) {
                frame->SendCommand(0x8A, 1);
            }
        }
        for (TFrameTemplate* frame : FExtDevFrames) {
            frame->SendCommand(0x8A, 1);
        }
        FTimeLastAskCountersMs = now;
    }
    // Only the selected post is asked. Without one the time does not move on, so a post selected
    // after a long pause is asked on the next tick.
    if (FSelectedPost && now - FTimeLastAskNasosMs > kAskNasosMs) {
        FSelectedPost->SendCommand(0x63, 0);
        FTimeLastAskNasosMs = now;
    }
}

// Mode 0 stops both shift timers, 1 starts the begin timer and 2 the end timer, each stopping the
// other one first. Any other mode leaves everything as it was. Only modes 1 and 2 reach the two
// commands for the posts at the end.
void TStation::SetMainMode(int AMainMode) {
    if (AMainMode == 0) {
        FTimerSmenaBegin.stop();
        FTimerSmenaEnd.stop();
        return;
    }
    // Starting a timer that is already running begins its wait anew, so repeating a mode postpones
    // the recording.
    if (AMainMode == 1) {
        FTimerSmenaEnd.stop();
        FTimerSmenaBegin.start();
    } else if (AMainMode == 2) {
        FTimerSmenaBegin.stop();
        FTimerSmenaEnd.start();
    } else {
        return;
    }
    for (TFrameTemplate* frame : FDevFrames) {
        frame->SendCommand(0x82, 0);
        frame->SendCommand(0x83, 0);
    }
}

// Assigns the special roles by the configured device type. The pointers are cleared first, so a
// role nobody has any more becomes null, and when two posts share a type the later one in the list
// gets the role.
void TStation::FindSpecialPosts() {
    FRobotPost = nullptr;
    FBarrierPost = nullptr;
    FHttpRobotPost = nullptr;
    for (TFrameTemplate* frame : FDevFrames) {
        auto* post = qobject_cast<TFrameDevice*>(frame);
        if (!post) {
            continue;
        }
        switch (post->DeviceConfig.DeviceType) {
        case 1:
            FRobotPost = post;
            break;
        case 2:
            FBarrierPost = post;
            break;
        case 3:
            FHttpRobotPost = post;
            break;
        default:
            break;
        }
    }
    FRobotLane.SetPosts(FRobotPost, FBarrierPost);
}

// Only notes the port; the server is created by StartHttpServer, which does nothing for a negative
// port.
void TStation::CreateHttpServer(int APort) {
    FHttpServerPort = APort;
}

void TStation::StartHttpServer() {
    // An existing server thread makes a repeated call do nothing.
    if (FHttpServerPort < 0 || FServerThread) {
        return;
    }
    const auto config = Config.Snapshot();
    TServerSettings settings;
    // A blank address leaves the default of TServerSettings in place.
    if (!config->HttpServerAddress.trimmed().isEmpty()) {
        settings.Address = config->HttpServerAddress.trimmed();
    }
    settings.Port = FHttpServerPort;
    // Empty parts are dropped, so "a,,b" gives two entries and an empty setting none.
    settings.Peers = config->HttpServerPeers.split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Created before the thread, which works on it by reference. It takes the data module pointer
    // as it is now, so OpenDatabase has to come first.
    FServerCommands = std::make_unique<TServerCommands>(FDataBlock.get(), FRobotLane,
                                                        FPendingRobotTasks, GetVideoAutoNumber);
    FServerThread = std::make_unique<TServerThread>(*FServerCommands, settings);
    FServerThread->start();
}

void TStation::CreateFiscalRegister() {
    // At most one register is created, and only for a positive UseFR. It is started by
    // OnStartTimer, so it has to exist before that timer fires.
    if (FFiscalRegister || Config->UseFR <= 0) {
        return;
    }
    FFiscalRegister = std::make_unique<TFiscalRegister>();
    InstallReceiptPrinter(FFiscalRegister.get());
}

void TStation::SetTimings(const TTimings& timings) {
    FTimerStart.setInterval(timings.StartDelayMs);
    FTimerData.setInterval(timings.DataIntervalMs);
    FTimerSmenaBegin.setInterval(timings.SmenaTimerMs);
    FTimerSmenaEnd.setInterval(timings.SmenaTimerMs);
}

// Gives one reading per frame, in list order. A frame that is no wash post adds a default reading
// instead of being skipped, which would shift all readings after it.
QList<TPostSummaReading> TStation::PostSummaReadings() const {
    QList<TPostSummaReading> readings;
    for (TFrameTemplate* frame : FDevFrames) {
        TPostSummaReading reading;
        if (const auto* post = qobject_cast<const TFrameDevice*>(frame)) {
            reading.SummaNoneCleared = static_cast<int>(post->SummaNoneCleared);
            reading.TimeUpdateSummaNoneCleared = post->TimeUpdateSummaNoneCleared;
        }
        readings.append(reading);
    }
    return readings;
}

void TStation::OnSmenaBeginTimer() {
    if (FDataBlock) {
        FDataBlock->RecordSmenaBeginSums(FSmenaId, PostSummaReadings());
        emit SmenaSumsRecorded();
    }
}

void TStation::OnSmenaEndTimer() {
    if (FDataBlock) {
        // The number returned becomes the current shift, under which the next sums are recorded.
        FSmenaId = FDataBlock->RecordSmenaEndSums(FSmenaId, PostSummaReadings());
        emit SmenaSumsRecorded();
    }
}

void TStation::SetAdminMode(bool AMode) {
    // The signal goes out on a real change only, so setting the same mode twice notifies nobody.
    if (FAdminMode == AMode) {
        return;
    }
    FAdminMode = AMode;
    emit AdminModeChanged(AMode);
}

// Idle means that every frame is in state 0, 1 or 5 and no wash or vacuum post holds money; the
// first frame that fails ends the check. State and sum are read under the same lock, so they
// belong together: state 1 with a sum of 50 is not idle.
bool TStation::IsSystemIdle() const {
    for (TFrameTemplate* frame : AllFrames()) {
        std::lock_guard lock(frame->Mutex());
        const qint32 state = frame->State;
        if (state != 0 && state != 1 && state != 5) {
            return false;
        }
        const auto* post = qobject_cast<const TFrameDevice*>(frame);
        if (post && post->Summa != 0) {
            return false;
        }
        const auto* dust = qobject_cast<const TFrameDustDevice*>(frame);
        if (dust && dust->Summa != 0) {
            return false;
        }
    }
    return true;
}

// The delayed part of the start. It runs once per Start, because its timer is single-shot, and
// uses the data module and fiscal register that were created before it fired.
void TStation::OnStartTimer() {
    const QString version = VersionLabelText();
    Logs().WriteLinkLog(version);
    Logs().WriteDebugLog(version);
    Logs().WriteTestLog(version);
    Logs().SetProgramVersion(version);
    FServerLink.Start(FDataBlock.get());
    if (FFiscalRegister) {
        // The connection parameters are set before the register starts working.
        FFiscalRegister->SetConnectParams();
        FFiscalRegister->Start();
    }
    // The service thread and the local HTTP server start with the start work.
    FHousekeeping.StartService();
    StartHttpServer();
    const auto config = Config.Snapshot();
    for (TFrameTemplate* frame : FDevFrames) {
        if (auto* post = qobject_cast<TFrameDevice*>(frame)) {
            post->SendValuta(config->Valuta, config->ValutaCode, 1);
        }
    }
    // Started after the posts have been sent their first settings; the first bonus comparison
    // follows one interval later.
    FPostMoney->StartBonusTimer();
    for (TFrameTemplate* frame : FDustDevFrames) {
        if (auto* dust = qobject_cast<TFrameDustDevice*>(frame)) {
            std::lock_guard lock(dust->Mutex());
            dust->SendValuta(config->Valuta, config->ValutaCode, 1);
        }
    }
    for (TFrameTemplate* frame : FExtDevFrames) {
        if (auto* terminal = qobject_cast<TFrameExtDevice*>(frame)) {
            terminal->SendValuta(config->Valuta, config->ValutaCode, 1);
        }
    }
    // Counting starts over, so the robot tasks wait their full number of ticks after each start.
    FDataTicks = 0;
    FTimerData.start();
    emit Started();
}

QString GetVersion() {
    // QStringLiteral accepts only a string literal, so the build has to define the macro with its
    // quotes.
    return QStringLiteral(VIRESKA_VERSION);
}

QString VersionLabelText() {
    return QStringLiteral("Версия ") + GetVersion();
}

void TStation::OnDataTimer() {
    ++FDataTicks;
    // Nothing is asked before the tick count is reached or while the database is not connected.
    // FRobotTasksAsked allows one query at a time: it is set here and cleared when the answer
    // arrives, so a slow database does not pile up queries.
    if (FDataTicks < kDataTicksBeforeRobotTasks || !FDataBlock || !FDataBlock->IsConnected() ||
        FRobotTasksAsked) {
        return;
    }
    // Read off the main thread: a slow database must not stop the bus.
    FRobotTasksAsked = true;
    // The query lambda gets the module's pointer rather than `this`, so it does not touch the
    // station's members from the queue.
    TDataBlock* data = FDataBlock.get();
    data->Queue().Query<TArrRobotTasks>(
        this, [data] { return data->GetNewRobotTasks(); },
        [this](TArrRobotTasks ATasks) {
            // The answer replaces the pending tasks as a whole, so tasks missing from the new list
            // disappear.
            FPendingRobotTasks.Replace(std::move(ATasks));
            FRobotTasksAsked = false;
        });
}

void TStation::OnCountersTimer() {
    emit BroadcastCodeShown(GetBroadcastCode());
}

// A number outside the list gives null, which callers such as the server link's lookup rely on.
TFrameTemplate* TStation::GetDevFrame(int ADevId) const {
    return ADevId >= 0 && ADevId < FDevFrames.size() ? FDevFrames[ADevId] : nullptr;
}

TFrameTemplate* TStation::GetExtDevFrame(int ADevId) const {
    return ADevId >= 0 && ADevId < FExtDevFrames.size() ? FExtDevFrames[ADevId] : nullptr;
}

TFrameTemplate* TStation::GetDustDevFrame(int ADevId) const {
    return ADevId >= 0 && ADevId < FDustDevFrames.size() ? FDustDevFrames[ADevId] : nullptr;
}

TFrameTemplate* TStation::LastByNetAddr(const QList<TFrameTemplate*>& frames, quint8 ANetAddr) {
    // Address 0 never matches a frame, even one whose own address is 0.
    if (ANetAddr == 0) {
        return nullptr;
    }
    TFrameTemplate* found = nullptr;
    // The whole list is walked because the last match wins: with addresses 5, 7, 5 a search for 5
    // gives the third frame.
    for (TFrameTemplate* frame : frames) {
        if (frame->NetAddr == ANetAddr) {
            found = frame;
        }
    }
    return found;
}

TFrameTemplate* TStation::GetDevByNetAddr(quint8 ANetAddr) const {
    return LastByNetAddr(FDevFrames, ANetAddr);
}

TFrameTemplate* TStation::GetExtDevByNetAddr(quint8 ANetAddr) const {
    return LastByNetAddr(FExtDevFrames, ANetAddr);
}

TFrameTemplate* TStation::GetDustDevByNetAddr(quint8 ANetAddr) const {
    return LastByNetAddr(FDustDevFrames, ANetAddr);
}

// A configured code other than 0 wins and leaves FBroadcastCode untouched. Otherwise all frames
// vote anew on each call, and the result is stored.
quint8 TStation::GetBroadcastCode() {
    const quint8 configured = Config->BroadcastCode;
    if (configured != 0) {
        return configured;
    }
    QList<const TFrameTemplate*> frames;
    for (TFrameTemplate* frame : AllFrames()) {
        frames.append(frame);
    }
    FBroadcastCode = VoteBroadcastCode(frames);
    return FBroadcastCode;
}

void TStation::FrameReplied(TFrameTemplate& AFrame) {
    emit FrameUpdated(&AFrame);
}

// The hooks capture the station, so they must not be called after it is gone.
TExchHooks TStation::ExchHooks() {
    TExchHooks hooks;
    // The station's register prints the terminal's receipts (or logs why
    // it cannot).
    hooks.DoCheck = [](qint32 ASumma, int APaymentType, const QString& AItem) {
        // The printer is looked up on each call, so a register installed or removed later takes
        // effect without new hooks.
        ReceiptPrinter().DoCheck(ASumma, APaymentType, nullptr, AItem, {});
    };
    // The card dialog is the main window's (it sets ShowCardDialog).
    hooks.OperatorMessage = [this](const QString& AText) { emit ExchOperatorMessage(AText); };
    return hooks;
}
