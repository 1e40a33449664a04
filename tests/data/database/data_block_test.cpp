/*
 * Checks how the data block opens and closes its database, by recording the hooks it calls, the
 * waits it asks for and the messages it shows. A good start resets the session state, waits,
 * connects, hands on the open shift, resumes the link threads and clears the plates, and it leaves
 * a start event in the LOGS table. The other tests spoil one thing beforehand, such as the
 * database file, the shift table or the logs folder, and check which of these steps still happen.
 * Closing must write exactly one stop event.
 */
#include "data/text_logs.h"
#include "database_fixture.h"

#include <QDir>
#include <QFile>

namespace {

const QString kE1001 =
    QStringLiteral("E1001: Невозможно подключиться к файлу БД!\r\nРабота не возможна!\r\n"
                   "Обратитесь к системному администратору.");

class TDataBlockOpenTest : public TDatabaseTest {
protected:
    // Records the order in which the opening sequence calls its hooks.
    TDataBlockHooks RecordingHooks() {
        // The hooks write into this fixture's lists, so a block must not outlive the fixture; the
        // tests keep it in a local variable.
        TDataBlockHooks hooks;
        hooks.ResetSessionState = [this] { Calls.append("reset"); };
        hooks.SetCurrentSmena = [this](int id) {
            Calls.append("set smena " + QString::number(id));
        };
        hooks.ResumeLinkThreads = [this] { Calls.append("resume links"); };
        hooks.ClearVideoPlates = [this] { Calls.append("clear plates"); };
        return hooks;
    }

    std::unique_ptr<TDataBlock> MakeRecordingBlock() {
        auto block = std::make_unique<TDataBlock>(Settings(), Messages, RecordingHooks());
        // Notes the requested wait instead of sleeping, so even the test with five failed attempts
        // runs without real pauses.
        block->SetWaitFunction([this](int ms) { Waits.append(ms); });
        return block;
    }

    QStringList Calls;
    QList<int> Waits;
};

TEST_F(TDataBlockOpenTest, StartRunsEveryStepInOrder) {
    auto block = MakeRecordingBlock();
    block->DataModuleCreate();
    EXPECT_TRUE(Messages.DatabaseErrors.isEmpty());
    EXPECT_TRUE(block->IsConnected());
    // The empty shift table gets its first shift.
    EXPECT_EQ(Calls, (QStringList{"reset", "set smena 1", "resume links", "clear plates"}));
    // One wait goes before the first attempt to connect, and a successful attempt asks for no
    // other.
    EXPECT_EQ(Waits, QList<int>{5000});
    EXPECT_EQ(block->ProgramStartTime(), Clock.NowValue());
    EXPECT_EQ(block->FullDBFileName(), DatabaseFile);

    const std::optional<TSqlRows> rows =
        Sql().Select("SELECT EVENT_TYPE, INFO, USER_ID, SRC_PAYMENT_ID, CREATED_TIME FROM LOGS");
    // Tests the optional first and then the count: a failed query or an unexpected number of rows
    // stops here, before first() is used.
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->first()[0].toInt(), 1);
    EXPECT_EQ(rows->first()[1].toString(), "СТАРТ");
    EXPECT_EQ(rows->first()[2].toInt(), 0);
    EXPECT_EQ(rows->first()[3].toInt(), 0);
    EXPECT_EQ(rows->first()[4].toDateTime(), Clock.Now());
}

TEST_F(TDataBlockOpenTest, NoOpenShiftIsNotHandedOn) {
    // The database is brought to the current version before the table is dropped, so the start
    // meets a current database that merely lacks its shifts.
    UpgradeToCurrent();
    Exec("DROP TABLE SMENS");
    auto block = MakeRecordingBlock();
    block->DataModuleCreate();
    // Without a shift there is no number to hand on, but the later steps must still run.
    EXPECT_FALSE(Calls.join(",").contains("set smena"));
    EXPECT_TRUE(Calls.contains("resume links"));
}

TEST_F(TDataBlockOpenTest, StopEventIsWrittenLast) {
    {
        // The inner scope destroys the block before the rows are read; exactly two rows afterwards
        // show that the destructor did not add a second stop event.
        auto block = MakeDataBlock();
        block->DataModuleCreate();
        // Moves the clock so that the stop event has a time of its own, different from the start
        // event's.
        Clock.Advance(60000);
        block->DataModuleDestroy();
        // Once only, even though the destructor follows.
    }
    const std::optional<TSqlRows> rows =
        Sql().Select("SELECT EVENT_TYPE, INFO, CREATED_TIME FROM LOGS ORDER BY ID");
    ASSERT_TRUE(rows && rows->size() == 2);
    EXPECT_EQ(rows->last()[0].toInt(), 2);
    EXPECT_EQ(rows->last()[1].toString(), "СТОП");
    EXPECT_EQ(rows->last()[2].toDateTime(), Clock.Now());
    QFile link(Logs().LinkLogFileName());
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(link.readAll()).trimmed().endsWith(" STOP"));
}

TEST_F(TDataBlockOpenTest, MissingFileShowsE1000AndStops) {
    ASSERT_TRUE(QFile::remove(DatabaseFile));
    auto block = MakeRecordingBlock();
    block->DataModuleCreate();
    EXPECT_EQ(Messages.DatabaseErrors,
              QStringList{"E1000: Не найден файл БД!\r\nРабота не возможна!\r\n" + DatabaseFile +
                          "Обратитесь к системному администратору."});
    EXPECT_FALSE(block->IsConnected());
    // The missing file is noticed after the session reset and before anything else: no wait, no
    // backup folder, no shift and no resumed threads.
    EXPECT_EQ(Calls, QStringList{"reset"});
    EXPECT_TRUE(Waits.isEmpty());
    EXPECT_FALSE(QDir(Folder.File("backup")).exists());
    // Without a connection every operation fails by its result.
    EXPECT_FALSE(block->AddLogDB(6, "Оплата"));
    EXPECT_FALSE(block->SetOption("X", "1"));
    EXPECT_EQ(block->GetOption("X"), "");
    EXPECT_FALSE(block->DeleteOldData());
}

TEST_F(TDataBlockOpenTest, FiveFailedAttemptsShowE1001) {
    QFile file(DatabaseFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists, so the check for a missing file passes, but 64 KB of the letter x is no
    // database and the connection itself must fail.
    file.write(QByteArray(64 * 1024, 'x'));
    file.close();

    auto block = MakeRecordingBlock();
    block->DataModuleCreate();
    // About 25 seconds of waiting at the station.
    EXPECT_EQ(Waits, (QList<int>{5000, 5000, 5000, 5000, 5000}));
    // The message appears once, after the last attempt, and not once per attempt.
    EXPECT_EQ(Messages.DatabaseErrors, QStringList{kE1001});
    EXPECT_FALSE(block->IsConnected());
    EXPECT_EQ(Calls, QStringList{"reset"});
}

TEST_F(TDataBlockOpenTest, MissingLogsFolderDoesNotStopTheStart) {
    // A file where the "logs" folder should be: the logs cannot be created.
    QFile blocker(Folder.File("logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    auto block = MakeRecordingBlock();
    block->DataModuleCreate();
    // The failure of the text logs is reported as a single system message, kept apart from the
    // database errors, and the database is opened and upgraded as usual.
    EXPECT_EQ(Messages.SystemErrors.size(), 1);
    EXPECT_TRUE(Messages.DatabaseErrors.isEmpty());
    EXPECT_TRUE(block->IsConnected());
    EXPECT_EQ(block->GetDBVersion(), TDataBlock::kDBVersion);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = 1").toInt(), 1);
    EXPECT_TRUE(Calls.contains("resume links"));
}

TEST_F(TDataBlockOpenTest, LogsStayClosedWhenSwitchedOff) {
    TDataBlockSettings settings = Settings();
    settings.UseLogs = 0;
    auto block = MakeDataBlock(settings);
    block->DataModuleCreate();
    EXPECT_TRUE(block->IsConnected());
    EXPECT_FALSE(QDir(Folder.File("logs")).exists());
    // The setting switches off the text files only: events still go to the LOGS table.
    EXPECT_TRUE(block->AddLogDB(6, "Оплата"));
}

} // namespace
