/*
 * Runs the text logs in a temporary folder under a hand-driven clock, then reads the files back to
 * check names, line stamps, rotation, threaded writes and a failed open. The logs take their time
 * from the process-wide clock that the fixture installs, which makes file names and stamps
 * predictable. The tests call Open themselves, since the enabled flag and the state of the folder
 * differ between them.
 */
#include "data/clock.h"
#include "data/text_logs.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A file that cannot be opened reads as an empty list, so the tests assert the size before they
// index into the result.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // Text that ends in a line break splits into one extra empty piece. Without dropping it, two
    // written lines would count as three.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList LogFiles(const QString& folder) {
    // Sorting by name fixes the order, so the result can be compared with a literal list.
    return QDir(folder).entryList({"*.log"}, QDir::Files, QDir::Name);
}

class TextLogsTest : public testing::Test {
protected:
    void SetUp() override { InstallClock(&FClock); }
    // The logs close while the test clock is still installed, and the clock is uninstalled before
    // FClock is destroyed with the fixture.
    void TearDown() override {
        FLogs.Close();
        InstallClock(nullptr);
    }

    QString LogsFolder() const { return FData.File("logs"); }

    // This moment appears as 250131_134501 in file names and as 134501.007 at the start of lines.
    TManualClock FClock{QDateTime(QDate(2025, 1, 31), QTime(13, 45, 1, 7))};
    TTempFolder FData;
    // Declared last and so destroyed first, before the temporary folder that holds its files.
    TTextLogs FLogs;
};

TEST_F(TextLogsTest, DisabledLogsCreateNothing) {
    // Opening with logs disabled still counts as success; later writes are then ignored and not
    // even the folder is created.
    ASSERT_TRUE(FLogs.Open(FData.Path(), false, nullptr));
    FLogs.WriteLinkLog("x");
    FLogs.MakeWarningLinkLog("y");
    EXPECT_FALSE(QDir(LogsFolder()).exists());
}

TEST_F(TextLogsTest, OpensThreeFilesInCreatedLogsFolderWithStampedLines) {
    ASSERT_TRUE(FLogs.Open(FData.Path(), true, nullptr));
    EXPECT_EQ(LogFiles(LogsFolder()),
              QStringList({"debuglog250131_134501.log", "linklog250131_134501.log",
                           "testlog250131_134501.log"}));
    FLogs.WriteLinkLog("poll 5 [2200]");
    FLogs.WriteDebugLog("Открытие базы");

    const QStringList link = ReadLines(FLogs.LinkLogFileName());
    ASSERT_EQ(link.size(), 2);
    EXPECT_EQ(link[0], "134501.007 START");
    EXPECT_EQ(link[1], "134501.007 poll 5 [2200]");
    const QStringList debug = ReadLines(FLogs.DebugLogFileName());
    ASSERT_EQ(debug.size(), 2);
    // Debug lines carry the date after the time, unlike link lines. The pattern takes any
    // non-digit as the date separator.
    EXPECT_TRUE(
        QRegularExpression("^134501\\.007 25\\D01\\D31 Открытие базы$").match(debug[1]).hasMatch())
        << debug[1].toStdString();
}

TEST_F(TextLogsTest, RotatesAfterLineLimitInsideLogsFolder) {
    FLogs.SetProgramVersion("Версия 1.2.3.4");
    ASSERT_TRUE(FLogs.Open(FData.Path(), true, nullptr));
    const QString firstDebug = FLogs.DebugLogFileName();
    const QString firstTest = FLogs.TestLogFileName();
    // "START" is line 1; after 99999 more the file holds 100000 lines.
    for (int i = 0; i < TTextLog::kMaxLines; ++i) {
        FLogs.WriteDebugLog("line");
        FLogs.WriteTestLog("line");
    }
    // The write that fills the file does not rotate it; the next write does.
    EXPECT_EQ(FLogs.DebugLogFileName(), firstDebug);
    FLogs.WriteDebugLog("next");
    FLogs.WriteTestLog("next");

    EXPECT_EQ(ReadLines(firstDebug).size(), 100000);
    EXPECT_EQ(ReadLines(firstTest).size(), 100000);
    // The clock has not moved since Open, so the new name has to differ by more than its time
    // stamp.
    ASSERT_NE(FLogs.DebugLogFileName(), firstDebug);
    EXPECT_EQ(QFileInfo(FLogs.DebugLogFileName()).absolutePath(),
              QFileInfo(firstDebug).absolutePath());
    const QStringList debug = ReadLines(FLogs.DebugLogFileName());
    ASSERT_EQ(debug.size(), 2);
    EXPECT_EQ(debug[0], "v Версия 1.2.3.4");
    EXPECT_TRUE(debug[1].endsWith(" next"));
    // A rotated test log starts directly with the message, while the debug log gets the version
    // line first.
    const QStringList test = ReadLines(FLogs.TestLogFileName());
    ASSERT_EQ(test.size(), 1);
    EXPECT_TRUE(test[0].endsWith(" next"));
}

TEST_F(TextLogsTest, AFailedRotationLosesOnlyThatLine) {
    FLogs.SetProgramVersion("Версия 1.2.3.4");
    ASSERT_TRUE(FLogs.Open(FData.Path(), true, nullptr));
    for (int i = 0; i < TTextLog::kMaxLines; ++i) {
        FLogs.WriteDebugLog("line");
    }
    // The logs folder goes away: the new file cannot be created.
    ASSERT_TRUE(QDir().rename(LogsFolder(), FData.File("logs-moved")));
    // This write is the one that has to rotate. It finds no folder and is dropped, and the
    // following write tries again and succeeds.
    FLogs.WriteDebugLog("lost");
    ASSERT_TRUE(QDir().mkpath(LogsFolder()));
    FLogs.WriteDebugLog("kept");
    FLogs.WriteDebugLog("and on");

    const QStringList debug = ReadLines(FLogs.DebugLogFileName());
    ASSERT_EQ(debug.size(), 3);
    EXPECT_EQ(debug[0], "v Версия 1.2.3.4");
    EXPECT_TRUE(debug[1].endsWith(" kept"));
    EXPECT_TRUE(debug[2].endsWith(" and on"));
}

TEST_F(TextLogsTest, TwoThreadsWriteWholeLines) {
    ASSERT_TRUE(FLogs.Open(FData.Path(), true, nullptr));
    constexpr int kLines = 5000;
    auto writer = [this](const QString& text) {
        for (int i = 0; i < kLines; ++i) {
            FLogs.WriteLinkLog(text);
        }
    };
    const QString a = QString(200, 'a');
    const QString b = QString(200, 'b');
    std::thread first(writer, a);
    std::thread second(writer, b);
    first.join();
    second.join();

    const QStringList lines = ReadLines(FLogs.LinkLogFileName());
    // 5000 lines from either thread plus "START" make 10001, well below the rotation limit, so one
    // file holds them all.
    ASSERT_EQ(lines.size(), 2 * kLines + 1);
    int countA = 0;
    int countB = 0;
    for (const QString& line : lines.mid(1)) {
        // The stamp "134501.007" and the space after it take 11 characters. A line mixed from both
        // threads would match neither text and lower a count.
        const QString text = line.mid(11);
        countA += text == a;
        countB += text == b;
    }
    EXPECT_EQ(countA, kLines);
    EXPECT_EQ(countB, kLines);
}

TEST_F(TextLogsTest, WarningCopyHoldsTheWholeLinkLog) {
    ASSERT_TRUE(FLogs.Open(FData.Path(), true, nullptr));
    FLogs.WriteLinkLog("before");
    // Moving on two seconds gives the copy its own stamp, 134503, while the link log keeps the
    // 134501 it was opened with.
    FClock.Advance(2000);
    FLogs.MakeWarningLinkLog("Внимание");

    const QStringList copy = ReadLines(FData.File("logs/warning250131_134503.log"));
    // The three lines are "START", the earlier message and the warning itself, so the warning text
    // is in the copy too.
    ASSERT_EQ(copy.size(), 3);
    EXPECT_TRUE(copy[1].endsWith(" before"));
    EXPECT_TRUE(copy[2].endsWith(" Внимание"));
}

TEST_F(TextLogsTest, UnwritableDataFolderReportsError) {
    // A plain file with the folder's name makes creating the folder fail without depending on
    // access rights.
    QFile blocker(FData.File("logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    QString error;
    EXPECT_FALSE(FLogs.Open(FData.Path(), true, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(FLogs.IsEnabled());
}

} // namespace
