#pragma once

#include <QString>
#include <cstdint>

// The text of a card number: decimal, or with `ASpecial` the facility code
// (upper 8 bits) right-aligned in 3 characters, ".", and the card number
// (lower 16 bits) right-aligned in 5 characters, both padded with blanks.
QString FormatCardNumber(uint32_t ANumber, bool ASpecial);
