#pragma once

#include <QFile>
#include <QString>
#include <mutex>

// One text log file: its current file, its line counter and its lock. Lines
// from several threads never interleave and the rotation happens once.
class TTextLog {
public:
    // Lines written to one file before the log moves on to a new one.
    static constexpr int kMaxLines = 99999;

    TTextLog(QString namePrefix, bool versionLineAfterRotation, bool withDate);

    // Creates the first file in `folder` (an existing one is overwritten) and
    // writes "START" as its first line.
    bool Open(const QString& folder, QString* error);
    void Close();

    // Appends one line; rotates to a new file first when the current one is
    // full. Errors are swallowed: the line is lost.
    void Write(const QString& text, const QString& programVersion);

    // Appends one line without the rotation check.
    void WriteWithoutRotation(const QString& text);

    // Copies the current file to `target` (overwriting it) under the lock.
    bool CopyCurrentFile(const QString& target);

    QString FileName() const;
    int Counter() const;

private:
    bool OpenFile(const QString& path, QString* error);
    void WriteLineLocked(const QString& line);
    QString LinePrefix() const;

    const QString FNamePrefix;
    const bool FVersionLineAfterRotation;
    const bool FWithDate;
    mutable std::mutex FMutex;
    QFile FFile;
    QString FFolder;
    int FCounter = 0;
    // Open was called and Close not yet: a file that could not be opened at
    // a rotation is tried again at the next line.
    bool FInUse = false;
};

// The link, debug and test logs of the station. Written only while enabled
// (the "use_logs" setting); callable from any thread.
class TTextLogs {
public:
    TTextLogs();

    // Opens the three logs in data folder + "logs" (created when missing).
    // With `enabled` false nothing is created and every write is ignored.
    bool Open(const QString& dataFolder, bool enabled, QString* error);
    void Close();
    bool IsEnabled() const;

    void SetProgramVersion(const QString& version);
    QString ProgramVersion() const;

    void WriteLinkLog(const QString& text);
    void WriteDebugLog(const QString& text);
    void WriteTestLog(const QString& text);

    // Appends the line to the link log and keeps a copy of the whole current
    // link log as "logs/warning<stamp>.log".
    void MakeWarningLinkLog(const QString& text);

    QString LogsFolder() const;
    QString LinkLogFileName() const { return FLink.FileName(); }
    QString DebugLogFileName() const { return FDebug.FileName(); }
    QString TestLogFileName() const { return FTest.FileName(); }

private:
    mutable std::mutex FStateMutex;
    bool FEnabled = false;
    QString FLogsFolder;
    QString FProgramVersion;
    TTextLog FLink;
    TTextLog FDebug;
    TTextLog FTest;
};

// The station's logs, shared by every thread.
TTextLogs& Logs();

// Local time stamp used in log file names: "yyMMdd_HHmmss".
QString LogFileStamp();
