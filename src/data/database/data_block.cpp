/*
 * Brings the station's database up and shuts it down again. DataModuleCreate resets the session
 * state, opens the text logs, backs up a local database file, connects, updates the structure and
 * lets the link threads resume; a missing file or failed connection ends it early with a message.
 * DataModuleDestroy stops the queue and records the stop. The two share the connection, the logs
 * and the resolved database path.
 */
#include "data/database/data_block.h"

#include "data/app_paths.h"
#include "data/clock.h"
#include "data/database/backup.h"
#include "data/database/database_path.h"
#include "data/database/log_event_types.h"
#include "data/text_logs.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

QString MissingFileMessage(const QString& fileName) {
    return QStringLiteral("E1000: Не найден файл БД!\r\nРабота не возможна!\r\n") + fileName +
           QStringLiteral("Обратитесь к системному администратору.");
}

const QString kConnectFailedMessage =
    QStringLiteral("E1001: Невозможно подключиться к файлу БД!\r\nРабота не возможна!\r\n"
                   "Обратитесь к системному администратору.");

} // namespace

TDataBlock::TDataBlock(TDataBlockSettings settings, TDataBlockMessages& messages,
                       TDataBlockHooks hooks)
    : FSettings(std::move(settings)), FMessages(messages), FHooks(std::move(hooks)),
      FWait([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }),
      FPeriodDataStore(FSettings.PeriodDataStore), FAccess(*this, TServiceCodes{}) {
    // Fixed once here; the existence check, the backup and the connection all use this path.
    FFullDBFileName = FSettings.DatabasePath.isEmpty()
                          ? JoinPath(FSettings.DataFolder, QStringLiteral("database.fdb"))
                          : FSettings.DatabasePath;
}

TDataBlock::~TDataBlock() {
    // The stop event has to be recorded while the connection and the logs are still open, hence
    // this order.
    DataModuleDestroy();
    FConnection.Close();
    if (FLogsOpened) {
        Logs().Close();
    }
}

QString TDataBlock::CreationProblem(const TDataBlockSettings& ASettings) {
    const QFileInfo folder(ASettings.DataFolder);
    if (!QDir().mkpath(ASettings.DataFolder) || !folder.isDir() || !folder.isWritable()) {
        return QStringLiteral("data folder cannot be used: ") + ASettings.DataFolder;
    }
    if (!IsDatabaseDriverAvailable()) {
        return QStringLiteral("database driver QIBASE is not available");
    }
    return {};
}

// Replaces the sleep between connection attempts, so it has an effect only when called before
// DataModuleCreate.
void TDataBlock::SetWaitFunction(TWaitFunction wait) {
    FWait = std::move(wait);
}

void TDataBlock::DataModuleCreate() {
    FMainMode = 0;
    FAccess.Reset();
    if (FHooks.ResetSessionState) {
        FHooks.ResetSessionState();
    }
    FProgramStartTime = CurrentClock().NowValue();

    // The text logs are a service aid: when they cannot be created the error
    // is shown and the station still opens its database.
    if (FSettings.UseLogs > 0) {
        QString error;
        FLogsOpened = Logs().Open(FSettings.DataFolder, true, &error);
        if (!FLogsOpened) {
            FMessages.ShowSystemError(error);
        }
    }

    // A path on a server cannot be checked or copied as a local file, so both steps are skipped
    // for it.
    const bool onServer = IsServerDatabasePath(FFullDBFileName);
    if (!onServer && !QFileInfo::exists(FFullDBFileName)) {
        FMessages.ShowDatabaseError(MissingFileMessage(FFullDBFileName));
        return;
    }
    if (!onServer) {
        // Done before the connection so that this object does not hold the file open while it is
        // copied. The result is not used: the start goes on without a backup.
        BackupDatabase();
    }
    if (!ConnectWithRetries()) {
        FMessages.ShowDatabaseError(kConnectFailedMessage);
        return;
    }

    // The update precedes the first event, so the start is logged in the current structure.
    const int version = GetDBVersion();
    if (version < kDBVersion) {
        UpdateDBStructure(version);
    }
    AddLogDB(letStart, QStringLiteral("СТАРТ"));

    const int smena = GetCurrentSmena();
    if (smena > 0 && FHooks.SetCurrentSmena) {
        FHooks.SetCurrentSmena(smena);
    }
    DeleteOldData();
    // Comes after the update and the clean-up, so the link threads do not resume in the middle of
    // them. The early returns above skip it.
    if (FHooks.ResumeLinkThreads) {
        FHooks.ResumeLinkThreads();
    }
    if (FHooks.ClearVideoPlates) {
        FHooks.ClearVideoPlates();
    }
}

void TDataBlock::DataModuleDestroy() {
    // The destructor calls this method too; the flag keeps an earlier explicit call from logging
    // the stop twice.
    if (FDestroyed) {
        return;
    }
    FDestroyed = true;
    FQueue.Stop();
    AddLogDB(letStop, QStringLiteral("СТОП"));
    Logs().WriteLinkLog(QStringLiteral("STOP"));
}

bool TDataBlock::ConnectWithRetries() {
    const TDbConnectionParams params{FFullDBFileName, FSettings.UserName, FSettings.Password};
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        // Waits before the first attempt as well, so a total failure takes kConnectAttempts waits
        // of kConnectWaitMs plus the time of the attempts. Each error goes to the debug log; the
        // caller shows one message at the end.
        FWait(kConnectWaitMs);
        QString error;
        if (FConnection.Open(params, &error)) {
            return true;
        }
        Logs().WriteDebugLog(QStringLiteral("DB connect error: ") + error);
    }
    return false;
}

bool TDataBlock::BackupDatabase() {
    const QString folder = FSettings.BackupFolder.isEmpty()
                               ? JoinPath(FSettings.DataFolder, QStringLiteral("backup"))
                               : FSettings.BackupFolder;
    TDatabaseBackup backup(FFullDBFileName, folder, FSettings.BackupCount);
    return backup.Run(CurrentClock().Now().date());
}
