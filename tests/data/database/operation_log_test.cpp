/*
 * Writes operation log entries through AddLogDB and checks that texts arrive unchanged, that a
 * failed write is reported as false and that several threads can write through one data module.
 * Each test starts with an upgraded database and an empty LOGS table. Results are read with the
 * fixture's separate connection, so only committed rows are seen.
 */
#include "database_fixture.h"

#include <QThread>
#include <thread>

namespace {

class TOperationLogTest : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        Block = MakeDataBlock();
        Block->DataModuleCreate();
        ASSERT_TRUE(Block->IsConnected());
        // The tests expect exact row counts, so anything logged while the module was created is
        // removed first.
        Exec("DELETE FROM LOGS");
    }

    std::unique_ptr<TDataBlock> Block;
};

struct TTextCase {
    const char* Name;
    const char* Text;
};

void PrintTo(const TTextCase& c, std::ostream* out) {
    *out << c.Name;
}

class TOperationLogTextTest : public TOperationLogTest,
                              public testing::WithParamInterface<TTextCase> {};

TEST_P(TOperationLogTextTest, TextIsStoredExactly) {
    const QString text = QString::fromUtf8(GetParam().Text);
    ASSERT_TRUE(Block->AddLogDB(6, text, 102, 4711));
    const std::optional<TSqlRows> rows = Sql().Select(
        "SELECT EVENT_TYPE, INFO, USER_ID, SRC_PAYMENT_ID, CREATED_TIME, WASHING_POS FROM LOGS");
    // Exactly one row also proves that text shaped like SQL was stored as data: had it run as a
    // statement, the row would be gone.
    ASSERT_TRUE(rows && rows->size() == 1);
    const TSqlRow& row = rows->first();
    EXPECT_EQ(row[0].toInt(), 6);
    EXPECT_EQ(row[1].toString(), text);
    EXPECT_EQ(row[2].toInt(), 102);
    EXPECT_EQ(row[3].toInt(), 4711);
    EXPECT_EQ(row[4].toDateTime(), Clock.Now());
    // AddLogDB was given no washing position, and the column then reads as 0.
    EXPECT_EQ(row[5].toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TOperationLogTextTest,
    testing::Values(TTextCase{"Cyrillic", "Оплата Пост №3: 150 руб."},
                    TTextCase{"Apostrophes", "Состояние: 'Авария' насоса"},
                    TTextCase{"DoubledApostrophes", "O'Brien's ''card''"},
                    TTextCase{"LooksLikeSql", "'); DELETE FROM LOGS; --"},
                    TTextCase{"WholeAlphabet", "Ёлка ёж ЪЬЭЮЯ абвгдежзийклмнопрстуфхцчшщъыьэюя"},
                    TTextCase{"QuotesAndBackslash", "\"кавычки\" и \\ обратная черта"},
                    TTextCase{"Empty", ""}),
    [](const testing::TestParamInfo<TTextCase>& info) { return std::string(info.param.Name); });

TEST_F(TOperationLogTest, FailureComesBackAsResult) {
    Exec("DROP TABLE LOGS");
    EXPECT_FALSE(Block->AddLogDB(4, "Оплата картой"));
    // Text the column's character set cannot hold is refused, not mangled.
    Exec("CREATE TABLE LOGS (ID INTEGER, CREATED_TIME TIMESTAMP, EVENT_TYPE INTEGER, "
         "USER_ID INTEGER, INFO VARCHAR(100), SRC_PAYMENT_ID INTEGER)");
    // 200 characters do not fit VARCHAR(100), and the whole entry is refused, not cut short.
    EXPECT_FALSE(Block->AddLogDB(4, QString(200, QChar(u'ж'))));
    // The limit counts characters, not bytes: these 100 Cyrillic letters take 200 bytes in UTF-8
    // and are accepted.
    EXPECT_TRUE(Block->AddLogDB(4, QString(100, QChar(u'ж'))));
}

TEST_F(TOperationLogTest, TextsArriveIntactInEveryCharacterSet) {
    const QString plate = QStringLiteral("А123ВС77");
    const QString memo = QStringLiteral("Мойка 'Люкс'");
    Exec("INSERT INTO ROBOT_TASKS (CREATED_TIME, AUTO_NUMBER, MEMO) VALUES (?, ?, ?)",
         {Clock.Now(), plate, memo});
    const std::optional<TSqlRows> rows = Sql().Select("SELECT AUTO_NUMBER, MEMO FROM ROBOT_TASKS");
    ASSERT_TRUE(rows && rows->size() == 1);
    EXPECT_EQ(rows->first()[0].toString(), plate);
    EXPECT_EQ(rows->first()[1].toString(), memo);
    // A UTF8 column also keeps what WIN1251 has no room for.
    Exec("UPDATE ROBOT_TASKS SET AUTO_NUMBER = ?", {QStringLiteral("Ω€✓")});
    // The column is read back as Unicode, so symbols from outside the Cyrillic code page come
    // through too.
    EXPECT_EQ(Value("SELECT AUTO_NUMBER FROM ROBOT_TASKS").toString(), QStringLiteral("Ω€✓"));
}

TEST_F(TOperationLogTest, OtherThreadsWriteThroughTheirOwnConnection) {
    constexpr int kRows = 25;
    // Written only by the worker and read only after wait() has returned, so a plain int is
    // enough. The main thread counts its failures in a variable of its own.
    int failures = 0;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int i = 0; i < kRows; ++i) {
            failures += Block->AddLogDB(11, "поток", 1, i) ? 0 : 1;
        }
    }));
    // From here both threads write at the same time through the same Block.
    worker->start();
    int mainFailures = 0;
    for (int i = 0; i < kRows; ++i) {
        mainFailures += Block->AddLogDB(11, "главный", 2, i) ? 0 : 1;
    }
    ASSERT_TRUE(worker->wait(60000));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mainFailures, 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOGS WHERE USER_ID = 1 AND INFO = 'поток'").toInt(),
              kRows);
    // Ids must not repeat between the two connections: 25 + 25 rows give 50 distinct values.
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT ID) FROM LOGS").toInt(), 2 * kRows);
    // The finished thread's connection is gone; the module still works.
    EXPECT_TRUE(Block->AddLogDB(11, "после", 2, 0));
    // Threads not started through Qt work the same way, one after another.
    for (int round = 0; round < 3; ++round) {
        bool written = false;
        // Joined before the next round begins, so each round has a new thread while the connection
        // of the previous one is no longer in use. The join also makes `written` readable here.
        std::thread plain([&] { written = Block->AddLogDB(11, "std::thread", 3, round); });
        plain.join();
        EXPECT_TRUE(written) << round;
    }
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOGS WHERE USER_ID = 3").toInt(), 3);
}

} // namespace
