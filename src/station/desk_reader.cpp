/*
 * Opens a serial port, reads it in limited chunks and turns decided frames into signals. Open
 * translates configuration indexes into port settings; after that readyRead drives OnReadyRead,
 * Receive and the parser, which keeps an unfinished frame between calls.
 */
#include "station/desk_reader.h"

#include "bus/packet.h"
#include "data/text_logs.h"

#include <iterator>

namespace {

// The position is the configured index: 7 gives 9600 and 13 gives 115200, so reordering the table
// changes what stored configurations mean.
constexpr qint32 kBaudRates[] = {9600,  110,   300,   600,   1200,  2400,   4800,   9600,
                                 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

} // namespace

TDeskReader::TDeskReader(int rfidType, QObject* parent) : QObject(parent), FRFIDType(rfidType) {
    connect(&FPort, &QSerialPort::readyRead, this, &TDeskReader::OnReadyRead);
}

qint32 TDeskReader::BaudRate(int speedIndex) {
    // Index 0 ("custom") and unknown indexes fall back to the reader's usual 9600.
    if (speedIndex < 1 || speedIndex >= static_cast<int>(std::size(kBaudRates))) {
        return 9600;
    }
    return kBaudRates[speedIndex];
}

QSerialPort::Parity TDeskReader::Parity(int parityIndex) {
    switch (parityIndex) {
    case 1:
        return QSerialPort::OddParity;
    case 2:
        return QSerialPort::EvenParity;
    case 3:
        return QSerialPort::MarkParity;
    case 4:
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits TDeskReader::StopBits(int stopsIndex) {
    switch (stopsIndex) {
    case 1:
        return QSerialPort::OneAndHalfStop;
    case 2:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

bool TDeskReader::Open(const QString& portName, int speedIndex, int parityIndex, int stopsIndex) {
    FPort.setPortName(portName);
    if (!FPort.open(QIODevice::ReadWrite)) {
        return false;
    }
    // The chain stops at the first setting the port refuses; the port is then closed, so IsOpen
    // agrees with the false result.
    const bool configured =
        FPort.setBaudRate(BaudRate(speedIndex)) && FPort.setDataBits(QSerialPort::Data8) &&
        FPort.setParity(Parity(parityIndex)) && FPort.setStopBits(StopBits(stopsIndex)) &&
        FPort.setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        FPort.close();
    }
    return configured;
}

void TDeskReader::OnReadyRead() {
    // At most one chunk per read; what is left waits for the next event.
    Receive(FPort.read(TDeskReaderParser::kMaxReadChunk));
    if (FPort.bytesAvailable() > 0) {
        // Bytes already waiting do not raise readyRead again, so a queued call fetches the rest:
        // 250 bytes go through as 100, 100 and 50, and other events get their turn in between.
        QMetaObject::invokeMethod(this, &TDeskReader::OnReadyRead, Qt::QueuedConnection);
    }
}

void TDeskReader::Receive(const QByteArray& bytes) {
    const QByteArray traced = bytes.left(TDeskReaderParser::kMaxReadChunk);
    Logs().WriteDebugLog(
        QStringLiteral("Rx RFID: ") +
        bus::Dump(reinterpret_cast<const quint8*>(traced.constData()), int(traced.size())));
    if (FRFIDType != 1) {
        FParser.Clear();
        return;
    }
    // No value means that the frame is not complete yet; otherwise one signal follows, CardRead or
    // BadFrame.
    const auto decision = FParser.Feed(bytes);
    if (!decision) {
        return;
    }
    if (decision->Good) {
        emit CardRead(decision->CardNumber);
    } else {
        emit BadFrame();
    }
}
