#pragma once

#include "data/device_data.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct TAppPaths;

// Largest device counts the bus addresses allow: wash posts 1-29, exchange
// terminals 30-34, vacuum posts 35-55. Counts read from the file are clamped
// into 0 ... these.
inline constexpr int kMaxDevicesCount = 29;
inline constexpr int kMaxExchangeCount = 5;
inline constexpr int kMaxDustCount = 21;
// Largest number of tiers in a bonus list read from the file.
inline constexpr int kMaxBonusTiers = 100;

inline constexpr int kRobotBonusLevels = 3;
inline constexpr int kRobotBonusValues = 5;
inline constexpr int kWashOperationCount = 7;

// Every setting of the station. Integer switches are "on" when > 0. Money
// amounts are in the stored unit of the currency (`Valuta`).
//
// A value-initialised record holds zeros; DefaultConfigData() gives the values
// an empty "config.xml" gives.
struct TConfigData {
    // Folders, set before loading and never stored; each ends with the
    // platform's separator.
    QString ProgramPath;
    QString DataFilePath;
    QString XMLConfigFileName;
    QString XMLConfigFilePath;

    QString ComPort;
    int32_t ComPortSpeed = 0;
    int32_t UseManyComPorts = 0;
    int32_t DevVersion = 0;
    int32_t UseRFID = 0;
    int32_t UseRFIDCom = 0;
    QString ComPortRFID;
    int32_t ComPortRFIDSpeed = 0;
    int32_t ComPortRFIDParity = 0;
    int32_t ComPortRFIDStops = 0;
    int32_t RFIDType = 0;
    QString StationTitle;
    int32_t RFIDCardSummaOnce = 0;
    int32_t RFIDCardSummaDust = 0;
    int32_t CanNullCard = 0;
    int32_t ShowRFIDBalance = 0;
    int32_t TypeSmena = 0;
    int32_t UseLogs = 0;
    int32_t DebugInfo = 0;
    int32_t DeviceLinkTimeout = 0;
    int32_t TestModeTime = 0;
    int32_t TestModeUseCards = 0;
    int32_t SetPasswordSetup = 0;
    int32_t SetPasswordIncassa = 0;
    int32_t SetPasswordMoney = 0;
    int32_t UseAccessFlags = 0;
    int32_t SendDataToServer = 0;
    int32_t ServerType = 0;
    QString ServerURL;
    QString ServerClientCode;
    QString ServerStationCode;
    int32_t ServerPeriod = 0;
    int32_t WashingPosition = 0; // not used
    int32_t UseExchange = 0;
    int32_t ExchangeCount = 0;
    int32_t AutoAddNewRFID = 0;
    int32_t AutoAddNewRFIDExch = 0;
    int32_t ShowDialogAddCard = 0;
    int32_t UseDust = 0;
    int32_t DustCount = 0;
    int32_t DevicesCount = 0;
    int32_t UseCardDispanser = 0;
    int32_t ShowButtonTrevoga = 0;
    int32_t AutoScreenPosition = 0;
    int32_t MinSummaDelta = 0;
    uint8_t BroadcastCode = 0;
    int32_t UseBroadcastCode0 = 0;
    int32_t SendReportToEmail = 0;
    QString ReportEmail;
    QString ReportEmailPassword;
    QString ReportEmailServer;
    QString ReportEmailPort;
    QString ReportEmailSubj;
    QString ReportSendTime;
    int32_t ReportSendMode = 0;
    QString ReportEmailRx;
    // A PEM file of the authorities that may sign the mail server's
    // certificate (a private server); empty: the system's authorities.
    QString EmailCaFile;
    int32_t UseExchWindow = 0;
    int32_t ExchNumber = 0;
    int32_t ExchWindowLeft = 0;
    int32_t ExchWindowTop = 0;
    int32_t ExchWindowWidth = 0;
    int32_t ExchWindowHeight = 0;
    QString ExchWindowCaption;
    QString ExchWindowCaption1;
    QString ExchWindowCaption2;
    int32_t ShowBtnPost = 0;
    int32_t ShowBtnCard = 0;
    int32_t ShowBtnCardOut = 0;
    int32_t ExchWindowWOBtn = 0;
    int32_t UseExchBonus = 0;
    int32_t BonusPercentLimit1 = 0;
    int32_t BonusPercentLimit2 = 0;
    int32_t BonusPercentLimit3 = 0;
    int32_t BonusExchCount = 0;
    std::vector<TBonusPostItem> BonusExchItems;
    int32_t UsePostBonus = 0;
    int32_t BonusPercentLimitPost1 = 0;
    int32_t BonusPercentLimitPost2 = 0;
    int32_t BonusPercentLimitPost3 = 0;
    int32_t BonusPostCount = 0;
    std::vector<TBonusPostItem> BonusPostItems;
    int32_t UseFR = 0;
    QString ComPortFR;
    int32_t ComPortIndexFR = 0;
    int32_t SpeedIndexFR = 0;
    int32_t TypeFR = 0;
    QString TovarNameFR;
    QString CardNameFR;
    int32_t PrintReportFR = 0;
    int32_t NalogFR = 0;
    int32_t NDS = 0;
    int32_t UseAutomaticFR = 0;
    QString AddressFR;
    QString PlaceFR;
    QString NumberAutomatFR;
    int32_t AutoReopenFR = 0;
    int32_t NeedSyncTimeFR = 0;
    int32_t PrintCheckFromDevice = 0;
    int32_t PrintCheckFromDeviceMoney = 0;
    int32_t PrintCheckFromExch = 0;
    int32_t PrintNoRFID = 0;
    int32_t DustVersion1 = 0;
    int32_t NotUseCardWoPhoneEmail = 0;
    int32_t ReturnSameCard = 0;
    uint8_t SpecRFID = 0; // written to the file, 0 after every load
    uint8_t ShortRFIDNumber = 0;
    int32_t UseIndividualBonusRFID = 0;
    int32_t UseBonusPost = 0;
    int32_t UseRFIDSummaAll = 0;
    int32_t SubIncassaRFID = 0;
    int32_t DelaySummaToPost = 0;
    int32_t UseCashback = 0;
    int32_t CashbackType = 0;
    int32_t CashbackValue = 0;
    int32_t CashbackParam = 0;
    int32_t CashbackPeriod = 0;
    int32_t Valuta = 0;
    QString ValutaCode;
    int32_t ValutaDotPos = 0;
    int32_t UseDefence = 0;
    int32_t DefenceTime = 0;
    int32_t DefenceCount = 0;
    int32_t UseIncassaCard = 0;
    int32_t UseCompanyCardService = 0;
    int32_t CompanyCardServiceDailyValue = 0;
    int32_t TimeoutAfterReturn = 0;
    int32_t TimeWaitAddNewCard = 0;
    int32_t BackupCount = 0;
    QString BackupFolder;
    int32_t PeriodDataStore = 0;
    int32_t DontUseBroadcastPriority = 0;
    int32_t TimeWaitLinkRx = 0;
    int32_t TimeWaitBroadcastRx = 0;
    int32_t TimeBroadcastTx = 0;
    int32_t UseVideo = 0;
    int32_t VideoTimeout = 0;
    QString VideoURL;
    QString VideoCamera1;
    QString VideoCamera2;
    QString VideoCamera3;
    QString VideoAuthUser;
    QString VideoAuthPassword;
    // The local HTTP server: the address it listens on (all interfaces by
    // default) and the peer addresses it answers, separated by commas
    // (every peer when empty).
    QString HttpServerAddress;
    QString HttpServerPeers;
    // Login of the station's database.
    QString DatabaseUser;
    QString DatabasePassword;
    // Six-digit service codes that open the administrator checks (completed
    // by the time of day when typed); the second one also opens service mode.
    QString ServiceCode1;
    QString ServiceCode2;
    // Six-digit codes of the administrator password panel: the factory code
    // sets the first password while there is no administrator account; the
    // master code replaces a forgotten one (and is logged).
    QString FactoryCode;
    QString MasterCode;
    // Passphrase whose digest is the key of the advertising-link file.
    QString AdLinkPassphrase;
    // Address of the update information page; empty: no update check.
    QString UpdateURL;
    // Server link: a PEM file of the authorities of a private service
    // (empty: the system's); the hosts ("name[:port]") of the events service
    // (port 7100 when none is given) and of the card service of the second
    // service variant; the key in the card update path.
    QString ServerCaFile;
    QString ServerEventsHost;
    QString ServerCardsHost;
    QString ServerCardUpdateKey;
    int32_t UseRobotBonus = 0;
    // Robot bonus values by card level (index 0 ... 2 = level 1 ... 3) and
    // value (index 0 ... 4 = values 1 ... 5).
    std::array<std::array<int32_t, kRobotBonusValues>, kRobotBonusLevels> RobotBonuses{};
    std::vector<TDeviceData> DeviceData;
    std::vector<TExchDeviceData> ExchData;
    std::vector<TDustDeviceData> DustData;
    std::array<QString, kWashOperationCount> Captions; // names of the seven wash operations
    bool operator==(const TConfigData&) const = default;
};

// The settings the station runs with: an immutable snapshot that is replaced
// as a whole on every change, so that readers on other threads never see a
// half-written record.
//
//   Config->DevicesCount            one read of the current snapshot
//   auto cfg = Config.Snapshot();   several reads of one snapshot
//   Config.Update([](TConfigData& c) { c.UseLogs = 1; });
//
// Update copies the current record, lets the function change the copy and
// publishes it; concurrent updates are applied one after the other. The
// change function may read Config but must not call Update itself.
class TConfigStore {
public:
    TConfigStore();

    std::shared_ptr<const TConfigData> Snapshot() const;
    std::shared_ptr<const TConfigData> operator->() const { return Snapshot(); }

    template <class F> void Update(F&& change) {
        std::lock_guard writer(FWriteMutex);
        auto next = std::make_shared<TConfigData>(*Snapshot());
        change(*next);
        Publish(std::move(next));
    }

private:
    void Publish(std::shared_ptr<const TConfigData> next);

    mutable std::mutex FMutex;
    std::mutex FWriteMutex;
    std::shared_ptr<const TConfigData> FData;
};

// The station's configuration.
extern TConfigStore Config;

// Records holding the defaults of a missing attribute.
TConfigData DefaultConfigData();
TDeviceData DefaultDeviceData();
TExchDeviceData DefaultExchDeviceData();
TDustDeviceData DefaultDustDeviceData();

// Name of the configuration file in its folder.
inline constexpr const char* kConfigFileName = "config.xml";

// Sets the folders of Config from the resolved paths: `ProgramPath` is the
// program folder; `XMLConfigFilePath` and `DataFilePath` are the data folder.
void SetConfigPaths(const TAppPaths& paths);

// Fills Config from the file, keeping its paths. A missing file is first
// created as an empty skeleton. An unreadable file gives every default; an
// unreadable or out-of-range number gives that setting its default alone.
// Returns what was refused; each line also goes to the debug log.
QStringList LoadConfig(const QString& path);

// Results of SaveConfig.
inline constexpr int kConfigSaved = -1;
inline constexpr int kConfigSaveFailed = 1;

// Writes every setting of Config to the file (owner-only permissions). The
// file is replaced whole or left as it was. Returns kConfigSaved or
// kConfigSaveFailed.
int SaveConfig(const QString& path);
