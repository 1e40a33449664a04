#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Byte layout shared by the station and the devices on a bus: address, code,
// data, then the CRC low byte first.
namespace bus {

inline constexpr int kCrcSize = 2;
inline constexpr int kBroadcastCallSize = 3;
inline constexpr int kBroadcastAnswerSize = 7;
inline constexpr quint8 kMaxDeviceAddr = 55;

// The device kinds; the value is the link thread's `LinkMode`.
enum class TDeviceKind : int { Post = 0, Exchange = 1, Dust = 2 };

// Kind owning a bus address: posts 1..29, exchange terminals 30..34, vacuum
// posts 35..55. Returns false for 0 and addresses above 55.
bool KindOfAddress(quint8 AAddr, TDeviceKind* AKind);

// Frequent polling codes whose packets are kept out of the link log.
bool IsLoggedCode(quint8 ACode);

// Appends the CRC of the `ALen` bytes at `ABuf` behind them (the buffer must
// hold two more bytes) and returns the new length.
int AppendCrc(quint8* ABuf, int ALen);

// True when the last two of `ALen` bytes are the CRC of the bytes before them.
bool HasValidCrc(const quint8* ABuf, int ALen);

// Packet with its CRC appended.
QByteArray WithCrc(const QByteArray& APacket);

// The three-byte broadcast call carrying `ACode`.
QByteArray MakeBroadcastCall(quint8 ACode);

// Log form of bytes: ".01.50.A3".
QString Dump(const quint8* ABuf, int ALen);

// Two upper-case hexadecimal digits.
QString Hex2(quint8 AValue);

// A 16-bit and a 32-bit value of a reply's data, high byte first.
inline quint16 Word(const quint8* AData) {
    return quint16((AData[0] << 8) | AData[1]);
}
inline quint32 Long(const quint8* AData) {
    return (quint32(AData[0]) << 24) | (quint32(AData[1]) << 16) | (quint32(AData[2]) << 8) |
           AData[3];
}

} // namespace bus
