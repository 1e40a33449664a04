// Upgrade of the database schema, one step per version, up to kDBVersion.
#include "data/database/data_block.h"
#include "data/text_logs.h"

#include <QStringList>
#include <array>

namespace {

// How a step reports itself in the debug log.
enum class TStepLog {
    None,    // silent
    Outcome, // only the outcome
    Full,    // before the step and its outcome
};

struct TUpgradeStep {
    TStepLog Log;
    QStringList Statements;
    // Per statement (when given), a count that is above 0 once the statement
    // has taken effect: such a statement is skipped, so the step can run
    // again after it committed without its version row.
    QStringList AppliedChecks = {};
};

// Step i brings the schema from version i to version i + 1. The statements
// of a step and its version row are one transaction: a failing step leaves
// nothing behind, and a step that committed is never run again. Only the
// first step cannot write its version in its own transaction (its table
// OPTIONS cannot take rows in the transaction that creates it): it writes the
// version after committing, and skips what it finds done when run again.
const std::array<TUpgradeStep, TDataBlock::kDBVersion>& UpgradeSteps() {
    static const std::array<TUpgradeStep, TDataBlock::kDBVersion> steps{{
        // 0 -> 1
        {TStepLog::None,
         {QStringLiteral("CREATE TABLE OPTIONS (NAME VARCHAR(100), VAL VARCHAR(255))"),
          QStringLiteral("CREATE INDEX OPTIONS_NAME ON OPTIONS (NAME)"),
          QStringLiteral("ALTER TABLE RFID_CARDS ADD USE_TYPE SMALLINT DEFAULT 0 NOT NULL")},
         {QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'OPTIONS'"),
          QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'OPTIONS_NAME'"),
          QStringLiteral(
              "SELECT COUNT(*) FROM RDB$RELATION_FIELDS "
              "WHERE RDB$RELATION_NAME = 'RFID_CARDS' AND RDB$FIELD_NAME = 'USE_TYPE'")}},
        // 1 -> 2
        {TStepLog::None,
         {QStringLiteral("ALTER TABLE RFID_CARDS "
                         "ADD EMAIL VARCHAR(100) CHARACTER SET WIN1251 DEFAULT NULL, "
                         "ADD PHONE VARCHAR(20) CHARACTER SET WIN1251 DEFAULT NULL")}},
        // 2 -> 3
        {TStepLog::None,
         {QStringLiteral("ALTER TABLE RFID_CARDS ADD CARD_OPTIONS INTEGER DEFAULT 0")}},
        // 3 -> 4
        {TStepLog::None, {QStringLiteral("ALTER TABLE RFID_CARDS ADD BONUS INTEGER DEFAULT 0")}},
        // 4 -> 5
        {TStepLog::None,
         {QStringLiteral("ALTER TABLE LOGS ADD WASHING_POS INTEGER DEFAULT 0, "
                         "ADD SRC_PAYMENT_ID INTEGER DEFAULT 0"),
          QStringLiteral("ALTER TABLE PAYMENTS ADD CARD_NUMBER VARCHAR(100) CHARACTER SET WIN1251, "
                         "ADD CARD_ID INTEGER DEFAULT 0")}},
        // 5 -> 6
        {TStepLog::None,
         {QStringLiteral("ALTER TABLE RFID_CARDS ADD CASHBACK_CALC INTEGER DEFAULT 0")}},
        // 6 -> 7
        {TStepLog::None,
         {QStringLiteral("ALTER TABLE SMENS ADD JSON_DATA BLOB SUB_TYPE 1 SEGMENT SIZE 1024")}},
        // 7 -> 8
        {TStepLog::Full,
         {QStringLiteral("CREATE TABLE ROBOT_TASKS ("
                         "ID INTEGER NOT NULL, "
                         "CREATED_TIME TIMESTAMP, "
                         "SUMMA DECIMAL(15,2), "
                         "OPERATION INTEGER, "
                         "MEMO VARCHAR(255) CHARACTER SET WIN1251 COLLATE WIN1251, "
                         "DEVICE_ID SMALLINT, "
                         "NET_ADDR SMALLINT DEFAULT 0, "
                         "PAY_TYPE SMALLINT DEFAULT 0, "
                         "CARD_NUMBER VARCHAR(100) CHARACTER SET WIN1251 COLLATE WIN1251, "
                         "CARD_ID INTEGER DEFAULT 0, "
                         "AUTO_NUMBER VARCHAR(20) CHARACTER SET UTF8 COLLATE UTF8, "
                         "STATE SMALLINT DEFAULT 0, "
                         "UPDATE_TIME TIMESTAMP)"),
          QStringLiteral("ALTER TABLE ROBOT_TASKS ADD CONSTRAINT PK_ROBOT_TASKS PRIMARY KEY (ID) "
                         "USING INDEX PK_ROBOT_TASKS_1"),
          QStringLiteral("CREATE INDEX ROBOT_TASKS_IDX2 ON ROBOT_TASKS (CREATED_TIME)"),
          QStringLiteral("CREATE INDEX ROBOT_TASKS_IDX1 ON ROBOT_TASKS (OPERATION)"),
          QStringLiteral("CREATE INDEX ROBOT_TASKS_IDX5 ON ROBOT_TASKS (UPDATE_TIME)"),
          QStringLiteral("CREATE INDEX ROBOT_TASKS_IDX4 ON ROBOT_TASKS (STATE)"),
          QStringLiteral("CREATE INDEX ROBOT_TASKS_IDX3 ON ROBOT_TASKS (AUTO_NUMBER)"),
          QStringLiteral("CREATE TRIGGER robot_tasks_bi0 FOR ROBOT_TASKS "
                         "ACTIVE BEFORE INSERT POSITION 0 AS "
                         "BEGIN "
                         "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(gen_payments_id, 1); "
                         "END")}},
        // 8 -> 9
        {TStepLog::Full,
         {QStringLiteral("CREATE GENERATOR GEN_REPORT_DATA_ID"),
          QStringLiteral("CREATE TABLE REPORT_DATA ("
                         "ID INTEGER NOT NULL, "
                         "DATA BLOB SUB_TYPE TEXT SEGMENT SIZE 80, "
                         "CREATED_TIME TIMESTAMP)"),
          QStringLiteral("ALTER TABLE REPORT_DATA ADD CONSTRAINT PK_REPORT_DATA PRIMARY KEY (ID)"),
          QStringLiteral("CREATE INDEX REPORT_DATA_IDX1 ON REPORT_DATA (CREATED_TIME)"),
          QStringLiteral("CREATE OR ALTER TRIGGER REPORT_DATA_BI FOR REPORT_DATA "
                         "ACTIVE BEFORE INSERT POSITION 0 AS "
                         "BEGIN "
                         "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_REPORT_DATA_ID, 1); "
                         "END")}},
        // 9 -> 10
        {TStepLog::Outcome,
         {QStringLiteral("ALTER TABLE USERS ADD ACCESS_FLAGS INTEGER DEFAULT 0 NOT NULL")}},
        // 10 -> 11: money commands in flight, written before a command goes
        // out and settled with its booking. Databases opened by earlier builds
        // of this version may hold the table already.
        {TStepLog::Full,
         {QStringLiteral("CREATE TABLE MONEY_IN_FLIGHT ("
                         "DEVICE_ID INTEGER NOT NULL PRIMARY KEY, "
                         "NET_ADDR SMALLINT DEFAULT 0, "
                         "OPERATION SMALLINT DEFAULT 0, "
                         "PAY_TYPE SMALLINT DEFAULT 0, "
                         "SUMMA INTEGER DEFAULT 0, "
                         "CMD_CONTROL SMALLINT DEFAULT -1, "
                         "CARD_ID INTEGER DEFAULT 0, "
                         "CARD_NUMBER VARCHAR(100) CHARACTER SET WIN1251, "
                         "IN_FLIGHT SMALLINT DEFAULT 0, "
                         "CREATED_TIME TIMESTAMP)")},
         {QStringLiteral(
             "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'MONEY_IN_FLIGHT'")}},
        // 11 -> 12: a return in flight keeps the post's count of returns read
        // before it went out, to tell after a restart whether the post paid.
        {TStepLog::Full,
         {QStringLiteral("ALTER TABLE MONEY_IN_FLIGHT ADD RETURN_COUNTER BIGINT DEFAULT -1")},
         {QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                         "'MONEY_IN_FLIGHT' AND RDB$FIELD_NAME = 'RETURN_COUNTER'")}},
        // 12 -> 13: a return to a card in flight keeps what the post held
        // when it went out, to credit the card with what the post handed
        // over after a restart.
        {TStepLog::Full,
         {QStringLiteral("ALTER TABLE MONEY_IN_FLIGHT ADD HELD_SUMMA INTEGER DEFAULT -1")},
         {QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                         "'MONEY_IN_FLIGHT' AND RDB$FIELD_NAME = 'HELD_SUMMA'")}},
        // 13 -> 14: a terminal's hand-over in flight keeps the post it goes
        // to, to pass the money on after a restart.
        {TStepLog::Full,
         {QStringLiteral("ALTER TABLE MONEY_IN_FLIGHT ADD TARGET_ID INTEGER DEFAULT -1")},
         {QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                         "'MONEY_IN_FLIGHT' AND RDB$FIELD_NAME = 'TARGET_ID'")}},
    }};
    return steps;
}

} // namespace

bool TDataBlock::RunUpgradeStep(int from) {
    const TUpgradeStep& step = UpgradeSteps()[static_cast<size_t>(from)];
    const QString to = QString::number(from + 1);
    if (step.Log == TStepLog::Full) {
        Logs().WriteDebugLog(QStringLiteral("DB update to: ") + to);
    }
    const bool versionApart = from == 0;
    bool ok = FConnection.Run([&](TDbTransaction& transaction) {
        for (qsizetype i = 0; i < step.Statements.size(); ++i) {
            if (i < step.AppliedChecks.size()) {
                const std::optional<QVariant> applied =
                    transaction.SelectValue(step.AppliedChecks[i]);
                if (!applied) {
                    return false;
                }
                if (applied->toInt() > 0) {
                    continue;
                }
            }
            if (!transaction.Exec(step.Statements[i])) {
                return false;
            }
        }
        // Joins this transaction.
        return versionApart || SetOption(QStringLiteral("DB_VERSION"), to);
    });
    if (ok && versionApart) {
        ok = SetOption(QStringLiteral("DB_VERSION"), to);
    }
    if (step.Log != TStepLog::None) {
        Logs().WriteDebugLog(
            ok ? QStringLiteral("DB updated to: ") + to + QStringLiteral(" - successfull!")
               : QStringLiteral("DB update to: ") + to + QStringLiteral(" - ERROR!"));
    }
    return ok;
}

int TDataBlock::UpdateDBStructure(int ADBVer) {
    Logs().WriteDebugLog(QStringLiteral("DB version: ") + QString::number(ADBVer));
    if (ADBVer < 0) {
        return 0;
    }
    bool anySucceeded = false;
    for (int version = ADBVer; version < kDBVersion; ++version) {
        if (!RunUpgradeStep(version)) {
            break;
        }
        anySucceeded = true;
    }
    return anySucceeded ? 1 : 0;
}
