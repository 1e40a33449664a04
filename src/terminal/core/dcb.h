#pragma once

#include <QStringList>

// The device control block of a serial port as the terminal shows it: the
// line settings, the flow control flags and the special characters. On
// systems without such a block the driver fills it from its own settings.
struct TDcb {
    quint32 DCBlength = 28;
    quint32 BaudRate = 0;
    quint32 Flags = 0;
    quint16 wReserved = 0;
    quint16 XonLim = 0;
    quint16 XoffLim = 0;
    quint8 ByteSize = 8;
    quint8 Parity = 0;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    quint8 StopBits = 0; // 0 one, 1 one and a half, 2 two
    quint8 XonChar = 0;
    quint8 XoffChar = 0;
    quint8 ErrorChar = 0;
    quint8 EofChar = 0;
    quint8 EvtChar = 0;
    quint16 wReserved1 = 0;
};

// Bits of TDcb::Flags.
namespace DcbFlag {
inline constexpr quint32 Binary = 1u << 0;
inline constexpr quint32 Parity = 1u << 1;
inline constexpr quint32 OutxCtsFlow = 1u << 2;
inline constexpr quint32 OutxDsrFlow = 1u << 3;
inline constexpr int DtrControlShift = 4; // two bits
inline constexpr quint32 DsrSensitivity = 1u << 6;
inline constexpr quint32 TXContinueOnXoff = 1u << 7;
inline constexpr quint32 OutX = 1u << 8;
inline constexpr quint32 InX = 1u << 9;
inline constexpr quint32 ErrorChar = 1u << 10;
inline constexpr quint32 Null = 1u << 11;
inline constexpr int RtsControlShift = 12; // two bits
inline constexpr quint32 AbortOnError = 1u << 14;
} // namespace DcbFlag

// The readable dump of a block, one line per field.
QStringList DcbDump(const TDcb& dcb);
