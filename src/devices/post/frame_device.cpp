/*
 * Keeps a post's settings copy in step with the shared configuration, follows the post on and off
 * line, and turns its state into captions. The constructor loads the record by index; after that
 * `SetState` stores each new state and `ShowState` compares it with `OldState`. When the post
 * returns, `ShowState` asks for its identification and settings again, and on each call it also
 * runs the timed steps for the card label, test mode and robot release. It starts the card balance
 * lookup too, whose last result is kept for reuse. These steps hold `Mutex()`, while the program
 * start time is shared by all posts.
 */
#include "devices/post/frame_device.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/text_logs.h"
#include "devices/post/post_data_sink.h"

namespace {

TDateTime GProgramStartTime = 0;

constexpr qint64 kCardLabelMs = 30000;
constexpr qint64 kFreeRobotMs = 5000;
constexpr int kDefaultTestModeSeconds = 120;

// Times count in days, so 30 seconds is about 0.000347 and comes out as 30000. Rounding absorbs
// the floating-point error; the result is negative when `ATo` is the earlier time.
qint64 MsBetween(TDateTime AFrom, TDateTime ATo) {
    return qRound64((ATo - AFrom) * date_time::kMsPerDay);
}

} // namespace

QString PostProgramDefaultCaption(int AProgram) {
    static const char* const kCaptions[kPostProgramCount] = {
        "Пауза",        "Хол. вода",    "Тепл. вода",   "Пена под давл.",
        "Пена",         "Воск",         "Осмос",        "Воздух",
        "Пылесос",      "Состояние 9",  "Состояние 10", "Состояние 11",
        "Состояние 12", "Состояние 13", "Состояние 14", "Режим  Тест"};
    if (AProgram < 0 || AProgram >= kPostProgramCount) {
        return {};
    }
    return QString::fromUtf8(kCaptions[AProgram]);
}

// The bits don't rise evenly with the program number: 3 has 0x80 but 4 has 0x40, and 0x800 belongs
// to program 15, so program 8 goes on at 0x1000. Bits 0x1, 0x2 and 0x8 belong to no program.
qint32 PostProgramStateBit(int AProgram) {
    static const qint32 kBits[kPostProgramCount] = {
        0x4,    0x10,   0x20,   0x80,   0x40,    0x100,   0x200,   0x400,
        0x1000, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x800};
    if (AProgram < 0 || AProgram >= kPostProgramCount) {
        return 0;
    }
    return kBits[AProgram];
}

QString PostDeviceTypeCaption(int ADeviceType) {
    static const char* const kCaptions[] = {
        "Пост ",          "Пост c хоп ", "Размен ",          "Пылесос ",
        "Робот без вед ", "Робот ",      "Робот светодиод ", "Сдвоен робот "};
    if (ADeviceType < 0 || ADeviceType >= int(std::size(kCaptions))) {
        return {};
    }
    return QString::fromUtf8(kCaptions[ADeviceType]);
}

TFrameDevice::TFrameDevice(qint32 AId, quint8 ANetAddr, QObject* AOwner)
    : TFrameTemplate(bus::TDeviceKind::Post, AOwner) {
    Id = AId;
    LogId = AId;
    NetAddr = ANetAddr;
    // Without a start time from the main window the first frame's creation
    // counts as the start, so that the first minute is never skipped.
    if (GProgramStartTime == 0) {
        GProgramStartTime = Now();
    }
    // Must follow the assignment of `Id`, which picks the record to load.
    LoadDeviceConfig();
}

// With an `Id` outside the list the current `DeviceConfig` stays, but the bonus percentages are
// still taken from it.
void TFrameDevice::LoadDeviceConfig() {
    const auto config = Config.Snapshot();
    if (Id >= 0 && Id < int(config->DeviceData.size())) {
        DeviceConfig = config->DeviceData[size_t(Id)];
        NotUse = DeviceConfig.NotUse;
        COMPortName = DeviceConfig.COMPortName;
        Caption = DeviceConfig.Title;
    }
    // Each load puts the first bonus set in force, whichever set was chosen before.
    ConfigBonusRFID = DeviceConfig.ConfigBonusRFID1;
    ConfigBonusTicket = DeviceConfig.ConfigBonusTicket1;
    ConfigBonusPaper = DeviceConfig.ConfigBonusPaper1;
    ConfigBonusMoney = DeviceConfig.ConfigBonusMoney1;
}

void TFrameDevice::SetProgramStartTime(TDateTime AStart) {
    GProgramStartTime = AStart;
}

TDateTime TFrameDevice::ProgramStartTime() {
    return GProgramStartTime;
}

TDateTime TFrameDevice::Now() const {
    return CurrentClock().NowValue();
}

// Strictly more than the delay: at exactly 60000 ms this is still false.
bool TFrameDevice::CanRepair() const {
    return MsBetween(GProgramStartTime, Now()) > kRepairDelayMs;
}

// `AChange` runs twice, on the post's own copy and on the shared record, so it must not rely on
// being called once. With an `Id` outside the list only the own copy changes.
void TFrameDevice::UpdateConfigRecord(const std::function<void(TDeviceData&)>& AChange) {
    AChange(DeviceConfig);
    const qint32 id = Id;
    Config.Update([&](TConfigData& c) {
        if (id >= 0 && id < int(c.DeviceData.size())) {
            AChange(c.DeviceData[size_t(id)]);
        }
    });
}

void TFrameDevice::AddToLog(const QString& AStr) const {
    if (AStr.isEmpty()) {
        return;
    }
    Logs().WriteLinkLog(AStr + " (Пост №" + QString::number(Id + 1) + "/" +
                        QString::number(NetAddr) + ")");
}

// Later matches overwrite earlier ones, so the highest program number wins: 0x1 | 0x10 gives
// "Готов" first and then the caption of program 1. A state with only 0x2 or 0x8 set gives an empty
// text.
QString TFrameDevice::GetStateStr(qint32 AState) const {
    QString text;
    if (AState & kStateOnline) {
        text = QString::fromUtf8("Готов");
    }
    if (AState == 0) {
        text = QString::fromUtf8("Выкл");
    }
    for (int program = 0; program < kPostProgramCount; ++program) {
        if (AState & PostProgramStateBit(program)) {
            const QString& caption = DeviceConfig.Captions[size_t(program)];
            text = caption.isEmpty() ? PostProgramDefaultCaption(program) : caption;
        }
    }
    return text;
}

void TFrameDevice::SendCommand(quint8 ACmd, quint8 APriority) {
    // The post answers 0x82 with the amount that is never cleared and 0x83
    // with the one cleared at each collection: each request is stamped on
    // the amount its reply brings.
    if (ACmd == 0x82) {
        TimeRequestSummaNoneCleared = Now();
    } else if (ACmd == 0x83) {
        TimeRequestSummaCleared = Now();
    }
    TFrameTemplate::SendCommand(ACmd, APriority);
}

void TFrameDevice::NewCheckProduce() {
    if (Hooks.NewCheckProduce) {
        Hooks.NewCheckProduce();
    }
}

void TFrameDevice::SetState(qint32 ANewState) {
    std::lock_guard lock(Mutex());
    // Compared before `State` is overwritten, so only the step from on line to off counts;
    // repeated zeros leave the statistic alone.
    if (ANewState == 0 && State != 0) {
        ++StatisticOffline;
        ReqStepOff = -2;
    }
    State = ANewState;
}

void TFrameDevice::ShowState() {
    std::lock_guard lock(Mutex());
    const TDateTime now = Now();
    if (State == 0) {
        // Zero here is what makes the next nonzero state count as a return and triggers the
        // requests below.
        OldState = 0;
        IsRxVersion = false;
        IsRxSerialNumber = false;
    } else {
        if (OldState == 0) {
            // Back on line: read identification and settings again.
            SendCommand(0x21, 0);
            SendCommand(0x62, 0);
            SendCommand(0x63, 0);
            SendCommand(0x64, 0);
            SendCommand(0x8C, 0);
            if (DeviceConfig.ConfigUseClimat > 0) {
                SendCommand(0x65, 0);
            }
            SendPrintParam(Config->PrintCheckFromDeviceMoney != 0 ? 1 : 0, 0);
        }
        OldState = State;
        OldSumma = Summa;
    }
    if (TimeShowRFIDCard != 0 && MsBetween(TimeShowRFIDCard, now) >= kCardLabelMs) {
        TimeShowRFIDCard = 0;
        ProducedCardNumber = 0;
    }
    if (IsNeedShowRFIDCard) {
        IsNeedShowRFIDCard = false;
        ShowCardBalance();
    }
    if (IsTest) {
        const int seconds =
            Config->TestModeTime > 0 ? Config->TestModeTime : kDefaultTestModeSeconds;
        // Widened before multiplying, so that a long configured time can't overflow an int.
        if (MsBetween(TimeTestStart, now) >= qint64(seconds) * 1000) {
            SetTestMode(false);
        }
    }
    if (Hooks.CheckActiveTransaction) {
        Hooks.CheckActiveTransaction();
    }
    // This step can only clear the flag, once no occupied slot of the ring holds data; raising it
    // is left to other code.
    if (IsDataLoading) {
        bool anyData = false;
        for (const TBuf& slot : BufferTx) {
            anyData = anyData || (slot.Len != 0 && slot.IsData);
        }
        IsDataLoading = anyData;
    }
    // The output command waits five seconds from `TimeBusyRobot`; clearing both fields afterwards
    // keeps the next refresh from sending it again.
    if (DeviceConfig.DeviceType == 2 && NeedFreeRobot && TimeBusyRobot != 0 &&
        MsBetween(TimeBusyRobot, now) >= kFreeRobotMs) {
        SendOutCommand(3, 3);
        NeedFreeRobot = false;
        TimeBusyRobot = 0;
    }
    // The reported value is in hundredths: 1234 becomes 12.34.
    DevMeasUFloat = DevMeasU / 100.0;
    CalcMeasUFloat = DevMeasUFloat;
    // Emitted with the mutex still held, so directly connected receivers run under it.
    emit StateShown();
}

void TFrameDevice::ShowCardBalance() {
    if (Config->ShowRFIDBalance != 1 || CardNumber == 0 || !FSink) {
        return;
    }
    // Taken before the lookup starts: if a balance changes meanwhile, the stored number is already
    // old and the next call looks up again.
    const quint64 generation = FSink->CardBalanceGeneration();
    if (FBalanceKnown && FBalanceCard == CardNumber && FBalanceGeneration == generation) {
        SendRFIDCardSumma(FBalance, 0, 0);
        return;
    }
    if (FBalanceLookupPending) {
        return; // its answer shows the balance
    }
    FBalanceLookupPending = true;
    const quint32 card = CardNumber;
    FSink->RequestRFIDCardBalance(
        card, this, [this, card, generation](bool AFound, qint32 ABalance) {
            std::lock_guard lock(Mutex());
            FBalanceLookupPending = false;
            // A card that was not found isn't kept as known, so the next call asks again.
            FBalanceKnown = AFound;
            FBalanceCard = card;
            FBalanceGeneration = generation;
            FBalance = ABalance;
            // The customer may have changed cards or the option may have been turned off during
            // the lookup, so both are checked again before anything is sent.
            if (AFound && CardNumber == card && Config->ShowRFIDBalance == 1) {
                SendRFIDCardSumma(ABalance, 0, 0);
            }
        });
}

void TFrameDevice::RequestIdentification() {
    SendCommand(0x21, 1);
    SendCommand(0x29, 1);
}

void TFrameDevice::CheckBoxNotUseDevClick(bool AChecked) {
    NotUse = AChecked ? 1 : 0;
    // The record changes before the snapshot below is taken and the file saved. Without a
    // configured path the change stays in memory only.
    UpdateConfigRecord([&](TDeviceData& d) { d.NotUse = NotUse; });
    const auto config = Config.Snapshot();
    if (!config->XMLConfigFilePath.isEmpty()) {
        const QString name = config->XMLConfigFileName.isEmpty()
                                 ? QString::fromLatin1(kConfigFileName)
                                 : config->XMLConfigFileName;
        // Path and name are joined as they are, so the path must end with a separator.
        if (SaveConfig(config->XMLConfigFilePath + name) != kConfigSaved) {
            AddToLog("Ошибка записи файла настроек");
        }
    }
}

void TFrameDevice::SetSelected(bool ASelected) {
    std::lock_guard lock(Mutex());
    IsSelected = ASelected;
    // Deselecting also ends the service and options modes, which the link thread reads; hence the
    // lock.
    if (!ASelected) {
        IsService = false;
        IsOptions = false;
    }
    emit StateShown();
}

bool TFrameDevice::CheckBeznalPayment() const {
    // Counts only money added since the payment began: with 300 before and 500 needed, `Summa`
    // must reach 800. The 64-bit subtraction can't overflow.
    return qint64(Summa) - SummaBeforePayment >= SummaNeedPayment;
}

// Programs 1 to 4 have a price here; any other number gives 0, which a caller can't tell from a
// price set to zero.
qint32 TFrameDevice::GetRobotProgramPrice(int AProgram) const {
    switch (AProgram) {
    case 1:
        return DeviceConfig.ConfigPriceColdWater;
    case 2:
        return DeviceConfig.ConfigPriceHotWater;
    case 3:
        return DeviceConfig.ConfigPricePenaPress;
    case 4:
        return DeviceConfig.ConfigPricePena;
    default:
        return 0;
    }
}

QString TFrameDevice::GetRobotProgramCaption(int AProgram) const {
    if (AProgram < 1 || AProgram > 4) {
        return {};
    }
    // The configured caption as it stands, possibly empty: unlike `GetStateStr`, there is no
    // fallback to the default one.
    return DeviceConfig.Captions[size_t(AProgram)];
}
