#pragma once

#include "sim_port.h"

#include <QByteArray>
#include <QString>

namespace devsim {

// The desk RFID reader on its own serial line: each card laid on it is sent
// as one ASCII frame (STX, two unused bytes, eight hexadecimal digits of the
// card number, CR, LF, ETX).
class TSimDeskReader {
public:
    // Creates a pseudo-terminal pair; the station opens `StationPath`.
    bool Open(QString* AError) { return FPort.OpenPseudoTerminal(AError); }
    QString StationPath() const { return FPort.StationPath(); }

    bool PresentCard(quint32 ANumber);
    // Writes raw bytes (noise, broken frames).
    bool WriteRaw(const QByteArray& ABytes);

    static QByteArray Frame(quint32 ANumber);

private:
    TSimPort FPort;
};

} // namespace devsim
