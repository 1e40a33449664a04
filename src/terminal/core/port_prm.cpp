/*
 * Guards each change of the line settings: a setter calls CheckClosed before it assigns, so a
 * refused change leaves the old value in place.
 */
#include "terminal/core/port_prm.h"

#include "terminal/core/com_port.h"
#include "terminal/core/errors.h"

// Without a port there is nothing to be open, so settings made with a null port can be changed at
// any time.
void TPortPrm::CheckClosed() const {
    if (FPort != nullptr && FPort->Connected()) {
        throw EComPortError(QStringLiteral("Попытка изменнения параметров открытого порта"));
    }
}

void TPortPrm::SetName(const QString& value) {
    CheckClosed();
    FName = value;
}

void TPortPrm::SetBaudRate(quint32 value) {
    CheckClosed();
    FBaudRate = value;
}

void TPortPrm::SetByteSize(quint8 value) {
    CheckClosed();
    FByteSize = value;
}

void TPortPrm::SetParity(quint8 value) {
    CheckClosed();
    FParity = value;
}

void TPortPrm::SetStopBits(quint8 value) {
    CheckClosed();
    FStopBits = value;
}

void TPortPrm::SetNoRTSDTR(bool value) {
    CheckClosed();
    FNoRTSDTR = value;
}

void TPortPrm::SetRTS(bool value) {
    CheckClosed();
    FRTS = value;
}

void TPortPrm::SetDTR(bool value) {
    CheckClosed();
    FDTR = value;
}
