/*
 * Copies the configuration values that the link threads and the data module need into their own
 * settings structures. The results are separate values: a later change of the configuration does
 * not reach them until the function is called again.
 */
#include "station/station_settings.h"

TLinkSettings LinkSettingsFromConfig(const TConfigData& config) {
    TLinkSettings settings;
    settings.ComPortSpeed = config.ComPortSpeed;
    settings.DevVersion = config.DevVersion;
    settings.DeviceLinkTimeout = config.DeviceLinkTimeout;
    settings.TimeWaitLinkRx = config.TimeWaitLinkRx;
    settings.TimeBroadcastTx = config.TimeBroadcastTx;
    settings.TimeWaitBroadcastRx = config.TimeWaitBroadcastRx;
    settings.BroadcastCode = config.BroadcastCode;
    // Switches stored as numbers become flags here: 1 or more is on, 0 and negative values are
    // off.
    settings.UseBroadcastCode0 = config.UseBroadcastCode0 > 0;
    settings.UseRFID = config.UseRFID > 0;
    settings.DontUseBroadcastPriority = config.DontUseBroadcastPriority > 0;
    return settings;
}

TDataBlockSettings DataBlockSettingsFromConfig(const TConfigData& config) {
    TDataBlockSettings settings;
    settings.DataFolder = config.DataFilePath;
    settings.UserName = config.DatabaseUser;
    settings.Password = config.DatabasePassword;
    settings.UseLogs = config.UseLogs;
    settings.BackupCount = config.BackupCount;
    settings.BackupFolder = config.BackupFolder;
    settings.PeriodDataStore = config.PeriodDataStore;
    return settings;
}
