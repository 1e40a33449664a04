#pragma once

#include <QString>

// Packs every file of the "logs" folder into "export/exportlog<stamp>.zip"
// in the data folder, for sending to service staff.
struct TLogExportResult {
    bool FolderReady = false; // the export folder exists or was created
    QString ExportFolder;
    QString ArchiveName;
    int Tried = 0;   // files the export tried to add
    int Skipped = 0; // files that could not be added

    // At least one file went into the archive.
    bool HasArchive() const { return Tried > 0 && Skipped < Tried; }
};

TLogExportResult ExportLogs(const QString& dataFolder);

// The question shown after a successful export.
QString LogExportQuestion(const TLogExportResult& result);
