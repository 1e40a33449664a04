/*
 * Computes the checksum bytes for a message, with ChecksumBytes choosing the method and the byte
 * order.
 */
#include "terminal/core/checksums.h"

QStringList ChecksumCaptions() {
    // The order must follow the values of TChecksumMethod, since a caption's index stands for the
    // method.
    return {QStringLiteral("XOR(1байт+2байт+...)"), QStringLiteral("XOR (FF+1байт+...)"),
            QStringLiteral("I-7000"), QStringLiteral("CRC16(HL)"), QStringLiteral("CRC16(LH)")};
}

quint16 Crc16Modbus(const QByteArray& data) {
    quint16 crc = 0xFFFF;
    for (const char c : data) {
        // The cast stops a negative char from being sign-extended: 0x80 would otherwise enter as
        // 0xFF80 and disturb the high byte.
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave at the low end. The standard check text 123456789 gives 0x4B37, sent as
            // 4B 37 by Crc16HL and 37 4B by Crc16LH; empty data gives 0xFFFF.
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001)
                            : static_cast<quint16>(crc >> 1);
        }
    }
    return crc;
}

quint8 XorSum(const QByteArray& data, quint8 seed) {
    quint8 sum = seed;
    for (const char c : data) {
        sum ^= static_cast<quint8>(c);
    }
    return sum;
}

QByteArray ChecksumBytes(const QByteArray& data, TChecksumMethod method) {
    switch (method) {
    case TChecksumMethod::Xor:
        return QByteArray(1, static_cast<char>(XorSum(data)));
    case TChecksumMethod::XorFF:
        return QByteArray(1, static_cast<char>(XorSum(data, 0xFF)));
    case TChecksumMethod::I7000: {
        quint8 sum = 0;
        for (const char c : data) {
            sum = static_cast<quint8>(sum + static_cast<quint8>(c));
        }
        // Padding keeps the length at two characters: bytes F0 and 1F add up to 0x10F, wrap to
        // 0x0F and are sent as 0F.
        return QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
    }
    case TChecksumMethod::Crc16HL:
    case TChecksumMethod::Crc16LH: {
        const quint16 crc = Crc16Modbus(data);
        const char high = static_cast<char>(crc >> 8);
        const char low = static_cast<char>(crc & 0xFF);
        QByteArray out;
        if (method == TChecksumMethod::Crc16HL) {
            out.append(high).append(low);
        } else {
            out.append(low).append(high);
        }
        return out;
    }
    }
    return {};
}
