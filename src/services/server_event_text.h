#pragma once

#include "services/server_data.h"

#include <QString>

// What identifies the station at the service.
struct TServerIds {
    QString ClientCode;  // "server_client_code"
    QString StationCode; // "server_station_code", the station key
};

// "YYYY-mm-dd hh:nn:ss" of a date-time value (local time).
QString ServerTimeText(TDateTime AValue);

// The event as the service of `AServerType` reads it: a JSON object for
// variant 1; for variant 2 a JSON object, the card number (990) or the body
// lines of a balance change (991). Empty for any other variant.
QString EncodeServerEvent(const TServerData& AData, int AServerType, const TServerIds& AIds);
