/*
 * Answers the station as a wash post would. Answer builds replies to read requests straight from
 * the public state, while other codes go to Apply, which records the command and changes that
 * state, so a later read shows the new values. Most replies then get a closing "Ok". The firmware
 * version decides the width of sums and prices, and the command parser and the reply builders each
 * follow it.
 */
#include "sim_wash_post.h"

namespace devsim {

namespace {

// Keeps the low 8 bits, so -5 goes out as 0xFB.
void AddByte(QByteArray& AData, int AValue) {
    AData.append(static_cast<char>(AValue & 0xFF));
}

// High byte first: 1234 is 0x04D2 and goes out as 04 D2.
void AddWord(QByteArray& AData, int AValue) {
    AddByte(AData, AValue >> 8);
    AddByte(AData, AValue);
}

// High word first, and only the low 32 bits are sent: 100000 goes out as 00 01 86 A0.
void AddLong(QByteArray& AData, qint64 AValue) {
    AddWord(AData, int(AValue >> 16));
    AddWord(AData, int(AValue));
}

// Bytes past the end read as 0, so a short command sets its missing fields to 0 instead of reading
// outside the data.
quint8 At(const QByteArray& AData, int AIndex) {
    return AIndex < AData.size() ? quint8(AData[AIndex]) : 0;
}

quint16 WordAt(const QByteArray& AData, int AIndex) {
    return quint16(At(AData, AIndex) << 8 | At(AData, AIndex + 1));
}

QByteArray Filled(int ACount, quint8 AValue = 0) {
    return QByteArray(ACount, static_cast<char>(AValue));
}

} // namespace

TSimWashPost::TSimWashPost(quint8 AAddr, int AVersion, int ABoardVersion)
    : TSimDevice(AAddr), Version(AVersion), BoardVersion(ABoardVersion) {}

void TSimWashPost::PresentCard(quint32 ANumber) {
    CardNumber = ANumber;
    CardPresent = true;
    SetAttention(1, 1);
}

std::optional<QByteArray> TSimWashPost::Answer(quint8 ACode, const QByteArray& AData) {
    // Leaves before the switch, so the command changes nothing and is not recorded, unlike a code
    // in AnswersLost.
    if (Silent || Unanswered.contains(ACode)) {
        return std::nullopt;
    }
    QByteArray data;
    switch (ACode) {
    case 0x21:
        data = Info();
        break;
    case 0x22:
    case 0x32:
        data = Filled(16);
        break;
    case 0x26:
        data = Filled(9);
        break;
    case 0x27:
        data = Filled(29);
        break;
    case 0x29:
        data = QByteArray("SIM-POST-FW-01") + Filled(2) + QByteArray::fromHex("0102030405060708") +
               QByteArray(1, char(Addr()));
        break;
    case 0x2C:
        for (const quint32 seconds : Statistic) {
            AddLong(data, seconds);
        }
        break;
    case 0x34:
        data = Filled(1);
        break;
    case 0x9B:
        AddByte(data, BtnLightMode);
        break;
    case 0x9D:
        AddByte(data, TimeLightOff);
        break;
    case 0x9F:
        AddByte(data, BtnLightSpeed);
        break;
    case 0x4A:
        AddByte(data, BroadcastCode);
        break;
    case 0x4C:
        data = Filled(17);
        break;
    case 0x4D:
        data = Filled(5);
        break;
    case 0x50:
        data = Status();
        break;
    case 0x53:
        AddLong(data, CardNumber);
        CardPresent = false; // read once per presentation
        break;
    case 0xE6:
        // Returns directly, so neither AnswersLost nor the "Ok" below applies to receipts.
        return ReceiptAnswer(AData);
    case 0x61:
        data = Filled(8);
        break;
    case 0x62:
        data = PricesReply();
        break;
    case 0x63:
        // Board version 5 reports all five power/type pairs, other boards the first three.
        data = QByteArray(reinterpret_cast<const char*>(Pumps.data()), BoardVersion == 5 ? 10 : 6);
        break;
    case 0x64:
        data = QByteArray(reinterpret_cast<const char*>(Behaviour.data()), BehaviourForm);
        break;
    case 0x65:
        data = QByteArray(reinterpret_cast<const char*>(Climate.data()), 2);
        break;
    case 0x82:
        AddLong(data, SummaNoneCleared);
        break;
    case 0x83:
        AddLong(data, SummaCleared);
        if (Version >= 61) {
            AddWord(data, 1234);
        }
        break;
    case 0x85:
        // Money counters; of them only the returns on the station's order
        // (cash, to cards) are kept.
        data = Filled(24);
        // The cash returns start at offset 24 and the card returns at 32, after four zero bytes;
        // the reply has 38 bytes before its "Ok".
        AddLong(data, quint32(ReturnedCash));
        AddLong(data, 0);
        AddLong(data, quint32(ReturnedToCard));
        data += Filled(2);
        break;
    case 0x86:
        AddLong(data, MotoHours);
        break;
    case 0x87:
        AddLong(data, 100);
        AddByte(data, 40);
        AddByte(data, -5);
        break;
    case 0x8A:
        // Acceptor counters; of them only the returns are kept (16 bits).
        data = Filled(8);
        AddWord(data, quint16(ReturnedCash + ReturnedToCard));
        break;
    case 0x8C:
        data = QByteArray(reinterpret_cast<const char*>(Bonus.data()), 4);
        break;
    case 0xC1:
        data = Filled(8);
        break;
    default:
        Apply(ACode, AData);
        break;
    }
    // Checked after the switch: the command has already taken effect, so the station may repeat
    // something that was carried out.
    if (AnswersLost.contains(ACode)) {
        return std::nullopt;
    }
    if (!WithoutOk) {
        data += "Ok";
    }
    return data;
}

QByteArray TSimWashPost::Status() const {
    QByteArray data;
    AddByte(data, MasterCode < 0 ? Program : MasterCode);
    AddByte(data, Program);
    AddByte(data, Identified);
    AddByte(data, WaterRashod);
    AddByte(data, InitResult);
    AddByte(data, Payment);
    AddByte(data, SensorBits);
    // A card together with a waiting receipt gives 0x03; the error flag adds 0x20.
    const int card = (CardPresent ? 0x01 : 0) | (ReceiptAsked ? 0x02 : 0) | (ErrorFlag ? 0x20 : 0);
    if (Version >= 76) {
        // The four-byte sum fills the place of the two-byte sum and two-byte bonus sum of older
        // versions. In the long form the card byte therefore stays at 11 and "Ok" at 13.
        AddLong(data, Summa);
        if (LongStatus) {
            AddByte(data, card);
            AddByte(data, TestModeByte);
        }
        return data;
    }
    AddWord(data, int(Summa));
    if (LongStatus) {
        AddWord(data, SummaBonus);
        AddByte(data, card);
        AddByte(data, TestModeByte);
    } else {
        AddByte(data, card);
        if (StatusTestByte) {
            AddByte(data, TestModeByte);
        }
    }
    return data;
}

QByteArray TSimWashPost::Info() const {
    QByteArray data = Filled(31);
    data[1] = char(Valuta);
    data[17] = char(BoardVersion);
    data[26] = char(DontUsePriority);
    data[29] = char(DeviceType);
    data[30] = char(Version);
    return data;
}

QByteArray TSimWashPost::PricesReply() const {
    QByteArray data;
    // The 18 prices take 18 bytes below version 53 and 32 bytes (14 words, 4 single bytes) up to
    // 66. From 67 they take 36, or 32 with ShortPriceTail.
    for (int i = 0; i < kPriceCount; ++i) {
        if (Version < 53) {
            AddByte(data, Prices[size_t(i)]);
        } else if (i < 14 || (Version >= 67 && !ShortPriceTail)) {
            AddWord(data, Prices[size_t(i)]);
        } else {
            AddByte(data, Prices[size_t(i)]);
        }
    }
    return data;
}

void TSimWashPost::Apply(quint8 ACode, const QByteArray& AData) {
    // Keeps only the latest data for each code, while Commands keeps every command in order,
    // repeats included.
    Received.insert(ACode, AData);
    Commands.append(ACode);
    switch (ACode) {
    case 0x54:
    case 0x55:
    case 0x6E: {
        // Each command sets one power/type pair: 0x6E is pair 2 and fills Pumps[4] and Pumps[5].
        const size_t pair = ACode == 0x54 ? 0 : ACode == 0x55 ? 1 : 2;
        Pumps[2 * pair] = At(AData, 0);
        Pumps[2 * pair + 1] = At(AData, 1);
        break;
    }
    case 0x56:
        // The position moves apart from the index because a price takes one or two bytes. Version
        // 60 reads 14 words, 28 bytes, and stops; data that ends early leaves the remaining prices
        // unchanged.
        for (int i = 0, pos = 0; i < kPriceCount && pos < AData.size(); ++i) {
            const bool word = Version >= 53 && (i < 14 || Version > 66);
            if (i >= 14 && Version <= 66) {
                break; // these travel in their own commands
            }
            Prices[size_t(i)] = word ? WordAt(AData, pos) : At(AData, pos);
            pos += word ? 2 : 1;
        }
        break;
    case 0x5D:
    case 0x5E:
    case 0x5F:
    case 0x60:
        // The code selects the price: 0x5D sets index 14 and 0x60 index 17.
        Prices[size_t(14 + ACode - 0x5D)] = At(AData, 0);
        break;
    case 0x7F:
        Program = 15;
        break;
    case 0xFF:
        Program = 0;
        break;
    case 0x80:
        ReturnAmount(AData);
        break;
    case 0x81:
        TakeAmount(AData);
        break;
    case 0x84:
        // Cash collection: the resettable sum starts again from 0.
        SummaCleared = 0;
        break;
    case 0xC3:
        DontUsePriority = At(AData, 1);
        break;
    case 0xD0:
        for (int i = 0; i < 12; ++i) {
            Behaviour[size_t(i)] = At(AData, i);
        }
        for (int i = 12; i < 16; ++i) {
            Behaviour[size_t(i)] = At(AData, i);
        }
        break;
    case 0xD1:
        // Byte 0 of the command is not stored, so Bonus[0] keeps its value.
        for (int i = 1; i < 4; ++i) {
            Bonus[size_t(i)] = At(AData, i);
        }
        break;
    case 0xD2:
        Climate = {At(AData, 0), At(AData, 1)};
        break;
    case 0xD3:
        // The last two behaviour bytes have this command of their own; 0xD0 fills only the first
        // 16.
        Behaviour[16] = At(AData, 0);
        Behaviour[17] = At(AData, 1);
        break;
    case 0xDB:
        Valuta = At(AData, 1);
        break;
    case 0x2B:
        CardPresent = false;
        break;
    case 0x2D:
        Statistic = {};
        break;
    case 0x9A:
        BtnLightMode = At(AData, 0);
        break;
    case 0x9C:
        TimeLightOff = At(AData, 0);
        break;
    case 0x9E:
        BtnLightSpeed = At(AData, 0);
        break;
    default:
        // The code carries the program number: 0x73 starts program 3. Any other code without a
        // case changes no setting here, yet it has been recorded and is answered like the rest.
        if (ACode >= 0x70 && ACode <= 0x7E) {
            Program = quint8(ACode - 0x70);
        }
        break;
    }
}

} // namespace devsim
