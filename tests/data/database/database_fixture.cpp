/*
 * Prepares a database, a manual clock and text logs around each test and takes them down
 * afterwards. SetUp only creates the base file; a test reaches the current schema by creating a
 * data module, either directly or through UpgradeToCurrent. Rows are checked through a separate
 * connection that Sql() opens on first use.
 */
#include "database_fixture.h"

#include "data/text_logs.h"
#include "support/test_database.h"

#include <QFile>

namespace {

// Gives an empty list both when the file cannot be opened and when it has no lines; blank lines
// are dropped.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

void TDatabaseTest::SetUp() {
    InstallClock(&Clock);
    DatabaseFile = Folder.File(QStringLiteral("database.fdb"));
    const QString error = CreateBaseDatabase(DatabaseFile);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
}

void TDatabaseTest::TearDown() {
    // The test's connection goes first, so it no longer holds the database file when the members
    // are destroyed.
    FSql.reset();
    Logs().Close();
    // The clock is a member of the fixture, so it is withdrawn before its address stops being
    // valid.
    InstallClock(nullptr);
}

TDataBlockSettings TDatabaseTest::Settings() const {
    TDataBlockSettings settings;
    settings.DataFolder = Folder.Path();
    settings.UseLogs = 1;
    return settings;
}

std::unique_ptr<TDataBlock> TDatabaseTest::MakeDataBlock(const TDataBlockSettings& settings) {
    auto block = std::make_unique<TDataBlock>(settings, Messages);
    block->SetWaitFunction([](int) {});
    return block;
}

void TDatabaseTest::UpgradeToCurrent() {
    // The module lives only for this call; what remains is the upgraded file.
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    ASSERT_TRUE(block->IsConnected());
    ASSERT_EQ(block->GetDBVersion(), TDataBlock::kDBVersion);
}

TDbConnection& TDatabaseTest::Sql() {
    if (!FSql) {
        FSql = std::make_unique<TDbConnection>();
        QString error;
        EXPECT_TRUE(FSql->Open({DatabaseFile, QStringLiteral("SYSDBA"), QString()}, &error))
            << error.toStdString();
    }
    return *FSql;
}

QVariant TDatabaseTest::Value(const QString& sql, const TSqlParams& params) {
    const std::optional<TSqlRows> rows = Sql().Select(sql, params);
    EXPECT_TRUE(rows.has_value()) << sql.toStdString();
    // A failed query, no rows and a row without columns all give a null QVariant, but only the
    // failed query fails the test.
    if (!rows || rows->isEmpty() || rows->first().isEmpty()) {
        return {};
    }
    return rows->first().first();
}

void TDatabaseTest::Exec(const QString& sql, const TSqlParams& params) {
    QString error;
    EXPECT_TRUE(Sql().Exec(sql, params, &error))
        << sql.toStdString() << ": " << error.toStdString();
}

QStringList TDatabaseTest::DebugLogLines() {
    return ReadLines(Logs().DebugLogFileName());
}

QStringList TDatabaseTest::TestLogLines() {
    return ReadLines(Logs().TestLogFileName());
}
