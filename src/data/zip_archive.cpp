/*
 * Builds ZIP archives through libzip. An open call creates the handle, AddFile queues entries on
 * it, and Close makes libzip read the sources and write the result. FArchive is the only state: it
 * is null unless an archive is being built, and AddFile and Close refuse to work without it.
 * Failures return false and put a text in the optional error string.
 */
#include "data/zip_archive.h"

#include <QFile>
#include <zip.h>

namespace {

void SetError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

QString ArchiveError(zip* archive) {
    return QString::fromLocal8Bit(zip_strerror(archive));
}

} // namespace

TZipWriter::~TZipWriter() {
    Discard();
}

void TZipWriter::Discard() {
    if (FArchive) {
        zip_discard(FArchive);
        FArchive = nullptr;
    }
}

bool TZipWriter::Open(const QString& archivePath, QString* error) {
    return OpenWithFlags(archivePath, ZIP_CREATE | ZIP_EXCL, error);
}

bool TZipWriter::OpenForAdding(const QString& archivePath, QString* error) {
    return OpenWithFlags(archivePath, ZIP_CREATE, error);
}

bool TZipWriter::OpenWithFlags(const QString& archivePath, int flags, QString* error) {
    // An archive still being built is abandoned first, with the entries queued on it, so its
    // handle does not leak.
    Discard();
    int code = 0;
    FArchive = zip_open(QFile::encodeName(archivePath).constData(), flags, &code);
    if (!FArchive) {
        // A failed zip_open leaves no archive to ask for a message, only the code, so the text
        // comes from a temporary error object.
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, code);
        SetError(error, QString::fromLocal8Bit(zip_error_strerror(&zipError)));
        zip_error_fini(&zipError);
        return false;
    }
    return true;
}

bool TZipWriter::AddFile(const QString& entryName, const QString& sourcePath, QString* error) {
    if (!FArchive) {
        SetError(error, QStringLiteral("archive is not open"));
        return false;
    }
    // libzip reads the file only when the archive is written; check now that
    // it can be read so that one bad file is reported here, not at Close.
    QFile probe(sourcePath);
    if (!probe.open(QIODevice::ReadOnly)) {
        SetError(error, probe.errorString());
        return false;
    }
    probe.close();
    zip_source_t* source =
        zip_source_file(FArchive, QFile::encodeName(sourcePath).constData(), 0, -1);
    if (!source) {
        SetError(error, ArchiveError(FArchive));
        return false;
    }
    if (zip_file_add(FArchive, entryName.toUtf8().constData(), source,
                     ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
        // libzip takes over the source only when the add succeeds; after a failure it still
        // belongs to the caller.
        zip_source_free(source);
        SetError(error, ArchiveError(FArchive));
        return false;
    }
    return true;
}

bool TZipWriter::Close(QString* error) {
    if (!FArchive) {
        SetError(error, QStringLiteral("archive is not open"));
        return false;
    }
    if (zip_close(FArchive) < 0) {
        // A failed zip_close keeps the handle alive, so the message is read from it before Discard
        // frees it.
        SetError(error, ArchiveError(FArchive));
        Discard();
        return false;
    }
    FArchive = nullptr;
    return true;
}
