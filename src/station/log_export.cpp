/*
 * Packs the files directly inside the logs folder, without subfolders, into a new archive and
 * counts what was tried and skipped. The caller reads the outcome from these counts and
 * FolderReady.
 */
#include "station/log_export.h"

#include "data/app_paths.h"
#include "data/text_logs.h"
#include "data/zip_archive.h"

#include <QDir>
#include <QFileInfo>

TLogExportResult ExportLogs(const QString& dataFolder) {
    TLogExportResult result;
    result.ExportFolder = JoinPath(dataFolder, QStringLiteral("export"));
    if (!QDir().mkpath(result.ExportFolder)) {
        return result;
    }
    result.FolderReady = true;
    result.ArchiveName = QStringLiteral("exportlog") + LogFileStamp() + QStringLiteral(".zip");

    Logs().WriteTestLog(QStringLiteral("log export start "));
    const QFileInfoList files =
        QDir(JoinPath(dataFolder, QStringLiteral("logs"))).entryInfoList(QDir::Files, QDir::Name);
    TZipWriter zip;
    const bool opened = zip.Open(JoinPath(result.ExportFolder, result.ArchiveName));
    for (const QFileInfo& file : files) {
        ++result.Tried;
        // When the archive did not open, each file still counts as tried and skipped: five files
        // give 5 and 5, so HasArchive is false.
        if (!opened || !zip.AddFile(file.fileName(), file.absoluteFilePath())) {
            ++result.Skipped;
        }
    }
    if (opened && !zip.Close()) {
        // A zip file gets its directory at the end, so after a failed Close none of the added
        // files counts as packed.
        result.Skipped = result.Tried;
    }
    Logs().WriteTestLog(
        QStringLiteral("log export done: %1 err: %2").arg(result.Tried).arg(result.Skipped));
    return result;
}

QString LogExportQuestion(const TLogExportResult& result) {
    return QStringLiteral("Все файлы упакованы в архив \\export\\") + result.ArchiveName +
           QStringLiteral("\r\nОткрыть папку с файлом?");
}
