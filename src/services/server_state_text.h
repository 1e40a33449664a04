#pragma once

#include "services/connect_thread.h"

#include <QString>

// The server link's state label and its hint; without a link (nullptr)
// "Сервер: нет данных".
QString ServerStateText(const TServerLinkCounters* ACounters);
QString ServerStateHint(const TServerLinkCounters* ACounters);

// The label's text before the first refresh.
QString ServerStateInitialText();
