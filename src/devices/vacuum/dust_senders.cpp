// Commands the station sends a vacuum post, and its periodic requests.
#include "bus/packet.h"
#include "data/config.h"
#include "data/text_helpers.h"
#include "devices/vacuum/dust_time.h"
#include "devices/vacuum/frame_dust_device.h"

#include <QDateTime>

namespace {

constexpr qint64 kHourMs = 3600000;
constexpr qint64 kMinuteMs = 60000;
// The request GetNextRequest falls back to whenever no other one is due.
constexpr quint8 kStatus = 0x50;
const QString kRingFull = QStringLiteral("Не удалось отправить команду - буфер передатчика занят!");

// High byte first: 300 is 0x012C and goes out as 0x01 0x2C. Anything above 16 bits would be cut
// silently, which is why the senders of sums check FitsWord beforehand.
void AddWord(QByteArray& APacket, int AValue) {
    APacket.append(char((AValue >> 8) & 0xFF));
    APacket.append(char(AValue & 0xFF));
}

bool FitsWord(qint64 AValue) {
    return AValue >= 0 && AValue <= 0xFFFF;
}

// The clock packet's data: hour, minute, second, 1, day, month, year - 2000.
QByteArray ClockData(TDateTime ANow) {
    const QDateTime time = date_time::ToQDateTime(ANow);
    QByteArray data;
    // Plain binary values, not BCD: minute 45 goes out as 0x2D. The result is always 7 bytes, a
    // length GetNextRequest relies on for its capacity check.
    for (const int value : {time.time().hour(), time.time().minute(), time.time().second(), 1,
                            time.date().day(), time.date().month(), time.date().year() - 2000}) {
        data.append(char(value & 0xFF));
    }
    return data;
}

// A text as the post's display bytes, with its log dump
// (each byte in four hex digits, then each character).
QByteArray DisplayBytes(const QString& AText, QString* ADump) {
    QByteArray bytes;
    QString hex;
    QString chars;
    for (const QChar ch : AText) {
        // One character gives exactly one byte, so the length limits on texts can be checked in
        // characters. In the dump a byte 0x4B reads "004B.".
        const quint8 byte = CharToDeviceByte(ch);
        bytes.append(char(byte));
        hex += QStringLiteral("%1.").arg(byte, 4, 16, QChar('0')).toUpper();
        chars += QString(ch) + ".";
    }
    *ADump = hex + ">>" + chars;
    return bytes;
}

} // namespace

// Puts the post's address in front, so AData must begin with the command code; that places the
// code at Buf[1], where RxData looks for it. True means the command is queued, not that the post
// has accepted it. A full ring is refused before anything is built.
bool TFrameDustDevice::Queue(const QByteArray& AData, quint8 APriority, bool ANoRetry) {
    if (!HasFreeTxSlot()) {
        return Refuse(kRingFull);
    }
    QByteArray packet;
    packet.append(char(NetAddr));
    packet.append(AData);
    QueueCommand(packet, APriority, ANoRetry);
    LastError.clear();
    return true;
}

// Returns false at all times, so a sender can refuse and leave in one statement. The reason is
// always put in LastError, but during a repair pass logging is left to RepairRefused.
bool TFrameDustDevice::Refuse(const QString& AReason) {
    LastError = AReason;
    if (!FRepairing) {
        AddToLog(AReason);
    }
    return false;
}

// A one-byte setting: a value beyond a byte is refused, never cut, since a
// cut value would be "repaired" again and again.
bool TFrameDustDevice::SendByte(quint8 ACode, int AValue, const char* AName) {
    if (AValue < 0 || AValue > 0xFF) {
        return Refuse(QString::fromUtf8(AName) + ": значение " + QString::number(AValue) +
                      " не помещается в команду (0..255), не передано");
    }
    QByteArray data;
    data.append(char(ACode));
    data.append(char(AValue));
    return Queue(data);
}

// The pattern for the price and time setters that take a value: queue first, then change the field
// and the stored record. A refused command therefore leaves the configuration as it was. The
// lambda holds APrice by reference and is valid only during this call.
bool TFrameDustDevice::SetDustPrice(int APrice) {
    if (!SendByte(0x41, APrice, "Цена пылесоса")) {
        return false;
    }
    ConfigPriceDustNew = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceDustNew = quint16(APrice); });
    return true;
}

bool TFrameDustDevice::SetMode3Price(int APrice) {
    if (!SendByte(0x55, APrice, "Цена режима 3")) {
        return false;
    }
    ConfigPriceMode3New = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceMode3New = quint16(APrice); });
    return true;
}

bool TFrameDustDevice::SetAirPrice(int APrice) {
    // The air price and state price 7 share the post's slot 0x5C.
    if (!SendByte(0x5C, APrice, "Цена воздуха")) {
        return false;
    }
    ConfigPriceAirNew = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceAirNew = quint16(APrice); });
    return true;
}

// Unlike its neighbours this takes an index, sends the price already held in ConfigPriceState and
// stores nothing.
bool TFrameDustDevice::SetPrice(int APriceIndex) {
    // The range protects both the array and the command code. Index 1 gives 0x56 and 7 gives 0x5C,
    // but 9 would give 0x5E, which is the ticket price.
    if (APriceIndex < 1 || APriceIndex > 7) {
        return Refuse("Нет цены состояния " + QString::number(APriceIndex));
    }
    return SendByte(quint8(0x55 + APriceIndex), ConfigPriceState[size_t(APriceIndex)],
                    "Цена состояния");
}

bool TFrameDustDevice::SetTicketPostPrice(int APrice) {
    if (!SendByte(0x5E, APrice, "Цена жетона")) {
        return false;
    }
    ConfigPriceTicket = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceTicket = quint16(APrice); });
    return true;
}

bool TFrameDustDevice::SetPaperPostPrice(int APrice) {
    if (!SendByte(0x5F, APrice, "Цена купюры")) {
        return false;
    }
    ConfigPricePaper = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPricePaper = quint16(APrice); });
    return true;
}

// Writes the same ConfigPriceMoney as SetMoneyPrice but uses command 0x60. RxPrices corrects
// through this one, the old-price status decoder through 0x90.
bool TFrameDustDevice::SetMoneyPostPrice(int APrice) {
    if (!SendByte(0x60, APrice, "Цена монеты")) {
        return false;
    }
    ConfigPriceMoney = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceMoney = quint16(APrice); });
    return true;
}

bool TFrameDustDevice::SetMoneyPrice(int APrice) {
    if (!SendByte(0x90, APrice, "Цена монеты")) {
        return false;
    }
    ConfigPriceMoney = quint16(APrice);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceMoney = quint16(APrice); });
    return true;
}

bool TFrameDustDevice::SetCreditTime(int ATime) {
    if (!SendByte(0x91, ATime, "Время кредита")) {
        return false;
    }
    ConfigCreditTime = quint16(ATime);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigCreditTime = quint16(ATime); });
    return true;
}

// The value is kept as ConfigPriceAir, the field RxStatusOldPrice compares with byte 12 of the
// status.
bool TFrameDustDevice::SetAirTime(int ATime) {
    if (!SendByte(0x92, ATime, "Цена воздуха")) {
        return false;
    }
    ConfigPriceAir = quint16(ATime);
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigPriceAir = quint16(ATime); });
    return true;
}

bool TFrameDustDevice::SetTime(TDateTime /*ATime*/) {
    // The post always gets the station's current time.
    return Queue(QByteArray(1, char(0x51)) + ClockData(Now()));
}

// Does not check the length itself; SetAdText and SetCaptionText do so before calling. The dump is
// dropped here, as those callers make their own for the log.
bool TFrameDustDevice::SendText(quint8 ACode, const QString& AText) {
    QString dump;
    const QByteArray bytes = DisplayBytes(AText, &dump);
    return Queue(QByteArray(1, char(ACode)) + bytes);
}

bool TFrameDustDevice::SetAdText(const QString& AAdText) {
    // Stored before any check, the reverse of the price setters: a text that is too long or meets
    // a full ring is still kept in the configuration, and only the sending is refused.
    ConfigAdText = AAdText;
    UpdateConfigRecord([&](TDustDeviceData& d) { d.ConfigAdText = AAdText; });
    if (AAdText.size() >= kMaxTextLen) {
        return Refuse("Рекламный текст длиннее " + QString::number(kMaxTextLen - 1) +
                      " символов, не передан");
    }
    QString dump;
    DisplayBytes(AAdText, &dump);
    if (!SendText(0x52, AAdText)) {
        return false;
    }
    AddToLog(dust_time::LogTime() + "AD TEXT DUST " + dump + " == ");
    return true;
}

bool TFrameDustDevice::SetCaptionText(const QString& AText, int AFunction) {
    // Must come first, since AFunction indexes the captions right below and is added to the
    // command code.
    if (AFunction < 0 || AFunction >= kCaptionCount) {
        return Refuse("Нет функции " + QString::number(AFunction));
    }
    ConfigCaptions[size_t(AFunction)] = AText;
    UpdateConfigRecord([&](TDustDeviceData& d) { d.Captions[size_t(AFunction)] = AText; });
    // The leading space is sent to the post but not stored. It takes one place of the limit, so
    // the message names kMaxTextLen - 2 where the ad text allows kMaxTextLen - 1.
    const QString text = " " + AText;
    if (text.size() >= kMaxTextLen) {
        return Refuse("Название длиннее " + QString::number(kMaxTextLen - 2) +
                      " символов, не передано");
    }
    QString dump;
    DisplayBytes(text, &dump);
    // Each function has its own command: function 0 is 0xB0, function 3 is 0xB3.
    if (!SendText(quint8(0xB0 + AFunction), text)) {
        return false;
    }
    AddToLog(dust_time::LogTime() + "DUST Caption(" + QString::number(AFunction) + ") " + dump +
             " == ");
    return true;
}

bool TFrameDustDevice::SetPortBit(int ANumber, int AFunction) {
    if (AFunction < 0 || AFunction >= kCaptionCount) {
        return Refuse("Нет функции " + QString::number(AFunction));
    }
    // The whole mask is kept; the post takes its low 8 bits.
    UpdateConfigRecord([&](TDustDeviceData& d) { d.PortBits[size_t(AFunction)] = ANumber; });
    QByteArray data;
    data.append(char(0xA0 + AFunction));
    // A mask of 300 (0x12C) is stored whole and goes out as 0x2C.
    data.append(char(ANumber & 0xFF));
    if (!Queue(data)) {
        return false;
    }
    AddToLog(dust_time::LogTime() + "Dust Port(" + QString::number(AFunction) + ") " +
             QString::number(ANumber) + " == ");
    return true;
}

// Sends the current Config fields and changes none of them. After the code come 12 single bytes
// and two words, 16 in all, in the order RxSettings reads them back.
bool TFrameDustDevice::SendDeviceConfig() {
    QByteArray data;
    data.append(char(0xD0));
    // The zeros hold places 3, 4, 5 and 7, which RxSettings does not read. Leaving one out would
    // shift every setting behind it.
    for (const quint8 value :
         {ConfigDisplayType, ConfigDisplayClock, ConfigDisplayTemper, quint8(0), quint8(0),
          quint8(0), ConfigWaitCredit, quint8(0), ConfigPaperpriem, ConfigTicketpriem,
          ConfigMoneypriem, ConfigReturnBalance}) {
        data.append(char(value));
    }
    AddWord(data, ConfigFreePauseTime);
    AddWord(data, ConfigFreeCreditTime);
    return Queue(data);
}

// These two settings are read back as bytes 16 and 17 of the 0x64 reply, but they are written with
// a command of their own.
bool TFrameDustDevice::SendDeviceDisplayControl() {
    QByteArray data;
    data.append(char(0xD3));
    data.append(char(ConfigDisplayControl));
    data.append(char(ConfigDisplayBright));
    return Queue(data);
}

// Goes to the post under its present address, and NetAddr is not changed here.
bool TFrameDustDevice::SendNewAddr(quint8 ANewAddr) {
    QByteArray data;
    data.append(char(0xD6));
    data.append(char(0xD6));
    data.append(char(ANewAddr));
    return Queue(data);
}

// The data behind the doubled code is always 4 bytes: one for the currency and three for its
// characters. A number below 1 sends four zeros.
bool TFrameDustDevice::SendValuta(int AValuta, const QString& AValutaCode, quint8 APriority) {
    QByteArray data;
    data.append(char(0xDB));
    data.append(char(0xDB));
    if (AValuta < 1) {
        data.append(QByteArray(4, char(0)));
        return Queue(data, APriority);
    }
    // Numbers 8 and 9 go out as 200 and 222, and only they carry characters from AValutaCode. With
    // 8 and "AB" the bytes are 200, the device bytes of A and B, then 0.
    data.append(char(AValuta == 8 ? 200 : AValuta == 9 ? 222 : AValuta & 0xFF));
    for (int i = 0; i < 3; ++i) {
        // The size test fills a short code up with zeros; characters past the third are not sent.
        const bool fromCode = (AValuta == 8 || AValuta == 9) && i < AValutaCode.size();
        data.append(char(fromCode ? CharToDeviceByte(AValutaCode[i]) : 0));
    }
    return Queue(data, APriority);
}

// Only checks and reserves nothing. The caller has to keep the mutex until the amount is queued,
// as SendSumma does, or the free slot may be gone by then.
bool TFrameDustDevice::CanSendSumma(qint32 ASumma) {
    // A command in flight may still be sent again: a second amount beside it
    // would make its repeat look new to the post.
    if (FMoneyInFlight.InFlight || TransactionState != kNoTransaction) {
        return Refuse(
            QStringLiteral("Предыдущая операция с деньгами поста ещё не подтверждена постом!"));
    }
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    if (!HasFreeTxSlot()) {
        return Refuse(kRingFull);
    }
    LastError.clear();
    return true;
}

bool TFrameDustDevice::SendSumma(qint32 ASumma) {
    std::lock_guard lock(Mutex());
    if (!CanSendSumma(ASumma)) {
        return false;
    }
    QueueAmount(ASumma, ControlNumber);
    // Moves on only after an amount was queued, so a refused one uses up no number. The cast makes
    // 255 wrap to 0.
    ControlNumber = quint8(ControlNumber + 1);
    return true;
}

// An amount of 500 with control number 7 becomes 0x81 0x01 0xF4 0x07. The result of Queue is not
// passed on, so the caller must have made sure of a free slot and of the range.
void TFrameDustDevice::QueueAmount(qint32 ASumma, quint8 AControl) {
    QByteArray data;
    data.append(char(0x81));
    AddWord(data, ASumma);
    data.append(char(AControl));
    Queue(data, 1);
}

// Without an amount the command is the bare code and ASumma is ignored. RxData tells the two forms
// apart by packet length, so a change of layout here must be matched there. Unlike 0x81, neither
// form carries a control number, and both are queued with ANoRetry set.
bool TFrameDustDevice::QueueReturn(qint32 ASumma, bool AWithAmount) {
    QByteArray data;
    data.append(char(0x80));
    if (AWithAmount) {
        AddWord(data, ASumma);
        data.append(char(1));
    }
    return Queue(data, 1, true);
}

bool TFrameDustDevice::SendReturnSumma(qint32 ASumma) {
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    return QueueReturn(ASumma, true);
}

bool TFrameDustDevice::SendRFIDCardSumma(qint32 ASumma, int /*AFlag*/) {
    if (!FitsWord(ASumma)) {
        return Refuse("Баланс карты не показан: " + QString::number(ASumma) + " вне 0..65535");
    }
    QByteArray data;
    data.append(char(0x8B));
    AddWord(data, ASumma);
    // A fixed 1 closes the command; the flag argument has no effect.
    data.append(char(1));
    return Queue(data);
}

// Writes the next periodic request into ABuffer and returns its length, 2 bytes or 9 with the
// clock. It bypasses the command queue, and the reply comes in through RxData.
int TFrameDustDevice::GetNextRequest(quint8* ABuffer, int ACapacity) {
    std::lock_guard lock(Mutex());
    // The clock request needs 2 + 7 bytes. Too small a buffer gives 0 and leaves ReqStep where it
    // was.
    if (ACapacity < 9) {
        return 0;
    }
    const TDateTime now = Now();
    const auto since = [&](TDateTime AWhen) { return dust_time::MsBetween(AWhen, now); };
    quint8 code = kStatus;
    int len = 2;
    // A post that is offline is asked for its status only, though the steps keep advancing.
    if (IsOnline()) {
        switch (ReqStep) {
        case 1:
            if (IsNewPrice() && since(TimePriceChecking) >= kHourMs) {
                code = 0x62;
                // Stamped when the request is built, not when the answer arrives. The reply goes
                // to RxPrices, which sends the corrections.
                TimePriceChecking = now;
            }
            break;
        case 3:
            if (!IsBroadcastRequested && since(TimeBroadcastTime) >= kHourMs) {
                code = 0x4A;
            }
            break;
        case 5:
            if (since(TimeSynhronTime) >= kMinuteMs) {
                const QByteArray clock = ClockData(now);
                code = 0x51;
                // Starts at offset 2 to leave room for the address and the code, which are written
                // at the end for every kind of request.
                std::copy(clock.cbegin(), clock.cend(), ABuffer + 2);
                len = 2 + int(clock.size());
                TimeSynhronTime = now;
            }
            break;
        default:
            break;
        }
    }
    ++ReqStep;
    // Step 7 is passed over, so a round has 11 requests: steps 0 to 6 and 8 to 11. Steps 1, 3 and
    // 5 may carry something else, and the others are status requests.
    if (ReqStep == 7) {
        ++ReqStep;
    }
    if (ReqStep > 11) {
        ReqStep = 0;
    }
    ABuffer[0] = NetAddr;
    ABuffer[1] = code;
    return len;
}
