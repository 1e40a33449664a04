#pragma once

#include <QDate>
#include <QString>

// The daily copy of the database file: a ZIP archive "ARX_DB_yymmdd.ZIP" in
// the backup folder, made before the database is opened, at most one a day.
class TDatabaseBackup {
public:
    // Archives kept besides the new one when `BackupCount` is below 1.
    static constexpr int kDefaultKeep = 2;
    // Names up to this length are not archives and are removed.
    static constexpr int kShortNameLength = 16;

    TDatabaseBackup(QString databaseFile, QString backupFolder, int backupCount);

    // Creates the folder when missing, thins it out and adds today's archive
    // unless it exists. False when no archive could be made for today.
    bool Run(const QDate& today);

    static QString ArchiveName(const QDate& day);

private:
    void Rotate();

    const QString FDatabaseFile;
    const QString FBackupFolder;
    const int FKeep;
};
