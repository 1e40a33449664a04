#pragma once

#include <QString>

// The text with the station's secrets replaced by "***": the values of the
// form fields and query parameters that carry the station key
// ("washing_key", "pointShortId", "pointid") and the key in the card update
// path. Applied to every log line that shows an address or a body.
QString MaskServerSecrets(const QString& AText);
