#pragma once

#include <QString>

class TStation;

// Sends the currency to every wash post, exchange terminal and vacuum post of
// the station (priority 1), as the currency button of the settings does.
void SendValutaToDevices(TStation& AStation, int AValuta, const QString& AValutaCode);

// Sends the currency's decimal position to every wash post (priority 1).
void SendValutaDotPosToPosts(TStation& AStation, int AValutaDotPos);
