/*
 * Checks how received and written pieces are joined into rows, how the model tells its view and
 * status bar of changes, and how rows are exported as text and as a workbook. The fixtures feed
 * pieces with made-up times, so the pause rule depends on the numbers in a test and not on how
 * fast it runs. The joining rules are tried one by one and then against a slow, plain copy of them
 * fed with the same random stream. Tests of view and status updates need the event loop to run,
 * because the model's count runs ahead of what the view has been told. The export tests share one
 * small set of rows and vary the options.
 */
#include "support/temp_folder.h"
#include "terminal/core/data_export.h"
#include "terminal/core/row_model.h"
#include "terminal/terminal_test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>
#include <random>
#include <zip.h>

namespace {

// A whole second, so a piece's offset can be read straight from the expected times: 3 ms gives
// 10:00:00:003.
const QDateTime kStart(QDate(2026, 3, 1), QTime(10, 0, 0, 0));

QByteArray Hex(const char* text) {
    return ParseData(QString::fromLatin1(text), TDataForm::Hex).value();
}

class RowModelTest : public testing::Test {
protected:
    // `atMs` counts from kStart, not from the piece before.
    void Received(const char* hex, int atMs) {
        Rows.AddPiece(true, Hex(hex), kStart.addMSecs(atMs), Rules);
    }
    void Written(const char* hex, int atMs) {
        Rows.AddPiece(false, Hex(hex), kStart.addMSecs(atMs), Rules);
    }
    QStringList Texts() const {
        QStringList texts;
        for (int i = 0; i < Rows.Count(); ++i) {
            texts << Rows.Row(i).Text();
        }
        return texts;
    }

    TJoinRules Rules;
    TRowModel Rows;
};

TEST_F(RowModelTest, CriticalByteStartsNewRow) {
    Received("40 30 31", 0);
    // Its first byte is not the critical one, so it joins; the 40 that follows opens a row even
    // after a pause of just 5 ms.
    Received("30 32 30 33", 5);
    Received("40 30 34", 10);
    EXPECT_EQ(Texts(), QStringList({"40 30 31 30 32 30 33", "40 30 34"}));
    // Joining merges the text but keeps the pieces apart, each with its own time.
    EXPECT_EQ(Rows.Row(0).Pieces.size(), 2u);
    EXPECT_EQ(Rows.Row(1).Number, 1);
}

TEST_F(RowModelTest, PauseLongerThanLimitStartsNewRow) {
    // With the byte rule off, the pause decides. It is measured from the row's last piece, not
    // from its start: 03 comes 100 ms after 01 but is split off because 100 - 40 = 60 is over the
    // limit.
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
    // The length is compared before a piece is added, so a row may end up longer than the limit by
    // the size of its last piece.
    Rows.AddPiece(true, QByteArray(1024, 'a'), kStart, Rules);
    Rows.AddPiece(true, QByteArray(1, 'b'), kStart, Rules); // 1024 bytes still take a piece
    Rows.AddPiece(true, QByteArray(1, 'c'), kStart, Rules); // 1025 bytes do not
    ASSERT_EQ(Rows.Count(), 2);
    EXPECT_EQ(Rows.Row(0).Bytes().size(), 1025);
    EXPECT_EQ(Rows.Row(1).Bytes(), QByteArray("c"));
}

TEST_F(RowModelTest, WrittenPieceHasItsOwnRow) {
    Received("01", 0);
    // A written piece neither joins the row before it nor lets a received one join it, so 03 opens
    // a row although just 1 ms has passed.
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
    // The form is fixed when a row is opened. 43 joins the hex row and is shown in hex; the
    // written 44 opens a row in the new form, where 0x44 = 68 gives "068".
    Rules.NewRowForm = TDataForm::Dec;
    Received("43", 1);
    Written("44", 2);
    EXPECT_EQ(Texts(), QStringList({"41 42 43", "068"}));
    EXPECT_EQ(Rows.CellText(0, 4), QStringLiteral("HEX"));
    EXPECT_EQ(Rows.CellText(1, 4), QStringLiteral("DEC"));
    EXPECT_EQ(Rows.CellText(0, 2), QStringLiteral("10:00:00:000"));
    // The form asked for here overrides the row's own, and each piece gets a line with its own
    // time.
    EXPECT_EQ(Rows.PiecesText(0, TDataForm::Ascii),
              QStringLiteral("10:00:00:000 AB\r\n10:00:00:001 C"));

    // Clearing also restarts the numbering.
    Rows.Clear();
    Received("01", 3);
    EXPECT_EQ(Rows.Row(0).Number, 0);
}

// The joining rules written as plainly as possible: each byte formatted on
// its own, and the row's length read back from its text for every piece.
class TPlainRows {
public:
    struct TRow {
        bool Received;
        TDataForm Form;
        QString Text;
        QList<QByteArray> Pieces;
        QList<QDateTime> Times;
    };

    // Bytes 41 0A give "41 0A" in hex and "065.010" in decimal. The fixed width lets the text be
    // parsed back into the same bytes.
    static QString Plain(const QByteArray& data, TDataForm form) {
        if (form == TDataForm::Ascii) {
            return QString::fromLatin1(data);
        }
        QStringList parts;
        for (const char c : data) {
            // char may be signed; without the cast a byte such as FF would be formatted as a
            // negative number.
            const auto byte = static_cast<quint8>(c);
            parts << (form == TDataForm::Hex
                          ? QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper()
                          : QStringLiteral("%1").arg(byte, 3, 10, QLatin1Char('0')));
        }
        return parts.join(form == TDataForm::Hex ? QStringLiteral(" ") : QStringLiteral("."));
    }

    void Add(bool received, const QByteArray& data, const QDateTime& time,
             const TJoinRules& rules) {
        if (received && !Rows.isEmpty() && Rows.back().Received) {
            // Cleared only when the rules are consulted. A piece that opens a row because of its
            // direction leaves the earlier figures standing.
            Status.clear();
            TRow& last = Rows.back();
            bool newRow = false;
            if (rules.ByByte) {
                // The leading digit is the panel's number: "3 Длина строки: 12" is later split
                // into panel 3 and the text after the space.
                Status
                    << QStringLiteral("2 Байт: %1 (HEX)").arg(Plain(data.left(1), TDataForm::Hex));
                newRow = newRow || static_cast<quint8>(data[0]) == rules.Byte;
            }
            if (rules.ByPause) {
                const qint64 pause = last.Times.back().msecsTo(time);
                Status << QStringLiteral("1 Пауза: %1").arg(pause);
                // A critical byte does not end the checks, as the figures of the remaining rules
                // must still be reported.
                newRow = newRow || pause > rules.PauseMs;
            }
            const qsizetype length = ParseData(last.Text, last.Form).value().size();
            Status << QStringLiteral("3 Длина строки: %1").arg(length);
            // The length is that of the row before this piece, and a row exactly at the limit
            // still takes one more.
            if (!newRow && length <= rules.MaxLength) {
                const QString separator = last.Form == TDataForm::Hex   ? QStringLiteral(" ")
                                          : last.Form == TDataForm::Dec ? QStringLiteral(".")
                                                                        : QString();
                last.Text += separator + Plain(data, last.Form);
                last.Pieces << data;
                last.Times << time;
                return;
            }
        }
        // The current form setting is used here only; a joined piece above takes the form of its
        // row.
        Rows.append({received, rules.NewRowForm, Plain(data, rules.NewRowForm), {data}, {time}});
    }

    QList<TRow> Rows;
    QStringList Status; // "panel text" of the last piece looked at
};

// A long stream in pieces of random sizes and pauses, with written pieces and
// changes of the form in between, gives the same rows, texts, pieces and
// status texts as the plain rules, and the view ends up showing every row.
TEST_F(RowModelTest, LongRandomStreamMatchesThePlainRules) {
    // The small limit makes the length rule decide often, while the large one lets rows grow long.
    for (const qint64 maxLength : {qint64(1024), qint64(10)}) {
        SCOPED_TRACE(maxLength);
        // A fixed seed for each limit makes a failing stream repeatable.
        std::mt19937 random(25 + static_cast<unsigned>(maxLength));
        const auto below = [&](int n) {
            return static_cast<int>(random() % static_cast<unsigned>(n));
        };
        TRowModel rows;
        TPlainRows plain;
        QMap<int, QString> status;
        QObject::connect(&rows, &TRowModel::StatusText,
                         [&](int panel, const QString& text) { status[panel] = text; });
        TJoinRules rules;
        rules.MaxLength = maxLength;
        QDateTime time = kStart;
        for (int i = 0; i < 4000; ++i) {
            if (below(300) == 0) {
                rules.NewRowForm = DataFormFromByte(below(3));
            }
            const bool received = below(20) != 0;
            // Mostly small pieces, now and then one around or beyond the length limit.
            const int size = below(10) == 0 ? below(1500) + 1 : below(40) + 1;
            QByteArray data(size, Qt::Uninitialized);
            for (char& c : data) {
                c = static_cast<char>(below(256));
            }
            if (below(8) == 0) {
                // By chance the critical byte would lead about one piece in 256, too rarely to
                // test the rule well.
                data[0] = static_cast<char>(rules.Byte);
            }
            // Pauses of 0 to 69 ms fall on both sides of the 50 ms limit.
            time = time.addMSecs(below(70));
            rows.AddPiece(received, data, time, rules);
            plain.Add(received, data, time, rules);
            if (below(40) == 0) {
                // The status bar shows the figures of the last piece looked at.
                rows.UpdateView();
                for (const QString& text : plain.Status) {
                    EXPECT_EQ(status.value(text.left(1).toInt()), text.mid(2)) << "piece " << i;
                }
            }
        }
        // Must hold before the loop below indexes both lists with the same number.
        ASSERT_EQ(rows.Count(), plain.Rows.size());
        for (int i = 0; i < rows.Count(); ++i) {
            const TDataRow& row = rows.Row(i);
            const TPlainRows::TRow& expected = plain.Rows[i];
            ASSERT_EQ(row.Text(), expected.Text) << "row " << i;
            EXPECT_EQ(row.Number, i);
            EXPECT_EQ(row.Received, expected.Received);
            EXPECT_EQ(row.Form, expected.Form);
            EXPECT_EQ(row.ByteCount, expected.Pieces.join().size());
            EXPECT_EQ(row.Bytes(), expected.Pieces.join());
            ASSERT_EQ(row.Pieces.size(), static_cast<size_t>(expected.Pieces.size()));
            for (size_t p = 0; p < row.Pieces.size(); ++p) {
                EXPECT_EQ(row.Pieces[p].Data, expected.Pieces[static_cast<int>(p)]);
                EXPECT_EQ(row.Pieces[p].Time, expected.Times[static_cast<int>(p)]);
            }
        }
        // Brings the view up to date without running the event loop; until then rowCount() may lag
        // behind Count().
        rows.UpdateView();
        ASSERT_EQ(rows.rowCount(), rows.Count());
        for (int i = 0; i < rows.Count(); ++i) {
            EXPECT_EQ(rows.data(rows.index(i, 3), Qt::DisplayRole).toString(), plain.Rows[i].Text);
        }
    }
}

// The view hears of a burst of pieces once: the pieces that came together
// with the first as soon as the event loop runs, the rest together when the
// update interval is over.
TEST_F(RowModelTest, ViewLearnsOfABurstInOneUpdate) {
    Rules.ByByte = false;
    Rules.ByPause = false;
    // A row of three bytes still takes a fourth, so the ten one-byte pieces make rows of 4, 4 and
    // 2.
    Rules.MaxLength = 3;
    QList<int> added;
    int grown = 0;
    QObject::connect(&Rows, &TRowModel::RowAdded, [&](int index) { added << index; });
    QObject::connect(&Rows, &QAbstractItemModel::dataChanged, [&] { ++grown; });
    Received("01", 0);
    // The piece is stored, but the view is told nothing until the event loop runs.
    EXPECT_EQ(Rows.rowCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(Rows.rowCount(), 1);
    for (int i = 1; i <= 9; ++i) {
        Received("02", i); // four bytes a row: three rows in all
    }
    EXPECT_EQ(Rows.Count(), 3);
    EXPECT_EQ(Rows.rowCount(), 1);
    // Row 2 exists in the model but has not been announced, so the view gets no data for it.
    EXPECT_EQ(Rows.data(Rows.index(2, 3), Qt::DisplayRole), QVariant());
    ASSERT_TRUE(WaitUntil([&] { return Rows.rowCount() == 3; }));
    // One signal covers several new rows and carries the last index: first 0, then 2 for rows 1
    // and 2 together.
    EXPECT_EQ(added, QList<int>({0, 2}));
    // Row 0 grew by three pieces between the updates, yet the view is told of it once.
    EXPECT_EQ(grown, 1);
    EXPECT_EQ(Rows.data(Rows.index(0, 3), Qt::DisplayRole).toString(),
              QStringLiteral("01 02 02 02"));
    Spin(2 * TRowModel::ViewUpdateMs);
    EXPECT_EQ(added.size(), 2);

    // Clearing reaches the view at once, with no event loop in between.
    Rows.Clear();
    EXPECT_EQ(Rows.rowCount(), 0);
}

// The status bar's figures change with nearly every piece: it hears of them
// at once after a quiet spell, then at most every StatusUpdateMs, and always
// of the last piece's figures in the end.
TEST_F(RowModelTest, StatusBarHearsOfTheLastFiguresAtMostEveryInterval) {
    Rules.ByPause = false;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> heardAt;
    QString shown;
    QObject::connect(&Rows, &TRowModel::StatusText, [&](int panel, const QString& text) {
        if (panel == TRowModel::PanelByte) {
            heardAt << clock.elapsed();
            shown = text;
        }
    });
    // The first piece has no row to be compared with, so it produces no figures; they begin with
    // the next one.
    Received("01", 0);
    int at = 0;
    while (clock.elapsed() < 3 * TRowModel::StatusUpdateMs) {
        // Runs through 10 to 2F and so misses the critical byte 40. Neighbouring pieces differ,
        // which makes a stale figure visible.
        const char byte = static_cast<char>(0x10 + at % 0x20);
        Rows.AddPiece(true, QByteArray(1, byte), kStart.addMSecs(++at), Rules);
        if (heardAt.isEmpty()) {
            // The first figures are due at once after the quiet spell; waiting for them here puts
            // the start of the interval before the burst.
            ASSERT_TRUE(WaitUntil([&] { return !heardAt.isEmpty(); }));
        }
        Spin(10);
    }
    // `at` was already advanced past the last piece, hence at - 1: with at = 33 the byte is 10 +
    // 0, shown as "10".
    const QString last =
        QStringLiteral("Байт: %1 (HEX)")
            .arg(FormatData(QByteArray(1, static_cast<char>(0x10 + (at - 1) % 0x20)),
                            TDataForm::Hex));
    ASSERT_TRUE(WaitUntil([&] { return shown == last; }));
    // A coarse timer may fire up to 5 % early.
    for (int i = 1; i < heardAt.size(); ++i) {
        EXPECT_GE(heardAt[i] - heardAt[i - 1], TRowModel::StatusUpdateMs * 95 / 100) << i;
    }
    EXPECT_GE(heardAt.size(), 3);
    const int count = static_cast<int>(heardAt.size());
    // Two further intervals without a piece must not repeat the last figures.
    Spin(2 * TRowModel::StatusUpdateMs);
    EXPECT_EQ(heardAt.size(), count) << "nothing new, nothing shown";
}

class ExportTest : public RowModelTest {
protected:
    void SetUp() override {
        // Leaves two rows: one received from three pieces (40 30, 31, 3D 31) and one written (41).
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
    // 0 exports a line per row, 1 a line per piece. Pieces repeat their row's number but carry
    // their own times, and their lines lack the closing delimiter that the header and the row
    // lines have.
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
    // The header and four pieces, so index 3 is the third piece and index 4 the written one.
    ASSERT_EQ(pieces.size(), 5);
    // As text the piece 3D 31 reads "=1", and the cell for the form stays empty.
    EXPECT_EQ(pieces[3], QStringList({"0", "R", "10:00:00:002", "=1", ""}));
    Opt.typeofexp = TDataForm::Dec;
    EXPECT_EQ(SpreadsheetExportRows(Rows, Opt)[4],
              QStringList({"1", "W", "10:00:00:003", "065", "Dec"}));
    // With whole rows the chosen Dec has no effect: the row keeps its own hex text and label.
    Opt.exptp = 0;
    EXPECT_EQ(SpreadsheetExportRows(Rows, Opt)[1],
              QStringList({"0", "R", "10:00:00:000", "40 30 31 3D 31", "HEX"}));
}

// Returns the unpacked entry, or nothing if the archive or the entry cannot be opened; a caller
// sees that as expected content not being found.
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
        // Zero marks the end and a negative value an error; both stop the loop with what was read
        // so far.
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
    // t="s" marks a cell that points into the shared strings, whereas <f> would hold a formula.
    // Finding the former also shows that the sheet was really read, without which the check for no
    // formula would pass on empty data.
    EXPECT_TRUE(sheet.contains("t=\"s\""));
    EXPECT_FALSE(sheet.contains("<f>"));

    // The folder does not exist, so writing must fail by its result and give a reason in `error`.
    EXPECT_FALSE(WriteXlsxFile(folder.File(QStringLiteral("missing/dir/x.xlsx")), {{"a"}}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
