/*
 * Keeps a log folder small: logs past the old limit are deleted, those between the old and the
 * fresh limit are moved into zip archives, and archives past the old limit are deleted in turn. A
 * thread runs a pass after a start pause and again after each pass pause, and a pass asks before
 * each file whether to stop. An archive takes over its log's file time, so it ages from the log's
 * last write rather than from the zipping.
 */
#include "services/tool_thread.h"

#include "data/clock.h"
#include "data/text_logs.h"
#include "data/zip_archive.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <exception>

namespace {

void TestLog(const QString& AText) {
    Logs().WriteTestLog(AText);
}

QString DateText(const QDateTime& ATime) {
    return ATime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

// The list is complete before the caller deletes or adds files, so the search does not run over a
// changing folder. Sorting gives a fixed order.
QStringList FilesMatching(const QString& AFolder, const QString& APattern) {
    QStringList files;
    QDirIterator it(AFolder, {APattern}, QDir::Files | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

} // namespace

TLogCleaner::TLogCleaner(std::function<QStringList()> AOpenFiles)
    : FOpenFiles(std::move(AOpenFiles)) {}

bool TLogCleaner::Zip(const QString& ALogPath, const QDateTime& ALogTime) {
    const QFileInfo log(ALogPath);
    // Only the last suffix goes: "a.b.log" becomes "a.b.zip" beside the log.
    const QString archivePath =
        log.path() + QLatin1Char('/') + log.completeBaseName() + QStringLiteral(".zip");
    TZipWriter archive;
    QString error;
    if (!archive.OpenForAdding(archivePath, &error) ||
        !archive.AddFile(log.fileName(), ALogPath, &error) || !archive.Close(&error)) {
        TestLog(QStringLiteral("ERROR!!! ") + ALogPath + QStringLiteral(": ") + error);
        return false;
    }
    QFile written(archivePath);
    // setFileTime needs an open file. If opening fails, the archive keeps its own time and the log
    // is still removed.
    if (written.open(QIODevice::ReadWrite)) {
        written.setFileTime(ALogTime, QFileDevice::FileModificationTime);
    }
    // The log goes only once its archive stands.
    if (!QFile::remove(ALogPath)) {
        // The archive is complete by now, yet the log counts as failed because it is still there.
        TestLog(QStringLiteral("ERROR!!! ") + ALogPath);
        return false;
    }
    return true;
}

TLogCleanResult TLogCleaner::Pass(const QString& ALogFolder, TDateTime ANow,
                                  const std::function<bool()>& AStopRequested) {
    TLogCleanResult result;
    const QDateTime now = date_time::ToQDateTime(ANow);
    // Files exactly at a limit fall on the younger side: at oldLimit a log is zipped, at
    // freshLimit it is left alone.
    const QDateTime oldLimit = now.addSecs(-qint64(kOldHours) * 3600);
    const QDateTime freshLimit = now.addSecs(-qint64(kFreshMinutes) * 60);
    TestLog(QStringLiteral("log cleaner: ") + DateText(oldLimit) + QStringLiteral(" ... ") +
            DateText(freshLimit));
    // Made absolute to match the comparison below; a log still open is neither deleted nor zipped,
    // whatever its age.
    QStringList open;
    for (const QString& file : FOpenFiles ? FOpenFiles() : QStringList()) {
        if (!file.isEmpty()) {
            open << QFileInfo(file).absoluteFilePath();
        }
    }
    // Without a callback the pass runs to its end; a stop returns the counts reached so far.
    auto stop = [&] { return AStopRequested && AStopRequested(); };

    for (const QString& path : FilesMatching(ALogFolder, QStringLiteral("*.log"))) {
        if (stop()) {
            return result;
        }
        const QFileInfo info(path);
        const QDateTime time = info.lastModified();
        ++result.Seen;
        TestLog(QStringLiteral("file: ") + path + QStringLiteral(" = ") + DateText(time));
        if (open.contains(info.absoluteFilePath())) {
            continue;
        }
        if (time < oldLimit) {
            if (QFile::remove(path)) {
                ++result.Deleted;
                TestLog(QStringLiteral("deleted "));
            } else {
                ++result.Failed;
                TestLog(QStringLiteral("ERROR!!! ") + path);
            }
        } else if (time < freshLimit) {
            if (Zip(path, time)) {
                ++result.Zipped;
                TestLog(QStringLiteral("zipped "));
            } else {
                ++result.Failed;
            }
        }
    }
    // Listed after the first loop, so archives just written appear here and add to Seen beside
    // their logs.
    for (const QString& path : FilesMatching(ALogFolder, QStringLiteral("*.zip"))) {
        if (stop()) {
            return result;
        }
        const QDateTime time = QFileInfo(path).lastModified();
        ++result.Seen;
        TestLog(QStringLiteral("file: ") + path + QStringLiteral(" = ") + DateText(time));
        if (time < oldLimit) {
            if (QFile::remove(path)) {
                ++result.Deleted;
                TestLog(QStringLiteral("deleted "));
            } else {
                ++result.Failed;
                TestLog(QStringLiteral("ERROR!!! ") + path);
            }
        }
    }
    TestLog(QStringLiteral("clean done: ") + QString::number(result.Seen) + QStringLiteral(" = ") +
            QString::number(result.Deleted) + QStringLiteral(" = ") +
            QString::number(result.Zipped));
    return result;
}

TToolThread::TToolThread(QString ALogFolder, std::function<QStringList()> AOpenFiles,
                         TToolTimings ATimings, QObject* AParent)
    : QThread(AParent), FLogFolder(std::move(ALogFolder)), FCleaner(std::move(AOpenFiles)),
      FTimings(ATimings) {}

TToolThread::~TToolThread() {
    Stop();
}

void TToolThread::Stop() {
    {
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    FStopCondition.notify_all();
    wait();
}

bool TToolThread::WaitStop(int AMs) {
    // The predicate ends the wait at once if the stop came earlier, and sends the thread back to
    // sleep after a wakeup without one.
    std::unique_lock lock(FStopMutex);
    FStopCondition.wait_for(lock, std::chrono::milliseconds(std::max(0, AMs)),
                            [this] { return FStopping; });
    return FStopping;
}

bool TToolThread::IsStopping() {
    std::lock_guard lock(FStopMutex);
    return FStopping;
}

TDateTime TToolThread::TimeLastWork() const {
    std::lock_guard lock(FTimeMutex);
    return FTimeLastWork;
}

void TToolThread::run() {
    if (WaitStop(FTimings.StartPauseMs)) {
        return;
    }
    // A pass every hour: the pause is the only gate, so no pass is skipped.
    do {
        try {
            FCleaner.Pass(FLogFolder, CurrentClock().NowValue(), [this] { return IsStopping(); });
        } catch (const std::exception& error) {
            TestLog(QStringLiteral("ERROR!!! ") + QString::fromUtf8(error.what()));
        }
        // The lock ends with the loop body, before the pause, so TimeLastWork is not blocked for
        // that long. A pass that threw sets the time too.
        std::lock_guard lock(FTimeMutex);
        FTimeLastWork = CurrentClock().NowValue();
    } while (!WaitStop(FTimings.PassPauseMs));
}
