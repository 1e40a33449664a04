/*
 * Carries the settings shown to the operator into the station's configuration and out to the
 * checked terminals, and compares what a terminal reports with what is configured. The same
 * settings exist twice, in the configuration record and in the frame's DeviceConfig, and the
 * senders read the frame's copy, so that copy has to be filled before they are called. Save stores
 * without sending. The Write methods go through ForChecked, which locks one terminal at a time and
 * leaves the outcomes in Results for ResultText. QueueStep asks a terminal for its values, and
 * ReportedValues lays out the fields that hold them.
 */
#include "devices/exchange/exch_setup.h"

#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/money.h"
#include "devices/exchange/frame_ext_device.h"

#include <cmath>
#include <mutex>

namespace {

QString AddrText(int AAddr) {
    return "0x" + bus::Hex2(quint8(AAddr));
}

// Indexes count from 0, the captions from 1: index 0 reads "Разменник 1".
QString TerminalText(int AIndex) {
    return QStringLiteral("Разменник ") + QString::number(AIndex + 1);
}

// The addresses the wash posts and vacuum posts use.
QList<int> OtherDeviceAddresses(const TConfigData& AConfig) {
    QList<int> addresses;
    for (const TDeviceData& post : AConfig.DeviceData) {
        addresses.append(post.NetAddr);
    }
    for (const TDustDeviceData& dust : AConfig.DustData) {
        addresses.append(dust.NetAddr);
    }
    return addresses;
}

// A bare request is two bytes long, address and code, so the code is at position 1. Longer
// commands do not match, even with the same code. QueueStep calls this with the frame locked.
bool IsWaiting(const TFrameExtDevice& AFrame, quint8 ACode) {
    for (const TBuf& slot : AFrame.BufferTx) {
        if (slot.Len == 2 && slot.Buf[1] == ACode) {
            return true;
        }
    }
    return false;
}

QString OnOff(int AValue) {
    return AValue != 0 ? QStringLiteral("Вкл.") : QStringLiteral("Откл.");
}

// Accepts any nonzero value, so a masked bit can be passed as it is: 6 & 4 gives 4, which shows as
// "V".
QString Mark(int AValue) {
    return AValue != 0 ? QStringLiteral("V") : QStringLiteral("--");
}

QString ScreenKind(int AValue) {
    switch (AValue) {
    case 1:
        return QStringLiteral("Цветной");
    case 2:
        return QStringLiteral("ЖК монитор");
    case 3:
        return QStringLiteral("HMI-монитор");
    default:
        return QStringLiteral("Черно-белый");
    }
}

} // namespace

bool TExchSetup::OneDecimal() {
    // One snapshot serves the whole test, so the currency and its decimal position belong to the
    // same configuration.
    const auto config = Config.Snapshot();
    return config->Valuta == 1 || config->Valuta == 7 ||
           ((config->Valuta == 8 || config->Valuta == 9) && config->ValutaDotPos == 1);
}

qint32 TExchSetup::StoredMoney(double AShown, bool AOneDecimal) {
    // Must come before the clamp: a NaN would pass through it, and converting that to an integer
    // is undefined.
    if (!std::isfinite(AShown)) {
        return 0;
    }
    const double stored = AOneDecimal ? AShown * 10 : AShown;
    // Halves to even, as the default rounding mode does.
    return qint32(std::clamp(std::nearbyint(stored), 0.0, double(0xFFFF)));
}

// The reverse of StoredMoney: 125 shows as 12.5 with one decimal and as 125 without.
double TExchSetup::ShownMoney(qint32 AStored, bool AOneDecimal) {
    return AOneDecimal ? AStored / 10.0 : AStored;
}

// Copies the settings that several terminals may share. NetAddr and NotUse are left out because
// they belong to a single terminal; most MDB fields, the screen type and the clock source are
// copied by TakeMDB. A new shared setting has to be added to one of the two, or checked terminals
// will not receive it.
void TExchSetup::TakeSettings(TExchDeviceData& d, const TExchDeviceData& v, bool AWithPrices) {
    d.ConfigAdText = v.ConfigAdText;
    // False on the paths that send: there SetPrice stores each price itself once it has passed the
    // range check, and copying here would also keep a refused one.
    if (AWithPrices) {
        d.ConfigPriceMoney1Hoper = v.ConfigPriceMoney1Hoper;
        d.ConfigPriceMoney2Hoper = v.ConfigPriceMoney2Hoper;
        d.ConfigPriceMoney3Hoper = v.ConfigPriceMoney3Hoper;
        d.ConfigPriceTicket = v.ConfigPriceTicket;
        d.ConfigPricePaper = v.ConfigPricePaper;
        d.ConfigPriceMoney = v.ConfigPriceMoney;
    }
    d.ConfigCreditTime = v.ConfigCreditTime;
    d.ConfigDisplayType = v.ConfigDisplayType;
    d.ConfigDisplayClock = v.ConfigDisplayClock;
    d.ConfigDisplayTemper = v.ConfigDisplayTemper;
    d.ConfigDisplayControl = v.ConfigDisplayControl;
    d.ConfigDisplayBright = v.ConfigDisplayBright;
    d.ConfigPaperpriem = v.ConfigPaperpriem;
    d.ConfigTicketpriem = v.ConfigTicketpriem;
    d.ConfigMoneypriem = v.ConfigMoneypriem;
    d.ConfigReturnBalance = v.ConfigReturnBalance;
    d.ConfigSpecRFID = v.ConfigSpecRFID;
    d.ConfigAdColor = v.ConfigAdColor;
    d.ConfigClockColor = v.ConfigClockColor;
    d.ConfigMDBSumma = v.ConfigMDBSumma;
    d.ConfigMDBSummaDec = v.ConfigMDBSummaDec;
    d.COMPortName = v.COMPortName;
}

// The MDB amount and its decimals are also in TakeSettings; the other fields here are copied to
// checked terminals by this method alone.
void TExchSetup::TakeMDB(TExchDeviceData& d, const TExchDeviceData& v) {
    d.ConfigMDB = v.ConfigMDB;
    d.ConfigMDBSumma = v.ConfigMDBSumma;
    d.ConfigMDBSummaDec = v.ConfigMDBSummaDec;
    d.ConfigMDBPulseOff = v.ConfigMDBPulseOff;
    d.ConfigMDBSelectSumma = v.ConfigMDBSelectSumma;
    d.ConfigScreenType = v.ConfigScreenType;
    d.ConfigTimeType = v.ConfigTimeType;
}

// The position in the list is the terminal's index. Returns the text of the first problem found,
// or an empty string when all addresses can be used.
QString TExchSetup::CheckAddresses(const QList<int>& AAddresses) {
    const QList<int> others = OtherDeviceAddresses(*Config.Snapshot());
    for (int i = 0; i < AAddresses.size(); ++i) {
        const int addr = AAddresses[i];
        if (addr < kFirstAddr || addr > kLastAddr) {
            return TerminalText(i) + ": адрес " + QString::number(addr) + " вне 30..34";
        }
        // indexOf finds the first occurrence, so a duplicate is reported at the later terminal:
        // with 30, 31, 30 the third one is named.
        if (others.contains(addr) || AAddresses.indexOf(addr) != i) {
            return TerminalText(i) + ": адрес " + AddrText(addr) + " уже занят другим устройством";
        }
    }
    return {};
}

QString TExchSetup::CheckNewAddress(int AIndex, int ANewAddr) {
    if (ANewAddr < kFirstAddr || ANewAddr > kLastAddr) {
        return QStringLiteral("Вы указали неверный новый адрес устройтва!");
    }
    const auto config = Config.Snapshot();
    QList<int> used = OtherDeviceAddresses(*config);
    for (int i = 0; i < int(config->ExchData.size()); ++i) {
        // The terminal's own record is skipped, so its present address does not count as taken.
        if (i != AIndex) {
            used.append(config->ExchData[size_t(i)].NetAddr);
        }
    }
    if (used.contains(ANewAddr)) {
        return "Адрес " + AddrText(ANewAddr) + " уже занят другим устройством";
    }
    return {};
}

// The change runs inside Config.Update. An index without a record is ignored silently, so callers
// need not check it.
void TExchSetup::UpdateRecord(int AIndex, const std::function<void(TExchDeviceData&)>& AChange) {
    Config.Update([&](TConfigData& c) {
        if (AIndex >= 0 && AIndex < int(c.ExchData.size())) {
            AChange(c.ExchData[size_t(AIndex)]);
        }
    });
}

QString TExchSetup::SaveConfigFile() {
    const auto config = Config.Snapshot();
    // Without a configured path there is no file to write, and this counts as success.
    if (config->XMLConfigFilePath.isEmpty()) {
        return {};
    }
    const QString name = config->XMLConfigFileName.isEmpty() ? QString::fromLatin1(kConfigFileName)
                                                             : config->XMLConfigFileName;
    // Path and name are joined as they are, so the path has to end with a separator.
    if (SaveConfig(config->XMLConfigFilePath + name) != kConfigSaved) {
        return QStringLiteral("Ошибка записи файла настроек");
    }
    return {};
}

// Checks everything before the first change, so a returned count or address error means nothing
// was stored. An error from writing the file comes after the configuration and the frames have
// changed. No command is sent to a terminal.
QString TExchSetup::Save(int ACount, const QList<int>& AAddresses, int ASelected,
                         const TExchDeviceData& AShown, const QList<int>& AChecked) {
    if (ACount < 0 || ACount > kMaxExchangeCount || AAddresses.size() != ACount) {
        return QStringLiteral("Неверное количество устройств");
    }
    const QString wrong = CheckAddresses(AAddresses);
    if (!wrong.isEmpty()) {
        return wrong;
    }
    Config.Update([&](TConfigData& c) {
        c.ExchangeCount = ACount;
        while (int(c.ExchData.size()) < ACount) {
            // Growing one by one gives new terminals the default settings. The resize below then
            // only shortens the list, and the records beyond the count are lost.
            c.ExchData.push_back(DefaultExchDeviceData());
        }
        c.ExchData.resize(size_t(ACount));
        for (int i = 0; i < ACount; ++i) {
            c.ExchData[size_t(i)].NetAddr = quint8(AAddresses[i]);
        }
        for (const int index : AChecked) {
            if (index >= 0 && index < ACount) {
                TakeSettings(c.ExchData[size_t(index)], AShown, true);
            }
        }
        // Comes last because the selected terminal takes the whole shown record, including the
        // fields TakeSettings leaves out. Its address was set from the list above and is put back:
        // if the list says 31 and the shown record 30, it stays 31.
        if (ASelected >= 0 && ASelected < ACount) {
            TExchDeviceData& d = c.ExchData[size_t(ASelected)];
            const quint8 addr = d.NetAddr;
            d = AShown;
            d.NetAddr = addr;
        }
    });
    for (const int index : AChecked) {
        TFrameExtDevice* frame = index < ACount ? FLookup(index) : nullptr;
        if (!frame) {
            continue;
        }
        // The frames hold their own copy of the settings and are locked one at a time, after the
        // configuration update is over.
        std::lock_guard lock(frame->Mutex());
        TakeSettings(frame->DeviceConfig, AShown, true);
        frame->COMPortName = AShown.COMPortName;
        // Only the selected terminal takes over NotUse, as in the records above; the other checked
        // ones keep theirs.
        if (index == ASelected) {
            frame->NotUse = AShown.NotUse;
            frame->DeviceConfig.NotUse = AShown.NotUse;
        }
    }
    return SaveConfigFile();
}

// Runs AWrite for each checked terminal and records an outcome for each. One failure does not stop
// the rest: if the second of three fails, the first and third are still written and the total is
// Failed.
TExchSetup::TWriteResult
TExchSetup::ForChecked(const QList<int>& AChecked,
                       const std::function<bool(TFrameExtDevice&)>& AWrite) {
    Results.clear();
    if (AChecked.isEmpty()) {
        return TWriteResult::NothingChecked;
    }
    bool ok = true;
    for (const int index : AChecked) {
        TTerminalResult result;
        result.Index = index;
        TFrameExtDevice* frame = FLookup(index);
        if (!frame) {
            result.Error = QStringLiteral("нет такого разменника");
        } else {
            // AWrite gets the frame already locked, and the lock stays until LastError has been
            // read, so the reason belongs to this write.
            std::lock_guard lock(frame->Mutex());
            result.Ok = AWrite(*frame);
            if (!result.Ok) {
                // An empty reason after a failure means that Step found no free slot; a refusing
                // sender leaves its own text.
                result.Error = frame->LastError.isEmpty()
                                   ? QStringLiteral("буфер передатчика занят")
                                   : frame->LastError;
            }
        }
        ok = ok && result.Ok;
        Results.append(result);
    }
    return ok ? TWriteResult::Written : TWriteResult::Failed;
}

QString TExchSetup::ResultText() const {
    QStringList lines;
    for (const TTerminalResult& result : Results) {
        lines << TerminalText(result.Index) + ": " +
                     (result.Ok ? QStringLiteral("передано") : result.Error);
    }
    return lines.join('\n');
}

namespace {

// Sends one command when the ring has room for it: a full ring would be
// emptied by the next command, so the write stops instead.
bool Step(TFrameExtDevice& AFrame, const std::function<bool()>& ASend) {
    if (!AFrame.HasFreeTxSlot()) {
        // Clears an older reason, so that ForChecked reports the busy buffer.
        AFrame.LastError.clear();
        return false;
    }
    return ASend();
}

} // namespace

// Queues up to eleven commands and stops at the first that fails. Those before it stay queued and
// their values stay stored. Expects the caller to hold the frame's lock, as ForChecked does.
bool TExchSetup::WriteAllTo(TFrameExtDevice& f, const TExchDeviceData& v) {
    // The prices go out as shown; each setter keeps its price in the frame
    // and the record only once it was sent.
    const struct {
        int Price;
        std::function<bool(int)> Send;
    } prices[] = {
        {v.ConfigPriceMoney1Hoper, [&f](int APrice) { return f.SetHoperPrice(APrice, 1); }},
        {v.ConfigPriceMoney2Hoper, [&f](int APrice) { return f.SetHoperPrice(APrice, 2); }},
        {v.ConfigPriceMoney3Hoper, [&f](int APrice) { return f.SetHoperPrice(APrice, 3); }},
        {v.ConfigPriceTicket, [&f](int APrice) { return f.SetTicketPrice(APrice); }},
        {v.ConfigPricePaper, [&f](int APrice) { return f.SetPaperPrice(APrice); }},
        {v.ConfigPriceMoney, [&f](int APrice) { return f.SetMoneyPrice(APrice); }},
    };
    for (const auto& price : prices) {
        // A refused price ends the write as well: 300 for a terminal that takes one byte stops
        // here, and neither later prices nor the text go out.
        if (!Step(f, [&] { return price.Send(price.Price); })) {
            return false;
        }
    }
    if (!Step(f, [&] { return f.SetAdText(v.ConfigAdText); })) {
        return false;
    }
    // Has to stand before the next four commands, because they build their packets from
    // DeviceConfig. The prices are left out since the setters above have dealt with them.
    TakeSettings(f.DeviceConfig, v, false);
    f.COMPortName = v.COMPortName;
    return Step(f, [&] { return f.SendReturnBalance(f.DeviceConfig.ConfigReturnBalance); }) &&
           Step(f, [&] { return f.SendDeviceConfig(); }) &&
           Step(f, [&] { return f.SendDeviceDisplayControl(); }) &&
           Step(f, [&] { return f.SetColors(); });
}

// Works in a fixed order: check the addresses, change the records, send, then write the file. A
// wrong address stops it before anything is stored or sent.
TExchSetup::TWriteResult TExchSetup::WriteAll(const QList<int>& AAddresses,
                                              const TExchDeviceData& AShown,
                                              const QList<int>& AChecked) {
    Results.clear();
    if (AChecked.isEmpty()) {
        // With no terminal checked the current configuration is still written to the file.
        SaveConfigFile();
        return TWriteResult::NothingChecked;
    }
    const QString wrong = CheckAddresses(AAddresses);
    if (!wrong.isEmpty()) {
        for (const int index : AChecked) {
            // Each checked terminal gets the same text, so ResultText explains the failure for all
            // of them.
            Results.append({index, false, wrong});
        }
        return TWriteResult::Failed;
    }
    for (const int index : AChecked) {
        UpdateRecord(index, [&](TExchDeviceData& d) {
            // A checked index beyond the address list keeps the address it has.
            if (index < AAddresses.size()) {
                d.NetAddr = quint8(AAddresses[index]);
            }
            TakeSettings(d, AShown, false);
        });
    }
    const TWriteResult result =
        ForChecked(AChecked, [&](TFrameExtDevice& AFrame) { return WriteAllTo(AFrame, AShown); });
    // Follows the sending because the setters put accepted prices and the ad text into the record
    // on the way; an earlier save would miss them. A failed save makes the result Failed even when
    // every terminal was written.
    const QString fileError = SaveConfigFile();
    if (!fileError.isEmpty()) {
        Results.append({-1, false, fileError});
        return TWriteResult::Failed;
    }
    return result;
}

TExchSetup::TWriteResult TExchSetup::WriteMDB(const TExchDeviceData& AShown,
                                              const QList<int>& AChecked) {
    // The records change before anything is sent, so a terminal that cannot be written now still
    // has the new values in the configuration.
    for (const int index : AChecked) {
        UpdateRecord(index, [&](TExchDeviceData& d) {
            TakeMDB(d, AShown);
            d.COMPortName = AShown.COMPortName;
        });
    }
    const TWriteResult result = ForChecked(AChecked, [&](TFrameExtDevice& f) {
        // Comes first because the six senders below take their values from DeviceConfig.
        TakeMDB(f.DeviceConfig, AShown);
        return Step(f, [&] { return f.SendMDB(); }) && Step(f, [&] { return f.SendMDBSumma(); }) &&
               Step(f, [&] { return f.SendMDBEquipmentOffConfig(); }) &&
               Step(f, [&] { return f.SendMDBSelectSumma(); }) &&
               Step(f, [&] { return f.SendRealTimeClock(); }) &&
               Step(f, [&] { return f.SendScreenType(); });
    });
    // With nothing checked no record was changed, so there is nothing to save.
    if (result != TWriteResult::NothingChecked) {
        SaveConfigFile();
    }
    return result;
}

TExchSetup::TWriteResult TExchSetup::WriteScreenType(const TExchDeviceData& AShown,
                                                     const QList<int>& AChecked) {
    return ForChecked(AChecked, [&](TFrameExtDevice& f) {
        f.AddToLog(QStringLiteral("btnSendDisplayTypeClick -1-"));
        // Sets the frame's copy, which SendScreenType reads; the configuration record and the file
        // are not touched here.
        f.DeviceConfig.ConfigScreenType = AShown.ConfigScreenType;
        f.AddToLog(QStringLiteral("btnSendDisplayTypeClick -2-"));
        const bool sent = Step(f, [&] { return f.SendScreenType(); });
        f.AddToLog(QStringLiteral("btnSendDisplayTypeClick -3-"));
        f.AddToLog(QStringLiteral("btnSendDisplayTypeClick -4-"));
        return sent;
    });
}

// SetAdText updates the configuration record itself, so no UpdateRecord is needed. The file is not
// written here.
TExchSetup::TWriteResult TExchSetup::WriteAdText(const QString& AText, const QList<int>& AChecked) {
    return ForChecked(
        AChecked, [&](TFrameExtDevice& f) { return Step(f, [&] { return f.SetAdText(AText); }); });
}

TExchSetup::TWriteResult TExchSetup::WriteTime(const QList<int>& AChecked) {
    return ForChecked(AChecked, [](TFrameExtDevice& f) {
        // SetTime ignores the value passed and reads the clock itself, so each terminal gets the
        // time at which its own command is built.
        return Step(f, [&] { return f.SetTime(CurrentClock().NowValue()); });
    });
}

// Spreads the questions over numbered steps, so that one call adds at most two requests. Any
// number outside 1 to 5 gives the default request.
QList<quint8> TExchSetup::StepRequests(int AStep, bool AVersionKnown, int AVersion) {
    switch (AStep) {
    case 1:
        // The right request depends on the version, so nothing is asked until that is known.
        // Version 48 gets 0x62 and version 49 gets 0x63, the same limit at which the third
        // hopper's price becomes two bytes.
        if (!AVersionKnown) {
            return {};
        }
        return {quint8(AVersion > 48 ? 0x63 : 0x62)};
    case 2:
        return {0x61};
    case 3:
        return {0x21};
    case 4:
        return {0x4D};
    case 5:
        return {0x26, 0x27};
    default:
        return {0x64};
    }
}

void TExchSetup::QueueStep(TFrameExtDevice& AFrame, int AStep) {
    std::lock_guard lock(AFrame.Mutex());
    if (!AFrame.IsOnline()) {
        return;
    }
    for (const quint8 code : StepRequests(AStep, AFrame.IsRxVersion, AFrame.DevVersion.load())) {
        // A request still waiting is not added again, so a slow terminal does not fill its ring
        // with copies. When the ring is full the request is dropped, since one more command would
        // empty it.
        if (!IsWaiting(AFrame, code) && AFrame.HasFreeTxSlot()) {
            AFrame.SendCommand(code, 1);
        }
    }
}

// Each row holds a caption, the reported value as text and whether it matches the configuration.
// Some captions occur twice, first for the on/off switch and later for the price. Takes no lock
// itself.
QList<TExchReported> TExchSetup::ReportedValues(const TFrameExtDevice& f) {
    const TExchDeviceData& c = f.DeviceConfig;
    const auto money = [](int AValue) { return FormatMoney(AValue); };
    // With automatic control the reported brightness is shown but not compared: 7 against a
    // configured 3 still counts as a match.
    const bool autoBright = f.DevDisplayControl != 0;
    // The three switch-off bits are compared one by one, so only the row that differs is marked: 5
    // reported against 4 configured differs for coins and agrees for notes and POS. The version
    // has no configured counterpart and always counts as a match.
    return {
        {QStringLiteral("Время кредита"), QString::number(f.DevCreditTime),
         f.DevCreditTime == c.ConfigCreditTime},
        {QStringLiteral("Дисплей"),
         f.DevDisplayType != 0 ? QStringLiteral("Инверс") : QStringLiteral("Прямой"),
         f.DevDisplayType == c.ConfigDisplayType},
        {QStringLiteral("Часы"), OnOff(f.DevDisplayClock),
         f.DevDisplayClock == c.ConfigDisplayClock},
        {QStringLiteral("Температура"), OnOff(f.DevDisplayTemper),
         f.DevDisplayTemper == c.ConfigDisplayTemper},
        {QStringLiteral("Купюроприемник"), OnOff(f.DevPaperpriem),
         f.DevPaperpriem == c.ConfigPaperpriem},
        {QStringLiteral("POS-терминал"), OnOff(f.DevTicketpriem),
         f.DevTicketpriem == c.ConfigTicketpriem},
        {QStringLiteral("Монетоприемник"), OnOff(f.DevMoneypriem),
         f.DevMoneypriem == c.ConfigMoneypriem},
        {QStringLiteral("Хопер жетонов"), money(f.DevPriceMoney1Hoper),
         f.DevPriceMoney1Hoper == c.ConfigPriceMoney1Hoper},
        {QStringLiteral("Хопер монет"), money(f.DevPriceMoney2Hoper),
         f.DevPriceMoney2Hoper == c.ConfigPriceMoney2Hoper},
        {QStringLiteral("Хопер карт"), money(f.DevPriceMoney3Hoper),
         f.DevPriceMoney3Hoper == c.ConfigPriceMoney3Hoper},
        {QStringLiteral("POS-терминал"), money(f.DevPriceTicket),
         f.DevPriceTicket == c.ConfigPriceTicket},
        {QStringLiteral("Купюроприемник"), money(f.DevPricePaper),
         f.DevPricePaper == c.ConfigPricePaper},
        {QStringLiteral("Монетоприемник"), money(f.DevPriceMoney),
         f.DevPriceMoney == c.ConfigPriceMoney},
        {QStringLiteral("Управление"),
         autoBright ? QStringLiteral("Автомат.") : QStringLiteral("Ручное"),
         f.DevDisplayControl == c.ConfigDisplayControl},
        {QStringLiteral("Яркость"), QString::number(f.DevDisplayBright),
         autoBright || f.DevDisplayBright == c.ConfigDisplayBright},
        {QStringLiteral("MDB"), Mark(f.DevMDB), f.DevMDB == c.ConfigMDB},
        {QStringLiteral("Сумма по безналу"), money(f.DevMDBSumma),
         f.DevMDBSumma == c.ConfigMDBSumma},
        {QStringLiteral("Откл. монетник"), Mark(f.DevMDBPulseOff & 1),
         (f.DevMDBPulseOff & 1) == (c.ConfigMDBPulseOff & 1)},
        {QStringLiteral("Откл. купюрник"), Mark(f.DevMDBPulseOff & 2),
         (f.DevMDBPulseOff & 2) == (c.ConfigMDBPulseOff & 2)},
        {QStringLiteral("Откл. POS"), Mark(f.DevMDBPulseOff & 4),
         (f.DevMDBPulseOff & 4) == (c.ConfigMDBPulseOff & 4)},
        {QStringLiteral("Выбор суммы"),
         f.DevMDBSelectSumma != 0 ? QStringLiteral("Кнопки +/-") : QStringLiteral("Фиксир. сумма"),
         f.DevMDBSelectSumma == c.ConfigMDBSelectSumma},
        {QStringLiteral("Вид дисплея"), ScreenKind(f.DevScreenType),
         f.DevScreenType == c.ConfigScreenType},
        {QStringLiteral("Реальное время"),
         f.DevTimeType != 0 ? QStringLiteral("Внутренние часы") : QStringLiteral("С компьютера"),
         f.DevTimeType == c.ConfigTimeType},
        {QStringLiteral("Версия"), QString::number(f.DevVersion.load()), true},
    };
}
