/*
 * Checks that named options are stored one row per name, and how the schema version is read from
 * one of them. Values go in and out through the data module, while row counts come from the
 * fixture's own connection. The last test damages the stored version and then drops the table.
 */
#include "database_fixture.h"

namespace {

class TOptionsTest : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        Block = MakeDataBlock();
        Block->DataModuleCreate();
        ASSERT_TRUE(Block->IsConnected());
    }

    int Rows(const QString& name) {
        return Value("SELECT COUNT(*) FROM OPTIONS WHERE NAME = ?", {name}).toInt();
    }

    std::unique_ptr<TDataBlock> Block;
};

TEST_F(TOptionsTest, SetThenGetKeepsOneRowPerName) {
    // An option that was never set reads as an empty string, the same as one set to "".
    EXPECT_EQ(Block->GetOption("LAST_RESET_STAT_1"), "");
    EXPECT_TRUE(Block->SetOption("LAST_RESET_STAT_1", "46000.5"));
    EXPECT_TRUE(Block->SetOption("LAST_RESET_STAT_1", "Сброс 'ручной'"));
    EXPECT_EQ(Block->GetOption("LAST_RESET_STAT_1"), "Сброс 'ручной'");
    EXPECT_EQ(Rows("LAST_RESET_STAT_1"), 1);
    // A name that looks like SQL is only a name.
    EXPECT_TRUE(Block->SetOption("X' OR '1'='1", "v"));
    EXPECT_EQ(Block->GetOption("X' OR '1'='1"), "v");
    EXPECT_EQ(Block->GetOption("LAST_RESET_STAT_1"), "Сброс 'ручной'");
}

TEST_F(TOptionsTest, EmptyValueIsUpdatedNotDuplicated) {
    EXPECT_TRUE(Block->SetOption("LAST_CASHBACK", ""));
    // Since an empty value reads like a missing option, whether to insert or update has to depend
    // on the row itself; otherwise this call would add a second row.
    EXPECT_TRUE(Block->SetOption("LAST_CASHBACK", "46100"));
    EXPECT_EQ(Rows("LAST_CASHBACK"), 1);
    EXPECT_EQ(Block->GetOption("LAST_CASHBACK"), "46100");
}

TEST_F(TOptionsTest, VersionIsZeroWhenUnreadable) {
    EXPECT_EQ(Block->GetDBVersion(), TDataBlock::kDBVersion);
    EXPECT_TRUE(Block->SetOption("DB_VERSION", "junk"));
    // Text that is not a number and a missing table both read as version 0, the same as a fresh
    // base database.
    EXPECT_EQ(Block->GetDBVersion(), 0);
    Exec("DROP TABLE OPTIONS");
    EXPECT_EQ(Block->GetDBVersion(), 0);
    EXPECT_FALSE(Block->SetOption("DB_VERSION", "10"));
}

} // namespace
