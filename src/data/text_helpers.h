#pragma once

#include "data/date_time.h"

#include <QChar>
#include <QString>
#include <cstdint>

// Seconds since 1970-01-01 of the date-time's local wall-clock reading,
// rounded to the nearest second (ties to even). Values beyond the int64 range
// are limited to it; NaN gives 0.
int64_t ToUnixSeconds(TDateTime dateTime);

// The byte a device display shows for a character: below U+0410 the low 8 bits
// of its code, from U+0410 on the low 8 bits of its code minus 0x50 (the
// Cyrillic letters become their windows-1251 bytes).
uint8_t CharToDeviceByte(QChar ch);

// The code page 866 byte of the letters U+0410 ... U+044F; any other
// character gives the low 8 bits of its code.
uint8_t CharToDosByte(QChar ch);

// True for "local@domain" with at least one character before the "@" and at
// least five after it, at least two characters after the first "." of the
// domain, and only A-Z, a-z, 0-9, "_", "-" and "." in both parts.
bool IsValidEmail(const QString& text);

// True for a phone number of exactly 10 characters.
bool IsPhoneNumber(const QString& text);

// A new GUID in braces ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case
// hexadecimal), or the empty string when none can be made.
QString CreateGUIDString();

// Speed texts of a post controller's own serial links (codes 1 ... 5); any
// other code gives "---".
QString SlaveSpeedText(int code);
QString SlaveSpeedText2(int code);
QString InverterSpeedText(int code);
