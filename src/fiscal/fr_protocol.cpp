/*
 * Encodes what goes to the register and checks what comes back. On the way out, amounts and texts
 * become bytes, Tlv wraps them into elements, and the joined elements are the data that BuildFrame
 * closes with a length and a CRC. On the way in, TReplyCollector gathers chunks until one frame is
 * whole, checks it with the same Crc16 and keeps its result and data. The builders hold no state
 * between calls; the collector does, so it must be cleared when a reply is given up.
 */
#include "fiscal/fr_protocol.h"

#include "data/cp1251.h"
#include "data/money.h"

#include <array>
#include <cmath>

namespace fr {

namespace {

// Tags of the fiscal document formats used in the receipts.
enum TTag : quint16 {
    tagAutomatNumber = 1036,
    tagCashier = 1021,
    tagContact = 1008,
    tagAddress = 1009,
    tagItemName = 1030,
    tagQuantity = 1023,
    tagCashSum = 1031,
    tagTaxSystem = 1055,
    tagItem = 1059,
    tagPrice = 1079,
    tagElectronicSum = 1081,
    tagSum1102 = 1102,
    tagSum1103 = 1103,
    tagSum1104 = 1104,
    tagTotal = 1105,
    tagSum1106 = 1106,
    tagSum1107 = 1107,
    tagCorrectionType = 1173,
    tagCorrectionBase = 1174,
    tagCorrectionDescr = 1177,
    tagCorrectionDate = 1178,
    tagCorrectionNumber = 1179,
    tagPlace = 1187,
    tagVatRate = 1199,
    tagCashierInn = 1203,
    tagPaymentMethod = 1214,
    tagPrepaidSum = 1215,
    tagCreditSum = 1216,
    tagOtherSum = 1217,
};

// Each entry is the CRC of one byte after eight shifts, so Crc16 needs a single lookup per byte.
// Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts and becomes 0x1021 at the eighth.
const std::array<quint16, 256> kCrcTable = [] {
    std::array<quint16, 256> table{};
    for (int i = 0; i < 256; ++i) {
        quint16 crc = static_cast<quint16>(i << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? static_cast<quint16>((crc << 1) ^ 0x1021)
                                      : static_cast<quint16>(crc << 1);
        }
        table[static_cast<size_t>(i)] = crc;
    }
    return table;
}();

QByteArray Byte(quint8 AValue) {
    return QByteArray(1, static_cast<char>(AValue));
}

QByteArray ToCp1251(const QString& AText) {
    return EncodeCp1251(AText);
}

QString Hex4(quint16 AValue) {
    return QStringLiteral("%1").arg(AValue, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

quint16 Crc16(const quint8* AData, int ALen) {
    quint16 crc = 0xFFFF;
    for (int i = 0; i < ALen; ++i) {
        crc = static_cast<quint16>((crc << 8) ^ kCrcTable[((crc >> 8) ^ AData[i]) & 0xFF]);
    }
    return crc;
}

// The length counts the command byte too: a request without data has length 1 and takes 7 bytes,
// namely two start bytes, 00 01, the command and two CRC bytes.
QByteArray BuildFrame(quint8 ACode, const QByteArray& AData) {
    const int len = static_cast<int>(AData.size()) + 1;
    QByteArray frame;
    frame.reserve(len + 6);
    frame.append(static_cast<char>(kStx0));
    frame.append(static_cast<char>(kStx1));
    frame.append(static_cast<char>((len >> 8) & 0xFF));
    frame.append(static_cast<char>(len & 0xFF));
    frame.append(static_cast<char>(ACode));
    frame.append(AData);
    // Skips the two start bytes and covers the two length bytes plus the len bytes after them. It
    // has to run before the CRC's own bytes are appended.
    const quint16 crc = Crc16(reinterpret_cast<const quint8*>(frame.constData()) + 2, len + 2);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

QByteArray LittleEndian(quint64 AValue, int ABytes) {
    QByteArray bytes;
    for (int i = 0; i < ABytes; ++i) {
        bytes.append(static_cast<char>((AValue >> (8 * i)) & 0xFF));
    }
    return bytes;
}

// The length field counts the value alone, without the tag and length bytes. Tag 1030 (0x0406)
// with a 3-byte value starts 06 04 03 00.
QByteArray Tlv(quint16 ATag, const QByteArray& AValue) {
    return LittleEndian(ATag, 2) + LittleEndian(static_cast<quint64>(AValue.size()), 2) + AValue;
}

// The size of the result is part of the encoding, as the enclosing Tlv takes its length from it:
// 50000 gives 50 C3, 100000 gives A0 86 01. Negative sums are sent as zero.
QByteArray VariableSum(qint64 AHundredths) {
    if (AHundredths <= 0) {
        return Byte(0);
    }
    return LittleEndian(static_cast<quint64>(AHundredths), AHundredths <= 0xFFFF ? 2 : 3);
}

QByteArray ToDos866(const QString& AText) {
    QByteArray bytes;
    for (const QChar ch : AText) {
        const ushort code = ch.unicode();
        if (code >= 0x0410 && code <= 0x043F) {
            // The lower-case letters are split in code page 866: those up to 0x043F follow the
            // capitals directly, ending at 0xAF, while the last sixteen start again at 0xE0. Hence
            // the two ranges.
            bytes.append(static_cast<char>(code - 0x0410 + 0x80));
        } else if (code >= 0x0440 && code <= 0x044F) {
            bytes.append(static_cast<char>(code - 0x0440 + 0xE0));
        } else {
            bytes.append(static_cast<char>(code & 0xFF));
        }
    }
    return bytes;
}

// Rounds rather than truncates, because a binary fraction can fall just short: 0.29 * 100.0 is
// slightly below 29 and a plain cast would lose a hundredth.
qint64 ToHundredths(qint32 ASumma) {
    return std::llround(MoneyToValue(ASumma) * 100.0);
}

// Each known setting maps to a single bit, but not by a plain shift: 4 gives 8, while 5 gives 32.
quint8 TaxSystemCode(int ANalogFR) {
    switch (ANalogFR) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 8;
    case 5:
        return 32;
    default:
        return 0;
    }
}

QByteArray ItemData(const TCheckData& ACheck, int ANDS) {
    QByteArray item;
    item += Tlv(tagItemName, ToDos866(ACheck.Text));
    item += Tlv(tagPrice, LittleEndian(static_cast<quint64>(ACheck.Price), 4));
    // The explicit size is needed: the first byte is zero, and without it the literal would be
    // taken as an empty string.
    item += Tlv(tagQuantity, QByteArray("\x00\x01", 2));
    // The register's rate codes start one above the setting, so a setting of 0 is sent as 1.
    item += Tlv(tagVatRate, Byte(static_cast<quint8>(ANDS + 1)));
    item += Tlv(tagPaymentMethod, Byte(4));
    return Tlv(tagItem, item);
}

namespace {

// Both elements are always present, and the unused one carries a single zero byte. A cash sum of
// 50000 gives 07 04 02 00 50 C3 and then 39 04 01 00 00. Any payment type other than 1 counts as
// electronic.
QByteArray PaymentSums(const TCheckData& ACheck) {
    const bool cash = ACheck.PaymentType == 1;
    return Tlv(tagCashSum, VariableSum(cash ? ACheck.Summa : 0)) +
           Tlv(tagElectronicSum, VariableSum(cash ? 0 : ACheck.Summa));
}

} // namespace

QByteArray PaymentData(const TCheckData& ACheck, int ANalogFR) {
    QByteArray data = Tlv(tagTaxSystem, Byte(TaxSystemCode(ANalogFR)));
    data += PaymentSums(ACheck);
    data += Tlv(tagPrepaidSum, Byte(0));
    data += Tlv(tagCreditSum, Byte(0));
    data += Tlv(tagOtherSum, Byte(0));
    // Without a contact the element is left out altogether instead of being sent empty.
    if (!ACheck.Email.isEmpty()) {
        QByteArray contact;
        for (const QChar ch : ACheck.Email) {
            contact.append(static_cast<char>(ch.unicode() & 0xFF));
        }
        data += Tlv(tagContact, contact);
    }
    return data;
}

QByteArray AutomatData(const QString& AAddress, const QString& APlace, const QString& ANumber) {
    return Tlv(tagAddress, ToDos866(AAddress)) + Tlv(tagPlace, ToDos866(APlace)) +
           Tlv(tagAutomatNumber, ToDos866(ANumber));
}

// Six bytes without tags: the receipt type, the sum in a fixed four bytes, unlike VariableSum, and
// a zero.
QByteArray CloseData(const TCheckData& ACheck) {
    return Byte(static_cast<quint8>(ACheck.CheckType)) +
           LittleEndian(static_cast<quint64>(ACheck.Summa), 4) + Byte(0);
}

QByteArray CorrectionData(const TCheckData& ACheck, quint32 ADayStart) {
    QByteArray data = Tlv(tagCashier, ToCp1251(ACheck.FIO));
    // Pads on the right up to 12 characters, so "12345" becomes "123450000000"; a longer value is
    // kept whole.
    data += Tlv(tagCashierInn, ToCp1251(ACheck.INN.leftJustified(12, QLatin1Char('0'))));
    data += Tlv(tagCorrectionType, Byte(0));
    data += Tlv(tagTaxSystem, Byte(8));
    data += PaymentSums(ACheck);
    for (const quint16 tag :
         {tagPrepaidSum, tagCreditSum, tagOtherSum, tagSum1102, tagSum1103, tagSum1104}) {
        data += Tlv(tag, Byte(0));
    }
    data += Tlv(tagTotal, VariableSum(ACheck.Summa));
    data += Tlv(tagSum1106, Byte(0));
    data += Tlv(tagSum1107, Byte(0));
    // The three inner elements are joined first because the outer element needs their total
    // length.
    const QByteArray base = Tlv(tagCorrectionDescr, ToCp1251(ACheck.Descr)) +
                            Tlv(tagCorrectionDate, LittleEndian(ADayStart, 4)) +
                            Tlv(tagCorrectionNumber, QByteArray("10"));
    data += Tlv(tagCorrectionBase, base);
    return data;
}

// The year is sent in one byte as an offset from 2000, so 2031 becomes 31. The element's value is
// five bytes.
QByteArray SetTimeData(int AYear, int AMonth, int ADay, int AHour, int AMinute) {
    QByteArray value;
    for (const int part : {AYear - 2000, AMonth, ADay, AHour, AMinute}) {
        value.append(static_cast<char>(part & 0xFF));
    }
    return Tlv(30000, value);
}

QString DotHex(const QByteArray& ABytes) {
    QString text;
    for (const char byte : ABytes) {
        text +=
            QStringLiteral(".%1").arg(static_cast<quint8>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return text;
}

void TReplyCollector::Clear() {
    FBuffer.clear();
}

// Returns Complete or BadCrc once a whole frame is in, and empties the buffer in both cases so
// that the next call starts a new frame. Empty and oversized chunks are dropped without touching
// what is already collected. Reply is meaningful after Complete; BadCrc leaves the previous one in
// place.
TReplyCollector::TStatus TReplyCollector::Add(const QByteArray& AChunk, QString* ALog) {
    auto log = [ALog](const QString& ALine) {
        if (ALog) {
            *ALog += ALine + QLatin1Char('\n');
        }
    };
    if (AChunk.isEmpty()) {
        log(QStringLiteral("FR ERROR Rx=0"));
        return Incomplete;
    }
    if (AChunk.size() >= kMaxFrameSize) {
        log(QStringLiteral("FR ERROR Rx>1000"));
        return Incomplete;
    }
    log(QStringLiteral("COM Rx: ") + DotHex(AChunk));
    static const QByteArray start("\xB6\x29", 2);
    // The start bytes are searched for only while nothing is collected. Later chunks are appended
    // as they are, since the same two bytes may occur inside the data.
    if (FBuffer.isEmpty()) {
        const qsizetype at = AChunk.indexOf(start);
        if (at < 0) {
            return Incomplete;
        }
        FBuffer = AChunk.mid(at);
    } else {
        FBuffer += AChunk;
    }
    log(QStringLiteral("FR Rx: ") + DotHex(FBuffer));
    if (FBuffer.size() < kHeaderSize + 1) {
        return Incomplete;
    }
    const auto* bytes = reinterpret_cast<const quint8*>(FBuffer.constData());
    const int len = (bytes[2] << 8) | bytes[3];
    if (len < 1 || len + 6 > kMaxFrameSize) {
        // Not a length this register sends: the start bytes were noise.
        FBuffer.clear();
        return Incomplete;
    }
    if (FBuffer.size() < len + 6) {
        return Incomplete;
    }
    // With len 3 the result is at offset 4, the data at 5 and 6 and the CRC at 7 and 8, which
    // makes 9 bytes, or len + 6.
    const quint16 received = static_cast<quint16>(bytes[4 + len] | (bytes[5 + len] << 8));
    const quint16 computed = Crc16(bytes + 2, len + 2);
    log(QStringLiteral("FR CRC: Rx=") + Hex4(received) + QStringLiteral(" calc=") + Hex4(computed) +
        QStringLiteral(" start=") +
        QStringLiteral("%1").arg(bytes[2], 2, 16, QLatin1Char('0')).toUpper() +
        QStringLiteral(" len=") + QString::number(len + 2));
    const bool good = received == computed;
    if (good) {
        FReply.Result = bytes[4];
        // The copy is taken before the buffer is cleared; len - 1 leaves out the result byte.
        FReply.Data = FBuffer.mid(5, len - 1);
    }
    FBuffer.clear();
    return good ? Complete : BadCrc;
}

} // namespace fr
