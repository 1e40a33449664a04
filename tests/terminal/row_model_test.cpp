#include "support/temp_folder.h"
#include "terminal/core/data_export.h"
#include "terminal/core/row_model.h"

#include <QFile>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

const QDateTime kStart(QDate(2026, 3, 1), QTime(10, 0, 0, 0));

QByteArray Hex(const char* text) {
    return ParseData(QString::fromLatin1(text), TDataForm::Hex).value();
}

class RowModelTest : public testing::Test {
protected:
    void Received(const char* hex, int atMs) {
        Rows.AddPiece(true, Hex(hex), kStart.addMSecs(atMs), Rules);
    }
    void Written(const char* hex, int atMs) {
        Rows.AddPiece(false, Hex(hex), kStart.addMSecs(atMs), Rules);
    }
    QStringList Texts() const {
        QStringList texts;
        for (int i = 0; i < Rows.Count(); ++i) {
            texts << Rows.Row(i).Text;
        }
        return texts;
    }

    TJoinRules Rules;
    TRowModel Rows;
};

TEST_F(RowModelTest, CriticalByteStartsNewRow) {
    Received("40 30 31", 0);
    Received("30 32 30 33", 5);
    Received("40 30 34", 10);
    EXPECT_EQ(Texts(), QStringList({"40 30 31 30 32 30 33", "40 30 34"}));
    EXPECT_EQ(Rows.Row(0).Pieces.size(), 2u);
    EXPECT_EQ(Rows.Row(1).Number, 1);
}

TEST_F(RowModelTest, PauseLongerThanLimitStartsNewRow) {
    Rules.ByByte = false;
    Received("01", 0);
    Received("02", 40);  // 40 ms after the last piece: joins
    Received("03", 100); // 60 ms after the last piece: new row
    Received("04", 150); // exactly 50 ms: joins
    EXPECT_EQ(Texts(), QStringList({"01 02", "03 04"}));
}

TEST_F(RowModelTest, LengthLimitStopsJoiningBeyondIt) {
    Rules.ByByte = false;
    Rules.ByPause = false;
    Rows.AddPiece(true, QByteArray(1024, 'a'), kStart, Rules);
    Rows.AddPiece(true, QByteArray(1, 'b'), kStart, Rules); // 1024 bytes still take a piece
    Rows.AddPiece(true, QByteArray(1, 'c'), kStart, Rules); // 1025 bytes do not
    ASSERT_EQ(Rows.Count(), 2);
    EXPECT_EQ(Rows.Row(0).Bytes.size(), 1025);
    EXPECT_EQ(Rows.Row(1).Bytes, QByteArray("c"));
}

TEST_F(RowModelTest, WrittenPieceHasItsOwnRow) {
    Received("01", 0);
    Written("02", 1);
    Received("03", 2);
    Received("04", 3);
    EXPECT_EQ(Texts(), QStringList({"01", "02", "03 04"}));
    EXPECT_EQ(Rows.CellText(1, 1), QStringLiteral("W"));
    EXPECT_EQ(Rows.CellText(2, 1), QStringLiteral("R"));
}

TEST_F(RowModelTest, RowKeepsItsFormWhenTheSettingChanges) {
    Rules.ByByte = false;
    Received("41 42", 0);
    Rules.NewRowForm = TDataForm::Dec;
    Received("43", 1);
    Written("44", 2);
    EXPECT_EQ(Texts(), QStringList({"41 42 43", "068"}));
    EXPECT_EQ(Rows.CellText(0, 4), QStringLiteral("HEX"));
    EXPECT_EQ(Rows.CellText(1, 4), QStringLiteral("DEC"));
    EXPECT_EQ(Rows.CellText(0, 2), QStringLiteral("10:00:00:000"));
    EXPECT_EQ(Rows.PiecesText(0, TDataForm::Ascii),
              QStringLiteral("10:00:00:000 AB\r\n10:00:00:001 C"));

    Rows.Clear();
    Received("01", 3);
    EXPECT_EQ(Rows.Row(0).Number, 0);
}

class ExportTest : public RowModelTest {
protected:
    void SetUp() override {
        Rules.ByPause = false;
        Received("40 30", 0);
        Received("31", 1);
        Received("3D 31", 2); // "=1" as text must stay text
        Written("41", 3);
        Opt.delim = QStringLiteral("|");
    }
    TTermOpt Opt;
};

TEST_F(ExportTest, TextLayouts) {
    Opt.exptp = 0;
    EXPECT_EQ(TextExportLines(Rows, Opt),
              QStringList({"#|Тип операции|Время|Сообщение|Вид представления|",
                           "0|R|10:00:00:000|40 30 31 3D 31|HEX|", "1|W|10:00:00:003|41|HEX|"}));
    Opt.exptp = 1;
    EXPECT_EQ(TextExportLines(Rows, Opt),
              QStringList({"#|Тип операции|Время|Сообщение|Вид представления|",
                           "0|R|10:00:00:000|40 30|HEX", "0|R|10:00:00:001|31|HEX",
                           "0|R|10:00:00:002|3D 31|HEX", "1|W|10:00:00:003|41|HEX"}));
}

TEST_F(ExportTest, SpreadsheetLayouts) {
    Opt.exptp = 1;
    Opt.typeofexp = TDataForm::Ascii;
    const QList<QStringList> pieces = SpreadsheetExportRows(Rows, Opt);
    ASSERT_EQ(pieces.size(), 5);
    EXPECT_EQ(pieces[3], QStringList({"0", "R", "10:00:00:002", "=1", ""}));
    Opt.typeofexp = TDataForm::Dec;
    EXPECT_EQ(SpreadsheetExportRows(Rows, Opt)[4],
              QStringList({"1", "W", "10:00:00:003", "065", "Dec"}));
    Opt.exptp = 0;
    EXPECT_EQ(SpreadsheetExportRows(Rows, Opt)[1],
              QStringList({"0", "R", "10:00:00:000", "40 30 31 3D 31", "HEX"}));
}

QByteArray ZipEntry(const QString& path, const char* entry) {
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    QByteArray data;
    if (zip_file_t* file = zip_fopen(archive, entry, 0)) {
        char buf[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buf, sizeof buf)) > 0) {
            data.append(buf, n);
        }
        zip_fclose(file);
    }
    zip_close(archive);
    return data;
}

TEST_F(ExportTest, WorkbookHoldsEveryCellAsText) {
    Opt.exptp = 1;
    Opt.typeofexp = TDataForm::Ascii;
    TTempFolder folder;
    const QString path = folder.File(QStringLiteral("export.xlsx"));
    QString error;
    ASSERT_TRUE(WriteXlsxFile(path, SpreadsheetExportRows(Rows, Opt), &error))
        << error.toStdString();
    const QByteArray strings = ZipEntry(path, "xl/sharedStrings.xml");
    const QByteArray sheet = ZipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(strings.contains("<t>=1</t>"));
    EXPECT_TRUE(strings.contains(QStringLiteral("Тип операции").toUtf8()));
    EXPECT_TRUE(sheet.contains("t=\"s\""));
    EXPECT_FALSE(sheet.contains("<f>"));

    EXPECT_FALSE(WriteXlsxFile(folder.File(QStringLiteral("missing/dir/x.xlsx")), {{"a"}}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
