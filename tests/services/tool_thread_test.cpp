/*
 * Checks the log cleaner on real files in a temporary folder. The fixture writes files with a
 * chosen age, runs a pass for a fixed moment and then looks at the counts, the files left and the
 * contents of the archives. The last test runs the same work through the thread, which makes its
 * passes by itself until it is stopped.
 */
#include "data/clock.h"
#include "data/text_logs.h"
#include "services/tool_thread.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

class TLogCleanerTest : public testing::Test {
protected:
    // Creates the logs folder as well as "old" below it, so Write can open files in both.
    void SetUp() override { QDir().mkpath(Logs_ + "old"); }

    // A file written `hoursAgo` hours before now.
    QString Write(const QString& name, double hoursAgo, const QByteArray& text = "line\r\n") {
        const QString path = Logs_ + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        // Buffered text must reach the disk before the time is set; writing it later would make
        // the file new again.
        file.flush();
        // Half an hour is possible too: 0.5 gives -1800 seconds.
        EXPECT_TRUE(file.setFileTime(Now.addSecs(qint64(-hoursAgo * 3600)),
                                     QFileDevice::FileModificationTime));
        return path;
    }

    // The names and contents of an archive's entries.
    static QMap<QString, QByteArray> Entries(const QString& archive) {
        QMap<QString, QByteArray> entries;
        int code = 0;
        zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
        if (!zip) {
            return entries;
        }
        for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
            zip_stat_t stat;
            zip_stat_index(zip, i, 0, &stat);
            // The entry's unpacked size is known from its record, so one read into a buffer of
            // that size takes it whole.
            QByteArray data(qsizetype(stat.size), '\0');
            zip_file_t* file = zip_fopen_index(zip, i, 0);
            zip_fread(file, data.data(), stat.size);
            zip_fclose(file);
            entries.insert(QString::fromUtf8(stat.name), data);
        }
        zip_close(zip);
        return entries;
    }

    TTempFolder Folder;
    // Built from Folder, which therefore has to be declared before it.
    const QString Logs_ = Folder.Path() + "logs/";
    // Taken once per test, so the ages of the files and the moment given to Pass agree exactly.
    const QDateTime Now = QDateTime::currentDateTime();
    QStringList Open;
    // The list is read when the cleaner asks for it, so a test can fill Open after the fixture is
    // built.
    TLogCleaner Cleaner{[this] { return Open; }};
};

// Each file stands on one side of a limit. Logs of 2 and 30 hours are zipped, while the 8-day log
// and the 8-day archive are removed, which makes two of each. The 6-day archive, the half-hour
// log, the 3-hour log listed as open and the 30-day text file stay.
TEST_F(TLogCleanerTest, OldLogsZippedOrRemovedWhatIsWrittenLeftAlone) {
    const QString hoursOld = Write("debug_1.log", 2, "two hours\r\n");
    const QString nested = Write("old/link_2.log", 30, "nested\r\n");
    const QString weekOld = Write("test_3.log", 8 * 24);
    const QString oldZip = Write("test_0.zip", 8 * 24);
    const QString keptZip = Write("debug_0.zip", 6 * 24);
    const QString recent = Write("debug_4.log", 0.5);
    const QString open = Write("link_5.log", 3);
    const QString other = Write("notes.txt", 30 * 24);
    Open = {open, QString()};

    const TLogCleanResult result = Cleaner.Pass(Logs_, date_time::FromQDateTime(Now));
    EXPECT_EQ(result.Zipped, 2);
    EXPECT_EQ(result.Deleted, 2);
    EXPECT_EQ(result.Failed, 0);

    EXPECT_FALSE(QFile::exists(hoursOld));
    const QString archive = Logs_ + "debug_1.zip";
    EXPECT_EQ(Entries(archive), (QMap<QString, QByteArray>{{"debug_1.log", "two hours\r\n"}}));
    // The archive carries the time of its log, 7200 seconds before Now, with one second of
    // tolerance. Its age thus goes on from the log's age.
    EXPECT_LE(std::abs(QFileInfo(archive).lastModified().secsTo(Now.addSecs(-7200))), 1);
    EXPECT_EQ(Entries(Logs_ + "old/link_2.zip"),
              (QMap<QString, QByteArray>{{"link_2.log", "nested\r\n"}}));
    EXPECT_FALSE(QFile::exists(nested));
    EXPECT_FALSE(QFile::exists(weekOld));
    EXPECT_FALSE(QFile::exists(Logs_ + "test_3.zip"));
    EXPECT_FALSE(QFile::exists(oldZip));
    for (const QString& kept : {keptZip, recent, open, other}) {
        EXPECT_TRUE(QFile::exists(kept)) << kept.toStdString();
    }
}

// The log whose archive cannot be opened is counted as failed and kept, so its text is not lost,
// and the log after it is still zipped.
TEST_F(TLogCleanerTest, AFileThatCannotBeCompressedDoesNotEndThePass) {
    // An archive name taken by something that is no archive.
    Write("debug_1.zip", 1, "not a zip");
    const QString blocked = Write("debug_1.log", 2);
    const QString next = Write("debug_2.log", 2);
    const TLogCleanResult result = Cleaner.Pass(Logs_, date_time::FromQDateTime(Now));
    EXPECT_EQ(result.Failed, 1);
    EXPECT_EQ(result.Zipped, 1);
    EXPECT_TRUE(QFile::exists(blocked));
    EXPECT_FALSE(QFile::exists(next));
    EXPECT_TRUE(QFile::exists(Logs_ + "debug_2.zip"));
}

TEST_F(TLogCleanerTest, AnExistingArchiveGetsTheLogAdded) {
    Write("debug_1.log", 3, "first\r\n");
    ASSERT_EQ(Cleaner.Pass(Logs_, date_time::FromQDateTime(Now)).Zipped, 1);
    Write("debug_1.log", 2, "second\r\n");
    ASSERT_EQ(Cleaner.Pass(Logs_, date_time::FromQDateTime(Now)).Zipped, 1);
    // Both logs had the same name, so the archive holds one entry with the newer text.
    EXPECT_EQ(Entries(Logs_ + "debug_1.zip"),
              (QMap<QString, QByteArray>{{"debug_1.log", "second\r\n"}}));
}

TEST_F(TLogCleanerTest, ThreadRunsAPassEveryPauseAndStopsBetweenFiles) {
    Write("debug_1.log", 2);
    TToolThread thread(Logs_, [] { return QStringList(); }, {0, 20});
    thread.start();
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Logs_ + "debug_1.zip"); }, 10000));
    // Written only once the first archive exists, so its own archive shows that the thread goes on
    // working after the first file.
    Write("debug_2.log", 2);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(Logs_ + "debug_2.zip"); }, 10000));
    thread.Stop();
    // Stop has to return with the thread already ended, since no wait follows it here.
    EXPECT_TRUE(thread.isFinished());
    EXPECT_NE(thread.TimeLastWork(), 0);
}

} // namespace
