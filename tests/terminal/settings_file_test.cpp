/*
 * Checks how terminal settings survive a trip through an ini file and how error reports are built
 * and kept within a size limit. The tests work on real files in a temporary folder: one helper
 * seeds a file with hand-written text, the other reads back raw lines, so the text on disk is
 * judged apart from the code that parses it. Settings go from the option and port objects into the
 * ini object, which reaches the disk only on Save; reading needs Load first. The report tests
 * check the block layout first and then rely on it, since trimming cuts at block ends.
 */
#include "support/temp_folder.h"
#include "terminal/core/error_report.h"
#include "terminal/core/ini_file.h"
#include "terminal/core/port_prm.h"
#include "terminal/core/term_options.h"

#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE leaves the function with a plain return. The file is closed
// when `file` goes out of scope, so the text is on disk before the caller opens it again.
void WriteText(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    file.write(text.toUtf8());
}

// A file that can't be opened gives an empty list, just like an empty file. The newline that ends
// the last line adds no extra entry, but an empty line in between counts as one: "a\n\n" gives two
// lines.
QStringList ReadLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QStringList lines;
    QTextStream in(&file);
    while (!in.atEnd()) {
        lines << in.readLine();
    }
    return lines;
}

TEST(IniFileTest, KeepsSeparatorsAndBooleansAsWritten) {
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("t.ini"));
    TTermOpt opt;
    // A semicolon also starts a comment line in these files, so it must come back as a value and
    // not be cut off.
    opt.delim = QStringLiteral(";");
    opt.showWrite = false;
    opt.kr_bt = 0x7E;
    opt.HEXASCII = TDataForm::Dec;
    TPortPrm prm(nullptr);
    prm.SetName(QStringLiteral("/dev/pts/7"));
    prm.SetBaudRate(115200);
    prm.SetNoRTSDTR(false);
    TIniFile ini(path);
    WriteTermSettings(ini, opt, prm);
    ASSERT_TRUE(ini.Save());

    const QStringList lines = ReadLines(path);
    EXPECT_TRUE(lines.contains(QStringLiteral("delim=;")));
    EXPECT_TRUE(lines.contains(QStringLiteral("showWrite=0")));
    // Not set above: a default is written out too.
    EXPECT_TRUE(lines.contains(QStringLiteral("auto_scr=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("noRTSDTR=0")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[PortPrm]")));

    // A second ini object and fresh targets, so the values below can come only from the file.
    TIniFile again(path);
    ASSERT_TRUE(again.Load());
    TTermOpt read;
    TPortPrm readPrm(nullptr);
    ReadTermSettings(again, read, readPrm);
    EXPECT_EQ(read.delim, QStringLiteral(";"));
    EXPECT_FALSE(read.showWrite);
    EXPECT_EQ(read.kr_bt, 0x7E);
    EXPECT_EQ(read.HEXASCII, TDataForm::Dec);
    EXPECT_EQ(readPrm.Name(), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(readPrm.BaudRate(), 115200u);
    EXPECT_FALSE(readPrm.NoRTSDTR());
}

TEST(IniFileTest, FileWithoutTermOptIsIgnoredWhole) {
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("t.ini"));
    // Both port values are valid, yet the defaults must stay, because the [TermOpt] section is
    // missing.
    WriteText(path, QStringLiteral("[PortPrm]\nName=/dev/ttyUSB3\nBaudRate=19200\n"));
    TIniFile ini(path);
    ASSERT_TRUE(ini.Load());
    TTermOpt opt;
    TPortPrm prm(nullptr);
    ReadTermSettings(ini, opt, prm);
    EXPECT_EQ(prm.Name(), QStringLiteral("COM1"));
    EXPECT_EQ(prm.BaudRate(), 9600u);
}

TEST(IniFileTest, HandEditedValuesOutOfRangeKeepDefaults) {
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("t.ini"));
    // Faults are handled entry by entry: 7, 300, abc and 12 fall back to defaults, while pause_m,
    // exptp and Parity from the same text are taken. The lone space in delim must not be trimmed
    // away.
    WriteText(path,
              QStringLiteral("; comment\n[TermOpt]\nHEXASCII=7\nkr_bt=300\nwr_tp=abc\n"
                             "delim= \npause_m=20\nexptp=1\n[PortPrm]\nByteSize=12\nParity=2\n"));
    TIniFile ini(path);
    ASSERT_TRUE(ini.Load());
    TTermOpt opt;
    TPortPrm prm(nullptr);
    ReadTermSettings(ini, opt, prm);
    EXPECT_EQ(opt.HEXASCII, TDataForm::Hex);
    EXPECT_EQ(opt.kr_bt, 0x40);
    EXPECT_EQ(opt.wr_tp, 0);
    EXPECT_EQ(opt.delim, QStringLiteral(" "));
    EXPECT_EQ(opt.pause_m, 20);
    EXPECT_EQ(opt.exptp, 1);
    EXPECT_EQ(prm.ByteSize(), 8);
    EXPECT_EQ(prm.Parity(), 2);
}

TEST(ErrorReportTest, BlockHasEveryLabelPadded) {
    TSystemInfo system;
    system.Computer = QStringLiteral("pc");
    system.ScreenWidth = 1024;
    system.ScreenHeight = 768;
    const QStringList block =
        MakeReportBlock({QStringLiteral("EOSError"), QStringLiteral("  gone  "), 0x1234},
                        QStringLiteral("Ошибка записи"), {}, QStringLiteral("{ID}"), system,
                        QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 6)));
    ASSERT_EQ(block.size(), 24);
    // Labels are padded to 14 columns: 11 letters and 3 spaces here, 2 letters and 12 spaces for
    // ID.
    EXPECT_EQ(block[0], QStringLiteral("ExceptClass   EOSError"));
    EXPECT_TRUE(block[1].startsWith(QStringLiteral("ExceptAddr    00")));
    EXPECT_TRUE(block[1].endsWith(QStringLiteral("1234")));
    EXPECT_EQ(block[4], QStringLiteral("DateTime      2026/01/02 03:04:05:006"));
    EXPECT_EQ(block[5], QStringLiteral("ID            {ID}"));
    EXPECT_EQ(block[6], QStringLiteral("Message       gone"));
    EXPECT_EQ(block[7], QStringLiteral("MessageEx     Ошибка записи"));
    EXPECT_EQ(block[22], QStringLiteral("Resolution    1024x768"));
    EXPECT_TRUE(block[23].isEmpty());
}

TEST(ErrorReportTest, FileIsTrimmedByWholeOldestBlocks) {
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("t.err"));
    // 402 blocks of 24 lines and one empty line each: 10,050 lines.
    QString text;
    for (int block = 0; block < 402; ++block) {
        for (int line = 0; line < 24; ++line) {
            text += QStringLiteral("block %1 line %2\n").arg(block).arg(line);
        }
        text += QLatin1Char('\n');
    }
    WriteText(path, text);
    ASSERT_EQ(ReadLines(path).size(), 10050);

    // 10,050 old lines and 2 new ones make 10,052. Dropping two blocks of 25 leaves 10,002, still
    // too many, so a third goes and 9,977 remain, starting at block 3. If the new lines were not
    // counted, trimming would stop at block 2.
    const QStringList block = {QStringLiteral("new"), QString()};
    AppendReportBlock(path, block);
    const QStringList lines = ReadLines(path);
    EXPECT_LE(lines.size(), 10000);
    EXPECT_GT(lines.size(), 10000 - 25);
    EXPECT_TRUE(lines.first().endsWith(QStringLiteral("line 0")));
    EXPECT_EQ(lines.first(), QStringLiteral("block 3 line 0"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("new"));

    // A file without any block end is dropped rather than looped on.
    QStringList endless(10005, QStringLiteral("x"));
    TrimReportLines(endless, 10000);
    EXPECT_TRUE(endless.isEmpty());
}

} // namespace
