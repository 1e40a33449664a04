#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The serial fiscal register's frame and the tag-length-value contents of
// its receipts.
//
// Frame, both directions: 0xB6 0x29, L (data length + 1, high byte first),
// the command (request) or the result (reply: 0 done, 1 refused), L - 1 data
// bytes, CRC-16/CCITT (0x1021, initial 0xFFFF) over the length, the command
// and the data, low byte first. A frame is L + 6 bytes.
namespace fr {

constexpr quint8 kStx0 = 0xB6;
constexpr quint8 kStx1 = 0x29;
constexpr int kHeaderSize = 4;
// The largest frame either side accepts; longer ones are noise.
constexpr int kMaxFrameSize = 1000;

// Commands the station sends.
enum TCommand : quint8 {
    cmdGetState = 0x01,
    cmdGetFNState = 0x08,
    cmdCancel = 0x10,
    cmdAutomat = 0x1F,
    cmdSmenaState = 0x20,
    cmdSmenaOpenBegin = 0x21,
    cmdSmenaOpen = 0x22,
    cmdCheckOpen = 0x23,
    cmdCheckClose = 0x24,
    cmdCorrectionOpen = 0x25,
    cmdCorrectionClose = 0x26,
    cmdSmenaCloseBegin = 0x29,
    cmdSmenaClose = 0x2A,
    cmdCheckItem = 0x2B,
    cmdCheckPayment = 0x2D,
    cmdCorrectionData = 0x2E,
    cmdSetTime = 0x72,
    cmdGetMoney = 0xB0,
};

// The register's error for a shift open longer than 24 hours.
constexpr quint8 kErrorSmenaExpired = 0x16;

quint16 Crc16(const quint8* AData, int ALen);

// A whole frame: the command (or result) byte and its data.
QByteArray BuildFrame(quint8 ACode, const QByteArray& AData);

// One element: tag and length low byte first, then the value.
QByteArray Tlv(quint16 ATag, const QByteArray& AValue);
// Little-endian number of `ABytes` bytes.
QByteArray LittleEndian(quint64 AValue, int ABytes);
// A money sum whose size varies: 1 byte for 0, 2 bytes up to 0xFFFF
// hundredths, 3 bytes above.
QByteArray VariableSum(qint64 AHundredths);
// Item names: А..я in code page 866, any other character as its low byte.
QByteArray ToDos866(const QString& AText);

// An amount in the station's stored currency unit as the register's
// hundredths (the stored unit may be whole units, tenths or finer).
qint64 ToHundredths(qint32 ASumma);

// Contents of the receipt requests, hundredths throughout.
struct TCheckData {
    qint32 CheckType = 1;
    qint64 Price = 0;
    qint32 Count = 1;
    qint64 Summa = 0;
    qint32 PaymentType = 1;
    QString Text;
    QString Email;
    // Correction receipts.
    bool Correction = false;
    QString FIO;
    QString INN;
    QString Descr;
};

// Taxation system code of the setting "nalog_fr" 1..5 (0 when unknown).
quint8 TaxSystemCode(int ANalogFR);

QByteArray ItemData(const TCheckData& ACheck, int ANDS);
QByteArray PaymentData(const TCheckData& ACheck, int ANalogFR);
QByteArray AutomatData(const QString& AAddress, const QString& APlace, const QString& ANumber);
QByteArray CloseData(const TCheckData& ACheck);
// `ADayStart`: the start of today as seconds since 1970-01-01.
QByteArray CorrectionData(const TCheckData& ACheck, quint32 ADayStart);
QByteArray SetTimeData(int AYear, int AMonth, int ADay, int AHour, int AMinute);

// A checked reply.
struct TReply {
    quint8 Result = 0;
    QByteArray Data;
};

// Collects the bytes of one reply from the chunks the port delivers. Bytes
// before the frame start are skipped, the frame is read only within its
// own length, and nothing grows beyond `kMaxFrameSize`.
class TReplyCollector {
public:
    enum TStatus { Incomplete, Complete, BadCrc };

    // Adds a chunk; `ALog` receives the trace lines.
    TStatus Add(const QByteArray& AChunk, QString* ALog = nullptr);
    const TReply& Reply() const { return FReply; }
    void Clear();
    int Collected() const { return static_cast<int>(FBuffer.size()); }

private:
    QByteArray FBuffer;
    TReply FReply;
};

// Hexadecimal dump ".B6.29..." of the trace lines.
QString DotHex(const QByteArray& ABytes);

} // namespace fr
