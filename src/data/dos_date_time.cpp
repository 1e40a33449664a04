/*
 * Packs a date and time into one 32-bit number: 5 March 2024 gives the high word 0x5865.
 */
#include "data/dos_date_time.h"

quint32 DosDateTime(const QDateTime& ATime) {
    const QDate d = ATime.date();
    const QTime t = ATime.time();
    const quint32 date = quint32(((d.year() - 1980) & 0x7F) << 9 | d.month() << 5 | d.day());
    const quint32 time = quint32(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    return date << 16 | time;
}
