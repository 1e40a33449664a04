/*
 * Runs the schema upgrade that a data block makes when it starts, against a Firebird test database
 * in several starting conditions, and checks what is left afterwards. A test prepares the database
 * with plain SQL, opens a block with DataModuleCreate, and then reads the version, the system
 * tables and the debug log. The first test compares the resulting columns with a fixed table in
 * both directions, so a missing column and a surplus one both fail. The others rewind the version
 * row, remove objects or block a write, and check which steps run, stop or are undone as a whole.
 */
#include "data/text_logs.h"
#include "database_fixture.h"

#include <QMap>
#include <QSet>

namespace {

// The final schema. Columns of the delivered base tables are checked by
// kind only (their lengths belong to the delivered file); every column that
// an upgrade step adds must carry exactly the declared type.
struct TExpectedColumn {
    const char* Table;
    const char* Column;
    // Compared as text with what DescribeColumn builds, so wording, order and single spaces count:
    // the type, then the default in upper case, then NOT NULL.
    const char* Type;
    // True demands the complete text. False demands only that the actual type begins with Type:
    // VARCHAR accepts VARCHAR(50) WIN1251, and INTEGER DEFAULT insists on a default but leaves its
    // value open.
    bool Exact;
};

// This has to be the complete list of columns outside the system tables. The first test takes each
// entry out of what the database reports and fails on whatever remains, so a step that adds a
// column needs a row here too. A column listed twice would be reported as missing the second time.
const TExpectedColumn kFinalSchema[] = {
    {"OPTIONS", "NAME", "VARCHAR(100) WIN1251", true},
    {"OPTIONS", "VAL", "VARCHAR(255) WIN1251", true},

    {"PAYMENTS", "ID", "INTEGER", false},
    {"PAYMENTS", "CREATED_TIME", "TIMESTAMP", false},
    {"PAYMENTS", "SUMMA", "INTEGER", false},
    {"PAYMENTS", "OPERATION", "INTEGER", false},
    {"PAYMENTS", "PAY_TYPE", "SMALLINT", false},
    {"PAYMENTS", "DEVICE_ID", "INTEGER", false},
    {"PAYMENTS", "NET_ADDR", "INTEGER", false},
    {"PAYMENTS", "MEMO", "VARCHAR", false},
    {"PAYMENTS", "CARD_NUMBER", "VARCHAR(100) WIN1251", true},
    {"PAYMENTS", "CARD_ID", "INTEGER DEFAULT 0", true},

    {"LOGS", "ID", "INTEGER", false},
    {"LOGS", "CREATED_TIME", "TIMESTAMP", false},
    {"LOGS", "EVENT_TYPE", "INTEGER", false},
    {"LOGS", "USER_ID", "INTEGER", false},
    {"LOGS", "INFO", "VARCHAR", false},
    {"LOGS", "WASHING_POS", "INTEGER DEFAULT 0", true},
    {"LOGS", "SRC_PAYMENT_ID", "INTEGER DEFAULT 0", true},

    {"RFID_CARDS", "ID", "INTEGER", false},
    {"RFID_CARDS", "CARD_ID", "VARCHAR", false},
    {"RFID_CARDS", "NAME", "VARCHAR", false},
    {"RFID_CARDS", "EMAIL", "VARCHAR(100) WIN1251 DEFAULT NULL", true},
    {"RFID_CARDS", "PHONE", "VARCHAR(20) WIN1251 DEFAULT NULL", true},
    {"RFID_CARDS", "SUMMA", "INTEGER", false},
    {"RFID_CARDS", "BONUS", "INTEGER DEFAULT 0", true},
    {"RFID_CARDS", "IS_ACTIVE", "INTEGER", false},
    {"RFID_CARDS", "USE_TYPE", "SMALLINT DEFAULT 0 NOT NULL", true},
    {"RFID_CARDS", "CARD_OPTIONS", "INTEGER DEFAULT 0", true},
    {"RFID_CARDS", "CASHBACK_CALC", "INTEGER DEFAULT 0", true},
    {"RFID_CARDS", "IS_DELETED", "INTEGER", false},
    {"RFID_CARDS", "CREATED_TIME", "TIMESTAMP", false},
    {"RFID_CARDS", "UPDATED_TIME", "TIMESTAMP", false},
    {"RFID_CARDS", "DELETED_TIME", "TIMESTAMP", false},

    {"SMENS", "ID", "INTEGER", false},
    {"SMENS", "DATE_BEGIN", "TIMESTAMP", false},
    {"SMENS", "TIME_BEGIN", "TIMESTAMP", false},
    {"SMENS", "TIME_END", "TIMESTAMP", false},
    {"SMENS", "STATE", "INTEGER", false},
    {"SMENS", "SUMMA", "INTEGER", false},
    {"SMENS", "COMMENT", "VARCHAR", false},
    {"SMENS", "NC_SUMMA_ALL_BEGIN", "INTEGER", false},
    {"SMENS", "NC_SUMMA_ALL_END", "INTEGER", false},
    {"SMENS", "DEVICE_SUMMA_COUNT_BEGIN", "INTEGER", false},
    {"SMENS", "DEVICE_SUMMA_COUNT_END", "INTEGER", false},
    {"SMENS", "JSON_DATA", "BLOB SUB_TYPE 1 SEGMENT SIZE 1024", true},

    {"SMENA_DEVICE", "ID", "INTEGER", false},
    {"SMENA_DEVICE", "SMENA_ID", "INTEGER", false},
    {"SMENA_DEVICE", "DEV_ID", "INTEGER", false},
    {"SMENA_DEVICE", "TIME_CREATE", "TIMESTAMP", false},
    {"SMENA_DEVICE", "SUMMA_BEGIN", "INTEGER", false},
    {"SMENA_DEVICE", "SUMMA_END", "INTEGER", false},
    {"SMENA_DEVICE", "TIME_END", "TIMESTAMP", false},

    {"USERS", "USER_ID", "INTEGER", false},
    {"USERS", "NAME", "VARCHAR", false},
    {"USERS", "PASSWORD", "VARCHAR", false},
    {"USERS", "ROLE", "INTEGER", false},
    {"USERS", "ACCESS_FLAGS", "INTEGER DEFAULT 0 NOT NULL", true},
    {"USERS", "UPDATED_TIME", "TIMESTAMP", false},

    {"ROBOT_TASKS", "ID", "INTEGER NOT NULL", true},
    {"ROBOT_TASKS", "CREATED_TIME", "TIMESTAMP", true},
    {"ROBOT_TASKS", "SUMMA", "DECIMAL(15,2)", true},
    {"ROBOT_TASKS", "OPERATION", "INTEGER", true},
    {"ROBOT_TASKS", "MEMO", "VARCHAR(255) WIN1251", true},
    {"ROBOT_TASKS", "DEVICE_ID", "SMALLINT", true},
    {"ROBOT_TASKS", "NET_ADDR", "SMALLINT DEFAULT 0", true},
    {"ROBOT_TASKS", "PAY_TYPE", "SMALLINT DEFAULT 0", true},
    {"ROBOT_TASKS", "CARD_NUMBER", "VARCHAR(100) WIN1251", true},
    {"ROBOT_TASKS", "CARD_ID", "INTEGER DEFAULT 0", true},
    {"ROBOT_TASKS", "AUTO_NUMBER", "VARCHAR(20) UTF8", true},
    {"ROBOT_TASKS", "STATE", "SMALLINT DEFAULT 0", true},
    {"ROBOT_TASKS", "UPDATE_TIME", "TIMESTAMP", true},

    {"REPORT_DATA", "ID", "INTEGER NOT NULL", true},
    {"REPORT_DATA", "DATA", "BLOB SUB_TYPE 1 SEGMENT SIZE 80", true},
    {"REPORT_DATA", "CREATED_TIME", "TIMESTAMP", true},

    // Created at every opening when missing, apart from the numbered steps.
    {"MONEY_IN_FLIGHT", "DEVICE_ID", "INTEGER NOT NULL", true},
    {"MONEY_IN_FLIGHT", "NET_ADDR", "SMALLINT DEFAULT 0", true},
    {"MONEY_IN_FLIGHT", "OPERATION", "SMALLINT DEFAULT 0", true},
    {"MONEY_IN_FLIGHT", "PAY_TYPE", "SMALLINT DEFAULT 0", true},
    {"MONEY_IN_FLIGHT", "SUMMA", "INTEGER DEFAULT 0", true},
    {"MONEY_IN_FLIGHT", "CMD_CONTROL", "SMALLINT DEFAULT", false},
    {"MONEY_IN_FLIGHT", "CARD_ID", "INTEGER DEFAULT 0", true},
    {"MONEY_IN_FLIGHT", "CARD_NUMBER", "VARCHAR(100) WIN1251", true},
    {"MONEY_IN_FLIGHT", "IN_FLIGHT", "SMALLINT DEFAULT 0", true},
    {"MONEY_IN_FLIGHT", "RETURN_COUNTER", "BIGINT DEFAULT", false},
    {"MONEY_IN_FLIGHT", "HELD_SUMMA", "INTEGER DEFAULT", false},
    {"MONEY_IN_FLIGHT", "TARGET_ID", "INTEGER DEFAULT", false},
    {"MONEY_IN_FLIGHT", "CREATED_TIME", "TIMESTAMP", true},
};

// Type of a column as Firebird's system tables describe it, in the words
// of a declaration.
QString DescribeColumn(const TSqlRow& row) {
    // The indexes follow the select list in ActualColumns: 2 type, 3 subtype, 4 length in
    // characters, 5 precision, 6 scale, 7 character set, 8 null flag, 9 default, 10 segment
    // length. Changing that list means changing the indexes here.
    const int type = row[2].toInt();
    const int subType = row[3].toInt();
    QString text;
    // The case values are Firebird's own codes from RDB$FIELD_TYPE.
    switch (type) {
    case 7:
        text = QStringLiteral("SMALLINT");
        break;
    case 8:
        text = QStringLiteral("INTEGER");
        break;
    case 16:
        // Plain 64-bit integers and scaled numbers share code 16, and the subtype tells them
        // apart. Firebird stores the scale as a negative number, hence the minus: precision 15
        // with scale -2 gives DECIMAL(15,2).
        text = subType == 2
                   ? QStringLiteral("DECIMAL(%1,%2)").arg(row[5].toInt()).arg(-row[6].toInt())
               : subType == 1
                   ? QStringLiteral("NUMERIC(%1,%2)").arg(row[5].toInt()).arg(-row[6].toInt())
                   : QStringLiteral("BIGINT");
        break;
    case 35:
        text = QStringLiteral("TIMESTAMP");
        break;
    case 37:
        // The length is counted in characters and not in bytes, so a UTF8 column for 20 characters
        // reads VARCHAR(20) UTF8 whatever space it takes up.
        text = QStringLiteral("VARCHAR(%1) %2").arg(row[4].toInt()).arg(row[7].toString());
        break;
    case 261:
        text = QStringLiteral("BLOB SUB_TYPE %1 SEGMENT SIZE %2").arg(subType).arg(row[10].toInt());
        break;
    default:
        // A code without a case is shown by its number, so the comparison fails with a text that
        // names the code.
        text = QStringLiteral("TYPE %1").arg(type);
    }
    // Firebird keeps the default as source text with the word DEFAULT in it, so it can be appended
    // as it is. Upper case removes differences in how a step spelled it. A column without a
    // default yields an empty string and adds nothing.
    const QString defaultSource = row[9].toString().trimmed();
    if (!defaultSource.isEmpty()) {
        text += ' ' + defaultSource.toUpper();
    }
    // Added last, because the expected texts have it there: SMALLINT DEFAULT 0 NOT NULL.
    if (row[8].toInt() != 0) {
        text += QStringLiteral(" NOT NULL");
    }
    return text;
}

// Adds two readers of Firebird's system tables to the database fixture, so the tests can judge the
// schema without asking the data block about it.
class TSchemaUpgradeTest : public TDatabaseTest {
protected:
    // Table.column -> declared type, read back from the database.
    QMap<QString, QString> ActualColumns() {
        // A column's type is stored with the domain named in RDB$FIELD_SOURCE, hence the join to
        // RDB$FIELDS. Default and null flag can be set on the column or on the domain, and
        // COALESCE lets the column's own setting win. Character sets need the left join, since
        // numbers and timestamps have none and an inner join would lose those columns. System
        // names are padded with blanks, which TRIM removes so that the keys match. The default
        // source is a blob and is cast to text.
        const std::optional<TSqlRows> rows = Sql().Select(QStringLiteral(
            "SELECT TRIM(rf.RDB$RELATION_NAME), TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
            "f.RDB$FIELD_SUB_TYPE, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_PRECISION, "
            "f.RDB$FIELD_SCALE, TRIM(cs.RDB$CHARACTER_SET_NAME), "
            "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), "
            "CAST(COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE) AS VARCHAR(200)), "
            "f.RDB$SEGMENT_LENGTH "
            "FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$RELATIONS r ON r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "LEFT JOIN RDB$CHARACTER_SETS cs ON cs.RDB$CHARACTER_SET_ID = f.RDB$CHARACTER_SET_ID "
            "WHERE COALESCE(r.RDB$SYSTEM_FLAG, 0) = 0"));
        // A failed query is reported here and then treated as a result without rows, so the loop
        // does not touch an empty optional.
        EXPECT_TRUE(rows.has_value());
        QMap<QString, QString> columns;
        for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
            columns.insert(row[0].toString() + '.' + row[1].toString(), DescribeColumn(row));
        }
        return columns;
    }

    // Collects the first column of a query as a set, so order and repetition do not matter to the
    // comparison. The names are trimmed because system tables pad them. A failed query gives an
    // empty set, which the checks in the first test then report as missing names.
    QSet<QString> Names(const QString& sql) {
        QSet<QString> names;
        for (const TSqlRow& row : Sql().Select(sql).value_or(TSqlRows{})) {
            names.insert(row.first().toString().trimmed());
        }
        return names;
    }
};

TEST_F(TSchemaUpgradeTest, VersionZeroReachesTheFinalSchemaInOneStart) {
    {
        // The inner scope destroys the block before the log and the system tables are read.
        auto block = MakeDataBlock();
        block->DataModuleCreate();
        ASSERT_TRUE(Messages.DatabaseErrors.isEmpty())
            << Messages.DatabaseErrors.join(' ').toStdString();
        EXPECT_EQ(block->GetOption("DB_VERSION"), "14");
        EXPECT_EQ(block->GetDBVersion(), 14);
    }
    const QStringList debug = DebugLogLines();
    // The order matters, since the collected lines are compared as a list. Lines with other
    // endings are passed over.
    const QStringList expectedLog = {"DB version: 0",
                                     "DB update to: 8",
                                     "DB updated to: 8 - successfull!",
                                     "DB update to: 9",
                                     "DB updated to: 9 - successfull!",
                                     "DB updated to: 10 - successfull!",
                                     "DB update to: 11",
                                     "DB updated to: 11 - successfull!",
                                     "DB update to: 12",
                                     "DB updated to: 12 - successfull!",
                                     "DB update to: 13",
                                     "DB updated to: 13 - successfull!",
                                     "DB update to: 14",
                                     "DB updated to: 14 - successfull!"};
    QStringList upgradeLines;
    for (const QString& line : debug) {
        for (const QString& text : expectedLog) {
            // Matching the end skips whatever the logger puts before the text. No two expected
            // texts can match the same line: "DB updated to: 8 - successfull!" does not end in "DB
            // update to: 8".
            if (line.endsWith(' ' + text)) {
                upgradeLines.append(text);
            }
        }
    }
    EXPECT_EQ(upgradeLines, expectedLog);

    QMap<QString, QString> actual = ActualColumns();
    for (const TExpectedColumn& column : kFinalSchema) {
        const QString key = QString(column.Table) + '.' + column.Column;
        // Stops the test here, because taking an absent key would return an empty type and add a
        // second, misleading failure.
        ASSERT_TRUE(actual.contains(key)) << "missing column " << key.toStdString();
        // Taking the entry out, and not just reading it, is what makes the check for unexpected
        // columns after the loop work.
        const QString type = actual.take(key);
        if (column.Exact) {
            EXPECT_EQ(type, column.Type) << key.toStdString();
        } else {
            EXPECT_TRUE(type.startsWith(column.Type))
                << key.toStdString() << ": " << type.toStdString();
        }
    }
    EXPECT_TRUE(actual.isEmpty()) << "unexpected columns: "
                                  << QStringList(actual.keys()).join(", ").toStdString();

    const QSet<QString> indexes =
        Names("SELECT RDB$INDEX_NAME FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
    for (const char* name :
         {"OPTIONS_NAME", "PK_ROBOT_TASKS_1", "ROBOT_TASKS_IDX1", "ROBOT_TASKS_IDX2",
          "ROBOT_TASKS_IDX3", "ROBOT_TASKS_IDX4", "ROBOT_TASKS_IDX5", "REPORT_DATA_IDX1"}) {
        // Tests for presence only, so further indexes, such as those Firebird makes for
        // constraints, do no harm.
        EXPECT_TRUE(indexes.contains(name)) << name;
    }
    // The constraint and the index behind it have different names, so the index is looked up
    // through the constraint.
    EXPECT_EQ(
        Value(
            "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$RELATION_CONSTRAINTS "
            "WHERE RDB$CONSTRAINT_NAME = 'PK_ROBOT_TASKS' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")
            .toString(),
        "PK_ROBOT_TASKS_1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_NAME = "
                    "'PK_REPORT_DATA' AND RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'")
                  .toInt(),
              1);
    // Before-insert triggers (type 1) at position 0.
    EXPECT_EQ(
        Names("SELECT RDB$TRIGGER_NAME FROM RDB$TRIGGERS WHERE RDB$TRIGGER_TYPE = 1 AND "
              "RDB$TRIGGER_SEQUENCE = 0 AND RDB$RELATION_NAME IN ('ROBOT_TASKS', 'REPORT_DATA')"),
        (QSet<QString>{"ROBOT_TASKS_BI0", "REPORT_DATA_BI"}));

    // Robot tasks draw their keys from the payments generator; report rows
    // from their own.
    Exec("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA) VALUES (CURRENT_TIMESTAMP, 1)");
    // This insert stands between two payments on purpose: with a shared generator it uses up a
    // number, and the second payment shows the gap.
    Exec("INSERT INTO ROBOT_TASKS (CREATED_TIME, SUMMA) VALUES (CURRENT_TIMESTAMP, 150)");
    Exec("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA) VALUES (CURRENT_TIMESTAMP, 2)");
    Exec("INSERT INTO REPORT_DATA (DATA, CREATED_TIME) VALUES ('{}', CURRENT_TIMESTAMP)");
    // The starting value of the generator is left open and the others are measured from it. If the
    // first payment got 1, the task must have 2 and the second payment 3; with separate generators
    // the second payment would have 2.
    const int firstPayment = Value("SELECT ID FROM PAYMENTS WHERE SUMMA = 1").toInt();
    EXPECT_EQ(Value("SELECT ID FROM ROBOT_TASKS").toInt(), firstPayment + 1);
    EXPECT_EQ(Value("SELECT ID FROM PAYMENTS WHERE SUMMA = 2").toInt(), firstPayment + 2);
    // The three inserts before it have not moved this generator, so the first report row gets 1.
    EXPECT_EQ(Value("SELECT ID FROM REPORT_DATA").toInt(), 1);
}

TEST_F(TSchemaUpgradeTest, CurrentVersionRunsNoStep) {
    UpgradeToCurrent();
    // Upgrade lines from the preparation would fail the check below if they were among the lines
    // it reads.
    Logs().Close();
    {
        auto block = MakeDataBlock();
        block->DataModuleCreate();
        EXPECT_EQ(block->GetDBVersion(), 14);
    }
    for (const QString& line : DebugLogLines()) {
        // Broader than the match in the first test: even a line that merely names the version
        // would count as a sign that the upgrade was entered.
        EXPECT_FALSE(line.contains("DB ")) << line.toStdString();
    }
    // Called directly, it only names the version.
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    EXPECT_EQ(block->UpdateDBStructure(14), 0);
    EXPECT_EQ(block->GetDBVersion(), 14);
}

TEST_F(TSchemaUpgradeTest, VersionTenThatHoldsTheInFlightTableKeepsItsRows) {
    // Earlier builds of version 10 created the table at every opening.
    UpgradeToCurrent();
    // The three columns are removed to give the table its earlier shape, while the rest of the
    // schema stays final. The steps from 10 to 14 therefore have to get along with objects that
    // exist already and still add what is missing here.
    Exec("ALTER TABLE MONEY_IN_FLIGHT DROP RETURN_COUNTER");
    Exec("ALTER TABLE MONEY_IN_FLIGHT DROP HELD_SUMMA");
    Exec("ALTER TABLE MONEY_IN_FLIGHT DROP TARGET_ID");
    Exec("UPDATE OPTIONS SET VAL = '10' WHERE NAME = 'DB_VERSION'");
    // Written while the table lacks the three columns, so this row carries no return count.
    Exec("INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, SUMMA, IN_FLIGHT) VALUES (3, 150, 1)");
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    EXPECT_EQ(block->GetDBVersion(), 14);
    EXPECT_EQ(
        Value("SELECT SUMMA FROM MONEY_IN_FLIGHT WHERE DEVICE_ID = 3 AND IN_FLIGHT = 1").toInt(),
        150);
    const auto inFlight = block->GetMoneyInFlightDB();
    // Guards the call to first() below, which must not be made on an empty list.
    ASSERT_TRUE(inFlight && inFlight->size() == 1);
    // A row from before the column existed is reported as -1, which keeps it distinct from a
    // recorded count of 0.
    EXPECT_EQ(inFlight->first().ReturnCounter, -1)
        << "a return recorded before the count was kept is decided without it";
}

TEST_F(TSchemaUpgradeTest, VersionSevenWithRobotTasksStopsAtSeven) {
    UpgradeToCurrent();
    // The schema holds ROBOT_TASKS already while the version row says 7.
    Exec("UPDATE OPTIONS SET VAL = '7' WHERE NAME = 'DB_VERSION'");
    // Emptied so that the count at the end of the test sees just the start event of the start that
    // follows.
    Exec("DELETE FROM LOGS");
    Logs().Close();
    {
        auto block = MakeDataBlock();
        block->DataModuleCreate();
        EXPECT_EQ(block->GetDBVersion(), 7);
        // The result is 0 although the step fails, the same as in the call with the current
        // version where there is nothing to do. GetDBVersion is what tells the two apart.
        EXPECT_EQ(block->UpdateDBStructure(7), 0);
    }
    QStringList upgradeLines;
    for (const QString& line : DebugLogLines()) {
        // Drops what precedes the text and keeps the whole rest, so an unexpected line with "DB "
        // in it would show up in the list.
        const int at = line.indexOf("DB ");
        if (at >= 0) {
            upgradeLines.append(line.mid(at));
        }
    }
    // The three lines appear twice: once from the start and once from the direct call to
    // UpdateDBStructure. No line for step 9 follows, because a failed step ends the run.
    EXPECT_EQ(upgradeLines,
              (QStringList{"DB version: 7", "DB update to: 8", "DB update to: 8 - ERROR!",
                           "DB version: 7", "DB update to: 8", "DB update to: 8 - ERROR!"}));
    // The start goes on: the start event is written.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = 1").toInt(), 1);
}

TEST_F(TSchemaUpgradeTest, FailedStepLeavesNothingBehindAndIsRetriedNextStart) {
    // A base database without RFID_CARDS makes step 0 -> 1 fail after it has
    // created OPTIONS in the same transaction.
    Exec("DROP TABLE RFID_CARDS");
    {
        auto block = MakeDataBlock();
        block->DataModuleCreate();
        // With OPTIONS rolled back there is no version row, and the version counts as 0.
        EXPECT_EQ(block->GetDBVersion(), 0);
    }
    // Firebird's table definitions take part in transactions, so the table made earlier in the
    // failed step disappears with it.
    EXPECT_EQ(
        Value("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OPTIONS'").toInt(), 0);
    // Restores the base columns and leaves out those marked exact for RFID_CARDS in the expected
    // schema, such as USE_TYPE and BONUS, because adding them is the work of the steps.
    Exec("CREATE TABLE RFID_CARDS (ID INTEGER NOT NULL, CARD_ID VARCHAR(50), NAME VARCHAR(255), "
         "SUMMA INTEGER, IS_ACTIVE INTEGER, IS_DELETED INTEGER, CREATED_TIME TIMESTAMP, "
         "UPDATED_TIME TIMESTAMP, DELETED_TIME TIMESTAMP)");
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    EXPECT_EQ(block->GetDBVersion(), 14);
}

TEST_F(TSchemaUpgradeTest, AStepWhoseVersionRowFailsIsUndoneAndRunsAgain) {
    {
        auto block = MakeDataBlock();
        block->DataModuleCreate();
    }
    // Back to version 4, with the columns of step 4 -> 5 gone, and a trigger
    // that refuses only the version row of that step.
    Exec("UPDATE OPTIONS SET VAL = '4' WHERE NAME = 'DB_VERSION'");
    // Only what step 4 -> 5 adds is removed. Objects of later steps stay, which is why the last
    // start of this test ends at 5 and not at 14.
    Exec("ALTER TABLE LOGS DROP WASHING_POS, DROP SRC_PAYMENT_ID");
    Exec("ALTER TABLE PAYMENTS DROP CARD_NUMBER, DROP CARD_ID");
    Exec("CREATE EXCEPTION NO_VERSION 'version row refused'");
    Exec("CREATE TRIGGER REFUSE_VERSION FOR OPTIONS ACTIVE BEFORE UPDATE POSITION 0 AS "
         "BEGIN IF (NEW.VAL = '5') THEN EXCEPTION NO_VERSION; END");
    // Restricting the tables matters, since CARD_ID and CARD_NUMBER also occur in others such as
    // ROBOT_TASKS. A result of 0 means the step is undone and 4 that it is complete; anything
    // between would be a step half done.
    const auto columnCount = [&] {
        return Value("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$FIELD_NAME IN "
                     "('WASHING_POS', 'SRC_PAYMENT_ID', 'CARD_NUMBER', 'CARD_ID') AND "
                     "RDB$RELATION_NAME IN ('LOGS', 'PAYMENTS')")
            .toInt();
    };
    {
        auto block = MakeDataBlock();
        block->DataModuleCreate();
        EXPECT_EQ(block->GetDBVersion(), 4);
    }
    EXPECT_EQ(columnCount(), 0) << "the step is undone with its version row";

    Exec("DROP TRIGGER REFUSE_VERSION");
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    // Step 4 -> 5 now runs whole; the next step stops on the objects of the
    // later versions this database still holds.
    EXPECT_EQ(block->GetDBVersion(), 5);
    EXPECT_EQ(columnCount(), 4);
}

TEST_F(TSchemaUpgradeTest, FirstStepDoneWithoutItsVersionRowCompletesOnTheNextStart) {
    // Step 0 -> 1 committed, then its version row could not be written.
    Exec("CREATE TABLE OPTIONS (NAME VARCHAR(100), VAL VARCHAR(255))");
    // Together with the table above and the column below, this is what step 0 -> 1 leaves behind.
    // No version row is inserted, so nothing tells the next start that the step was done; it has
    // to accept these objects and go on, unlike step 7 -> 8, which stops at an existing
    // ROBOT_TASKS.
    Exec("CREATE INDEX OPTIONS_NAME ON OPTIONS (NAME)");
    Exec("ALTER TABLE RFID_CARDS ADD USE_TYPE SMALLINT DEFAULT 0 NOT NULL");
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    EXPECT_EQ(block->GetDBVersion(), 14);
}

} // namespace
