/*
 * Exercises transactions on two live connections to one database, then the rule that tells server
 * paths from local ones. The conflict tests go through UpdateAgainst, where the second connection
 * changes row K inside the first one's open transaction. They compare the number of attempts and
 * the value left in K, which SetUp seeds with '0'. The path tests need no database and run from a
 * table of cases.
 */
#include "data/database/database_path.h"
#include "database_fixture.h"

namespace {

class TDbConnectionTest : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        // The OPTIONS table must be in place before row K can be inserted, and K before either
        // connection updates it.
        UpgradeToCurrent();
        Exec("INSERT INTO OPTIONS (NAME, VAL) VALUES ('K', '0')");
        QString error;
        ASSERT_TRUE(Other.Open({DatabaseFile, "SYSDBA", QString()}, &error)) << error.toStdString();
    }

    // A transaction of the test's connection that changes row K; while
    // `conflictingAttempts` lasts, another connection changes the row after
    // the transaction began.
    bool UpdateAgainst(int conflictingAttempts, int* attempts) {
        // Run calls this body once per attempt, so the counter tells how often the transaction was
        // started. With conflictingAttempts = 1, attempt 1 meets a change made by Other and fails,
        // then attempt 2 meets none and commits 'mine'.
        return Sql().Run([&](TDbTransaction& transaction) {
            ++*attempts;
            if (*attempts <= conflictingAttempts) {
                // Exec on Other commits by itself, so the change is already in place when the next
                // statement touches the same row.
                EXPECT_TRUE(Other.Exec("UPDATE OPTIONS SET VAL = 'other' WHERE NAME = 'K'"));
            }
            return transaction.Exec("UPDATE OPTIONS SET VAL = 'mine' WHERE NAME = 'K'");
        });
    }

    TDbConnection Other;
};

TEST_F(TDbConnectionTest, UpdateConflictIsRetried) {
    int attempts = 0;
    EXPECT_TRUE(UpdateAgainst(1, &attempts));
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(Value("SELECT VAL FROM OPTIONS WHERE NAME = 'K'").toString(), "mine");
}

TEST_F(TDbConnectionTest, LastingConflictGivesUp) {
    int attempts = 0;
    // 100 outlasts the retry limit, so each attempt conflicts and the last committed value is the
    // one from Other.
    EXPECT_FALSE(UpdateAgainst(100, &attempts));
    EXPECT_EQ(attempts, TDbConnection::kConflictAttempts);
    EXPECT_EQ(Value("SELECT VAL FROM OPTIONS WHERE NAME = 'K'").toString(), "other");
}

TEST_F(TDbConnectionTest, BodyFailureRollsBackEverything) {
    int attempts = 0;
    // The first statement succeeds and the second fails for a reason other than a conflict. Run
    // therefore makes no second attempt, and the '1' already written is undone.
    EXPECT_FALSE(Sql().Run([&](TDbTransaction& transaction) {
        ++attempts;
        return transaction.Exec("UPDATE OPTIONS SET VAL = '1' WHERE NAME = 'K'") &&
               transaction.Exec("INSERT INTO NO_SUCH_TABLE VALUES (1)");
    }));
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(Value("SELECT VAL FROM OPTIONS WHERE NAME = 'K'").toString(), "0");
}

TEST_F(TDbConnectionTest, InnerRunJoinsTheOuterTransaction) {
    EXPECT_FALSE(Sql().Run([&](TDbTransaction&) {
        // The inner statement reports success, yet its change depends on the outer body: returning
        // false there takes K back to '0'.
        EXPECT_TRUE(Sql().Exec("UPDATE OPTIONS SET VAL = '2' WHERE NAME = 'K'"));
        return false;
    }));
    EXPECT_EQ(Value("SELECT VAL FROM OPTIONS WHERE NAME = 'K'").toString(), "0");
}

TEST_F(TDbConnectionTest, ClosedConnectionFailsEveryOperation) {
    Other.Close();
    QString error;
    EXPECT_FALSE(Other.Exec("UPDATE OPTIONS SET VAL = '3'", {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(Other.Select("SELECT VAL FROM OPTIONS").has_value());
}

struct TPathCase {
    const char* Path;
    bool OnServer;
};

void PrintTo(const TPathCase& c, std::ostream* out) {
    *out << c.Path;
}

class TDatabasePathTest : public testing::TestWithParam<TPathCase> {};

// A colon alone does not decide the answer: "C:/Wash" and "./data:x" are local, while
// "server:/srv" is not. Nor does a slash before the colon, as "server/3051:" is still a server
// path.
TEST_P(TDatabasePathTest, ServerPathsAreTold) {
    EXPECT_EQ(IsServerDatabasePath(GetParam().Path), GetParam().OnServer) << GetParam().Path;
}

INSTANTIATE_TEST_SUITE_P(Paths, TDatabasePathTest,
                         testing::Values(TPathCase{"/srv/wash/database.fdb", false},
                                         TPathCase{"C:\\Wash\\database.fdb", false},
                                         TPathCase{"C:/Wash/database.fdb", false},
                                         TPathCase{"database.fdb", false},
                                         TPathCase{"./data:x/database.fdb", false},
                                         TPathCase{"server:/srv/wash/database.fdb", true},
                                         TPathCase{"192.168.0.10:C:\\Wash\\database.fdb", true},
                                         TPathCase{"server/3051:/srv/database.fdb", true},
                                         TPathCase{"inet://server/srv/database.fdb", true}));

} // namespace
