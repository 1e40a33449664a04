#pragma once

#include <QString>

// What the data module takes from the station's configuration. The main
// window fills it from the configuration record before creating the module.
struct TDataBlockSettings {
    // Data folder, ending with the platform's separator: the database file,
    // the "logs" folder and the default "backup" folder lie in it.
    QString DataFolder;
    // Database to open: empty means data folder + "database.fdb". A value of
    // the form "host:/path" reaches a Firebird server instead of the file.
    QString DatabasePath;
    QString UserName = QStringLiteral("SYSDBA");
    QString Password = QStringLiteral("fjordlamp");
    // Text logs are written when above 0.
    int UseLogs = 0;
    // Backup archives kept; below 1 means 2.
    int BackupCount = 2;
    // Backup folder; empty means data folder + "backup".
    QString BackupFolder;
    // Retention in days; 0 keeps everything, below 30 counts as 30.
    int PeriodDataStore = 365;
};
