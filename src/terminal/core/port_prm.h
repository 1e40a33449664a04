#pragma once

#include "terminal/core/serial_driver.h"

#include <QString>

class TComPort;

// The line settings of a port. They can only change while the port is
// closed; every setter of an open port throws EComPortError.
class TPortPrm {
public:
    explicit TPortPrm(TComPort* port) : FPort(port) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& value);
    quint32 BaudRate() const { return FBaudRate; }
    void SetBaudRate(quint32 value);
    quint8 ByteSize() const { return FByteSize; }
    void SetByteSize(quint8 value);
    quint8 Parity() const { return FParity; }
    void SetParity(quint8 value);
    quint8 StopBits() const { return FStopBits; }
    void SetStopBits(quint8 value);
    bool NoRTSDTR() const { return FNoRTSDTR; }
    void SetNoRTSDTR(bool value);
    bool RTS() const { return FRTS; }
    void SetRTS(bool value);
    bool DTR() const { return FDTR; }
    void SetDTR(bool value);

    // Fixed at their defaults.
    const TPortTimeouts& Timeouts() const { return FTimeouts; }

private:
    void CheckClosed() const;

    TComPort* FPort;
    QString FName = QStringLiteral("COM1");
    quint32 FBaudRate = 9600;
    quint8 FByteSize = 8;
    quint8 FParity = 0;
    quint8 FStopBits = 0;
    bool FNoRTSDTR = true;
    bool FRTS = false;
    bool FDTR = false;
    TPortTimeouts FTimeouts;
};
