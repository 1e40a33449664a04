/*
 * Builds one template database per process with an external script and answers each request with a
 * copy of that file. A mutex guards the shared template state. The outcome of the single build, an
 * empty text or an error, is kept for later callers.
 */
#include "support/test_database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <mutex>

namespace {

QString RunCreateScript(const QString& path) {
    QProcess process;
    // Merged channels let readAll() below return the script's error output too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(VIRESKA_SOURCE_DIR "/scripts/create-database"), {path});
    // This is false on a timeout and also when the script could not be started.
    if (!process.waitForFinished(120000)) {
        process.kill();
        return QStringLiteral("create-database did not finish: ") + process.errorString();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return QStringLiteral("create-database failed: ") +
               QString::fromLocal8Bit(process.readAll());
    }
    // Test databases need no protection against power loss: without forced
    // writes a commit does not wait for the disk. When gfix is not at hand
    // the tests only run slower.
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-write"), QStringLiteral("async"),
                                        QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
    gfix.waitForFinished(60000);
    return {};
}

} // namespace

QString CreateBaseDatabase(const QString& path) {
    static std::mutex mutex;
    static QTemporaryDir templateDir(QDir::tempPath() + "/vireska-db-template-XXXXXX");
    static QString templateError;
    static bool built = false;

    std::lock_guard lock(mutex);
    const QString templateFile = templateDir.filePath(QStringLiteral("base.fdb"));
    if (!built) {
        // Set before the attempt, so a failed build is not repeated: later calls return the kept
        // error.
        built = true;
        templateError = templateDir.isValid() ? RunCreateScript(templateFile)
                                              : QStringLiteral("no temporary folder");
    }
    if (!templateError.isEmpty()) {
        return templateError;
    }
    // QFile::copy does not overwrite, so a file already present at `path` leads to the error.
    if (!QFile::copy(templateFile, path)) {
        return QStringLiteral("cannot copy the database to ") + path;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return {};
}
