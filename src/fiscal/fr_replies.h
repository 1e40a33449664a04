#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

// The data of the serial register's answers, read only within their length:
// an answer too short for its layout gives nothing.
namespace fr {

// The error code of a refused request; 0 when the answer carries none.
quint8 ErrorCodeOfReply(const QByteArray& AData);

// The state flags of the state answer (`cmdGetState`).
std::optional<quint32> StateFlagsOfReply(const QByteArray& AData);

// The shift state answer (`cmdSmenaState`): open or closed, the shift's
// number and its receipt count.
struct TSmenaReply {
    bool Open = false;
    qint32 Number = 0;
    qint32 Count = 0;
};
std::optional<TSmenaReply> SmenaOfReply(const QByteArray& AData);

// Whether the shift is open after `cmdSmenaOpen`.
std::optional<bool> SmenaOpenedOfReply(const QByteArray& AData);

// The money counters (`cmdGetMoney`): cash and cashless, in hundredths.
struct TMoneyReply {
    qint64 Cash = 0;
    qint64 Beznal = 0;
};
std::optional<TMoneyReply> MoneyOfReply(const QByteArray& AData);

} // namespace fr
