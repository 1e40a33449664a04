#pragma once

#include "data/database/data_block_messages.h"
#include "data/database/data_block_settings.h"
#include "data/database/db_connection.h"
#include "data/date_time.h"

#include <QString>
#include <atomic>
#include <functional>

// Steps of the opening sequence carried out by other parts of the station.
// Each is optional; an empty one is skipped.
struct TDataBlockHooks {
    // Clears the session state kept beside the data module (main mode,
    // administrator and service flags, time of the last timed check).
    std::function<void()> ResetSessionState;
    // Finds the open shift, opening one when none is open; its number.
    std::function<int()> GetCurrentSmena;
    // Hands the number of the open shift to the main window.
    std::function<void(int)> SetCurrentSmena;
    // Resumes the link threads, which were created suspended.
    std::function<void()> ResumeLinkThreads;
    // Clears the remembered plate texts of the video client's cameras.
    std::function<void()> ClearVideoPlates;
};

// The data module: owns the connection to the station database, opens it
// at start-up after the daily backup, brings its schema to the current
// version and purges old data. Every operation is serialised and reports
// failure by its result; none throws.
class TDataBlock {
public:
    // Schema version the program works with.
    static constexpr int kDBVersion = 10;
    // Connection attempts at start-up and the wait before each of them.
    static constexpr int kConnectAttempts = 5;
    static constexpr int kConnectWaitMs = 5000;

    using TWaitFunction = std::function<void(int ms)>;

    TDataBlock(TDataBlockSettings settings, TDataBlockMessages& messages,
               TDataBlockHooks hooks = {});
    // Runs DataModuleDestroy unless it ran already.
    ~TDataBlock();
    TDataBlock(const TDataBlock&) = delete;
    TDataBlock& operator=(const TDataBlock&) = delete;

    // The wait between connection attempts (a plain sleep by default).
    void SetWaitFunction(TWaitFunction wait);

    // The opening sequence, once at start-up on the main thread.
    void DataModuleCreate();
    // Writes the stop event to the operation log and "STOP" to the link log.
    void DataModuleDestroy();

    // Value of the option row `AName`; empty when there is none or the read
    // fails.
    QString GetOption(const QString& AName);
    // Stores the option (updates an existing row, else inserts one).
    bool SetOption(const QString& AName, const QString& AValue);
    // Schema version from the option "DB_VERSION"; 0 when unknown.
    int GetDBVersion();
    // Runs the upgrade steps from `ADBVer` on; 1 when at least one step
    // succeeded, else 0.
    int UpdateDBStructure(int ADBVer);
    // Daily ZIP copy of the database file; false when none could be made.
    bool BackupDatabase();
    // Deletes rows older than the retention period; false when it failed.
    bool DeleteOldData();
    // Adds a row to the operation log; false when it could not be written.
    bool AddLogDB(int AEventType, const QString& AMemo, int AParam1 = 0, int AParam2 = 0);

    QString FullDBFileName() const { return FFullDBFileName; }
    bool IsConnected() const { return FConnection.IsOpen(); }
    TDateTime ProgramStartTime() const { return FProgramStartTime; }
    // Retention in days as in force (a value below 30 is raised by the
    // first purge).
    int PeriodDataStore() const { return FPeriodDataStore.load(); }
    // Time of the last retention purge; 0 before the first one.
    TDateTime LastDeleteOldDataTime() const { return FLastDeleteOldDataTime.load(); }

private:
    bool ConnectWithRetries();
    bool RunUpgradeStep(int from);

    TDataBlockSettings FSettings;
    TDataBlockMessages& FMessages;
    TDataBlockHooks FHooks;
    TWaitFunction FWait;
    TDbConnection FConnection;
    QString FFullDBFileName;
    TDateTime FProgramStartTime = 0;
    std::atomic<int> FPeriodDataStore;
    std::atomic<TDateTime> FLastDeleteOldDataTime{0};
    bool FLogsOpened = false;
    bool FDestroyed = false;
};
