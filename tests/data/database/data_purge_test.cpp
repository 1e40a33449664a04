/*
 * Checks which old rows the data block deletes and which it keeps, for the tables LOGS, PAYMENTS,
 * ROBOT_TASKS, SMENA_DEVICE and SMENS. The tests insert rows of known age, start a block, which
 * already purges once while opening, and then read what is left. Each row carries its age or a
 * marker in one of its own columns, so the survivors can be told apart without comparing times.
 * Further tests cover open shifts, the log lines and a purge that fails midway.
 */
#include "database_fixture.h"

namespace {

class TDataPurgeTest : public TDatabaseTest {
protected:
    // The upgrade has to come first so that the purged tables exist in their current form; LOGS is
    // then emptied so that the tests start without earlier events.
    void SetUp() override {
        TDatabaseTest::SetUp();
        UpgradeToCurrent();
        Exec("DELETE FROM LOGS");
    }

    // One row of every purged table, `daysAgo` days before the clock.
    void AddRowsAged(int daysAgo) {
        // The age is both subtracted from the clock and stored in a spare column of each row,
        // which is what AgesLeft reads back later.
        const QDateTime at = Clock.Now().addDays(-daysAgo);
        Exec("INSERT INTO LOGS (CREATED_TIME, EVENT_TYPE, INFO) VALUES (?, 6, ?)",
             {at, QString::number(daysAgo)});
        Exec("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA) VALUES (?, ?)", {at, daysAgo});
        Exec("INSERT INTO ROBOT_TASKS (CREATED_TIME, OPERATION) VALUES (?, ?)", {at, daysAgo});
        Exec("INSERT INTO SMENA_DEVICE (TIME_CREATE, SMENA_ID, DEV_ID) VALUES (?, ?, 0)",
             {at, daysAgo});
        // STATE 1 marks a closed shift; with STATE 0 the row would be kept whatever its age.
        Exec("INSERT INTO SMENS (DATE_BEGIN, TIME_BEGIN, TIME_END, STATE, SUMMA) "
             "VALUES (?, ?, ?, 1, ?)",
             {at, at, at, daysAgo});
    }

    // Ages (days) of the rows left in a table.
    QList<int> AgesLeft(const QString& sql) {
        // A failed query gives an empty list just like an empty table; sorting makes the result
        // independent of the order in which the rows come back.
        QList<int> ages;
        for (const TSqlRow& row : Sql().Select(sql).value_or(TSqlRows{})) {
            ages.append(row.first().toInt());
        }
        std::sort(ages.begin(), ages.end());
        return ages;
    }
};

struct TRetentionCase {
    int PeriodDataStore;
    QList<int> Kept; // ages of the rows that stay, of 29, 31 and 400 days
    // Differs from the setting when that is below the minimum: 10 becomes 30.
    int PeriodAfter; // retention in force afterwards
};

// GoogleTest finds this function by its name and parameter types and uses it to show the case in
// its output.
void PrintTo(const TRetentionCase& c, std::ostream* out) {
    *out << "PeriodDataStore " << c.PeriodDataStore;
}

class TRetentionTest : public TDataPurgeTest, public testing::WithParamInterface<TRetentionCase> {};

TEST_P(TRetentionTest, DeletesRowsOlderThanTheRetention) {
    const TRetentionCase& c = GetParam();
    for (const int age : {29, 31, 400}) {
        AddRowsAged(age);
    }
    TDataBlockSettings settings = Settings();
    settings.PeriodDataStore = c.PeriodDataStore;
    auto block = MakeDataBlock(settings);
    block->DataModuleCreate();
    ASSERT_TRUE(block->IsConnected());
    // The start has already purged, so this second call finds nothing more to delete and must
    // still report success.
    EXPECT_TRUE(block->DeleteOldData());
    EXPECT_EQ(block->PeriodDataStore(), c.PeriodAfter);

    // The filter leaves out the start event, whose text is not a number and could not be cast.
    EXPECT_EQ(AgesLeft("SELECT CAST(INFO AS INTEGER) FROM LOGS WHERE EVENT_TYPE = 6"), c.Kept);
    EXPECT_EQ(AgesLeft("SELECT SUMMA FROM PAYMENTS"), c.Kept);
    EXPECT_EQ(AgesLeft("SELECT OPERATION FROM ROBOT_TASKS"), c.Kept);
    EXPECT_EQ(AgesLeft("SELECT SMENA_ID FROM SMENA_DEVICE"), c.Kept);
    // Besides the shift the start opened (sum 0).
    EXPECT_EQ(AgesLeft("SELECT SUMMA FROM SMENS"), QList<int>{0} + c.Kept);
}

// 0 switches the purge off and keeps all three ages. 10 is raised to 30, so the rows of 31 and 400
// days go, the same as with 30 itself. With 365 only the row of 400 days goes.
INSTANTIATE_TEST_SUITE_P(Periods, TRetentionTest,
                         testing::Values(TRetentionCase{0, {29, 31, 400}, 0},
                                         TRetentionCase{10, {29}, 30}, TRetentionCase{30, {29}, 30},
                                         TRetentionCase{365, {29, 31}, 365}));

// The sums 1, 2 and 3 name the rows. Sums 1 and 2 have STATE 0, one with an end time and one
// without, and both stay; 3 is closed and goes. The state decides, not the end time.
TEST_F(TDataPurgeTest, OpenShiftOlderThanTheCutOffStays) {
    const QDateTime old = Clock.Now().addDays(-100);
    Exec(
        "INSERT INTO SMENS (DATE_BEGIN, TIME_BEGIN, TIME_END, STATE, SUMMA) VALUES (?, ?, ?, 0, 1)",
        {old, old, old});
    Exec("INSERT INTO SMENS (DATE_BEGIN, TIME_BEGIN, TIME_END, STATE, SUMMA) VALUES (?, ?, NULL, "
         "0, 2)",
         {old, old});
    Exec(
        "INSERT INTO SMENS (DATE_BEGIN, TIME_BEGIN, TIME_END, STATE, SUMMA) VALUES (?, ?, ?, 1, 3)",
        {old, old, old});
    TDataBlockSettings settings = Settings();
    // Raised to 30 days, which still puts the shifts of 100 days ago well past the cut-off.
    settings.PeriodDataStore = 10;
    auto block = MakeDataBlock(settings);
    block->DataModuleCreate();
    // Besides the shift the first start opened (sum 0).
    EXPECT_EQ(AgesLeft("SELECT SUMMA FROM SMENS"), (QList<int>{0, 1, 2}));
}

TEST_F(TDataPurgeTest, WritesTheCutOffAndRemembersThePurge) {
    TDataBlockSettings settings = Settings();
    settings.PeriodDataStore = 10;
    auto block = MakeDataBlock(settings);
    block->DataModuleCreate();
    EXPECT_EQ(block->LastDeleteOldDataTime(), Clock.NowValue());
    const QStringList lines = TestLogLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        // The cut-off follows from the raised retention: 15.06.2026 12:00 less 30 days, not 10, is
        // 16.05.2026 12:00.
        return line.endsWith(" DeleteOldData Start => delete to time 16.05.2026 12:00:00 [9100]");
    })) << lines.join('\n').toStdString();
}

TEST_F(TDataPurgeTest, FailureIsLoggedAndReported) {
    // One of the purged tables is missing, so the purge must fail; the payment added next is 400
    // days old and would be deleted by a purge that succeeded.
    Exec("DROP TABLE ROBOT_TASKS");
    Exec("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA) VALUES (?, 1)", {Clock.Now().addDays(-400)});
    TDataBlockSettings settings = Settings();
    settings.PeriodDataStore = 60;
    auto block = MakeDataBlock(settings);
    // The failed purge does not stop the start; the explicit call below then shows the failure
    // through its result.
    block->DataModuleCreate();
    EXPECT_FALSE(block->DeleteOldData());
    const QStringList lines = TestLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(" DeleteOldData Error  [9101]"))
        << lines.last().toStdString();
    // One transaction: the rows of the other tables stay too.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PAYMENTS").toInt(), 1);
}

} // namespace
