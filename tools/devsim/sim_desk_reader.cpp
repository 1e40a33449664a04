/*
 * Turns a card number into an ASCII frame and writes it to the port that Open has set up.
 */
#include "sim_desk_reader.h"

namespace devsim {

QByteArray TSimDeskReader::Frame(quint32 ANumber) {
    QByteArray frame;
    frame.append('\x02');
    frame.append("00");
    // 0xA1B2C3 becomes "00A1B2C3": the conversion gives six digits and the padding restores eight.
    frame.append(QByteArray::number(ANumber, 16).toUpper().rightJustified(8, '0'));
    frame.append("\r\n\x03");
    return frame;
}

bool TSimDeskReader::PresentCard(quint32 ANumber) {
    return WriteRaw(Frame(ANumber));
}

bool TSimDeskReader::WriteRaw(const QByteArray& ABytes) {
    return FPort.Write(reinterpret_cast<const quint8*>(ABytes.constData()),
                       static_cast<int>(ABytes.size()));
}

} // namespace devsim
