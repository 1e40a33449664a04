#pragma once

#include "data/clock.h"
#include "data/database/data_block.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

// A data folder with a fresh base database (schema version 0), a manual
// clock, and a second connection of the test's own for looking at the rows.
class TDatabaseTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings for the data folder; text logs on.
    TDataBlockSettings Settings() const;
    // A data module on the folder's database, its wait between connection
    // attempts skipped.
    std::unique_ptr<TDataBlock> MakeDataBlock(const TDataBlockSettings& settings);
    std::unique_ptr<TDataBlock> MakeDataBlock() { return MakeDataBlock(Settings()); }
    // Brings the folder's database to the current version.
    void UpgradeToCurrent();

    // The test's own connection to the folder's database.
    TDbConnection& Sql();
    // One value read with the test's connection (fails the test on error).
    QVariant Value(const QString& sql, const TSqlParams& params = {});
    void Exec(const QString& sql, const TSqlParams& params = {});

    // Lines of the current debug and test logs.
    static QStringList DebugLogLines();
    static QStringList TestLogLines();

    TTempFolder Folder;
    QString DatabaseFile;
    TRecordedMessages Messages;
    TManualClock Clock{QDateTime(QDate(2026, 6, 15), QTime(12, 0))};

private:
    std::unique_ptr<TDbConnection> FSql;
};
