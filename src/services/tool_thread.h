#pragma once

#include "data/date_time.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>

struct TLogCleanResult {
    int Seen = 0;
    int Deleted = 0;
    int Zipped = 0;
    // Files that could not be read, compressed or removed (the pass went on).
    int Failed = 0;
};

// Cleans the log folder and its subfolders: a log older than 7 days is
// removed, one older than an hour is compressed into a ".zip" of the same
// name (dated like the log) and removed, an archive older than 7 days is
// removed. The files the station is writing are never touched; a file that
// cannot be handled is logged and passed over.
class TLogCleaner {
public:
    static constexpr int kOldHours = 168;
    static constexpr int kFreshMinutes = 60;

    // The files being written (the open text logs); asked once per pass.
    explicit TLogCleaner(std::function<QStringList()> AOpenFiles);

    TLogCleanResult Pass(const QString& ALogFolder, TDateTime ANow,
                         const std::function<bool()>& AStopRequested = {});

private:
    bool Zip(const QString& ALogPath, const QDateTime& ALogTime);

    std::function<QStringList()> FOpenFiles;
};

// Pauses of the log cleaning thread (tests shorten them).
struct TToolTimings {
    int StartPauseMs = 10000;
    int PassPauseMs = 3600 * 1000;
};

// The log cleaning thread: the first pass 10 seconds after the start, then
// one an hour. It stops between two files, so an archive is never left half
// written.
class TToolThread : public QThread {
    Q_OBJECT

public:
    TToolThread(QString ALogFolder, std::function<QStringList()> AOpenFiles,
                TToolTimings ATimings = {}, QObject* AParent = nullptr);
    ~TToolThread() override;

    void Stop();
    // When the last pass ended; 0 before the first.
    TDateTime TimeLastWork() const;

protected:
    void run() override;

private:
    bool WaitStop(int AMs);
    bool IsStopping();

    const QString FLogFolder;
    TLogCleaner FCleaner;
    const TToolTimings FTimings;
    std::mutex FStopMutex;
    std::condition_variable FStopCondition;
    bool FStopping = false;
    mutable std::mutex FTimeMutex;
    TDateTime FTimeLastWork = 0;
};
