/*
 * Formats a card number, dropping bits 24-31 when ASpecial is set: 0x7B0929 gives "123. 2345".
 */
#include "data/card_number.h"

QString FormatCardNumber(uint32_t ANumber, bool ASpecial) {
    if (!ASpecial) {
        return QString::number(ANumber);
    }
    return QStringLiteral("%1.%2")
        .arg(ANumber >> 16 & 0xFF, 3, 10, QLatin1Char(' '))
        .arg(ANumber & 0xFFFF, 5, 10, QLatin1Char(' '));
}
