#pragma once

#include "terminal/core/dcb.h"

#include <QByteArray>
#include <QString>
#include <memory>

// Port events the read thread waits for.
namespace PortEvent {
inline constexpr quint32 RxChar = 0x0001;
inline constexpr quint32 TxEmpty = 0x0004;
inline constexpr quint32 Cts = 0x0008;
inline constexpr quint32 Dsr = 0x0010;
inline constexpr quint32 Rlsd = 0x0020;
inline constexpr quint32 Break = 0x0040;
inline constexpr quint32 Err = 0x0080;
inline constexpr quint32 Ring = 0x0100;
inline constexpr quint32 ModemLines = Cts | Dsr | Rlsd | Ring;
} // namespace PortEvent

// Bits of the modem status: the four input lines.
namespace ModemBit {
inline constexpr quint32 Cts = 0x10;
inline constexpr quint32 Dsr = 0x20;
inline constexpr quint32 Ring = 0x40;
inline constexpr quint32 Rlsd = 0x80;
} // namespace ModemBit

struct TPortTimeouts {
    quint32 ReadIntervalTimeout = 0xFFFFFFFF;
    quint32 ReadTotalTimeoutMultiplier = 0;
    quint32 ReadTotalTimeoutConstant = 0;
    quint32 WriteTotalTimeoutMultiplier = 10;
    quint32 WriteTotalTimeoutConstant = 1000;
};

// The operations the port engine needs from the system's serial port. Every
// failing call throws EOSError with the system's text; settings the system
// cannot honour throw EComPortError. The read side (WaitEvent, Read) and the
// write side (Write) may run in two threads at once; everything else is
// called from the owner's thread while no wait is pending, except
// SetEventMask and Purge, which also end a pending wait or write.
class TSerialDriver {
public:
    virtual ~TSerialDriver() = default;

    virtual void Open(const QString& name) = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    virtual void SetQueueSizes(quint32 input, quint32 output) = 0;
    virtual TDcb ReadDcb() = 0;
    virtual void WriteDcb(const TDcb& dcb) = 0;
    virtual void SetTimeouts(const TPortTimeouts& timeouts) = 0;

    virtual void SetDtr(bool on) = 0;
    virtual void SetRts(bool on) = 0;
    // ModemBit flags of the input lines; 0 when the device has no modem lines.
    virtual quint32 ModemStatus() = 0;

    virtual void Purge(bool receive, bool transmit) = 0;
    // A mask of 0 ends a pending WaitEvent, which then returns 0.
    virtual void SetEventMask(quint32 mask) = 0;
    // Blocks until one of the masked PortEvent flags happens.
    virtual quint32 WaitEvent() = 0;
    // Reads what the input queue holds (at most the input queue's size set by
    // SetQueueSizes), without blocking.
    virtual QByteArray Read() = 0;
    // Writes within the write time-outs; returns the count actually written.
    virtual qint64 Write(const QByteArray& data) = 0;
};

// The driver of this system's serial ports.
std::unique_ptr<TSerialDriver> CreateSystemSerialDriver();

// Empty when the system can use these line settings, otherwise why not.
QString UnsupportedLineSettings(quint32 baudRate, quint8 byteSize, quint8 stopBits, quint8 parity);

// Tries an exclusive open of the port and closes it again at once, without
// touching its settings or lines. True when the port could be opened.
bool ProbeSerialPort(const QString& name);
