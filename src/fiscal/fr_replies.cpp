/*
 * Reads fixed-offset fields out of the data of a checked reply, for the link thread to store in
 * the shared state. Each reader compares the size with the last byte it needs before it touches
 * the data.
 */
#include "fiscal/fr_replies.h"

namespace fr {

namespace {

quint32 Le32(const QByteArray& AData, int AAt) {
    quint32 value = 0;
    for (int i = 3; i >= 0; --i) {
        // The cast to quint8 matters: a plain char of 0x80 or more may be negative and would
        // spread its sign over the higher bytes.
        value = (value << 8) | static_cast<quint8>(AData[AAt + i]);
    }
    return value;
}

quint16 Le16(const QByteArray& AData, int AAt) {
    return static_cast<quint16>(static_cast<quint8>(AData[AAt]) |
                                (static_cast<quint8>(AData[AAt + 1]) << 8));
}

} // namespace

quint8 ErrorCodeOfReply(const QByteArray& AData) {
    return AData.isEmpty() ? 0 : static_cast<quint8>(AData[0]);
}

std::optional<quint32> StateFlagsOfReply(const QByteArray& AData) {
    // The flags occupy bytes 17 to 20.
    if (AData.size() < 21) {
        return std::nullopt;
    }
    return Le32(AData, 17);
}

std::optional<TSmenaReply> SmenaOfReply(const QByteArray& AData) {
    if (AData.size() < 5) {
        return std::nullopt;
    }
    return TSmenaReply{static_cast<quint8>(AData[0]) == 1, Le16(AData, 1), Le16(AData, 3)};
}

std::optional<bool> SmenaOpenedOfReply(const QByteArray& AData) {
    if (AData.isEmpty()) {
        return std::nullopt;
    }
    return static_cast<quint8>(AData[0]) == 1;
}

std::optional<TMoneyReply> MoneyOfReply(const QByteArray& AData) {
    if (AData.size() < 9) {
        return std::nullopt;
    }
    // Byte 4, between the two counters, is skipped.
    return TMoneyReply{Le32(AData, 0), Le32(AData, 5)};
}

} // namespace fr
