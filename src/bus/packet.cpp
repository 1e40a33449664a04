/*
 * Maps bus addresses to device kinds, builds and checks the CRC tail of packets, and formats bytes
 * for the log. MakeBroadcastCall goes through WithCrc, which leaves the filling of the tail to
 * AppendCrc; HasValidCrc reads that tail back in the same byte order.
 */
#include "bus/packet.h"

#include "bus/crc.h"

namespace bus {

bool KindOfAddress(quint8 AAddr, TDeviceKind* AKind) {
    if (AAddr >= 1 && AAddr <= 29) {
        *AKind = TDeviceKind::Post;
    } else if (AAddr >= 30 && AAddr <= 34) {
        *AKind = TDeviceKind::Exchange;
    } else if (AAddr >= 35 && AAddr <= kMaxDeviceAddr) {
        *AKind = TDeviceKind::Dust;
    } else {
        return false;
    }
    return true;
}

bool IsLoggedCode(quint8 ACode) {
    const bool silent = (ACode >= 0x01 && ACode <= 0x09) || (ACode >= 0xDF && ACode <= 0xE2) ||
                        ACode == 0xE7 || ACode == 0xE8;
    return !silent;
}

int AppendCrc(quint8* ABuf, int ALen) {
    const quint16 crc = CalcCrc16(ABuf, static_cast<quint16>(ALen));
    // Low byte first: a CRC of 0x12AB is stored as AB 12.
    ABuf[ALen] = static_cast<quint8>(crc & 0xFF);
    ABuf[ALen + 1] = static_cast<quint8>(crc >> 8);
    return ALen + kCrcSize;
}

bool HasValidCrc(const quint8* ABuf, int ALen) {
    // At least one byte must precede the CRC, so the length passed on below is 1 or more.
    if (ALen < kCrcSize + 1) {
        return false;
    }
    const quint16 crc = CalcCrc16(ABuf, static_cast<quint16>(ALen - kCrcSize));
    return ABuf[ALen - 2] == (crc & 0xFF) && ABuf[ALen - 1] == (crc >> 8);
}

QByteArray WithCrc(const QByteArray& APacket) {
    QByteArray out = APacket;
    // Grown first, because AppendCrc writes two bytes past the packet without checking the room.
    out.resize(APacket.size() + kCrcSize);
    AppendCrc(reinterpret_cast<quint8*>(out.data()), static_cast<int>(APacket.size()));
    return out;
}

QByteArray MakeBroadcastCall(quint8 ACode) {
    return WithCrc(QByteArray(1, static_cast<char>(ACode)));
}

QString Dump(const quint8* ABuf, int ALen) {
    QString out;
    out.reserve(ALen * 3);
    for (int i = 0; i < ALen; ++i) {
        out += '.';
        out += Hex2(ABuf[i]);
    }
    return out;
}

QString Hex2(quint8 AValue) {
    return QString::number(AValue, 16).rightJustified(2, '0').toUpper();
}

} // namespace bus
