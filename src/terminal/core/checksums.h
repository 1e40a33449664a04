#pragma once

#include <QByteArray>
#include <QStringList>

// The checksum methods of the detailed composer, by their index.
enum class TChecksumMethod : int {
    Xor = 0,     // one byte: XOR from 0
    XorFF = 1,   // one byte: XOR from 0xFF
    I7000 = 2,   // two characters: sum modulo 256 in upper-case HEX
    Crc16HL = 3, // CRC-16/MODBUS, high byte first
    Crc16LH = 4, // CRC-16/MODBUS, low byte first
};

// The captions of the methods, in index order.
QStringList ChecksumCaptions();

// CRC-16/MODBUS: reflected polynomial 0xA001, initial value 0xFFFF.
quint16 Crc16Modbus(const QByteArray& data);

// XOR of the bytes starting from `seed`.
quint8 XorSum(const QByteArray& data, quint8 seed = 0);

// The bytes the method appends for `data`.
QByteArray ChecksumBytes(const QByteArray& data, TChecksumMethod method);
