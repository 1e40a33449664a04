#pragma once

#include "services/email_thread.h"

#include <QString>

// The e-mail reports' state label and its hint; without the e-mail thread
// (nullptr) "Отчет: нет данных".
QString EmailStateText(const TEmailCounters* ACounters);
QString EmailStateHint(const TEmailCounters* ACounters);
