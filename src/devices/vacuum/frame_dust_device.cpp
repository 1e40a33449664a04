/*
 * Keeps one post's live picture: its settings, its current state and the texts its tile shows.
 * SetId comes first, as the index it stores picks the configuration record to load. SetState then
 * notes a new state, and ShowState turns it into texts and also watches the time limits. Operator
 * actions become bus commands. Slow work is put on a list under the frame lock, and RunPendingWork
 * runs it later without that lock.
 */
#include "devices/vacuum/frame_dust_device.h"

#include "data/clock.h"
#include "data/config.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/vacuum/dust_data_sink.h"
#include "devices/vacuum/dust_time.h"

#include <QMetaObject>
#include <QRandomGenerator>

namespace {

constexpr int kDefaultTestModeSeconds = 120;

} // namespace

QString DustCardNumberText(quint32 ANumber, bool ASpecial) {
    if (!ASpecial) {
        return QString::number(ANumber);
    }
    // Bits 16 to 23 give the first part and bits 0 to 15 the second, padded with spaces to a fixed
    // width. 0x7B3039 becomes 123.12345, and any higher bits are dropped.
    return QStringLiteral("%1.%2")
        .arg((ANumber >> 16) & 0xFF, 3, 10, QChar(' '))
        .arg(ANumber & 0xFFFF, 5, 10, QChar(' '));
}

TFrameDustDevice::TFrameDustDevice(QObject* AOwner)
    : TFrameTemplate(bus::TDeviceKind::Dust, AOwner) {
    ReqStepOff = -2;
    ControlNumber = quint8(QRandomGenerator::global()->bounded(250));
}

void TFrameDustDevice::SetId(qint32 AId) {
    std::lock_guard lock(Mutex());
    Id = AId;
    // Log numbers of these posts start at 200: index 0 logs as 200, while its object name, counted
    // from 1, is Dust1.
    LogId = AId + 200;
    Summa = 0;
    SummaBonus = 0;
    setObjectName("Dust" + QString::number(AId + 1));
    // Has to stand between the Id and the caption: it finds the record by Id and brings Title and
    // ConfigDustType, on which the default caption depends.
    LoadDeviceConfig();
    if (Caption.isEmpty()) {
        Caption =
            (ConfigDustType == 1 ? QStringLiteral("Парогенератор ") : QStringLiteral("Пылесос ")) +
            QString::number(AId + 1);
    }
    StateText = QStringLiteral("---");
    SummaText = QStringLiteral("---");
}

void TFrameDustDevice::LoadDeviceConfig() {
    const auto config = Config.Snapshot();
    // Without a record the frame keeps its present values, which for a new frame are mostly the
    // member defaults.
    if (Id < 0 || Id >= int(config->DustData.size())) {
        return;
    }
    const TDustDeviceData& d = config->DustData[size_t(Id)];
    Caption = d.Title;
    NotUse = d.NotUse;
    NetAddr = d.NetAddr;
    COMPortName = d.COMPortName;
    ConfigAdText = d.ConfigAdText;
    ConfigPriceMoney = d.ConfigPriceMoney;
    ConfigPricePaper = d.ConfigPricePaper;
    ConfigPriceTicket = d.ConfigPriceTicket;
    ConfigPriceAir = d.ConfigPriceAir;
    ConfigCreditTime = d.ConfigCreditTime;
    ConfigIsNewPrice = d.ConfigIsNewPrice;
    ConfigPriceDustNew = d.ConfigPriceDustNew;
    ConfigPriceAirNew = d.ConfigPriceAirNew;
    ConfigPriceMode3New = d.ConfigPriceMode3New;
    ConfigPriceState = {d.ConfigPriceState0, d.ConfigPriceState1, d.ConfigPriceState2,
                        d.ConfigPriceState3, d.ConfigPriceState4, d.ConfigPriceState5,
                        d.ConfigPriceState6, d.ConfigPriceState7};
    ConfigDisplayType = d.ConfigDisplayType;
    ConfigDisplayClock = d.ConfigDisplayClock;
    ConfigDisplayTemper = d.ConfigDisplayTemper;
    ConfigPaperpriem = d.ConfigPaperpriem;
    ConfigTicketpriem = d.ConfigTicketpriem;
    ConfigMoneypriem = d.ConfigMoneypriem;
    ConfigDisplayControl = d.ConfigDisplayControl;
    ConfigDisplayBright = d.ConfigDisplayBright;
    ConfigWaitCredit = d.ConfigWaitCredit;
    ConfigFreePauseTime = d.ConfigFreePauseTime;
    ConfigFreeCreditTime = d.ConfigFreeCreditTime;
    ConfigReturnBalance = d.ConfigReturnBalance;
    ConfigDustType = d.ConfigDustType;
    ConfigSpecRFID = d.ConfigSpecRFID;
    for (int i = 0; i < kCaptionCount; ++i) {
        ConfigCaptions[size_t(i)] = d.Captions[size_t(i)];
    }
}

TDateTime TFrameDustDevice::Now() const {
    return CurrentClock().NowValue();
}

// Changes the record in memory only; writing the file is left to the caller. A post without a
// record is passed over silently.
void TFrameDustDevice::UpdateConfigRecord(const std::function<void(TDustDeviceData&)>& AChange) {
    const qint32 id = Id;
    Config.Update([&](TConfigData& c) {
        if (id >= 0 && id < int(c.DustData.size())) {
            AChange(c.DustData[size_t(id)]);
        }
    });
}

void TFrameDustDevice::AddToLog(const QString& AStr) const {
    if (AStr.isEmpty()) {
        return;
    }
    Logs().WriteLinkLog(AStr + " (Пост №" + QString::number(Id) + "/" + QString::number(NetAddr) +
                        ")");
}

QString TFrameDustDevice::CardNumberText(quint32 ANumber) const {
    return DustCardNumberText(ANumber, ConfigSpecRFID == 1);
}

QString TFrameDustDevice::GetStateStr(qint32 AState) const {
    if (AState == 0) {
        return QStringLiteral("Выкл");
    }
    QString text = QStringLiteral("Готов");
    if (!IsNewPrice()) {
        if (AState & kStateDust) {
            text = QStringLiteral("Пылесос");
        } else if (AState & kStateAir) {
            text = QStringLiteral("Воздух");
        }
        return text;
    }
    static const struct {
        qint32 Bit;
        const char* Text;
    } kTexts[] = {{kStateAir, "Воздух"},
                  {kStatePause, "Пауза"},
                  {kStateTest, "ТЕСТ"},
                  {kStateMode3, "Режим 3"},
                  {kStateDust, "Пылесос"}};
    // There is no break, so the last matching entry wins and the table order is a rising priority.
    // 0x1004 has pause and vacuum set and gives the vacuum text.
    for (const auto& item : kTexts) {
        if (AState & item.Bit) {
            text = QString::fromUtf8(item.Text);
        }
    }
    return text;
}

void TFrameDustDevice::SetState(qint32 ANewState) {
    std::lock_guard lock(Mutex());
    // Counts the change from online to offline; a further 0 after 0 adds nothing.
    if (ANewState == 0 && State != 0) {
        ++StatisticOffline;
        ReqStepOff = -2;
    }
    State = ANewState;
}

void TFrameDustDevice::SendCommand(quint8 ACmd, quint8 APriority) {
    // 0x82 asks for the sum that is never cleared, 0x83 for the one the
    // cash collection clears: each request is stamped on the sum it reads.
    if (ACmd == 0x82) {
        TimeRequestSummaNoneCleared = Now();
    } else if (ACmd == 0x83) {
        TimeRequestSummaCleared = Now();
    }
    TFrameTemplate::SendCommand(ACmd, APriority);
}

void TFrameDustDevice::ShowState() {
    std::lock_guard lock(Mutex());
    const TDateTime now = Now();
    // Clearing OldState makes the next online state look new, so the requests below are sent again
    // after a reconnection.
    if (State == 0) {
        OldState = 0;
        SummaText = QStringLiteral("---");
        StateText = NotUse == 1 ? QStringLiteral("ОТКЛЮЧЕН") : QStringLiteral("---");
        CardShown = false;
    } else {
        const bool steam = ConfigDustType == 1;
        const auto caption = [&](int AIndex, const char* ADefault) {
            const QString& text = ConfigCaptions[size_t(AIndex)];
            return text.isEmpty() ? QString::fromUtf8(ADefault) : text;
        };
        if (!IsNewPrice()) {
            const QString seconds = QString::number(TimePaid) + QStringLiteral(" сек.");
            if (State & kStateDust) {
                StateText = QStringLiteral("Пылесос");
                SummaText = seconds;
            } else if (State & kStateAir) {
                StateText = QStringLiteral("Воздух");
                SummaText = seconds;
            } else {
                StateText = QStringLiteral("---");
                SummaText = FormatMoney(TimePaid);
            }
            // The post reports 1002 seconds while it has nothing to count.
            if (TimePaid == 1002) {
                SummaText.clear();
            }
        } else {
            // The first matching bit wins here: with 0x404, air and pause together, the air
            // caption is shown.
            if (State & kStateAir) {
                StateText = caption(7, steam ? "Моющ. средс" : "Воздух");
            } else if (State & kStatePause) {
                StateText = caption(0, "Пауза");
            } else if (State & kStateTest) {
                StateText = QStringLiteral("Режим  Тест");
            } else if (State & kStateDust) {
                StateText = caption(6, steam ? "Пар+пылесос" : "Пылесос");
            } else if (State & kStateMode3) {
                StateText = caption(5, "Режим 3");
            } else {
                StateText = StateCodeMaster < kCaptionCount
                                ? ConfigCaptions[size_t(StateCodeMaster)]
                                : QString();
            }
            SummaText = FormatMoney(Summa);
        }
        // Holds once for each time the post comes online, because OldState is updated right after.
        // New-price posts get two more requests.
        if (OldState == 0 && State != OldState) {
            SendCommand(0x21, 0);
            if (IsNewPrice()) {
                SendCommand(0x62, 0);
                SendCommand(0x64, 0);
            }
        }
        OldState = State;
        if (CardShown && dust_time::MsBetween(TimeShowRFIDCard, now) >= kCardLabelMs) {
            CardShown = false;
            ProducedCardNumber = 0;
        }
    }
    if (IsTest) {
        // A configured time of 0 or less means 120 seconds. The product below is computed in 64
        // bits so that a large setting cannot overflow.
        const int seconds =
            Config->TestModeTime > 0 ? Config->TestModeTime : kDefaultTestModeSeconds;
        if (dust_time::MsBetween(TimeTestStart, now) >= qint64(seconds) * 1000) {
            SetTestMode(false);
        }
    }
    CheckActiveTransaction();
    // The flag keeps further checks off the list while one is queued. The check is deferred
    // because it must run without the frame lock, which is held here.
    if (FMoneyInFlight.InFlight && !FMoneyCheckQueued) {
        FMoneyCheckQueued = true;
        Defer([this] { CheckMoneyInFlight(); });
    }
    // Emitted under the lock, so a directly connected slot runs while the frame is locked and must
    // not wait for another thread that needs it.
    emit StateShown();
}

void TFrameDustDevice::btnDevStopClick() {
    SendCommand(0x70, 1);
}

void TFrameDustDevice::btnDevAirClick() {
    SendCommand(IsNewPrice() ? 0x77 : 0x72, 1);
}

void TFrameDustDevice::btnDevDustClick() {
    SendCommand(IsNewPrice() ? 0x78 : 0x71, 1);
}

// Turning the mode on again restarts its time limit. Turning it off sends 0x78, the code
// btnDevDustClick uses for new-price posts. ShowState calls this with the lock already held.
void TFrameDustDevice::SetTestMode(bool AMode) {
    std::lock_guard lock(Mutex());
    IsTest = AMode;
    if (AMode) {
        TimeTestStart = Now();
        SendCommand(0x7E, 1);
    } else {
        SendCommand(0x78, 1);
    }
}

// Each call flips the alarm, so a second call restores the flag. Switching off takes two commands,
// the second being the 0x78 that also ends test mode.
void TFrameDustDevice::SetAlarm() {
    std::lock_guard lock(Mutex());
    IsAlarm = !IsAlarm;
    if (IsAlarm) {
        SendCommand(0x7A, 1);
    } else {
        SendCommand(0x7B, 1);
        SendCommand(0x78, 1);
    }
}

void TFrameDustDevice::SetSelected(bool ASelected) {
    std::lock_guard lock(Mutex());
    IsSelected = ASelected;
    if (!ASelected) {
        IsService = false;
        IsOptions = false;
    }
    emit StateShown();
}

void TFrameDustDevice::CheckBoxNotUseDevClick(bool AChecked) {
    NotUse = AChecked ? 1 : 0;
    // Has to precede SaveConfig, which gets only a path and so writes what the configuration holds
    // at that moment.
    UpdateConfigRecord([&](TDustDeviceData& d) { d.NotUse = NotUse; });
    const auto config = Config.Snapshot();
    if (!config->XMLConfigFilePath.isEmpty()) {
        const QString name = config->XMLConfigFileName.isEmpty()
                                 ? QString::fromLatin1(kConfigFileName)
                                 : config->XMLConfigFileName;
        if (SaveConfig(config->XMLConfigFilePath + name) != kConfigSaved) {
            AddToLog("Ошибка записи файла настроек");
        }
    }
}

void TFrameDustDevice::Defer(std::function<void()> AWork) {
    std::lock_guard lock(Mutex());
    FPending.push_back(std::move(AWork));
    // One queued call serves all work added until the list runs empty. The queued connection
    // matters even in the frame's own thread: a direct call would run the work inside the caller's
    // lock.
    if (!FPendingScheduled) {
        FPendingScheduled = true;
        QMetaObject::invokeMethod(this, &TFrameDustDevice::RunPendingWork, Qt::QueuedConnection);
    }
}

void TFrameDustDevice::RunPendingWork() {
    for (;;) {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(Mutex());
            // Emptiness is tested and the flag cleared under one lock. Otherwise work added
            // between the two steps would see the flag still set, schedule nothing and stay in the
            // list.
            work.swap(FPending);
            if (work.empty()) {
                FPendingScheduled = false;
                return;
            }
        }
        // Without the frame lock: the link thread goes on polling meanwhile.
        for (auto& item : work) {
            // An item may call Defer itself: its work lands in FPending, and the outer loop takes
            // it on the next round.
            item();
        }
    }
}

void TFrameDustDevice::LogEvent(int AEventType, const QString& AMemo) {
    // The log number is captured now, but the sink is looked at when the work runs; with no sink
    // at that time the event is dropped.
    const qint32 logId = LogId;
    Defer([this, AEventType, AMemo, logId] {
        if (FSink) {
            FSink->AddLogDB(AEventType, AMemo, logId, 0);
        }
    });
}
