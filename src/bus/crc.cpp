/*
 * Computes the packet checksum bit by bit, without a table, and recognises the two-byte
 * acknowledgement in a reply.
 */
#include "bus/crc.h"

quint16 CalcCrc16(const quint8* AData, quint16 ALen) {
    quint16 crc = 0xFFFF;
    for (quint16 i = 0; i < ALen; ++i) {
        crc ^= AData[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001)
                            : static_cast<quint16>(crc >> 1);
        }
    }
    return crc;
}

bool CheckPacketCodeOk(const quint8* AData, int ASize, int APosition) {
    // Both bytes must fit: with ASize 5, position 3 passes and 4 fails.
    if (APosition < 0 || APosition + 1 >= ASize) {
        return false;
    }
    return AData[APosition] == 0x4F && AData[APosition + 1] == 0x6B;
}
