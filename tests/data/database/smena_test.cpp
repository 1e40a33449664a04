/*
 * Checks how shifts are opened, given their sums, closed and read back, starting from a database
 * in which the start has already opened shift 1. Time comes from a clock that the tests move by
 * hand, so timestamps and the age of readings are exact. Results are checked through the data
 * block's readers and by direct SQL on SMENS and SMENA_DEVICE. The last test concerns the main
 * mode and the hook that receives it.
 */
#include "accounting_fixture.h"

namespace {

class TSmenaTest : public TAccountingTest {
protected:
    // A post whose sum arrived `age` seconds ago.
    TPostSummaReading Post(int summa, double age) const { return {summa, In(-age)}; }

    int RowCount(const QString& table) { return Value("SELECT COUNT(*) FROM " + table).toInt(); }
};

TEST_F(TSmenaTest, EmptyTableGetsShiftOneAndItStaysCurrent) {
    // The start found no shift and opened the first one.
    const std::optional<TSqlRows> rows =
        Sql().Select("SELECT ID, STATE, COMMENT, TIME_BEGIN, DATE_BEGIN, SUMMA FROM SMENS");
    ASSERT_TRUE(rows && rows->size() == 1);
    const TSqlRow& row = rows->first();
    EXPECT_EQ(row[0].toInt(), 1);
    EXPECT_EQ(row[1].toInt(), 0);
    EXPECT_EQ(row[2].toString(), "Авто создание смены");
    // Exact equality works because the clock has not moved since the start opened the shift.
    EXPECT_EQ(row[3].toDateTime(), Clock.Now());
    EXPECT_EQ(row[4].toDateTime(), Clock.Now());
    EXPECT_EQ(row[5].toInt(), 0);

    EXPECT_EQ(Block->GetCurrentSmena(), 1);
    EXPECT_EQ(RowCount("SMENS"), 1);
    // A newer open shift is the current one.
    Clock.Advance(1000);
    // The quotes in the comment would break a statement put together from plain text.
    const int second = Block->BeginSmenaDB("Новая 'смена'");
    EXPECT_EQ(Block->GetCurrentSmena(), second);
}

TEST_F(TSmenaTest, ShiftsOpenedInTheSameInstantGetTheirOwnNumbers) {
    // The clock stands still between the two calls, so the opening time cannot tell the shifts
    // apart and the returned numbers must.
    const int a = Block->BeginSmenaDB("a");
    const int b = Block->BeginSmenaDB("b");
    EXPECT_GT(a, 1);
    EXPECT_GT(b, a);
    EXPECT_EQ(Value("SELECT COMMENT FROM SMENS WHERE ID = ?", {a}).toString(), "a");
    EXPECT_EQ(Value("SELECT COMMENT FROM SMENS WHERE ID = ?", {b}).toString(), "b");
}

TEST_F(TSmenaTest, TimersRecordOpeningAndClosingSums) {
    const int smena = Block->GetCurrentSmena();
    // Posts 0 and 2 answered; post 1's sum is a minute old; post 3 never
    // answered.
    Block->RecordSmenaBeginSums(smena, {Post(600, 5), Post(999, 60), Post(400, 59.9), {}});
    Clock.Advance(3600 * 1000);
    // A reading counts while it is younger than a minute. At opening, 5 and 59.9 seconds pass and
    // exactly 60 does not: 600 + 400 = 1000 from two posts. At closing, post 1 is 61 seconds old
    // and is left out again: 1000 + 800 = 1800.
    EXPECT_EQ(Block->RecordSmenaEndSums(smena, {Post(1000, 1), Post(5000, 61), Post(800, 2), {}}),
              0);

    TSmena data;
    ASSERT_TRUE(Block->GetSmenaData(smena, data));
    // Closing sum less opening sum: 1800 - 1000.
    EXPECT_EQ(data.Summa, 800);
    EXPECT_EQ(data.State, 1);
    EXPECT_EQ(data.TimeEnd, Clock.NowValue());
    const std::optional<TSqlRows> shift =
        Sql().Select("SELECT SUMMA, NC_SUMMA_ALL_BEGIN, NC_SUMMA_ALL_END, "
                     "DEVICE_SUMMA_COUNT_BEGIN, DEVICE_SUMMA_COUNT_END FROM SMENS WHERE ID = ?",
                     {smena});
    ASSERT_TRUE(shift && shift->size() == 1);
    EXPECT_EQ(shift->first(), (TSqlRow{800, 1000, 1800, 2, 2}));

    const std::optional<TSqlRows> devices =
        Sql().Select("SELECT DEV_ID, SUMMA_BEGIN, SUMMA_END FROM SMENA_DEVICE WHERE SMENA_ID = ? "
                     "ORDER BY DEV_ID",
                     {smena});
    ASSERT_TRUE(devices.has_value());
    // The device number is the post's place in the list, so a post left out creates a gap and does
    // not renumber those after it.
    EXPECT_EQ(*devices, (TSqlRows{{0, 600, 1000}, {2, 400, 800}}));
    EXPECT_EQ(Block->GetSmenaBegniDeviceSumma(smena, 2), 400);
    // Post 1 has no row for this shift, and the reader answers 0.
    EXPECT_EQ(Block->GetSmenaBegniDeviceSumma(smena, 1), 0);

    // With the shift closed there is nothing left to close.
    EXPECT_EQ(Block->RecordSmenaEndSums(0, {Post(1, 1)}), 0);
    Block->RecordSmenaBeginSums(0, {Post(1, 1)});
    // The readings passed with shift number 0 are fresh, so it is the number that keeps them from
    // being stored.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM SMENA_DEVICE WHERE SMENA_ID <= 0").toInt(), 0);
}

TEST_F(TSmenaTest, EndSmenaTakesTheGivenSumOrTheDifference) {
    const int given = Block->BeginSmenaDB("");
    ASSERT_TRUE(Block->UpdateSmenaSummaDB(given, 0, 100, 1, ""));
    ASSERT_TRUE(Block->UpdateSmenaSummaDB(given, 1, 900, 1, R"({"summa_nal":"5"})"));
    // The second argument above tells opening (0) from closing (1), so the difference would be 900
    // - 100 = 800. The given 555 takes precedence.
    EXPECT_EQ(Block->EndSmenaDB(given, 555), 1);
    EXPECT_EQ(Value("SELECT SUMMA FROM SMENS WHERE ID = ?", {given}).toInt(), 555);
    // Nothing recorded at opening or closing: takings 0.
    const int bare = Block->BeginSmenaDB("");
    // A sum of 0 asks for the difference.
    EXPECT_EQ(Block->EndSmenaDB(bare, 0), 1);
    EXPECT_EQ(Value("SELECT SUMMA FROM SMENS WHERE ID = ?", {bare}).toInt(), 0);

    TSmena data;
    ASSERT_TRUE(Block->GetSmenaData(given, data));
    EXPECT_EQ(data.JsonData, R"({"summa_nal":"5"})");
    EXPECT_FALSE(Block->GetSmenaData(9999, data));
}

TEST_F(TSmenaTest, ClosedShiftReaders) {
    // Shift 1 stays open; three closed shifts an hour apart.
    QList<int> closed;
    for (int i = 0; i < 3; ++i) {
        Clock.Advance(3600 * 1000);
        const int id = Block->BeginSmenaDB(QString::number(i));
        // Only a closing sum is recorded and the missing opening counts as 0, so the takings are
        // 100, 200 and 300.
        Block->UpdateSmenaSummaDB(id, 1, 100 * (i + 1), 1, "{}");
        ASSERT_EQ(Block->EndSmenaDB(id, 0), 1);
        // Here -1 stands for the station as a whole, and the shifts get 10, 20 and 30.
        ASSERT_EQ(Block->ResetSummaDB(-1, id, 10 * (i + 1)), 1);
        closed.append(id);
    }
    // A counter reset of a device does not count as the station's.
    ASSERT_EQ(Block->ResetSummaDB(0, closed[2], 77), 1);

    // The shifts closed two hours, one hour and no time ago. The extra second keeps the one that
    // is exactly an hour old inside the range, and the newest comes first.
    const TArrSmen history = Block->GetSmensHistory(In(-3600 - 1));
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].Id, closed[2]);
    EXPECT_EQ(history[1].Id, closed[1]);
    EXPECT_EQ(history[0].Summa, 300);
    EXPECT_EQ(history[0].SummaRFID, 0);
    EXPECT_EQ(history[0].JsonData, "{}");

    const TArrSmen last = Block->GetLastIncassa();
    ASSERT_EQ(last.size(), 1);
    EXPECT_EQ(last[0].Id, closed[2]);

    // Runs from oldest to newest, the reverse of the history, and fills SummaRFID, which the
    // history leaves at 0. The last shift shows 30, untouched by the device reset of 77.
    const TArrSmen server = Block->GetSmensDataForServer(0);
    ASSERT_EQ(server.size(), 3);
    EXPECT_EQ(server[0].Id, closed[0]);
    EXPECT_EQ(server[0].SummaRFID, 10);
    EXPECT_EQ(server[2].SummaRFID, 30);

    // Leaves just the open shift 1, which must not be returned in place of a closed one.
    Exec("DELETE FROM SMENS WHERE STATE = 1");
    EXPECT_TRUE(Block->GetLastIncassa().isEmpty());
}

TEST_F(TSmenaTest, MainModeIsHandedToTheMainWindow) {
    QList<int> modes;
    TDataBlockHooks hooks;
    hooks.SetMainMode = [&](int mode) { modes.append(mode); };
    TDataBlock block(Settings(), Messages, hooks);
    for (int mode : {1, 2, 0, 3, -1}) {
        EXPECT_EQ(block.SetMainMode(mode), 0);
        EXPECT_EQ(block.MainMode(), mode);
    }
    // Modes 3 and -1 are stored and reported back like the rest but do not reach the hook.
    EXPECT_EQ(modes, (QList<int>{1, 2, 0}));
}

} // namespace
