/*
 * Plays a vacuum post as a state machine driven by the station's packets. Answer builds the reply
 * from the current state, records the packet and only then lets Apply change the state, so a reply
 * shows the values from before its own command. Scripted events such as coins, cards and seconds
 * of use change the same fields between packets, and the next status reply reports them. Coins and
 * credit commands both add to Summa, which use and pay-outs reduce.
 */
#include "sim_dust_post.h"

namespace devsim {

namespace {

void AddByte(QByteArray& AData, int AValue) {
    AData.append(static_cast<char>(AValue & 0xFF));
}

// High byte first: 0x1234 is appended as 0x12, 0x34. AddByte masks its value, so the upper bits
// need no clearing here.
void AddWord(QByteArray& AData, int AValue) {
    AddByte(AData, AValue >> 8);
    AddByte(AData, AValue);
}

void AddLong(QByteArray& AData, quint32 AValue) {
    AddWord(AData, int(AValue >> 16));
    AddWord(AData, int(AValue & 0xFFFF));
}

// Reads 0 past the end, so a short packet acts as if padded with zeros and needs no length check
// by the caller.
quint8 At(const QByteArray& AData, int AIndex) {
    return AIndex < AData.size() ? quint8(AData[AIndex]) : 0;
}

quint16 WordAt(const QByteArray& AData, int AIndex) {
    return quint16(At(AData, AIndex) << 8 | At(AData, AIndex + 1));
}

} // namespace

TSimDustPost::TSimDustPost(quint8 AAddr, bool ANewPrice, bool APriceLayout1)
    : TSimDevice(AAddr), NewPrice(ANewPrice), PriceLayout1(APriceLayout1) {}

void TSimDustPost::PresentCard(quint32 ANumber) {
    CardNumber = ANumber;
    CardPresent = true;
}

void TSimDustPost::Spend(qint64 APerSecond) {
    // In the new-price variant pause and kTest cost nothing; in the old-price one each nonzero
    // function does.
    const bool running =
        NewPrice ? (Function == kDust || Function == kAir || Function == kMode3) : Function != 0;
    if (!running) {
        return;
    }
    // Stops at 0: with 30 left and 50 per second the sum becomes 0, the post pauses and the bonus
    // is dropped.
    Summa = std::max<qint64>(0, Summa - APerSecond);
    if (!NewPrice && TimePaid > 0) {
        --TimePaid;
    }
    if (Summa == 0) {
        Function = kPause;
        SummaBonus = 0;
    }
}

QByteArray TSimDustPost::Status() const {
    QByteArray data;
    // The reply has two bytes for the sum, so 70000 is sent as 65535 instead of wrapping to 4464.
    const quint16 summa = quint16(std::clamp<qint64>(Summa, 0, 0xFFFF));
    // Both layouts are 13 bytes with the card flag at offset 11, but the sum is at offset 7 in the
    // first and 9 in the second.
    if (NewPrice) {
        AddByte(data, Function);
        AddByte(data, Function);
        AddWord(data, 0);
        AddByte(data, 0); // init result
        AddByte(data, 0);
        AddByte(data, Function == kDust ? 1 : 0);
        AddWord(data, summa);
        AddWord(data, SummaBonus);
        AddByte(data, CardPresent ? 1 : 0);
        AddByte(data, 0);
    } else {
        AddByte(data, Function);
        AddByte(data, Function == 7 ? 1 : 0);
        AddByte(data, Function == 6 ? 1 : 0);
        AddByte(data, PriceMoney);
        AddByte(data, CreditTime);
        AddWord(data, 0);
        AddWord(data, TimePaid);
        AddWord(data, summa);
        AddByte(data, CardPresent ? 1 : 0);
        AddByte(data, PriceAir);
    }
    return data;
}

QByteArray TSimDustPost::PricesReply() const {
    QByteArray data(12, char(0));
    if (PriceLayout1) {
        data[5] = char(PriceMode3);
        data[6] = char(PriceAir);
        data[11] = char(PriceDust);
    } else {
        // States 1 to 7 go to bytes 0 to 6; StatePrices[0] is not sent.
        for (int i = 1; i <= 7; ++i) {
            data[i - 1] = char(StatePrices[size_t(i)]);
        }
    }
    data[8] = char(PriceTicket);
    data[9] = char(PricePaper);
    data[10] = char(PriceMoney);
    return data;
}

std::optional<QByteArray> TSimDustPost::Answer(quint8 ACode, const QByteArray& AData) {
    // A silent post returns before recording or applying anything, so the command has no effect on
    // it.
    if (Silent) {
        return std::nullopt;
    }
    QByteArray data;
    switch (ACode) {
    case 0x21:
        // Thirty zeros put the version at offset 30.
        data = QByteArray(30, char(0));
        AddByte(data, Version);
        break;
    case 0x4A:
        AddByte(data, BroadcastCode);
        break;
    case 0x50:
        data = Status();
        break;
    case 0x53:
        AddLong(data, CardPresent ? CardNumber : 0);
        break;
    case 0x62:
        data = PricesReply();
        break;
    case 0x64:
        data = QByteArray(reinterpret_cast<const char*>(Settings.data()), int(Settings.size()));
        break;
    case 0x82:
        AddLong(data, SummaNoneCleared);
        break;
    case 0x83:
        AddLong(data, SummaCleared);
        break;
    default:
        break;
    }
    Received.insert(ACode, AData);
    Commands.append(ACode);
    Apply(ACode, AData);
    // Codes without reply data, unknown ones included, are thus acknowledged with a bare "Ok".
    if (!WithoutOk) {
        data.append("Ok");
    }
    return data;
}

void TSimDustPost::Apply(quint8 ACode, const QByteArray& AData) {
    const quint8 value = At(AData, 0);
    switch (ACode) {
    case 0x41:
        PriceDust = value;
        break;
    case 0x55:
        PriceMode3 = value;
        break;
    case 0x5E:
        PriceTicket = value;
        break;
    case 0x5F:
        PricePaper = value;
        break;
    case 0x60:
    case 0x90:
        PriceMoney = value;
        break;
    case 0x91:
        CreditTime = value;
        break;
    case 0x92:
        PriceAir = value;
        break;
    case 0x52:
        AdText = AData;
        break;
    case 0x70:
    case 0x7B:
        Function = kPause;
        // Both codes pause the post, but 0x70 leaves the alarm as it was.
        Alarm = ACode == 0x7B ? false : Alarm;
        break;
    case 0x71:
        Function = 6;
        break;
    case 0x72:
        Function = 7;
        break;
    case 0x77:
        Function = kAir;
        break;
    case 0x78:
        Function = Summa > 0 ? kDust : kPause;
        break;
    case 0x7A:
        Alarm = true;
        break;
    case 0x7E:
        Function = kTest;
        break;
    case 0x80:
        // The length selects the kind of pay-out. With 300 on the post, 50 of it bonus, an amount
        // of 200 moves 200 to the card and leaves 100; shorter data pays out 250 in cash and
        // clears both sums.
        if (AData.size() >= 3) {
            // An amount taken to a card: the bonus part stays on the post.
            const qint64 moved = std::min<qint64>(Summa, WordAt(AData, 0));
            Summa -= moved;
            ReturnedToCard += moved;
        } else {
            // The bonus goes with the pay-out but is no cash.
            ReturnedCash += std::max<qint64>(0, Summa - SummaBonus);
            Summa = 0;
            SummaBonus = 0;
        }
        break;
    case 0x81:
        // The third byte is the control number. Data 00 64 07 adds 100, and the same packet again
        // adds nothing. FLastControl starts at -1, which no byte equals, so the first amount is
        // taken even with control number 0.
        if (AData.size() >= 3 && At(AData, 2) != FLastControl) {
            FLastControl = At(AData, 2);
            Summa += WordAt(AData, 0);
            TakenTotal += WordAt(AData, 0);
            ++Credits;
        }
        break;
    case 0x84:
        // Cash collection: the resettable sum starts again from 0.
        SummaCleared = 0;
        break;
    case 0x8B:
        ShownBalance = WordAt(AData, 0);
        break;
    case 0xD0:
        // Short data changes only the settings it covers. Entries 16 and 17 belong to 0xD3.
        for (int i = 0; i < 16 && i < AData.size(); ++i) {
            Settings[size_t(i)] = At(AData, i);
        }
        break;
    case 0xD3:
        Settings[16] = At(AData, 0);
        Settings[17] = At(AData, 1);
        break;
    case 0xDB:
        Valuta = At(AData, 1);
        break;
    default:
        // 0x56 maps to state 1 and 0x5C to state 7. State 7 is kAir, so its price is copied to
        // PriceAir as well.
        if (ACode >= 0x56 && ACode <= 0x5C) {
            StatePrices[size_t(ACode - 0x55)] = value;
            if (ACode == 0x5C) {
                PriceAir = value;
            }
        } else if (ACode >= 0xA0 && ACode <= 0xAE) {
            PortBits[size_t(ACode - 0xA0)] = value;
        } else if (ACode >= 0xB0 && ACode <= 0xBE) {
            Captions.insert(ACode - 0xB0, AData);
        }
        break;
    }
}

} // namespace devsim
