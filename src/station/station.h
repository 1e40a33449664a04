#pragma once

#include "bus/frame_directory.h"
#include "bus/packet.h"
#include "data/database/data_block.h"
#include "data/smena.h"
#include "devices/exchange/exch_database.h"
#include "devices/exchange/exch_targets.h"
#include "devices/vacuum/dust_database.h"
#include "services/robot_task_list.h"
#include "station/post_database.h"
#include "station/post_money.h"
#include "station/station_housekeeping.h"
#include "station/station_robot_lane.h"
#include "station/station_server_link.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

class TFiscalRegister;
class TFrameDevice;
class TLinkThread;
class TServerCommands;
class TServerThread;

// The program's four version numbers joined by ".".
QString GetVersion();

// The version label: "Версия " and the version.
QString VersionLabelText();

// The running station without its windows: the device frames, one link
// thread per bus port, the data module and the timers that do not draw.
// The main window shows what it holds and forwards the operator's orders.
class TStation : public QObject, public TFrameDirectory {
    Q_OBJECT

public:
    static constexpr int kStartDelayMs = 3000;
    static constexpr int kStateIntervalMs = 500;
    static constexpr int kCountersIntervalMs = 10000;
    // Posts are asked for their counters hourly, the selected post for its
    // pump data every 10 s.
    static constexpr qint64 kAskCountersMs = 3600 * 1000;
    static constexpr qint64 kAskNasosMs = 10 * 1000;
    // The shift timers run this long after the shift mode changed, while
    // the posts answer the sum requests.
    static constexpr int kSmenaTimerMs = 10000;
    // The data timer reads the waiting robot orders from its tenth tick on.
    static constexpr int kDataIntervalMs = 1000;
    static constexpr int kDataTicksBeforeRobotTasks = 10;

    // Intervals of the one-shot and periodic work (tests shorten them).
    struct TTimings {
        int StartDelayMs = kStartDelayMs;
        int DataIntervalMs = kDataIntervalMs;
        int SmenaTimerMs = kSmenaTimerMs;
    };

    explicit TStation(QObject* parent = nullptr);

    void SetTimings(const TTimings& timings);
    ~TStation() override;

    // Takes a device frame; frames keep the order they were added in, which
    // is their index within their kind.
    void AddFrame(std::unique_ptr<TFrameTemplate> frame);

    // Where the wash posts book their log entries and counters.
    TPostDataSink& PostDatabase() { return FPostDatabase; }
    // The wash posts' card payments, receipts, robot orders and bonus hours.
    TStationPostMoney& PostMoney() { return *FPostMoney; }
    // Where the vacuum posts book their log entries, money and cards.
    TDustDataSink& DustDatabase() { return FDustDatabase; }
    // Where the exchange terminals book, and the posts they hand money to.
    TExchDataSink& ExchDatabase() { return FExchDatabase; }
    TExchTargets& ExchTargets() { return FExchTargets; }
    // Hooks every exchange terminal gets: receipts, card dialogs and the
    // operator's messages (`ExchOperatorMessage`).
    TExchHooks ExchHooks();

    // Creates one suspended link thread per bus port (or one for all), from
    // the frames' port names and the configuration.
    void CreateLinkThreads();

    // Creates the data module and runs its opening sequence; the link
    // threads start when the database is open. False when the data module
    // cannot be created at all (see TDataBlock::CreationProblem); a database
    // that cannot be opened is reported by the opening sequence itself.
    // `wait` replaces the pause between connection attempts (tests).
    bool OpenDatabase(TDataBlockMessages& messages, TDataBlock::TWaitFunction wait = {});

    // Creates the server link (not yet running) when "send_data_server" is
    // on; events queue from then on, the start work runs it.
    void CreateServerLink() { FServerLink.Create(); }
    TStationServerLink& ServerLink() { return FServerLink; }
    // The e-mail reports, the service thread and the log cleaner: created
    // with the data module, the service thread started by the start work.
    TStationHousekeeping& Housekeeping() { return FHousekeeping; }

    // Starts the timers: state and counters at once, the start work 3 s later.
    void Start();

    // Stops the timers and every thread, then closes the data module, which
    // writes the stop event last.
    void Shutdown();

    TDataBlock* DataBlock() const { return FDataBlock.get(); }

    // The fiscal register when one is in use ("use_fr"): created here and
    // installed as the station's receipt printer; its link and state timer
    // start with the start work. None otherwise.
    void CreateFiscalRegister();
    TFiscalRegister* FiscalRegister() const { return FFiscalRegister.get(); }

    // The post the operator selected (none: nullptr); the state timer asks it
    // for its pump data.
    void SetSelectedPost(TFrameTemplate* post) { FSelectedPost = post; }

    // The special posts by their configured device type (the last one wins):
    // 1 the robot post of the cashier window, 2 the barrier post, 3 the robot
    // post of the local HTTP interface. None when absent.
    void FindSpecialPosts();
    TFrameDevice* RobotPost() const { return FRobotPost; }
    TFrameDevice* BarrierPost() const { return FBarrierPost; }
    TFrameDevice* HttpRobotPost() const { return FHttpRobotPost; }

    // True when no device is busy: every device's state is 0, 1 or 5 and it
    // holds no money.
    bool IsSystemIdle() const;

    // The shift mode: 0 stops both shift timers; 1 starts the opening timer
    // and 2 the closing timer, each after asking every post for its sums.
    void SetMainMode(int AMainMode);

    bool IsSmenaOpeningTimerActive() const { return FTimerSmenaBegin.isActive(); }
    bool IsSmenaClosingTimerActive() const { return FTimerSmenaEnd.isActive(); }

    // Robot orders waiting for their car (state 0, oldest first), as the data
    // timer last read them.
    TArrRobotTasks PendingRobotTasks() const { return FPendingRobotTasks.Snapshot(); }
    const TRobotTaskList& RobotTaskList() const { return FPendingRobotTasks; }
    // The robot post and the barrier post, as the local HTTP server and the
    // video timer use them (set by FindSpecialPosts).
    TRobotLane& RobotLane() { return FRobotLane; }

    // The local HTTP server ("http_server_address", "http_server_peers"):
    // listens from the start work on, on `APort` (0: any free port). Stopped
    // before the data module closes.
    void CreateHttpServer(int APort);
    TServerThread* HttpServer() const { return FServerThread.get(); }

    // The administrator mode: off at start and whenever the data module
    // opens; the main window switches it.
    bool AdminMode() const { return FAdminMode; }
    void SetAdminMode(bool AMode);
    int SmenaId() const { return FSmenaId; }
    // The cash collection and the shifts window open and close shifts.
    void SetSmenaId(int ASmenaId) { FSmenaId = ASmenaId; }
    quint8 BroadcastCode() const { return FBroadcastCode; }
    const std::vector<std::unique_ptr<TLinkThread>>& LinkThreads() const { return FLinkThreads; }
    bool AreLinkThreadsRunning() const;

    // The frame with that zero-based index, or none.
    TFrameTemplate* GetDevFrame(int ADevId) const;
    TFrameTemplate* GetExtDevFrame(int ADevId) const;
    TFrameTemplate* GetDustDevFrame(int ADevId) const;
    const QList<TFrameTemplate*>& DevFrames() const { return FDevFrames; }
    const QList<TFrameTemplate*>& ExtDevFrames() const { return FExtDevFrames; }
    const QList<TFrameTemplate*>& DustDevFrames() const { return FDustDevFrames; }

    // TFrameDirectory
    TFrameTemplate* GetDevByNetAddr(quint8 ANetAddr) const override;
    TFrameTemplate* GetExtDevByNetAddr(quint8 ANetAddr) const override;
    TFrameTemplate* GetDustDevByNetAddr(quint8 ANetAddr) const override;
    quint8 GetBroadcastCode() override;
    void FrameReplied(TFrameTemplate& AFrame) override;

signals:
    // A reply was handed to the frame.
    void FrameUpdated(TFrameTemplate* frame);
    // The state timer ticked: every frame has refreshed its display.
    void StateRefreshed();
    // The counters timer: the broadcast code to show.
    void BroadcastCodeShown(quint8 code);
    // The start work ran, 3 s after Start.
    void Started();
    void AdminModeChanged(bool mode);
    // A shift timer booked the posts' sums.
    void SmenaSumsRecorded();
    // A money problem of an exchange terminal the operator has to see.
    void ExchOperatorMessage(const QString& text);
    // A cash collection was booked and its counter resets settled: once per
    // collection (the e-mail report after a collection follows it).
    void CashCollected();

private:
    void OnStateTimer();
    void AskCountersAndPumps();
    void OnDataTimer();
    void OnSmenaBeginTimer();
    void OnSmenaEndTimer();
    QList<TPostSummaReading> PostSummaReadings() const;
    void OnStartTimer();
    void StartHttpServer();
    void OnCountersTimer();
    void ResumeLinkThreads();
    QList<TFrameTemplate*> AllFrames() const;
    static TFrameTemplate* LastByNetAddr(const QList<TFrameTemplate*>& frames, quint8 ANetAddr);

    std::vector<std::unique_ptr<TFrameTemplate>> FOwnedFrames;
    QList<TFrameTemplate*> FDevFrames;
    QList<TFrameTemplate*> FExtDevFrames;
    QList<TFrameTemplate*> FDustDevFrames;
    std::vector<std::unique_ptr<TLinkThread>> FLinkThreads;
    std::unique_ptr<TDataBlock> FDataBlock;
    std::unique_ptr<TFiscalRegister> FFiscalRegister;
    TPostDatabase FPostDatabase;
    TDustDatabase FDustDatabase;
    TExchDatabase FExchDatabase;
    TExchTargets FExchTargets{FDevFrames, FDustDevFrames};
    TStationServerLink FServerLink;
    TStationHousekeeping FHousekeeping{FDevFrames, FExtDevFrames, FDustDevFrames,
                                       [this] { return IsSystemIdle(); }};
    int FSmenaId = 0;
    quint8 FBroadcastCode = 0;
    bool FLinkThreadsStarted = false;
    TFrameTemplate* FSelectedPost = nullptr;
    TFrameDevice* FRobotPost = nullptr;
    TFrameDevice* FBarrierPost = nullptr;
    TFrameDevice* FHttpRobotPost = nullptr;
    qint64 FTimeLastAskCountersMs = 0;
    qint64 FTimeLastAskNasosMs = 0;
    QTimer FTimerState;
    QTimer FTimerStart;
    QTimer FTimerCounters;
    QTimer FTimerData;
    int FDataTicks = 0;
    TRobotTaskList FPendingRobotTasks;
    TStationRobotLane FRobotLane;
    // -1: no local HTTP server.
    int FHttpServerPort = -1;
    std::unique_ptr<TServerCommands> FServerCommands;
    std::unique_ptr<TServerThread> FServerThread;
    // A read of the waiting robot orders is on its way.
    bool FRobotTasksAsked = false;
    QTimer FTimerSmenaBegin;
    QTimer FTimerSmenaEnd;
    bool FAdminMode = false;
    // Last: it lets go of the frames' hooks before the frames go.
    std::unique_ptr<TStationPostMoney> FPostMoney = std::make_unique<TStationPostMoney>();
};
