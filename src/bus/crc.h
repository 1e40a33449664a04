#pragma once

#include <QtGlobal>

// CRC-16 of the bus packets (polynomial 0xA001 reflected, start 0xFFFF, no
// final XOR). The caller places the result low byte first.
quint16 CalcCrc16(const quint8* AData, quint16 ALen);

// True when the data byte at `APosition` is 'O' (0x4F) and the next one is
// 'k' (0x6B): the acknowledgement many replies carry. Positions outside the
// `ASize` bytes of the data give false.
bool CheckPacketCodeOk(const quint8* AData, int ASize, int APosition);
