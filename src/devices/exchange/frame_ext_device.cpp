/*
 * Runs the polling cycle of an exchange terminal and turns its state into the tile's view.
 * GetNextRequest builds one poll frame per call and SetState records the link state, both under
 * the frame's mutex. ShowState compares State with OldState to notice a terminal coming on line,
 * fills View, reports finished dispensing and emits StateShown. Work that touches the database or
 * books money goes through Defer and runs later from the event loop.
 */
#include "devices/exchange/frame_ext_device.h"

#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/exchange/exch_bonus.h"

#include <QMetaObject>
#include <QRandomGenerator>

namespace {

constexpr qint64 kHourMs = 3600 * 1000;
constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kCardLabelMs = 30000;
constexpr quint8 kStatus = 0x50;

} // namespace

TFrameExtDevice::TFrameExtDevice(QObject* AOwner)
    : TFrameTemplate(bus::TDeviceKind::Exchange, AOwner) {
    ReqStepOff = -2;
    // Starts somewhere in 0..249, so the numbering does not begin at the same value after each
    // start.
    ControlNumber = quint8(QRandomGenerator::global()->bounded(250));
    TimerSumma.setSingleShot(true);
    TimerSumma.setInterval(4000);
    connect(&TimerSumma, &QTimer::timeout, this, &TFrameExtDevice::TimerSummaTimer);
}

// The order matters: the address defaults to the id, the configuration record may replace it, and
// only then are the caption fallback and the address text worked out. Id 2 gives log id 102 and,
// without a title, "Разменник 3".
void TFrameExtDevice::SetId(qint32 AId) {
    Id = AId;
    LogId = AId + 100;
    NetAddr = quint8(AId);
    setObjectName(QStringLiteral("ExtDevice") + QString::number(AId + 1));
    LoadDeviceConfig();
    if (Caption.isEmpty()) {
        Caption = QStringLiteral("Разменник ") + QString::number(AId + 1);
    }
    View.AddrText = QStringLiteral("0x") + bus::Hex2(NetAddr);
    View.StateText = QStringLiteral("---");
}

void TFrameExtDevice::LoadDeviceConfig() {
    const auto config = Config.Snapshot();
    if (Id >= 0 && Id < int(config->ExchData.size())) {
        DeviceConfig = config->ExchData[size_t(Id)];
        NotUse = DeviceConfig.NotUse;
        COMPortName = DeviceConfig.COMPortName;
        Caption = DeviceConfig.Title;
        // An address of 0 in the record means none is set, so the one already in the frame stays.
        if (DeviceConfig.NetAddr != 0) {
            NetAddr = DeviceConfig.NetAddr;
        }
    }
    ConfigUseCardDispanser = quint8(config->UseCardDispanser);
}

TDateTime TFrameExtDevice::Now() const {
    return CurrentClock().NowValue();
}

// Times are in days, so the difference is scaled to milliseconds: half a day gives 43200000. A
// time field still at 0 counts as long past, which makes the hourly and per-minute requests due at
// once.
qint64 TFrameExtDevice::MsSince(TDateTime AWhen) const {
    return qRound64((Now() - AWhen) * date_time::kMsPerDay);
}

QString TFrameExtDevice::LogTime() {
    return CurrentClock().Now().toString(QStringLiteral("HH:mm.ss "));
}

// AChange runs twice, on the frame's copy and on the shared record, so it must give the same
// result both times. Nothing is written to disk here, and an id without a record changes the
// frame's copy only.
void TFrameExtDevice::UpdateConfigRecord(const std::function<void(TExchDeviceData&)>& AChange) {
    AChange(DeviceConfig);
    const qint32 id = Id;
    Config.Update([&](TConfigData& c) {
        if (id >= 0 && id < int(c.ExchData.size())) {
            AChange(c.ExchData[size_t(id)]);
        }
    });
}

// The number logged is the zero-based Id: the terminal captioned "Разменник 1" by default appears
// as №0, followed by its bus address.
void TFrameExtDevice::AddToLog(const QString& AStr) const {
    if (AStr.isEmpty()) {
        return;
    }
    Logs().WriteLinkLog(AStr + " (Пост №" + QString::number(Id) + "/" + QString::number(NetAddr) +
                        ")");
}

void TFrameExtDevice::AddLog(int AEventType, const QString& AMemo, int AParam1, int AParam2) {
    if (FSink) {
        FSink->AddLogDB(AEventType, AMemo, AParam1, AParam2);
    }
}

// Reads two bytes from the given position; the caller must have checked that the packet is long
// enough.
bool TFrameExtDevice::CheckPacketCodeOk(const quint8* APData, int ACheckCodePos) {
    return APData[ACheckCodePos] == 'O' && APData[ACheckCodePos + 1] == 'k';
}

// Later tests overwrite earlier ones, so with both the card and the token bit set the text is
// "Жетоны". A non-zero state with none of the three bits reads "Готов".
QString TFrameExtDevice::GetStateStr(qint32 AState) const {
    if (AState == 0) {
        return QStringLiteral("Выкл");
    }
    QString text = QStringLiteral("Готов");
    if (AState & kStateRFID) {
        text = QStringLiteral("RFID-карта");
    }
    if (AState & kStateCoins) {
        text = QStringLiteral("Монеты");
    }
    if (AState & kStateTokens) {
        text = QStringLiteral("Жетоны");
    }
    return text;
}

void TFrameExtDevice::SetState(qint32 ANewState) {
    std::lock_guard lock(Mutex());
    // Only the change from on line to off line is counted; further zero states while off line add
    // nothing.
    if (State != 0 && ANewState == 0) {
        ++StatisticOffline;
        ReqStepOff = -2;
    }
    State = ANewState;
}

void TFrameExtDevice::Defer(std::function<void()> AWork) {
    FDeferred.push_back(std::move(AWork));
    // One posted call serves all the work gathered until it runs, in the order it was added.
    if (!FDeferredPosted) {
        FDeferredPosted = true;
        QMetaObject::invokeMethod(this, &TFrameExtDevice::RunDeferred, Qt::QueuedConnection);
    }
}

void TFrameExtDevice::RunDeferred() {
    // The flag is cleared and the list swapped out before any step runs. Work that a step defers
    // then lands in a fresh list with its own posted call, instead of growing the vector being
    // iterated.
    FDeferredPosted = false;
    std::vector<std::function<void()>> work;
    work.swap(FDeferred);
    for (auto& step : work) {
        step();
    }
}

int TFrameExtDevice::GetNextRequest(quint8* ABuffer, int ACapacity) {
    std::lock_guard lock(Mutex());
    // Nine bytes is the longest frame built here: address, code and seven clock bytes. A smaller
    // buffer gets nothing, and the step does not advance.
    if (ACapacity < 9) {
        return 0;
    }
    ABuffer[0] = NetAddr;
    quint8 code = kStatus;
    int len = 2;
    if (IsOnline()) {
        if (!IsRxVersion) {
            // Until the version is known, odd steps ask 0x21 and even ones the status; the timed
            // requests below wait for it.
            code = (ReqStep % 2) != 0 ? 0x21 : kStatus;
        } else {
            const TDateTime now = Now();
            switch (ReqStep) {
            case 3:
                if (MsSince(TimePriceChecking) >= kHourMs) {
                    // The request code depends on the terminal's version: 48 is asked with 0x62,
                    // 49 with 0x63. ShowState makes the same choice and must be changed together
                    // with this.
                    code = DevVersion.load() < 49 ? 0x62 : 0x63;
                    TimePriceChecking = now;
                }
                break;
            case 5:
                // The clock and the options request share this step and the clock goes first, so
                // options are asked only on a pass where the clock was sent less than a minute
                // ago.
                if (MsSince(TimeSynhronTime) >= kMinuteMs) {
                    const QDateTime t = CurrentClock().Now();
                    code = 0x51;
                    const quint8 clock[7] = {
                        quint8(t.time().hour()),       quint8(t.time().minute()),
                        quint8(t.time().second()),     1,
                        quint8(t.date().day()),        quint8(t.date().month()),
                        quint8(t.date().year() - 2000)};
                    std::copy(std::begin(clock), std::end(clock), ABuffer + 2);
                    len = 9;
                    TimeSynhronTime = now;
                } else if (MsSince(TimeOptionsReq) >= kHourMs) {
                    code = 0x64;
                    TimeOptionsReq = now;
                }
                break;
            case 7:
                // Neither the flag nor the time is changed here, so 0x4A is repeated once per
                // cycle until one of them changes.
                if (!IsBroadcastRequested && MsSince(TimeBroadcastTime) >= kHourMs) {
                    code = 0x4A;
                }
                break;
            case 11:
                code = 0x8A;
                break;
            default:
                break;
            }
        }
    }
    ABuffer[1] = code;
    ReqStep = quint8(ReqStep + 1);
    // Step 9 is skipped, so a cycle runs 0..8, 10, 11 and back to 0: eleven requests, of which
    // those without a due request are plain status polls.
    if (ReqStep == 9) {
        ReqStep = 10;
    }
    if (ReqStep > 11) {
        ReqStep = 0;
    }
    return len;
}

void TFrameExtDevice::ShowState() {
    TExchTileView& v = View;
    v.Online = State != 0;
    if (State != 0) {
        v.ButtonsVisible = true;
        v.MoneyButtonsEnabled = Summa != 0;
        v.CardOutVisible = ConfigUseCardDispanser != 0;
        v.SummaText = FormatMoney(IsRxVersion ? qint32(Summa) : 0);
        QString stateText;
        if (State & kStateRFID) {
            stateText = QStringLiteral("RFID-карта");
        }
        if (State & kStateTokens) {
            stateText = QStringLiteral("Жетоны");
        }
        if (State & kStateCoins) {
            stateText = QStringLiteral("Монеты");
        }
        DispensingReport(stateText);
        // The last matching row wins and replaces the operation text above: a terminal both ready
        // and out of cards shows "Нет карт".
        static const std::pair<qint32, const char*> kTexts[] = {{kStateNoTokens, "Нет жетонов"},
                                                                {kStateNoCoins, "Нет монет"},
                                                                {kStateReady, "Готов"},
                                                                {kStateCardOut, "Выдача карты"},
                                                                {kStateNoCards, "Нет карт"}};
        for (const auto& [bit, text] : kTexts) {
            if (State & bit) {
                stateText = QString::fromUtf8(text);
            }
        }
        v.StateText = stateText;
        // Holds only on the first refresh after being off line, because OldState is updated just
        // below. The settings, or the version if still unknown, are then requested without waiting
        // for their polling step.
        if (OldState == 0 && OldState != State) {
            if (IsRxVersion) {
                SendCommand(DevVersion.load() < 49 ? 0x62 : 0x63, 0);
                SendCommand(0x64, 0);
            } else {
                SendCommand(0x21, 0);
            }
        }
        OldState = State;
        // An empty hopper or card stock takes precedence over the hopper money flags when the
        // colour is chosen.
        if (State & (kStateNoTokens | kStateNoCoins | kStateNoCards)) {
            v.PanelColor = 0x314FF7;
        } else if (MoneyInHoper1 || MoneyInHoper2 || MoneyInHoper3) {
            v.PanelColor = 0x68E3F9;
        } else {
            v.PanelColor = 0xD5FFD5;
        }
        v.StatusHint = QStringLiteral("Ошибок нет");
        if (MsSince(TimeShowRFIDCard) >= kCardLabelMs) {
            v.CardVisible = false;
            ProducedCardNumber = 0;
        }
        v.HoperWarnings = {MoneyInHoper1 != 0, MoneyInHoper2 != 0, MoneyInHoper3 != 0};
    } else {
        // Clearing OldState and the version flag makes the next on line refresh start over by
        // asking for the version.
        OldState = 0;
        v.SummaText = QStringLiteral("---");
        v.ValText = QStringLiteral("---");
        v.StateText = DeviceConfig.NotUse == 1 ? QStringLiteral("ОТКЛЮЧЕН") : QStringLiteral("---");
        v.PanelColor = 0xF5F5F5;
        v.StatusHint = QStringLiteral("Нет связи");
        v.CardVisible = false;
        v.ButtonsVisible = false;
        v.CardOutVisible = false;
        v.HoperWarnings = {};
        IsRxVersion = false;
    }
    // At most one check waits at a time, however many refreshes come before it runs. The flag is
    // cleared before the check, so a refresh during it can post the next one.
    if (!FCheckPosted) {
        // The transaction checks book money: they run after this refresh.
        FCheckPosted = true;
        Defer([this] {
            FCheckPosted = false;
            CheckActiveTransaction();
        });
    }
    v.CodeText = bus::Hex2(StateCodeMaster);
    if (StateSendToPost == 1) {
        // Moving on to 2 makes the timer start once; restarting it at each refresh would keep
        // pushing the hand-over back. The delay is in seconds: 3 gives 3000 ms, 0 or less gives
        // 1000 ms.
        StateSendToPost = 2;
        const int delay = Config->DelaySummaToPost;
        TimerSumma.start(delay > 0 ? delay * 1000 : 1000);
    }
    v.AddrText = QStringLiteral("0x") + bus::Hex2(NetAddr) + QStringLiteral(" верс. ") +
                 QString::number(DevVersion.load());
    emit StateShown();
}

// An operation counts as finished when LastOperation still names it, its state bit is gone and the
// counters have arrived. Resetting LastOperation to ready keeps it from being reported again at
// the next refresh. With MaxSumma 550 and a price of 100, five pieces are expected, the remainder
// being dropped; three dispensed show as "3 / 5".
void TFrameExtDevice::DispensingReport(QString& AStateText) {
    Q_UNUSED(AStateText);
    const auto report = [this](qint32 ABit, qint32 ACount, quint16 APrice, const char* ALogTag,
                               const char* AWhat, qint32& ANeed) {
        if (LastOperation != ABit || (State & ABit) != 0 || !IsGetCounters) {
            return false;
        }
        // A price of 0 expects nothing rather than dividing by it.
        ANeed = APrice != 0 ? MaxSumma / APrice : 0;
        const QString counts = QString::number(ACount) + " / " + QString::number(ANeed);
        View.ValText = counts;
        AddToLog(QString::fromUtf8(ALogTag) + counts);
        const QString memo = QStringLiteral("Выдача ") + QString::number(ACount) +
                             QString::fromUtf8(AWhat) + FormatMoney(MaxSumma) +
                             QStringLiteral(" (ожидалось ") + QString::number(ANeed) +
                             QStringLiteral(")  Устр. ID=") + QString::number(LogId);
        // The memo is built now and captured by value, since MaxSumma is reset below before the
        // deferred write runs.
        const int logId = LogId;
        Defer([this, memo, logId] { AddLog(10, memo, logId, 0); });
        LastOperation = kStateReady;
        MaxSumma = 0;
        return true;
    };
    if (!report(kStateTokens, CountLastHoper1, DeviceConfig.ConfigPriceTicket,
                "stTickets: ", " жетонов на ", CountLastHoper1Need) &&
        !report(kStateCoins, CountLastHoper2, DeviceConfig.ConfigPriceMoney,
                "stMoneys: ", " монет на ", CountLastHoper2Need) &&
        LastOperation == kStateRFID && (State & kStateRFID) == 0 && IsGetCounters) {
        AddToLog(QStringLiteral("stRFIDCard: Устр. ID=") + QString::number(LogId) + "  " +
                 FormatMoney(MaxSumma));
        LastOperation = kStateReady;
        MaxSumma = 0;
    }
    // A terminal holding money shows no dispensing counts, not even those written just above.
    if (Summa != 0) {
        View.ValText.clear();
    }
}

// The shared configuration is updated before the file is written, so the file gets the new flag.
// Without a configuration path the change stays in memory; a failed write is logged and the flag
// is not rolled back.
void TFrameExtDevice::CheckBoxNotUseDevClick(bool AChecked) {
    NotUse = AChecked ? 1 : 0;
    const qint32 notUse = NotUse;
    UpdateConfigRecord([notUse](TExchDeviceData& d) { d.NotUse = notUse; });
    const auto config = Config.Snapshot();
    if (!config->XMLConfigFilePath.isEmpty()) {
        const QString name = config->XMLConfigFileName.isEmpty()
                                 ? QString::fromLatin1(kConfigFileName)
                                 : config->XMLConfigFileName;
        if (SaveConfig(config->XMLConfigFilePath + name) != kConfigSaved) {
            AddToLog(QStringLiteral("Ошибка записи файла настроек"));
        }
    }
}

QString TFrameExtDevice::ItemName() const {
    const QString name = Config->TovarNameFR;
    return name.isEmpty() ? QStringLiteral("Мойка авто") : name;
}
