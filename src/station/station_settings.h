#pragma once

#include "bus/link_settings.h"
#include "data/config.h"
#include "data/database/data_block_settings.h"

// What the link threads take from the configuration.
TLinkSettings LinkSettingsFromConfig(const TConfigData& config);

// What the data module takes from the configuration.
TDataBlockSettings DataBlockSettingsFromConfig(const TConfigData& config);
