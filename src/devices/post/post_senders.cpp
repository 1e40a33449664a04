// The commands the station sends to a wash post.
#include "data/clock.h"
#include "data/config.h"
#include "data/text_helpers.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"

#include <QDateTime>

namespace {

// Keeps the low eight bits only; callers that need a larger value whole must use AddWord or
// AddLong, or test the range first.
void AddByte(QByteArray& AData, int AValue) {
    AData.append(static_cast<char>(AValue & 0xFF));
}

// Most significant byte first.
void AddWord(QByteArray& AData, int AValue) {
    AddByte(AData, AValue >> 8);
    AddByte(AData, AValue);
}

// Four bytes, high word first: 100000 is 0x000186A0 and goes out as 00 01 86 A0. AddWord drops the
// bits above its sixteen, so the low word needs no mask.
void AddLong(QByteArray& AData, qint64 AValue) {
    AddWord(AData, int(AValue >> 16));
    AddWord(AData, int(AValue));
}

QByteArray Code(quint8 ACode) {
    QByteArray data;
    AddByte(data, ACode);
    return data;
}

// One byte per QChar after conversion to the post's character set, so the length of the text
// equals its length in the packet.
void AddText(QByteArray& AData, const QString& AText) {
    for (const QChar ch : AText) {
        AddByte(AData, CharToDeviceByte(ch));
    }
}

// Guards values sent with AddWord, which would otherwise silently lose the higher bits: 65536
// would arrive as 0.
bool FitsWord(qint64 AValue) {
    return AValue >= 0 && AValue <= TFrameDevice::kMax16;
}

} // namespace

// Common exit of nearly all senders: puts the post's address in front and hands the packet to
// QueueCommand. True means it was handed over, not that the post has answered. QueueCommand takes
// the no-retry flag before the data flag, the reverse of the order here; both are bool, so a swap
// would compile.
bool TFrameDevice::Queue(const QByteArray& AData, quint8 APriority, bool AIsData, bool ANoRetry) {
    QByteArray packet;
    AddByte(packet, NetAddr);
    packet.append(AData);
    QueueCommand(packet, APriority, ANoRetry, AIsData);
    LastError.clear();
    return true;
}

// Keeps the reason in LastError, logs it and returns false, so a sender can refuse in a single
// return statement. The next packet queued clears LastError.
bool TFrameDevice::Refuse(const QString& AReason) {
    LastError = AReason;
    AddToLog(AReason);
    return false;
}

// Takes a finished packet that already starts with its address, so it goes round Queue, which
// would add another one.
bool TFrameDevice::SendCommandString(const quint8* APData, int ADataLen, quint8 APriority,
                                     bool ANoRetry) {
    // A slot holds at most 255 bytes (its length is one byte); a packet needs
    // an address and a code.
    if (!APData || ADataLen < 2 || ADataLen > 255 || ADataLen > TBuf::kSize) {
        return Refuse("Команда не передана: длина " + QString::number(ADataLen));
    }
    const QByteArray packet(reinterpret_cast<const char*>(APData), ADataLen);
    QueueCommand(packet, APriority, ANoRetry, false, 1);
    LastError.clear();
    return true;
}

// Switches one output on for ATime seconds, or off with 0, by noting it in OutPortState and
// sending the state of every port. The other ports therefore keep their remaining time instead of
// being reset.
bool TFrameDevice::SendOutCommand(int APort, int ATime) {
    if (APort < 0 || APort >= kOutPorts) {
        return false;
    }
    const TDateTime now = Now();
    OutPortState[size_t(APort)] = {ATime, now};
    Logs().WriteTestLog("port out: " + QString::number(APort) + " time:" + QString::number(ATime) +
                        " [7030]");
    // Code 0x1A is shared by several commands, told apart by the next byte: 1 for outputs, 2 for
    // auto read, 3 for the pay switch, 5 for a payment and 0x71 to 0x74 for robot programs.
    QByteArray data = Code(0x1A);
    AddByte(data, 1);
    for (TOutPortState& port : OutPortState) {
        if (port.Seconds <= 0) {
            AddByte(data, 0);
            continue;
        }
        // Cut to whole seconds, so a second that has begun still counts as left.
        const qint64 elapsed = qint64((now - port.Start) * date_time::kSecondsPerDay);
        const qint64 left = port.Seconds - elapsed;
        if (left > 0) {
            // The high bit means on and the low seven hold the seconds. With output 1 set for 2
            // seconds and output 2 for 5, a command one second later sends 0x81 and 0x84. More
            // than 127 seconds is sent as 127.
            AddByte(data, 0x80 + int(qMin<qint64>(left, 0x7F)));
        } else {
            AddByte(data, 0);
            // An expired port is emptied, so later commands take the short way above.
            port = {};
        }
    }
    AddByte(data, 1);
    return Queue(data, 0);
}

bool TFrameDevice::SendPayBlockCommand(quint8 AEnableMask) {
    Logs().WriteTestLog("pay switch: " + bus::Hex2(AEnableMask) + " [7031]");
    QByteArray data = Code(0x1A);
    AddByte(data, 3);
    // One byte per bit, lowest bit first: a mask of 5 is sent as 1, 0, 1.
    for (int bit = 0; bit < 3; ++bit) {
        AddByte(data, (AEnableMask >> bit) & 1);
    }
    return Queue(data, 0);
}

bool TFrameDevice::SendIsAutoReadCommand(quint8 ASuccess) {
    Logs().WriteTestLog("auto read: " + QString::number(ASuccess) + " [7032]");
    QByteArray data = Code(0x1A);
    AddByte(data, 2);
    AddByte(data, ASuccess);
    return Queue(data, 0);
}

bool TFrameDevice::SendBeznalPaymentCommand(qint32 ASumma) {
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    // Noted only after the range test, so a refused amount does not disturb the figures of an
    // earlier payment.
    SummaBeforePayment = Summa;
    SummaNeedPayment = ASumma;
    QByteArray data = Code(0x1A);
    AddByte(data, 5);
    AddWord(data, ASumma);
    return Queue(data, 0);
}

bool TFrameDevice::SendRobotProgram(int AProgram) {
    if (AProgram < 1 || AProgram > 4) {
        return false;
    }
    Logs().WriteTestLog("send robot cmd: " + QString::number(AProgram) + " [7031]");
    QByteArray data = Code(0x1A);
    // Programs 1 to 4 become 0x71 to 0x74, here as a byte after 0x1A, not as a command code of
    // their own as in SendProgram.
    AddByte(data, 0x70 + AProgram);
    AddByte(data, 5);
    return Queue(data, 0);
}

bool TFrameDevice::SendClearSummaFlag() {
    return Queue(Code(0x2B), 1);
}

bool TFrameDevice::SendStatReq(quint8 APriority) {
    return Queue(Code(0x2C), APriority);
}

bool TFrameDevice::SendCommandStatisticReset() {
    return Queue(Code(0x2D), 1);
}

bool TFrameDevice::SendVersion(quint8 AVersion, quint8 APriority) {
    QByteArray data = Code(0x2E);
    AddByte(data, AVersion);
    return Queue(data, APriority);
}

// The post gets no names, only positions: clock colour, then the list in its stored order, then
// the colour of the advertising text.
bool TFrameDevice::SetColors() {
    QByteArray data = Code(0x2F);
    AddByte(data, DeviceConfig.ConfigClockColor);
    for (const int color : DeviceConfig.Colors) {
        AddByte(data, color);
    }
    AddByte(data, DeviceConfig.ConfigAdColor);
    return Queue(data, 0, true);
}

// Sends address, powers and type as three separate packets, queued in this order with the same
// priority. The fifteen powers are told apart by position alone.
bool TFrameDevice::SendInverterConfig() {
    const TDeviceData& c = DeviceConfig;
    QByteArray address = Code(0x30);
    AddByte(address, c.ConfigInverterAddress);
    QByteArray powers = Code(0x31);
    for (const int power :
         {c.ConfigInverterPower1, c.ConfigInverterPower2, c.ConfigInverterPower3,
          c.ConfigInverterPower4, c.ConfigInverterPower5, c.ConfigInverterPower6,
          c.ConfigInverterPower7, c.ConfigInverterPower8, c.ConfigInverterPower9,
          c.ConfigInverterPower10, c.ConfigInverterPower11, c.ConfigInverterPower12,
          c.ConfigInverterPower13, c.ConfigInverterPower14, c.ConfigInverterPower15}) {
        AddByte(powers, power);
    }
    QByteArray type = Code(0x33);
    // Type 4 exists only in the station's settings; the post is told 3 for it.
    AddByte(type, c.ConfigInverterType == 4 ? 3 : c.ConfigInverterType);
    Queue(address, 0, true);
    Queue(powers, 0, true);
    return Queue(type, 0, true);
}

bool TFrameDevice::SendMDBSetup(quint8 ASetup, quint8 APriority) {
    QByteArray data = Code(0x41);
    AddByte(data, ASetup);
    AddByte(data, MDBPOSMux);
    AddByte(data, MDBPOSDot);
    // This multiplier takes two bytes and its neighbours one, so the packet has six bytes after
    // the code.
    AddWord(data, MDBKupurMux);
    AddByte(data, MDBKupurDot);
    return Queue(data, APriority);
}

bool TFrameDevice::SendValutaDotPos(quint8 ADotPos, quint8 APriority) {
    QByteArray data = Code(0x44);
    AddByte(data, ADotPos);
    return Queue(data, APriority);
}

bool TFrameDevice::SendDeviceFont() {
    QByteArray data = Code(0x45);
    AddByte(data, DeviceConfig.ConfigFont);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendShowBalance() {
    QByteArray data = Code(0x46);
    AddByte(data, DeviceConfig.ConfigIsShowBalance);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendMeasU(int AMeasU, quint8 APriority) {
    if (!FitsWord(AMeasU)) {
        return Refuse("Напряжение не передано: " + QString::number(AMeasU));
    }
    // Reached only by a value that fits, so a refused voltage does not get into the settings.
    DeviceConfig.ConfigMeasU = AMeasU;
    QByteArray data = Code(0x4F);
    AddWord(data, AMeasU);
    return Queue(data, APriority);
}

// Uses the same seven bytes as the periodic clock request in GetNextRequest, so a change of layout
// has to be made in both. The year is sent from 2000 on: 2031 becomes 31. TimeSynhronTime is not
// touched, so the periodic setting is not put off.
bool TFrameDevice::SetTime(TDateTime ATime, quint8 APriority) {
    const QDateTime time = date_time::ToQDateTime(ATime);
    QByteArray data = Code(0x51);
    AddByte(data, time.time().hour());
    AddByte(data, time.time().minute());
    AddByte(data, time.time().second());
    AddByte(data, 1);
    AddByte(data, time.date().day());
    AddByte(data, time.date().month());
    AddByte(data, time.date().year() - 2000);
    return Queue(data, APriority);
}

bool TFrameDevice::SetAdText(const QString& AAdText, bool AIsData, quint8 APriority) {
    DeviceConfig.ConfigAdText = AAdText;
    // The limit itself is already too long: the longest text that is sent has kMaxTextLen - 1
    // characters.
    if (AAdText.size() >= kMaxTextLen) {
        return Refuse("Текст не передан: длина " + QString::number(AAdText.size()));
    }
    QByteArray data = Code(0x52);
    AddText(data, AAdText);
    return Queue(data, APriority, AIsData);
}

// Common part of the three pump setters. The code chooses both the command and the group of
// settings to update; 0x6E falls into the default branch.
bool TFrameDevice::SetNasos(quint8 ACode, int APower, int AType, bool AIsDozatron, bool AIsData,
                            quint8 APriority) {
    // Narrowed to a byte just as AddByte does it, so the stored type and the one sent cannot
    // differ.
    const quint8 power = quint8(APower);
    const quint8 type = quint8(AType);
    const quint8 dozatron = AIsDozatron ? 1 : 0;
    UpdateConfigRecord([&](TDeviceData& d) {
        switch (ACode) {
        case 0x54:
            d.ConfigPowerPena = power;
            d.ConfigTypePena = type;
            d.ConfigDozatronPena = dozatron;
            break;
        case 0x55:
            d.ConfigPowerVosk = power;
            d.ConfigTypeVosk = type;
            d.ConfigDozatronVosk = dozatron;
            break;
        default:
            d.ConfigPowerNasos3 = power;
            d.ConfigTypeNasos3 = type;
            d.ConfigDozatronNasos3 = dozatron;
            break;
        }
    });
    QByteArray data = Code(ACode);
    // A dosing pump is announced by the power 99, while the record keeps the real power next to
    // the flag. With a power of 40 the record holds 40 and 1, and the packet carries 99.
    AddByte(data, AIsDozatron ? 99 : APower);
    AddByte(data, AType);
    return Queue(data, APriority, AIsData);
}

bool TFrameDevice::SetConfigNasosPena(int APower, int AType, bool AIsDozatron, bool AIsData,
                                      quint8 APriority) {
    return SetNasos(0x54, APower, AType, AIsDozatron, AIsData, APriority);
}

bool TFrameDevice::SetConfigNasosVosk(int APower, int AType, bool AIsDozatron, bool AIsData,
                                      quint8 APriority) {
    return SetNasos(0x55, APower, AType, AIsDozatron, AIsData, APriority);
}

bool TFrameDevice::SetConfigNasos3(int APower, int AType, bool AIsDozatron, bool AIsData,
                                   quint8 APriority) {
    return SetNasos(0x6E, APower, AType, AIsDozatron, AIsData, APriority);
}

// Sends the price table in the layout the post's version expects. Without the address that is 15
// bytes below version 53, 29 from 53 to 66 and 37 from 67 on.
bool TFrameDevice::SetPrices() {
    const TDeviceData& c = DeviceConfig;
    const int first14[] = {c.ConfigPriceColdWater, c.ConfigPriceHotWater, c.ConfigPricePenaPress,
                           c.ConfigPricePena,      c.ConfigPriceVosk,     c.ConfigPriceOsmos,
                           c.ConfigPriceAir,       c.ConfigPriceDust,     c.ConfigPriceState9,
                           c.ConfigPriceState10,   c.ConfigPriceState11,  c.ConfigPriceState12,
                           c.ConfigPriceState13,   c.ConfigPriceState14};
    // Read once for the whole packet: a version arriving halfway would otherwise mix one-byte and
    // two-byte prices.
    const int version = DevVersion.load();
    QByteArray data = Code(0x56);
    for (const int price : first14) {
        if (version < 53) {
            AddByte(data, price);
        } else {
            AddWord(data, price);
        }
    }
    // The same border as the test for 67 in SetSinglePrice; the two must move together, or these
    // four prices are sent twice or not at all.
    if (version > 66) {
        for (const int price :
             {c.ConfigPriceTime, c.ConfigPriceTicket, c.ConfigPricePaper, c.ConfigPriceMoney}) {
            AddWord(data, price);
        }
    }
    return Queue(data, 0, true);
}

// Stores the price in the record in any case, then sends it alone only to older posts.
bool TFrameDevice::SetSinglePrice(quint8 ACode, int APrice, bool AIsData, quint8 APriority) {
    const quint16 price = quint16(APrice);
    UpdateConfigRecord([&](TDeviceData& d) {
        switch (ACode) {
        case 0x5D:
            d.ConfigPriceTime = price;
            break;
        case 0x5E:
            d.ConfigPriceTicket = price;
            break;
        case 0x5F:
            d.ConfigPricePaper = price;
            break;
        default:
            d.ConfigPriceMoney = price;
            break;
        }
    });
    if (DevVersion.load() >= 67) {
        // These prices travel with the price table from this version on.
        return false;
    }
    QByteArray data = Code(ACode);
    AddByte(data, APrice);
    // The time price goes out marked as data whatever the caller asked for.
    return Queue(data, APriority, AIsData || ACode == 0x5D);
}

bool TFrameDevice::SetTimePrice(int APrice, bool AIsData, quint8 APriority) {
    return SetSinglePrice(0x5D, APrice, AIsData, APriority);
}

bool TFrameDevice::SetTicketPrice(int APrice, bool AIsData, quint8 APriority) {
    return SetSinglePrice(0x5E, APrice, AIsData, APriority);
}

bool TFrameDevice::SetPaperPrice(int APrice, bool AIsData, quint8 APriority) {
    return SetSinglePrice(0x5F, APrice, AIsData, APriority);
}

bool TFrameDevice::SetMoneyPrice(int APrice, bool AIsData, quint8 APriority) {
    return SetSinglePrice(0x60, APrice, AIsData, APriority);
}

bool TFrameDevice::SendProgram(int AProgram) {
    // The range ends at 14 because 0x70 + 15 would be 0x7F, the code SetTestMode uses to start the
    // test.
    if (AProgram < 0 || AProgram > 14) {
        return false;
    }
    return Queue(Code(quint8(0x70 + AProgram)), 1);
}

// Works as a switch: each call turns the alarm to the other state. Switching off takes two
// commands, queued in this order.
void TFrameDevice::SetAlarm() {
    IsAlarm = !IsAlarm;
    if (IsAlarm) {
        Queue(Code(0x7A), 0);
    } else {
        Queue(Code(0x7B), 0);
        Queue(Code(0x78), 0);
    }
}

void TFrameDevice::SetTestMode(bool AMode) {
    IsTest = AMode;
    if (AMode) {
        // Only the start is stamped; leaving the test mode keeps the old time.
        TimeTestStart = Now();
        Queue(Code(0x7F), 1);
    } else {
        Queue(Code(0xFF), 1);
    }
}

// ASendOnce is passed on as the no-retry flag, so the caller decides whether the command may be
// repeated.
bool TFrameDevice::SendReturnSumma(qint32 ASumma, quint8 APriority, bool ASendOnce) {
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    QByteArray data = Code(0x80);
    AddWord(data, ASumma);
    AddByte(data, 1);
    return Queue(data, APriority, false, ASendOnce);
}

// The same code as SendReturnSumma but without an amount, and always queued without retry.
void TFrameDevice::SendPayOut(quint8 APriority) {
    Queue(Code(0x80), APriority, false, true);
}

// Only tests and reserves nothing. SendSumma itself checks just the range, so a caller that must
// not overlap two money operations has to ask here first. LastError tells which test failed.
bool TFrameDevice::CanSendSumma(qint32 ASumma) {
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    if (MoneyInFlight) {
        return Refuse("Предыдущая операция с деньгами поста ещё не подтверждена постом!");
    }
    if (!HasFreeTxSlot()) {
        return Refuse("Не удалось отправить команду - буфер передатчика занят!");
    }
    LastError.clear();
    return true;
}

// Sends an amount under a running control number, which tells one payment from the next. The
// number is kept in ControlNumberLast before it moves on, so that the caller can refer to this
// payment later.
bool TFrameDevice::SendSumma(qint32 ASumma, bool ACanCash, bool ANeedPrintCheck, quint8 APriority) {
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    ControlNumberLast = ControlNumber;
    QByteArray data = Code(0x81);
    AddWord(data, ASumma);
    // The low six bits carry the number, bit 7 the cash flag and bit 6 the receipt flag: number 5
    // with both set gives 0xC5.
    AddByte(data, (ControlNumber & 0x3F) | (ACanCash ? 0x80 : 0) | (ANeedPrintCheck ? 0x40 : 0));
    // After 127 comes 2, so 0 and 1 are left out as full numbers; in the six bits sent, 64 and 65
    // still appear as 0 and 1.
    ControlNumber = ControlNumber >= 127 ? 2 : quint8(ControlNumber + 1);
    return Queue(data, APriority);
}

// Repeats an amount under the number it had before and leaves ControlNumber alone, so the post
// sees the same six bits and the next new payment loses no number. The cash flag is always set,
// the receipt flag never.
bool TFrameDevice::SendSummaAgain(qint32 ASumma, quint8 AControl, quint8 APriority) {
    if (!FitsWord(ASumma)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    QByteArray data = Code(0x81);
    AddWord(data, ASumma);
    AddByte(data, (AControl & 0x3F) | 0x80);
    return Queue(data, APriority);
}

void TFrameDevice::ContinueControlNumber(int ALast) {
    // Numbers run 2..127 and the post sees their low six bits: the next one
    // only has to differ from the last in those.
    const int next = (ALast & 0x3F) + 1;
    ControlNumber = quint8(next < 2 ? 2 : next);
    ControlNumberLast = quint8(ALast & 0x3F);
}

// Sends an amount of 0 with the control byte exactly as given, flags included; ControlNumber does
// not move.
bool TFrameDevice::SendSummaNull(quint8 AControl) {
    QByteArray data = Code(0x81);
    AddWord(data, 0);
    AddByte(data, AControl);
    return Queue(data, 1);
}

// Built without Queue because this command goes to the address raised by 100, which also stands
// between its two codes. Post 5 gets 105, 0x88, 105, 0x99.
bool TFrameDevice::SendCommandReset() {
    QByteArray packet;
    AddByte(packet, NetAddr + 100);
    AddByte(packet, 0x88);
    AddByte(packet, NetAddr + 100);
    AddByte(packet, 0x99);
    QueueCommand(packet, 2);
    LastError.clear();
    return true;
}

// Posts from version 76 on take the balance in four bytes, older ones in two. A balance of 70000
// is refused for version 75 and sent as 00 01 11 70 to version 76. The second parameter is not
// used.
bool TFrameDevice::SendRFIDCardSumma(qint32 ASumma, int, quint8 APriority) {
    const bool wide = DevVersion.load() >= 76;
    if (ASumma < 0 || (!wide && ASumma > kMax16)) {
        return Refuse("Сумма не передана: " + QString::number(ASumma) + " вне 0..65535");
    }
    QByteArray data = Code(0x8B);
    if (wide) {
        AddLong(data, ASumma);
    } else {
        AddWord(data, ASumma);
    }
    AddByte(data, 1);
    return Queue(data, APriority);
}

bool TFrameDevice::SendRobotBonus(int AIndex, quint8 APriority) {
    if (AIndex < 1 || AIndex > kRobotBonusLevels) {
        return false;
    }
    // Levels are counted from 1 by the caller and from 0 in the array.
    const auto& values = Config->RobotBonuses[size_t(AIndex - 1)];
    QByteArray data = Code(0x8E);
    for (const int value : values) {
        AddWord(data, value);
    }
    ControlNumber = ControlNumber >= 127 ? 2 : quint8(ControlNumber + 1);
    return Queue(data, APriority);
}

bool TFrameDevice::SendPrintParam(quint8 AParam, quint8 APriority) {
    QByteArray data = Code(0x99);
    AddByte(data, AParam);
    return Queue(data, APriority);
}

bool TFrameDevice::SendBtnLightMode() {
    QByteArray data = Code(0x9A);
    AddByte(data, DeviceConfig.ConfigBtnLightMode);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendLightOffConfig() {
    QByteArray data = Code(0x9C);
    AddByte(data, DeviceConfig.ConfigTimeLightOff);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendBtnLightSpeed() {
    QByteArray data = Code(0x9E);
    AddByte(data, DeviceConfig.ConfigBtnLightSpeed);
    return Queue(data, 0, true);
}

bool TFrameDevice::SetPortBit(int ANumber, int AFunction, bool AIsData, quint8 APriority) {
    // Tested before the record is touched: AFunction is an index into PortBits and is also added
    // to the code, where too large a value would run into the codes of other commands.
    if (AFunction < 0 || AFunction >= kPostProgramCount || !FitsWord(ANumber)) {
        return Refuse("Порт не передан: функция " + QString::number(AFunction) + ", номер " +
                      QString::number(ANumber));
    }
    UpdateConfigRecord([&](TDeviceData& d) { d.PortBits[size_t(AFunction)] = ANumber; });
    QByteArray data = Code(quint8(0xA0 + AFunction));
    // Low byte first, unlike AddWord: port 300 is 0x012C and goes out as 2C 01.
    AddByte(data, ANumber);
    AddByte(data, ANumber >> 8);
    return Queue(data, APriority, AIsData);
}

bool TFrameDevice::SetCaptionText(const QString& AText, int AFunction, bool AIsData,
                                  quint8 APriority) {
    if (AFunction < 0 || AFunction >= kPostProgramCount) {
        return Refuse("Название не передано: функция " + QString::number(AFunction));
    }
    UpdateConfigRecord([&](TDeviceData& d) { d.Captions[size_t(AFunction)] = AText; });
    // The leading space is part of the text sent but not of the stored caption. It counts towards
    // the limit, so a caption may have at most kMaxTextLen - 2 characters.
    const QString text = " " + AText;
    if (text.size() >= kMaxTextLen) {
        return Refuse("Название не передано: длина " + QString::number(text.size()));
    }
    QByteArray data = Code(quint8(0xB0 + AFunction));
    AddText(data, text);
    return Queue(data, APriority, AIsData);
}

bool TFrameDevice::SendDontUsePriority(quint8 ADontUse) {
    QByteArray data = Code(0xC3);
    // The code is sent a second time as the first data byte. The commands below that do the same
    // need it as well: without it the value would move one place forward.
    AddByte(data, 0xC3);
    AddByte(data, ADontUse);
    return Queue(data, 0);
}

// Sends the stored setup of one program, so new values must be in DeviceConfig before the call.
// The packet is the code, the program, two words and one byte for each of the five pumps.
bool TFrameDevice::SendStateNewSetup(int AState, quint8 APriority) {
    if (AState < 0 || AState >= kPostProgramCount) {
        return Refuse("Состояние не передано: " + QString::number(AState));
    }
    const size_t s = size_t(AState);
    const TDeviceData& c = DeviceConfig;
    QByteArray data = Code(0xC4);
    AddByte(data, AState);
    AddWord(data, c.StateNewData0[s]);
    AddWord(data, c.StateNewData1[s]);
    // A list of pointers, so the five arrays are walked through without being copied.
    for (const auto* nasos : {&c.StateNewDataNasos1, &c.StateNewDataNasos2, &c.StateNewDataNasos3,
                              &c.StateNewDataNasos4, &c.StateNewDataNasos5}) {
        AddByte(data, (*nasos)[s]);
    }
    return Queue(data, APriority, true);
}

bool TFrameDevice::SendCommandSetLightBoxTime() {
    QByteArray data = Code(0xCF);
    // Off comes before on here, while SendClimatConfig sends on before off.
    AddByte(data, DeviceConfig.ConfigLightBoxTimeOff);
    AddByte(data, DeviceConfig.ConfigLightBoxTimeOn);
    return Queue(data, 1, true);
}

// Twelve single bytes followed by two words, 17 bytes with the code. The order of the list is the
// layout of the packet, so a setting must not be moved or put in between.
bool TFrameDevice::SendDeviceConfig() {
    const TDeviceData& c = DeviceConfig;
    QByteArray data = Code(0xD0);
    for (const int value :
         {c.ConfigDisplayType, c.ConfigDisplayClock, c.ConfigDisplayTemper, c.ConfigResetPressTime,
          c.ConfigRazgon, c.ConfigTormoz, c.ConfigWaitCredit, c.ConfigCreditNotWorked,
          c.ConfigPaperpriem, c.ConfigTicketpriem, c.ConfigMoneypriem, c.ConfigReturnBalance}) {
        AddByte(data, value);
    }
    AddWord(data, c.ConfigFreePauseTime);
    AddWord(data, c.ConfigFreeCreditTime);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendDeviceBonus() {
    QByteArray data = Code(0xD1);
    AddByte(data, 0);
    AddByte(data, ConfigBonusTicket);
    AddByte(data, ConfigBonusPaper);
    AddByte(data, ConfigBonusMoney);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendClimatConfig() {
    QByteArray data = Code(0xD2);
    AddByte(data, DeviceConfig.ConfigClimatTemperOn);
    AddByte(data, DeviceConfig.ConfigClimatTemperOff);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendDeviceDisplayControl() {
    QByteArray data = Code(0xD3);
    AddByte(data, DeviceConfig.ConfigDisplayControl);
    AddByte(data, DeviceConfig.ConfigDisplayBright);
    return Queue(data, 0, true);
}

// Goes to the post's present address. NetAddr is not changed here, so later commands still use the
// old address until other code sets the new one.
bool TFrameDevice::SendNewAddr(quint8 ANewAddr, quint8 APriority) {
    QByteArray data = Code(0xD6);
    AddByte(data, 0xD6);
    AddByte(data, ANewAddr);
    return Queue(data, APriority);
}

// Tells the post its currency as a number and three characters. The three places are always sent,
// so the packet has the same length for every currency.
bool TFrameDevice::SendValuta(int AValuta, const QString& AValutaCode, quint8 APriority) {
    QByteArray data = Code(0xDB);
    AddByte(data, 0xDB);
    int number = AValuta;
    if (AValuta < 1) {
        number = 0;
    } else if (AValuta == 8) {
        // Choices 8 and 9 carry a code typed by the user and have numbers of their own on the
        // post; other choices from 1 up are sent as they are.
        number = 200;
    } else if (AValuta == 9) {
        number = 222;
    }
    AddByte(data, number);
    for (int i = 0; i < 3; ++i) {
        // A short code is filled up with zeros and a longer one cut at three: choice 8 with the
        // code AB gives 200, A, B, 0.
        const bool withCode = (AValuta == 8 || AValuta == 9) && i < AValutaCode.size();
        AddByte(data, withCode ? CharToDeviceByte(AValutaCode[i]) : 0);
    }
    return Queue(data, APriority);
}

bool TFrameDevice::SendCheckReq(quint8 ACheckN, quint8 APriority) {
    QByteArray data = Code(0xE6);
    AddByte(data, ACheckN);
    return Queue(data, APriority);
}

bool TFrameDevice::SendScreenType() {
    QByteArray data = Code(0xE9);
    AddByte(data, 0xE9);
    AddByte(data, DeviceConfig.ConfigScreenType);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendMDB() {
    QByteArray data = Code(0xED);
    AddByte(data, 0xED);
    AddByte(data, DeviceConfig.ConfigMDB);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendMDBSumma() {
    QByteArray data = Code(0xEE);
    AddByte(data, 0xEE);
    // The amount takes two bytes and the two multipliers one each, so the order and the widths
    // must both be kept.
    AddWord(data, DeviceConfig.ConfigMDBSumma);
    AddByte(data, DeviceConfig.ConfigMDBMulti1);
    AddByte(data, DeviceConfig.ConfigMDBMulti2);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendMDBEquipmentOffConfig() {
    QByteArray data = Code(0xEF);
    AddByte(data, 0xEF);
    AddByte(data, DeviceConfig.ConfigMDBPulseOff);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendMDBSelectSumma() {
    QByteArray data = Code(0xF0);
    AddByte(data, 0xF0);
    AddByte(data, DeviceConfig.ConfigMDBSelectSumma);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendRealTimeClock() {
    QByteArray data = Code(0xF4);
    AddByte(data, 0xF4);
    AddByte(data, DeviceConfig.ConfigTimeType);
    return Queue(data, 0, true);
}

bool TFrameDevice::SendMDBSummaDec() {
    QByteArray data = Code(0xF6);
    AddByte(data, 0xF6);
    AddWord(data, DeviceConfig.ConfigMDBSummaDec);
    return Queue(data, 0, true);
}

// Stores the speed in the settings as well as sending it, so DeviceConfig shows the requested
// speed before the post has confirmed it. SendInvertorSpeed works the same way.
bool TFrameDevice::SendSlaveSpeed(quint8 ASpeed, quint8 APriority) {
    DeviceConfig.ConfigSlaveSpeed = ASpeed;
    QByteArray data = Code(0xF7);
    AddByte(data, 0xF7);
    AddByte(data, ASpeed);
    return Queue(data, APriority);
}

bool TFrameDevice::SendInvertorSpeed(quint8 ASpeed, quint8 APriority) {
    DeviceConfig.ConfigInvertorSpeed = ASpeed;
    QByteArray data = Code(0xFD);
    AddByte(data, 0xFD);
    AddByte(data, ASpeed);
    return Queue(data, APriority);
}
