// The commands the station sends to an exchange terminal.
#include "data/clock.h"
#include "data/date_time.h"
#include "data/text_helpers.h"
#include "devices/exchange/frame_ext_device.h"

#include <QDateTime>

namespace {

// Keeps the low eight bits only, so 500 (0x1F4) would go out as 0xF4. Callers check the range
// first where a cut value would matter.
void AddByte(QByteArray& AData, int AValue) {
    AData.append(static_cast<char>(AValue & 0xFF));
}

// Most significant byte first.
void AddWord(QByteArray& AData, int AValue) {
    // 500 goes out as 01 F4. Bits above the sixteenth are dropped without notice, which is why
    // amounts and prices pass FitsWord or a clamp before they get here.
    AddByte(AData, AValue >> 8);
    AddByte(AData, AValue);
}

// Starts the body of a command. The terminal's address is not part of it: Queue puts that in
// front.
QByteArray Code(quint8 ACode) {
    QByteArray data;
    AddByte(data, ACode);
    return data;
}

bool FitsWord(qint64 AValue) {
    return AValue >= 0 && AValue <= 0xFFFF;
}

QString Hex4(int AValue) {
    return QStringLiteral("%1").arg(AValue & 0xFFFF, 4, 16, QChar('0')).toUpper();
}

} // namespace

// Puts the address in front of the body and hands the packet on. True means only that QueueCommand
// was given the packet, not that the terminal got it. There is no check for room here; TExchSetup
// does that before it calls a sender.
bool TFrameExtDevice::Queue(const QByteArray& AData, quint8 APriority, int AFillerBytes) {
    QByteArray packet;
    AddByte(packet, NetAddr);
    packet.append(AData);
    // Commands with filler bytes go out two bytes longer than what the
    // station fills in; the fillers are zeros.
    packet.append(QByteArray(AFillerBytes, '\0'));
    QueueCommand(packet, APriority);
    // A reason left from an earlier refusal must not be read as the outcome of this command.
    LastError.clear();
    return true;
}

// Returns false so that a sender can end with it in one statement, before anything was queued.
bool TFrameExtDevice::Refuse(const QString& AReason) {
    LastError = AReason;
    AddToLog(AReason);
    return false;
}

// With the address the packet is exactly two bytes long. IsWaiting in exch_setup.cpp relies on
// that to find a request that is still in the ring.
void TFrameExtDevice::SendCommand(quint8 ACmd, quint8 APriority) {
    Queue(Code(ACmd), APriority);
}

bool TFrameExtDevice::SendVersion(quint8 AVersion) {
    QByteArray data = Code(0x2E);
    AddByte(data, AVersion);
    return Queue(data, 0);
}

bool TFrameExtDevice::SetColors() {
    QByteArray data = Code(0x2F);
    AddByte(data, DeviceConfig.ConfigClockColor);
    // The zeros keep the second colour at its fixed place: code at 0, clock colour at 1, zeros at
    // 2 to 17, ad colour at 18.
    data.append(QByteArray(16, '\0'));
    AddByte(data, DeviceConfig.ConfigAdColor);
    return Queue(data, 0);
}

bool TFrameExtDevice::SendMDBSetup(quint8 ASetup, quint8 APriority) {
    QByteArray data = Code(0x41);
    AddByte(data, ASetup);
    AddByte(data, MDBPOSMux);
    AddByte(data, MDBPOSDot);
    // The one two-byte value of this command; its neighbours are cut to a byte each.
    AddWord(data, MDBKupurMux);
    AddByte(data, MDBKupurDot);
    return Queue(data, APriority, 2);
}

bool TFrameExtDevice::SetTime(TDateTime) {
    // The terminal always gets the current local time.
    const QDateTime now = CurrentClock().Now();
    QByteArray data = Code(0x51);
    AddByte(data, now.time().hour());
    AddByte(data, now.time().minute());
    AddByte(data, now.time().second());
    AddByte(data, 1);
    AddByte(data, now.date().day());
    AddByte(data, now.date().month());
    // The year travels as an offset from 2000, so 2025 is sent as 25.
    AddByte(data, now.date().year() - 2000);
    return Queue(data, 0);
}

bool TFrameExtDevice::SetAdText(const QString& AAdText) {
    UpdateConfigRecord([&](TExchDeviceData& d) { d.ConfigAdText = AAdText; });
    // The added space counts towards the limit, so the caller's text may have at most
    // kMaxAdTextLen - 2 characters. An empty text still sends one space.
    const QString text = AAdText + QChar(' ');
    if (text.size() >= kMaxAdTextLen) {
        return Refuse(QStringLiteral("Рекламный текст не передан: ") +
                      QString::number(text.size()) + QStringLiteral(" символов, не более ") +
                      QString::number(kMaxAdTextLen - 1));
    }
    QByteArray data = Code(0x52);
    QString trace = LogTime() + QStringLiteral("AD TEXT ");
    QString chars;
    for (const QChar ch : text) {
        const quint8 byte = CharToDeviceByte(ch);
        AddByte(data, byte);
        // The log shows the converted bytes next to the original characters, so a wrong conversion
        // can be spotted: a space gives "0020.".
        trace += Hex4(byte) + ".";
        chars += ch + QStringLiteral(".");
    }
    AddToLog(trace + ">>" + chars + " == ");
    return Queue(data, 0);
}

// ACode selects both the command and the record field, so the two cannot drift apart. AWide tells
// how many bytes this terminal expects for the price.
bool TFrameExtDevice::SetPrice(quint8 ACode, int APrice, bool AWide) {
    // A terminal below version 76 takes one byte: a larger price is refused
    // (and not stored) rather than cut to its low byte.
    if (!FitsWord(APrice) || (!AWide && APrice > 0xFF)) {
        return Refuse(QStringLiteral("Цена не передана: ") + QString::number(APrice) +
                      QStringLiteral(" вне 0..") + QString::number(AWide ? 0xFFFF : 0xFF));
    }
    const quint16 price = quint16(APrice);
    // Reached only after the range check, and Queue does not refuse, so a stored price is also one
    // that was queued.
    UpdateConfigRecord([&](TExchDeviceData& d) {
        switch (ACode) {
        case 0x5B:
            d.ConfigPriceMoney1Hoper = price;
            break;
        case 0x5C:
            d.ConfigPriceMoney2Hoper = price;
            break;
        case 0x5D:
            d.ConfigPriceMoney3Hoper = price;
            break;
        case 0x5E:
            d.ConfigPriceTicket = price;
            break;
        case 0x5F:
            d.ConfigPricePaper = price;
            break;
        // SetMoneyPrice arrives here with 0x60. A new price code needs its own case, or it would
        // overwrite this price.
        default:
            d.ConfigPriceMoney = price;
            break;
        }
    });
    QByteArray data = Code(ACode);
    // 300 goes out as 01 2C in the wide form. In the narrow form the check above has already
    // limited the price to 255.
    if (AWide) {
        AddWord(data, APrice);
    } else {
        AddByte(data, APrice);
    }
    return Queue(data, 0);
}

bool TFrameExtDevice::SetHoperPrice(int APrice, int AHoper) {
    if (AHoper < 1 || AHoper > 3) {
        return Refuse(QStringLiteral("Нет хопера ") + QString::number(AHoper));
    }
    const int version = DevVersion.load();
    // The third hopper takes two bytes from version 49 on, the others from 76. At version 60 a
    // price of 300 is accepted for hopper 3 and refused for hopper 1.
    const bool wide = AHoper == 3 ? version > 48 : version >= 76;
    // Hoppers 1, 2 and 3 give 0x5B, 0x5C and 0x5D, the codes SetPrice switches on.
    return SetPrice(quint8(0x5A + AHoper), APrice, wide);
}

bool TFrameExtDevice::SetTicketPrice(int APrice) {
    return SetPrice(0x5E, APrice, DevVersion.load() >= 76);
}

bool TFrameExtDevice::SetPaperPrice(int APrice) {
    return SetPrice(0x5F, APrice, DevVersion.load() >= 76);
}

bool TFrameExtDevice::SetMoneyPrice(int APrice) {
    return SetPrice(0x60, APrice, DevVersion.load() >= 76);
}

bool TFrameExtDevice::SendSumma(qint32 ASumma) {
    if (!SendSummaAgain(ASumma, ControlNumber)) {
        return false;
    }
    // Moves on only after the amount was queued, so a refused amount uses up no number. After 255
    // it wraps to 0.
    ControlNumber = quint8(ControlNumber + 1);
    return true;
}

// Sends with the number the caller gives and leaves ControlNumber alone, so a repeat can carry the
// same number as the first attempt.
bool TFrameExtDevice::SendSummaAgain(qint32 ASumma, quint8 AControl) {
    if (!FitsWord(ASumma)) {
        return Refuse(QStringLiteral("Сумма не передана: ") + QString::number(ASumma) +
                      QStringLiteral(" вне 0..65535"));
    }
    QByteArray data = Code(0x81);
    AddWord(data, ASumma);
    AddByte(data, AControl);
    return Queue(data, 0);
}

void TFrameExtDevice::SendPayOut() {
    // Does not go through Queue, because QueueCommand needs its third argument here. The address
    // is therefore added by hand, and LastError stays as it was.
    QByteArray packet = Code(0x80);
    packet.prepend(char(NetAddr));
    QueueCommand(packet, 0, true);
}

bool TFrameExtDevice::SendRFIDCardSumma(qint32 ASumma) {
    // The display shows at most 65535; a larger balance shows as that.
    QByteArray data = Code(0x8B);
    // A negative balance goes out as 0. Clamping will do for a displayed value;
    // SendReturnSummaRFID refuses instead.
    AddWord(data, qBound(0, ASumma, 0xFFFF));
    AddByte(data, 1);
    return Queue(data, 0);
}

bool TFrameExtDevice::SendReturnSummaRFID(qint32 ASumma) {
    if (!FitsWord(ASumma)) {
        return Refuse(QStringLiteral("Сумма не передана: ") + QString::number(ASumma) +
                      QStringLiteral(" вне 0..65535"));
    }
    QByteArray data = Code(0x8C);
    AddWord(data, ASumma);
    AddByte(data, 1);
    return Queue(data, 0);
}

bool TFrameExtDevice::SendReturnBalance(quint8 AParam) {
    QByteArray data = Code(0x90);
    AddByte(data, AParam);
    return Queue(data, 0);
}

// Reads everything from DeviceConfig, so the caller has to put the new settings there before the
// call.
bool TFrameExtDevice::SendDeviceConfig() {
    const TExchDeviceData& c = DeviceConfig;
    QByteArray data = Code(0xD0);
    AddByte(data, c.ConfigDisplayType);
    AddByte(data, c.ConfigDisplayClock);
    AddByte(data, c.ConfigDisplayTemper);
    AddByte(data, c.ConfigPaperpriem);
    AddByte(data, c.ConfigTicketpriem);
    AddByte(data, c.ConfigMoneypriem);
    AddWord(data, c.ConfigCreditTime);
    return Queue(data, 0);
}

bool TFrameExtDevice::SendDeviceDisplayControl() {
    QByteArray data = Code(0xD3);
    AddByte(data, DeviceConfig.ConfigDisplayControl);
    AddByte(data, DeviceConfig.ConfigDisplayBright);
    return Queue(data, 0);
}

bool TFrameExtDevice::SendNewAddr(quint8 ANewAddr) {
    QByteArray data = Code(0xD6);
    // The code is repeated as the first data byte. The packet still goes to the current NetAddr,
    // which this method does not change.
    AddByte(data, 0xD6);
    AddByte(data, ANewAddr);
    return Queue(data, 0);
}

bool TFrameExtDevice::SendValuta(int AValuta, const QString& AValutaCode, quint8) {
    QByteArray data = Code(0xDB);
    AddByte(data, 0xDB);
    if (AValuta < 1) {
        // Four zeros stand in for the currency byte and the three code characters, so the command
        // keeps its length.
        data.append(QByteArray(4, '\0'));
        return Queue(data, 0);
    }
    AddByte(data, AValuta == 8 ? 200 : AValuta == 9 ? 222 : AValuta);
    const bool withCode = (AValuta == 8 || AValuta == 9) && !AValutaCode.isEmpty();
    for (int i = 0; i < 3; ++i) {
        // A code shorter than three characters is filled up with zeros and a longer one is cut.
        // Currencies other than 8 and 9 send three zeros.
        AddByte(data, withCode && i < AValutaCode.size() ? CharToDeviceByte(AValutaCode[i]) : 0);
    }
    return Queue(data, 0);
}

bool TFrameExtDevice::SendCheckReset() {
    return Queue(Code(0xDD), 0);
}

bool TFrameExtDevice::SendScreenType() {
    QByteArray data = Code(0xE9);
    AddByte(data, 0xE9);
    AddByte(data, DeviceConfig.ConfigScreenType);
    return Queue(data, 0, 2);
}

bool TFrameExtDevice::SendMDB() {
    QByteArray data = Code(0xED);
    AddByte(data, 0xED);
    AddByte(data, DeviceConfig.ConfigMDB);
    return Queue(data, 0, 2);
}

bool TFrameExtDevice::SendMDBSumma() {
    QByteArray data = Code(0xEE);
    AddByte(data, 0xEE);
    AddWord(data, DeviceConfig.ConfigMDBSumma);
    return Queue(data, 0, 2);
}

bool TFrameExtDevice::SendMDBEquipmentOffConfig() {
    QByteArray data = Code(0xEF);
    AddByte(data, 0xEF);
    // Carries three switches in one byte: 1, 2 and 4 are the bits ReportedValues reads back as
    // separate rows.
    AddByte(data, DeviceConfig.ConfigMDBPulseOff);
    return Queue(data, 0, 2);
}

bool TFrameExtDevice::SendMDBSelectSumma() {
    QByteArray data = Code(0xF0);
    AddByte(data, 0xF0);
    AddByte(data, DeviceConfig.ConfigMDBSelectSumma);
    return Queue(data, 0, 2);
}

bool TFrameExtDevice::SendRealTimeClock() {
    QByteArray data = Code(0xF4);
    AddByte(data, 0xF4);
    AddByte(data, DeviceConfig.ConfigTimeType);
    return Queue(data, 0, 2);
}
