/*
 * Carries the vacuum post settings between the stored records, the live frames and the posts on
 * the bus. LoadValues fills the edited set from one record; ApplyValues and TakeValues bring it
 * back into records and frames. Save checks the addresses first, then changes the configuration,
 * the frames and the file in that order. The write methods go through ForChecked, which finds and
 * locks one frame at a time and leaves the reason of a failure in LastError.
 */
#include "devices/vacuum/dust_setup.h"

#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "devices/vacuum/frame_dust_device.h"

namespace {

// Both ends are allowed. The error text in CheckAddresses spells the range out as 35..55, so it
// has to change together with these constants.
constexpr int kFirstDustAddr = 35;
constexpr int kLastDustAddr = 55;

QString AddrText(int AAddr) {
    return "0x" + bus::Hex2(quint8(AAddr));
}

// The addresses the wash posts and exchange terminals use.
QList<int> OtherDeviceAddresses(const TConfigData& AConfig) {
    QList<int> addresses;
    for (const TDeviceData& post : AConfig.DeviceData) {
        addresses.append(post.NetAddr);
    }
    for (const TExchDeviceData& exchange : AConfig.ExchData) {
        addresses.append(exchange.NetAddr);
    }
    return addresses;
}

} // namespace

TDustSetupValues TDustSetup::LoadValues(const TDustDeviceData& d) {
    TDustSetupValues v;
    v.AdText = d.ConfigAdText;
    v.NotUse = d.NotUse;
    v.PriceMoney = d.ConfigPriceMoney;
    v.PricePaper = d.ConfigPricePaper;
    v.PriceTicket = d.ConfigPriceTicket;
    v.PriceAir = d.ConfigPriceAir;
    v.CreditTime = d.ConfigCreditTime;
    v.PriceAirNew = d.ConfigPriceAirNew;
    v.PriceDustNew = d.ConfigPriceDustNew;
    v.PriceMode3New = d.ConfigPriceMode3New;
    // State 0 is set to 0 instead of being read from the record. ApplyValues and TakeValues start
    // at state 1, so this filler does not reach the stored state 0 price.
    v.PriceState = {0,
                    d.ConfigPriceState1,
                    d.ConfigPriceState2,
                    d.ConfigPriceState3,
                    d.ConfigPriceState4,
                    d.ConfigPriceState5,
                    d.ConfigPriceState6,
                    d.ConfigPriceState7};
    v.DisplayType = d.ConfigDisplayType;
    v.DisplayClock = d.ConfigDisplayClock;
    v.DisplayTemper = d.ConfigDisplayTemper;
    v.Paperpriem = d.ConfigPaperpriem;
    v.Ticketpriem = d.ConfigTicketpriem;
    v.Moneypriem = d.ConfigMoneypriem;
    v.ReturnBalance = d.ConfigReturnBalance;
    v.DisplayControl = d.ConfigDisplayControl;
    v.DisplayBright = d.ConfigDisplayBright;
    v.WaitCredit = d.ConfigWaitCredit;
    v.FreePauseTime = d.ConfigFreePauseTime;
    v.FreeCreditTime = d.ConfigFreeCreditTime;
    v.DustType = d.ConfigDustType;
    v.SpecRFID = d.ConfigSpecRFID;
    v.ScreenRow = d.ScreenRow;
    v.ScreenCol = d.ScreenCol;
    for (int i = 0; i < kDustFunctionCount; ++i) {
        v.Captions[size_t(i)] = d.Captions[size_t(i)];
        v.PortBits[size_t(i)] = d.PortBits[size_t(i)];
    }
    v.COMPortName = d.COMPortName;
    return v;
}

// Fields without a counterpart in the value set, such as NetAddr and ConfigIsNewPrice, keep what
// the record had, so Save can set the address before calling this.
void TDustSetup::ApplyValues(TDustDeviceData& d, const TDustSetupValues& v, bool AWithPosition) {
    d.ConfigAdText = v.AdText;
    d.NotUse = v.NotUse;
    d.ConfigPriceMoney = v.PriceMoney;
    d.ConfigPricePaper = v.PricePaper;
    d.ConfigPriceTicket = v.PriceTicket;
    d.ConfigPriceAir = v.PriceAir;
    d.ConfigCreditTime = v.CreditTime;
    d.ConfigPriceAirNew = v.PriceAirNew;
    d.ConfigPriceDustNew = v.PriceDustNew;
    d.ConfigPriceMode3New = v.PriceMode3New;
    d.ConfigPriceState1 = v.PriceState[1];
    d.ConfigPriceState2 = v.PriceState[2];
    d.ConfigPriceState3 = v.PriceState[3];
    d.ConfigPriceState4 = v.PriceState[4];
    d.ConfigPriceState5 = v.PriceState[5];
    d.ConfigPriceState6 = v.PriceState[6];
    d.ConfigPriceState7 = v.PriceState[7];
    d.ConfigDisplayType = v.DisplayType;
    d.ConfigDisplayClock = v.DisplayClock;
    d.ConfigDisplayTemper = v.DisplayTemper;
    d.ConfigPaperpriem = v.Paperpriem;
    d.ConfigTicketpriem = v.Ticketpriem;
    d.ConfigMoneypriem = v.Moneypriem;
    d.ConfigReturnBalance = v.ReturnBalance;
    d.ConfigDisplayControl = v.DisplayControl;
    d.ConfigDisplayBright = v.DisplayBright;
    d.ConfigWaitCredit = v.WaitCredit;
    d.ConfigFreePauseTime = v.FreePauseTime;
    d.ConfigFreeCreditTime = v.FreeCreditTime;
    d.ConfigDustType = v.DustType;
    d.ConfigSpecRFID = v.SpecRFID;
    // WriteAll applies one set of values to several records and passes false; with true, the
    // checked posts would all get the same screen row and column.
    if (AWithPosition) {
        d.ScreenRow = v.ScreenRow;
        d.ScreenCol = v.ScreenCol;
    }
    for (int i = 0; i < kDustFunctionCount; ++i) {
        d.Captions[size_t(i)] = v.Captions[size_t(i)];
        d.PortBits[size_t(i)] = v.PortBits[size_t(i)];
    }
    d.COMPortName = v.COMPortName;
}

// Takes the frame lock itself because Save calls it without one. WriteAllTo calls it while
// ForChecked already holds that lock, so the mutex has to be recursive. Port masks are not copied;
// WriteAllTo sends them straight from the values.
void TDustSetup::TakeValues(TFrameDustDevice& f, const TDustSetupValues& v) {
    std::lock_guard lock(f.Mutex());
    f.ConfigAdText = v.AdText;
    f.NotUse = v.NotUse;
    f.ConfigCreditTime = v.CreditTime;
    f.ConfigPriceAir = v.PriceAir;
    f.ConfigPriceMoney = v.PriceMoney;
    f.ConfigPricePaper = v.PricePaper;
    f.ConfigPriceTicket = v.PriceTicket;
    f.ConfigPriceAirNew = v.PriceAirNew;
    f.ConfigPriceDustNew = v.PriceDustNew;
    f.ConfigPriceMode3New = v.PriceMode3New;
    for (int i = 1; i < 8; ++i) {
        f.ConfigPriceState[size_t(i)] = v.PriceState[size_t(i)];
    }
    f.ConfigDisplayType = v.DisplayType;
    f.ConfigDisplayClock = v.DisplayClock;
    f.ConfigDisplayTemper = v.DisplayTemper;
    f.ConfigPaperpriem = v.Paperpriem;
    f.ConfigTicketpriem = v.Ticketpriem;
    f.ConfigMoneypriem = v.Moneypriem;
    f.ConfigReturnBalance = v.ReturnBalance;
    f.ConfigDisplayControl = v.DisplayControl;
    f.ConfigDisplayBright = v.DisplayBright;
    f.ConfigWaitCredit = v.WaitCredit;
    f.ConfigFreePauseTime = v.FreePauseTime;
    f.ConfigFreeCreditTime = v.FreeCreditTime;
    f.ConfigDustType = v.DustType;
    f.ConfigSpecRFID = v.SpecRFID;
    f.ConfigCaptions = v.Captions;
    f.COMPortName = v.COMPortName;
}

QString TDustSetup::CheckAddresses(const QList<int>& AAddresses) {
    const QList<int> others = OtherDeviceAddresses(*Config.Snapshot());
    for (int i = 0; i < AAddresses.size(); ++i) {
        const int addr = AAddresses[i];
        const QString post = QString::number(i + 1);
        if (addr < kFirstDustAddr || addr > kLastDustAddr) {
            return "Пылесос " + post + ": адрес " + QString::number(addr) + " вне 35..55";
        }
        // indexOf gives the first place of an address, so a repeated one is reported at its later
        // place. With 40, 41, 40 the third entry has index 2 but indexOf returns 0, and post 3 is
        // named.
        if (others.contains(addr) || AAddresses.indexOf(addr) != i) {
            return "Пылесос " + post + ": адрес " + AddrText(addr) +
                   " уже занят другим устройством";
        }
    }
    return {};
}

QString TDustSetup::CheckNewAddress(int AIndex, int ANewAddr) {
    if (ANewAddr < kFirstDustAddr || ANewAddr > kLastDustAddr) {
        return QStringLiteral("Вы указали неверный новый адрес устройства!");
    }
    const auto config = Config.Snapshot();
    QList<int> used = OtherDeviceAddresses(*config);
    for (int i = 0; i < int(config->DustData.size()); ++i) {
        // The post's own record is skipped, so giving a post the address it already has is
        // accepted.
        if (i != AIndex) {
            used.append(config->DustData[size_t(i)].NetAddr);
        }
    }
    if (used.contains(ANewAddr)) {
        return "Адрес " + AddrText(ANewAddr) + " уже занят другим устройством";
    }
    return {};
}

QString TDustSetup::SaveConfigFile() {
    const auto config = Config.Snapshot();
    if (config->XMLConfigFilePath.isEmpty()) {
        return {};
    }
    const QString name = config->XMLConfigFileName.isEmpty() ? QString::fromLatin1(kConfigFileName)
                                                             : config->XMLConfigFileName;
    // The path and the name are joined with nothing in between, so the path has to end with its
    // separator.
    if (SaveConfig(config->XMLConfigFilePath + name) != kConfigSaved) {
        return QStringLiteral("Ошибка записи файла настроек");
    }
    return {};
}

QString TDustSetup::Save(int ACount, bool ADustVersion1, const QList<int>& AAddresses,
                         int ASelected, const TDustSetupValues& AValues,
                         const QList<int>& AChecked) {
    // The update below reads one address for each record, so the list must be exactly as long as
    // the count. Both checks come before the update, so a refusal leaves configuration, frames and
    // file as they were.
    if (ACount < 0 || ACount > kMaxDustCount || AAddresses.size() != ACount) {
        return QStringLiteral("Неверное количество устройств");
    }
    const QString wrong = CheckAddresses(AAddresses);
    if (!wrong.isEmpty()) {
        return wrong;
    }
    Config.Update([&](TConfigData& c) {
        c.DustCount = ACount;
        c.DustVersion1 = ADustVersion1 ? 1 : 0;
        // New records are appended here because the resize below would not give them these
        // defaults. Going from 3 posts to 5 adds two; going from 3 to 2 skips this loop and the
        // resize drops the last record.
        while (int(c.DustData.size()) < ACount) {
            TDustDeviceData added = DefaultDustDeviceData();
            // A post added here speaks the per-minute variant the dialog edits.
            added.ConfigIsNewPrice = 1;
            c.DustData.push_back(added);
        }
        c.DustData.resize(size_t(ACount));
        for (int i = 0; i < ACount; ++i) {
            c.DustData[size_t(i)].NetAddr = quint8(AAddresses[i]);
        }
        // An index outside the new count, such as -1 or a post just removed, stores no values; the
        // count and the addresses are still kept.
        if (ASelected >= 0 && ASelected < ACount) {
            ApplyValues(c.DustData[size_t(ASelected)], AValues, true);
        }
    });
    for (const int index : AChecked) {
        if (TFrameDustDevice* frame = FLookup(index)) {
            TakeValues(*frame, AValues);
        }
    }
    return SaveConfigFile();
}

// A failure on one post does not stop the others. With posts 1, 2 and 3 checked and post 2
// refusing, post 3 is still written, the result is Failed and LastError has the reason from post
// 2. When several fail, the last reason remains.
TDustSetup::TWriteResult
TDustSetup::ForChecked(const QList<int>& AChecked,
                       const std::function<bool(TFrameDustDevice&)>& AWrite) {
    LastError.clear();
    if (AChecked.isEmpty()) {
        return TWriteResult::NothingChecked;
    }
    bool ok = true;
    for (const int index : AChecked) {
        TFrameDustDevice* frame = FLookup(index);
        if (!frame) {
            ok = false;
            LastError = "Нет пылесоса " + QString::number(index + 1);
            continue;
        }
        // Held for the whole callback, so another thread taking this lock cannot change
        // frame->LastError before it is copied below.
        std::lock_guard lock(frame->Mutex());
        if (!AWrite(*frame)) {
            ok = false;
            LastError = frame->LastError;
        }
    }
    return ok ? TWriteResult::Written : TWriteResult::Failed;
}

// Runs under the frame lock taken by ForChecked. The first refused command ends the sequence;
// commands queued before it are not withdrawn here.
bool TDustSetup::WriteAllTo(TFrameDustDevice& f, bool ADustVersion1, const TDustSetupValues& v) {
    f.ConfigDustType = v.DustType;
    if (!f.SetAdText(v.AdText) || !f.SetTime(CurrentClock().NowValue())) {
        return false;
    }
    // SendDeviceConfig, SendDeviceDisplayControl and SetPrice are not handed the values, so the
    // frame has to hold the new ones before they run.
    TakeValues(f, v);
    if (!f.SetMoneyPostPrice(v.PriceMoney) || !f.SetPaperPostPrice(v.PricePaper) ||
        !f.SetTicketPostPrice(v.PriceTicket) || !f.SendDeviceConfig() ||
        !f.SendDeviceDisplayControl()) {
        return false;
    }
    for (int i = 0; i < kDustFunctionCount; ++i) {
        if (!f.SetCaptionText(v.Captions[size_t(i)], i)) {
            return false;
        }
    }
    // In this version the post gets two plain prices; the port masks and the seven state prices
    // are not sent.
    if (ADustVersion1) {
        return f.SetDustPrice(v.PriceDustNew) && f.SetAirPrice(v.PriceAirNew);
    }
    for (int i = 0; i < kDustFunctionCount; ++i) {
        if (!f.SetPortBit(v.PortBits[size_t(i)], i)) {
            return false;
        }
    }
    for (int i = 1; i <= 7; ++i) {
        if (!f.SetPrice(i)) {
            return false;
        }
    }
    return true;
}

TDustSetup::TWriteResult TDustSetup::WriteAll(bool ADustVersion1, const QList<int>& AAddresses,
                                              const TDustSetupValues& AValues,
                                              const QList<int>& AChecked) {
    Config.Update([&](TConfigData& c) { c.DustVersion1 = ADustVersion1 ? 1 : 0; });
    const QString wrong = CheckAddresses(AAddresses);
    // With nothing checked a wrong address is ignored: no record takes it, and ForChecked below
    // reports NothingChecked.
    if (!AChecked.isEmpty() && !wrong.isEmpty()) {
        LastError = wrong;
        return TWriteResult::Failed;
    }
    Config.Update([&](TConfigData& c) {
        for (const int index : AChecked) {
            if (index >= 0 && index < int(c.DustData.size()) && index < AAddresses.size()) {
                TDustDeviceData& d = c.DustData[size_t(index)];
                d.NetAddr = quint8(AAddresses[index]);
                ApplyValues(d, AValues, false);
            }
        }
    });
    const TWriteResult result = ForChecked(AChecked, [&](TFrameDustDevice& AFrame) {
        return WriteAllTo(AFrame, ADustVersion1, AValues);
    });
    // The file is written even if some posts failed, because the records already hold the new
    // values. Its error is reported only when the posts went well, so it does not replace the
    // reason of a failed post.
    const QString fileError = SaveConfigFile();
    if (result == TWriteResult::Written && !fileError.isEmpty()) {
        LastError = fileError;
        return TWriteResult::Failed;
    }
    return result;
}

TDustSetup::TWriteResult TDustSetup::WriteCaption(int ARow, const QString& AText, qint32 APortMask,
                                                  bool ADustVersion1, const QList<int>& AChecked) {
    return ForChecked(AChecked, [&](TFrameDustDevice& AFrame) {
        // The port mask is tried only after the caption was queued. With ADustVersion1 the left
        // side of the or is already true, so no mask is sent.
        return AFrame.SetCaptionText(AText, ARow) &&
               (ADustVersion1 || AFrame.SetPortBit(APortMask, ARow));
    });
}

TDustSetup::TWriteResult TDustSetup::WriteAdText(const QString& AText, const QList<int>& AChecked) {
    return ForChecked(AChecked, [&](TFrameDustDevice& AFrame) { return AFrame.SetAdText(AText); });
}

TDustSetup::TWriteResult TDustSetup::WriteTime(const QList<int>& AChecked) {
    return ForChecked(AChecked, [](TFrameDustDevice& AFrame) {
        // Read inside the callback, so each post gets the time at its own turn rather than one
        // shared value.
        return AFrame.SetTime(CurrentClock().NowValue());
    });
}
