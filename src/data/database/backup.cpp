/*
 * Keeps a limited set of dated ZIP copies of the database file. Run makes sure the folder exists,
 * lets Rotate thin it out, and only then adds the archive for the given day.
 */
#include "data/database/backup.h"

#include "data/app_paths.h"
#include "data/zip_archive.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

TDatabaseBackup::TDatabaseBackup(QString databaseFile, QString backupFolder, int backupCount)
    : FDatabaseFile(std::move(databaseFile)), FBackupFolder(std::move(backupFolder)),
      FKeep(backupCount < 1 ? kDefaultKeep : backupCount) {}

QString TDatabaseBackup::ArchiveName(const QDate& day) {
    return QStringLiteral("ARX_DB_") + day.toString(QStringLiteral("yyMMdd")) +
           QStringLiteral(".ZIP");
}

void TDatabaseBackup::Rotate() {
    // Needs the folder and the database file to exist, since canonical paths of missing ones are
    // empty.
    QDir folder(FBackupFolder);
    // A backup folder set to the folder of the database would lose the
    // database and the configuration to the clean-up: leave it alone.
    if (QFileInfo(FBackupFolder).canonicalFilePath() == QFileInfo(FDatabaseFile).canonicalPath()) {
        return;
    }
    QStringList archives;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // Length alone decides: "ARX_DB_250131.ZIP" has 17 characters, one above the limit.
        if (name.size() > kShortNameLength) {
            archives.append(name);
        } else {
            folder.remove(name);
        }
    }
    // With year, month and day in the name, name order is date order, so the oldest comes first.
    std::sort(archives.begin(), archives.end());
    while (archives.size() > FKeep) {
        folder.remove(archives.takeFirst());
    }
}

bool TDatabaseBackup::Run(const QDate& today) {
    if (!QDir().mkpath(FBackupFolder)) {
        return false;
    }
    Rotate();
    const QString archive = JoinPath(WithTrailingSeparator(FBackupFolder), ArchiveName(today));
    // A second run on the same day counts as success and writes nothing.
    if (QFileInfo::exists(archive)) {
        return true;
    }
    TZipWriter writer;
    return writer.Open(archive) &&
           writer.AddFile(QFileInfo(FDatabaseFile).fileName(), FDatabaseFile) && writer.Close();
}
