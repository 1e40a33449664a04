/*
 * Checks that the logs folder is packed into a zip archive under export, even while the log files
 * are open, and that an empty data folder yields no archive. A manual clock makes the names
 * predictable: log files carry the time they were opened, the archive the time of the export. The
 * logs are closed before the test reads them back.
 */
#include "data/clock.h"
#include "data/text_logs.h"
#include "station/log_export.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LogExport, PacksTheLogsFolderWhileTheLogsAreOpen) {
    TManualClock clock(QDateTime(QDate(2025, 1, 31), QTime(13, 45, 1)));
    InstallClock(&clock);
    TTempFolder data;
    ASSERT_TRUE(Logs().Open(data.Path(), true, nullptr));
    Logs().WriteLinkLog("poll");
    // The one second tells the two times apart: the logs are named 134501 and the archive 134502.
    clock.Advance(1000);

    const TLogExportResult result = ExportLogs(data.Path());
    Logs().Close();
    InstallClock(nullptr);

    EXPECT_TRUE(result.FolderReady);
    EXPECT_EQ(result.ArchiveName, "exportlog250131_134502.zip");
    // Opening the logs creates three files, so all three are packed although the test itself wrote
    // to the link log only.
    EXPECT_EQ(result.Tried, 3);
    EXPECT_EQ(result.Skipped, 0);
    EXPECT_TRUE(result.HasArchive());
    const QByteArray archive = ReadAll(data.File("export/exportlog250131_134502.zip"));
    // Zip files begin with the letters PK.
    ASSERT_TRUE(archive.startsWith("PK"));
    for (const char* name :
         {"linklog250131_134501.log", "debuglog250131_134501.log", "testlog250131_134501.log"}) {
        // A zip archive stores the names of its entries uncompressed, so a plain byte search finds
        // them.
        EXPECT_TRUE(archive.contains(name)) << name;
    }
    EXPECT_EQ(LogExportQuestion(result),
              "Все файлы упакованы в архив \\export\\exportlog250131_134502.zip\r\n"
              "Открыть папку с файлом?");
    // The test log records the export.
    const QByteArray testLog = ReadAll(data.File("logs/testlog250131_134501.log"));
    EXPECT_TRUE(testLog.contains("log export start "));
    EXPECT_TRUE(testLog.contains("log export done: 3 err: 0"));
}

TEST(LogExport, NothingToPackGivesNoArchive) {
    TTempFolder data;
    const TLogExportResult result = ExportLogs(data.Path());
    // The export folder counts as ready even when there is nothing to put into it.
    EXPECT_TRUE(result.FolderReady);
    EXPECT_EQ(result.Tried, 0);
    EXPECT_FALSE(result.HasArchive());
}

} // namespace
