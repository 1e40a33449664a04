#pragma once

#include <QString>

struct zip;

// Writes a new ZIP archive (no password). The archive appears under its name
// only when Close succeeds, so a failed write leaves no partial file.
class TZipWriter {
public:
    TZipWriter() = default;
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Starts the archive; fails when a file of that name exists already.
    bool Open(const QString& archivePath, QString* error = nullptr);
    // Opens an existing archive to add to it, or starts a new one; the
    // archive on disk changes only when Close succeeds.
    bool OpenForAdding(const QString& archivePath, QString* error = nullptr);
    // Adds a file under `entryName`; false (and the archive stays as it was)
    // when the file cannot be read.
    bool AddFile(const QString& entryName, const QString& sourcePath, QString* error = nullptr);
    // Writes the archive. Without a successful Close nothing is written.
    bool Close(QString* error = nullptr);

private:
    bool OpenWithFlags(const QString& archivePath, int flags, QString* error);
    void Discard();

    zip* FArchive = nullptr;
};
