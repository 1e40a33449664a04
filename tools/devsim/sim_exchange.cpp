/*
 * Plays a device that holds money, prices and counters and answers the station's packets. Codes
 * that ask for data are answered from the current state; the remaining ones are logged in
 * Commands, and those that get an answer go through Apply first. Credits raise Summa, while
 * dispensing, returns and card moves lower it and keep their own totals. Version decides the width
 * of prices and of the sum, so replies and commands must use the same limits.
 */
#include "sim_exchange.h"

namespace devsim {

namespace {

void AddByte(QByteArray& AData, int AValue) {
    AData.append(static_cast<char>(AValue & 0xFF));
}

void AddWord(QByteArray& AData, int AValue) {
    AddByte(AData, AValue >> 8);
    AddByte(AData, AValue);
}

void AddLong(QByteArray& AData, quint32 AValue) {
    AddWord(AData, int(AValue >> 16));
    AddWord(AData, int(AValue & 0xFFFF));
}

quint8 At(const QByteArray& AData, int AIndex) {
    return AIndex < AData.size() ? quint8(AData[AIndex]) : 0;
}

quint16 WordAt(const QByteArray& AData, int AIndex) {
    return quint16(At(AData, AIndex) << 8 | At(AData, AIndex + 1));
}

// Fills reply fields that have no state behind them; the count keeps the fields after them at
// their offsets.
QByteArray Filled(int ACount) {
    return QByteArray(ACount, '\0');
}

} // namespace

TSimExchange::TSimExchange(quint8 AAddr, int AVersion) : TSimDevice(AAddr), Version(AVersion) {}

void TSimExchange::PresentCard(quint32 ANumber) {
    CardNumber = ANumber;
    CardPresent = true;
}

QByteArray TSimExchange::Status() const {
    QByteArray data;
    AddByte(data, StateCode);
    for (const quint8 low : HoperLow) {
        AddByte(data, low);
    }
    AddWord(data, ReceiptWord);
    AddByte(data, 0);
    AddWord(data, int(Summa & 0xFFFF));
    AddByte(data, 0);
    AddByte(data, 0);
    AddByte(data, CardPresent ? 1 : 0);
    AddByte(data, PostRequest);
    // The high half of the sum goes at the end, so the earlier offsets are the same for all
    // versions. A sum of 70000 is sent as 4464 above and 1 here.
    if (Version >= 76) {
        AddWord(data, int((Summa >> 16) & 0xFFFF));
    }
    return data;
}

std::optional<QByteArray> TSimExchange::Answer(quint8 ACode, const QByteArray& AData) {
    if (Silent) {
        return std::nullopt;
    }
    Received.insert(ACode, AData);
    QByteArray data;
    switch (ACode) {
    case 0x21:
        // Returns before "Ok" is appended: the reply exists but has no data, unlike the silence of
        // nullopt.
        if (Version <= 1) {
            return QByteArray();
        }
        data = Filled(31);
        data[30] = char(Version);
        break;
    case 0x26:
        data = Filled(9);
        break;
    case 0x27:
        data = Filled(29);
        break;
    case 0x4A:
        data = Filled(1);
        break;
    case 0x4D:
        data = Filled(5);
        break;
    case 0x50:
        data = Status();
        break;
    case 0x53:
        AddWord(data, int(CardNumber >> 16));
        AddWord(data, int(CardNumber & 0xFFFF));
        // Reading the number uses up the card: the next status shows none, though CardNumber keeps
        // its value.
        CardPresent = false;
        break;
    case 0x61:
        data = Filled(8);
        break;
    case 0x62:
        for (const quint16 price : Prices) {
            // Only the low byte fits, so a price of 300 is sent as 44; 0x63 carries both bytes
            // from version 76.
            AddByte(data, price);
        }
        break;
    case 0x63:
        if (Version >= 76) {
            for (const quint16 price : Prices) {
                AddWord(data, price);
            }
        } else {
            AddByte(data, Prices[0]);
            AddByte(data, 0);
            AddByte(data, Prices[1]);
            AddByte(data, 0);
            // The one two-byte price in this layout; Apply likewise reads it as a word above
            // version 48.
            AddWord(data, Prices[2]);
            AddByte(data, Prices[3]);
            AddByte(data, Prices[4]);
            AddByte(data, Prices[5]);
        }
        break;
    case 0x64:
        data = QByteArray(reinterpret_cast<const char*>(Settings.data()), int(Settings.size()));
        break;
    case 0x82:
    case 0x83:
    case 0x86:
        data = Filled(4);
        break;
    case 0x85:
        // Money counters; of them only the returns on the station's order
        // are kept.
        data = Filled(24);
        // Lands at offset 24, after the zeros and before ten more.
        AddLong(data, quint32(ReturnedTotal));
        data += Filled(10);
        break;
    case 0x87:
        data = Filled(2);
        break;
    case 0x8A:
        for (const quint16 counter : Counters) {
            AddWord(data, counter);
        }
        break;
    case 0xD6:
    case 0xE9:
    case 0xED:
    case 0xEE:
    case 0xEF:
    case 0xF0:
    case 0xF4:
        // Logged for inspection, but neither applied nor answered.
        Commands.append(ACode);
        return std::nullopt;
    default:
        Commands.append(ACode);
        Apply(ACode, AData);
        // The command has already taken effect when its answer is dropped, as if the answer were
        // lost on the line. Clearing the field makes this happen once, so a repeat is answered.
        if (LoseAckOf != 0 && LoseAckOf == ACode) {
            LoseAckOf = 0;
            return std::nullopt;
        }
        break;
    }
    data.append("Ok");
    return data;
}

void TSimExchange::Dispense(int AHoper, quint16 APrice, quint8 ACode) {
    if (Summa <= 0) {
        return;
    }
    // A sum of 1000 at a price of 300 counts 3 items, and the remaining 100 is cleared with the
    // rest. A zero price counts no items and avoids the division. Places 1 and 2 use counters 5
    // and 6, since counter 4 holds returns.
    const qint64 items = APrice != 0 ? Summa / APrice : 0;
    Counters[size_t(AHoper + 4)] = quint16(Counters[size_t(AHoper + 4)] + items);
    Summa = 0;
    StateCode = ACode;
}

void TSimExchange::Apply(quint8 ACode, const QByteArray& AData) {
    const bool wide = Version >= 76;
    // Data 01 2C reads as 300 when wide and as 1 when narrow.
    const auto price = [&](bool AWide) { return AWide ? WordAt(AData, 0) : At(AData, 0); };
    switch (ACode) {
    case 0x5B:
    case 0x5C:
        Prices[size_t(ACode - 0x5B)] = price(wide);
        break;
    case 0x5D:
        // Stands apart from its neighbours because this price is two bytes wide above version 48,
        // the others from 76.
        Prices[2] = price(Version > 48);
        break;
    case 0x5E:
    case 0x5F:
    case 0x60:
        Prices[size_t(ACode - 0x5B)] = price(wide);
        break;
    case 0x71:
        Dispense(1, Prices[3], 1);
        break;
    case 0x72:
        Dispense(2, Prices[5], 2);
        break;
    case 0x73:
        StateCode = 0;
        break;
    case 0x74:
        StateCode = 6;
        break;
    case 0x78:
        PostRequest = 0;
        break;
    case 0x80:
        ReturnedTotal += Summa;
        // This counter has 16 bits and wraps past 65535, while ReturnedTotal keeps the full
        // amount. Both must be updated before Summa is cleared.
        Counters[4] = quint16(Counters[4] + Summa);
        Summa = 0;
        PostRequest = 0;
        StateCode = kReady;
        break;
    case 0x81:
        // A repeat with the same control number is not credited again: 00 64 05 sent twice adds
        // 100 once. This matters when LoseAckOf has dropped the first answer.
        if (At(AData, 2) != FLastControl) {
            FLastControl = At(AData, 2);
            Summa += WordAt(AData, 0);
            TakenTotal += WordAt(AData, 0);
            ++Credits;
        }
        break;
    case 0x8B:
        ShownBalance = WordAt(AData, 0);
        break;
    case 0x8C:
        // When set, nothing moves, yet the command is still acknowledged like any other.
        if (!IgnoreCardMove) {
            // Limited to the money held: asked for 500 with 300 present, it moves 300 and leaves
            // 0.
            const qint64 amount = qMin<qint64>(WordAt(AData, 0), Summa);
            Summa -= amount;
            MovedToCards += amount;
            StateCode = kReady;
        }
        break;
    case 0xD0:
        // Missing bytes are stored as 0, so short data clears the settings it does not cover.
        for (int i = 0; i < 6; ++i) {
            Settings[size_t(i)] = At(AData, i);
        }
        Settings[6] = At(AData, 6);
        Settings[7] = At(AData, 7);
        break;
    case 0xD3:
        Settings[8] = At(AData, 0);
        Settings[9] = At(AData, 1);
        break;
    case 0xDD:
        ReceiptWord = 0;
        break;
    default:
        break;
    }
}

} // namespace devsim
