/*
 * Writes three line-based logs (link, debug and test) into one folder and starts a new file when
 * one is full. A line passes the enabled check in TTextLogs, then TTextLog::Write, which replaces
 * a full or closed file if needed and appends the line with a time prefix. Each TTextLog guards
 * its file and line count with its own mutex; a separate one guards the state of TTextLogs. Lines
 * written before a successful Open or after Close are dropped.
 */
#include "data/text_logs.h"

#include "data/app_paths.h"
#include "data/clock.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

#ifdef Q_OS_WIN
constexpr char kLineEnd[] = "\r\n";
#else
constexpr char kLineEnd[] = "\n";
#endif

QChar SystemDateSeparator() {
    const QString format = QLocale::system().dateFormat(QLocale::ShortFormat);
    // The first character that is not a letter is the separator: "dd.MM.yyyy" gives ".". A format
    // made of letters only falls back to "/".
    for (const QChar ch : format) {
        if (!ch.isLetter()) {
            return ch;
        }
    }
    return QLatin1Char('/');
}

// A name in `folder` that no file has yet: the stamp, then "_1", "_2", ... so
// that a rotation within the same second never overwrites a full log.
QString FreeFileName(const QString& folder, const QString& prefix) {
    const QString stamp = LogFileStamp();
    QString path = JoinPath(folder, prefix + stamp + ".log");
    for (int n = 1; QFileInfo::exists(path); ++n) {
        path = JoinPath(folder, prefix + stamp + "_" + QString::number(n) + ".log");
    }
    return path;
}

} // namespace

QString LogFileStamp() {
    return CurrentClock().Now().toString(QStringLiteral("yyMMdd_HHmmss"));
}

TTextLog::TTextLog(QString namePrefix, bool versionLineAfterRotation, bool withDate)
    : FNamePrefix(std::move(namePrefix)), FVersionLineAfterRotation(versionLineAfterRotation),
      FWithDate(withDate) {}

bool TTextLog::Open(const QString& folder, QString* error) {
    std::lock_guard lock(FMutex);
    // Kept for later, since Write builds the names of replacement files from it.
    FFolder = folder;
    const QString path = JoinPath(folder, FNamePrefix + LogFileStamp() + ".log");
    if (!OpenFile(path, error)) {
        return false;
    }
    // Set only once the file is open, so Write ignores a log that was never opened.
    FInUse = true;
    WriteLineLocked(LinePrefix() + QStringLiteral("START"));
    return true;
}

void TTextLog::Close() {
    std::lock_guard lock(FMutex);
    // Must be cleared along with closing: Write takes a closed file of a log in use as a reason to
    // open a new one.
    FInUse = false;
    FFile.close();
}

// Open and Write call this with FMutex held. The count restarts even when opening fails, which is
// why Write tests for a closed file as well as for a full one.
bool TTextLog::OpenFile(const QString& path, QString* error) {
    FFile.close();
    FFile.setFileName(path);
    FCounter = 0;
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) {
            *error = FFile.errorString();
        }
        return false;
    }
    return true;
}

QString TTextLog::LinePrefix() const {
    const QDateTime now = CurrentClock().Now();
    QString prefix = now.toString(QStringLiteral("HHmmss.zzz "));
    // With the date and "." as separator, a prefix reads "142530.123 24.03.05 ".
    if (FWithDate) {
        const QChar sep = SystemDateSeparator();
        prefix += now.toString(QStringLiteral("yy")) + sep + now.toString(QStringLiteral("MM")) +
                  sep + now.toString(QStringLiteral("dd")) + ' ';
    }
    return prefix;
}

// Expects FMutex to be held by the caller, and drops the line when no file is open.
void TTextLog::WriteLineLocked(const QString& line) {
    if (!FFile.isOpen()) {
        return;
    }
    const QByteArray bytes = line.toUtf8() + kLineEnd;
    // Flushed after each line, so that lines already written are in the file if the program ends
    // abruptly.
    if (FFile.write(bytes) == bytes.size()) {
        FFile.flush();
    }
    // Counts failed writes too, so a file that no longer accepts data is still replaced in time.
    ++FCounter;
}

void TTextLog::Write(const QString& text, const QString& programVersion) {
    std::lock_guard lock(FMutex);
    if (!FInUse) {
        return;
    }
    // A full file is replaced by a new one; when the new one cannot be
    // opened only this line is lost, and the next line tries again.
    if (FCounter > kMaxLines || !FFile.isOpen()) {
        // The count is tested before the line is added, so through Write a file reaches kMaxLines
        // + 1 lines, START or the version line included, before it is replaced.
        if (!OpenFile(FreeFileName(FFolder, FNamePrefix), nullptr)) {
            return;
        }
        if (FVersionLineAfterRotation) {
            WriteLineLocked(QStringLiteral("v ") + programVersion);
        }
    }
    WriteLineLocked(LinePrefix() + text);
}

// Stays in the current file even when it is full, so that a copy taken right afterwards holds the
// earlier lines together with this one.
void TTextLog::WriteWithoutRotation(const QString& text) {
    std::lock_guard lock(FMutex);
    WriteLineLocked(LinePrefix() + text);
}

bool TTextLog::CopyCurrentFile(const QString& target) {
    // Holding the lock during the copy keeps other threads from adding lines halfway through.
    std::lock_guard lock(FMutex);
    if (!FFile.isOpen()) {
        return false;
    }
    // QFile::copy does not overwrite an existing file, so an older target has to go first.
    QFile::remove(target);
    return QFile::copy(FFile.fileName(), target);
}

QString TTextLog::FileName() const {
    std::lock_guard lock(FMutex);
    return FFile.fileName();
}

int TTextLog::Counter() const {
    std::lock_guard lock(FMutex);
    return FCounter;
}

// The first flag asks for a version line after a rotation, the second for the date in each prefix.
// The link log goes without the date, the test log without the version line.
TTextLogs::TTextLogs()
    : FLink(QStringLiteral("linklog"), true, false), FDebug(QStringLiteral("debuglog"), true, true),
      FTest(QStringLiteral("testlog"), false, true) {}

bool TTextLogs::Open(const QString& dataFolder, bool enabled, QString* error) {
    // Closing first means that logging stays off until all three files are open again.
    Close();
    const QString logsFolder = JoinPath(dataFolder, QStringLiteral("logs"));
    {
        std::lock_guard lock(FStateMutex);
        FLogsFolder = logsFolder;
    }
    // Switched off counts as success: the folder path is remembered, but no folder or file is
    // created.
    if (!enabled) {
        return true;
    }
    if (!QDir().mkpath(logsFolder)) {
        if (error) {
            *error = QStringLiteral("Не удалось создать папку ") + logsFolder;
        }
        return false;
    }
    if (!FLink.Open(logsFolder, error) || !FDebug.Open(logsFolder, error) ||
        !FTest.Open(logsFolder, error)) {
        // One or two logs may already be open here; closing all three leaves either the whole set
        // in use or none of it. Close takes FStateMutex, so it is called with that mutex free.
        Close();
        return false;
    }
    std::lock_guard lock(FStateMutex);
    FEnabled = true;
    return true;
}

void TTextLogs::Close() {
    {
        std::lock_guard lock(FStateMutex);
        // Cleared before the files are closed, to turn new writers away. A writer already past the
        // check finds FInUse false once its log is closed.
        FEnabled = false;
    }
    FLink.Close();
    FDebug.Close();
    FTest.Close();
}

bool TTextLogs::IsEnabled() const {
    std::lock_guard lock(FStateMutex);
    return FEnabled;
}

void TTextLogs::SetProgramVersion(const QString& version) {
    std::lock_guard lock(FStateMutex);
    FProgramVersion = version;
}

QString TTextLogs::ProgramVersion() const {
    std::lock_guard lock(FStateMutex);
    return FProgramVersion;
}

QString TTextLogs::LogsFolder() const {
    std::lock_guard lock(FStateMutex);
    return FLogsFolder;
}

void TTextLogs::WriteLinkLog(const QString& text) {
    if (IsEnabled()) {
        // ProgramVersion returns a copy and releases FStateMutex before the log takes its own
        // mutex, so the two are not held together.
        FLink.Write(text, ProgramVersion());
    }
}

void TTextLogs::WriteDebugLog(const QString& text) {
    if (IsEnabled()) {
        FDebug.Write(text, ProgramVersion());
    }
}

void TTextLogs::WriteTestLog(const QString& text) {
    if (IsEnabled()) {
        FTest.Write(text, ProgramVersion());
    }
}

void TTextLogs::MakeWarningLinkLog(const QString& text) {
    if (!IsEnabled()) {
        return;
    }
    // The warning is written first, so that the copy made next ends with it or with lines other
    // threads added just after.
    FLink.WriteWithoutRotation(text);
    FLink.CopyCurrentFile(
        JoinPath(LogsFolder(), QStringLiteral("warning") + LogFileStamp() + ".log"));
}

TTextLogs& Logs() {
    // Created at the first call, which C++ makes safe for concurrent callers, and shared by the
    // whole program.
    static TTextLogs logs;
    return logs;
}
