#pragma once

#include "station/desk_reader_parser.h"

#include <QObject>
#include <QSerialPort>

// The desk RFID reader on its own serial port: opens the port with the
// configured line settings, traces what arrives, decides frames and reports
// card numbers. Lives on the main thread.
class TDeskReader : public QObject {
    Q_OBJECT

public:
    // `rfidType` 1 is the only reader whose frames are decoded; the bytes of
    // other readers are traced and dropped.
    explicit TDeskReader(int rfidType, QObject* parent = nullptr);

    // Opens the port with the baud-rate, parity and stop-bit indexes of the
    // configuration, 8 data bits, no flow control. False when it cannot be
    // opened.
    bool Open(const QString& portName, int speedIndex, int parityIndex, int stopsIndex);
    bool IsOpen() const { return FPort.isOpen(); }

    // Hands bytes to the reader as if they came from the port.
    void Receive(const QByteArray& bytes);

    static qint32 BaudRate(int speedIndex);
    static QSerialPort::Parity Parity(int parityIndex);
    static QSerialPort::StopBits StopBits(int stopsIndex);

signals:
    // A good frame: the card's 24-bit number.
    void CardRead(quint32 cardNumber);
    // A frame that failed its check.
    void BadFrame();

private:
    void OnReadyRead();

    const int FRFIDType;
    QSerialPort FPort;
    TDeskReaderParser FParser;
};
