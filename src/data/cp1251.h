#pragma once

#include <QByteArray>
#include <QString>

// The windows-1251 code page, which "config.xml" is written in. Qt offers it
// only through ICU, so the station carries its own table.

// Text to windows-1251 bytes. A character the code page cannot hold becomes
// "?" (one per character, also for characters outside the basic plane).
QByteArray EncodeCp1251(QStringView text);

// windows-1251 bytes to text. The one unassigned byte (0x98) becomes U+FFFD.
QString DecodeCp1251(QByteArrayView bytes);
