#pragma once

#include <QDateTime>
#include <QtGlobal>

// The date and time as a DOS file date: date in the high word, time (in
// two-second steps) in the low word. The remote service identifies events by it.
quint32 DosDateTime(const QDateTime& ATime);
