/*
 * Runs the real main window against the slave end of a pseudo-terminal, while the test plays the
 * device by writing and reading at the other end; the lamp test uses a fake driver instead.
 * Received data reaches the rows while events are processed, so the tests poll with WaitUntil
 * rather than check at once. The fixture keeps the window's files in a temporary folder, records
 * message boxes and error dialogs, and collects the addresses the window wants opened. Options are
 * changed through the settings dialog object, usually before the port is opened.
 */
#include "support/temp_folder.h"
#include "terminal/pty_pair.h"
#include "terminal/terminal_test_support.h"
#include "terminal/ui/data_list_view.h"
#include "terminal/ui/dcb_window.h"
#include "terminal/ui/main_window.h"
#include "terminal/ui/radio_group.h"
#include "terminal/ui/settings_dialog.h"
#include "terminal/ui/signals_window.h"
#include "terminal/ui/termination_signals.h"
#include "terminal/ui/write_panels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty string, just like an empty file. A test that must
// tell the two apart checks that the file exists first.
QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Window is declared last, so it is destroyed first, while the paths, messenger, pseudo-terminal
// and Opened list are still alive; its URL opener writes to Opened through this. For the same
// reason it is created in the constructor body, after the other members are ready.
class MainWindowTest : public testing::Test {
protected:
    MainWindowTest() { Window = MakeWindow(); }

    // Each window made here uses the same Paths, so a second one reads the settings file the first
    // one left.
    std::unique_ptr<TfrmMain>
    MakeWindow(std::unique_ptr<TSerialDriver> driver = CreateSystemSerialDriver()) {
        auto window = std::make_unique<TfrmMain>(Paths, std::move(driver));
        window->SetUrlOpener([this](const QUrl& url) {
            Opened << url;
            return true;
        });
        // Only the name COM1 is replaced by the pseudo-terminal. A name restored from the settings
        // file stays as it is, which lets the restore test see what was really saved.
        if (window->Port().Prm().Name() == QStringLiteral("COM1")) {
            window->Port().Prm().SetName(Pty.SlavePath());
        }
        return window;
    }

    // A failed ASSERT returns from this helper only, not from the test that called it; the same
    // holds for Receive.
    void Open() {
        Window->actPortOpenExecute();
        ASSERT_TRUE(Window->Port().Connected());
        ASSERT_TRUE(Window->Port().Reading());
    }

    // Changes settings the way the settings dialog does.
    void Configure(const std::function<void(TfrmTermSet&)>& change) {
        TfrmTermSet* dialog = Window->TermSetDialog();
        // Load comes first so that fields the change does not touch carry the current options into
        // ApplyTermSet, rather than what an earlier use left in the dialog.
        dialog->Load(Window->Options(), Window->Port().Writing());
        change(*dialog);
        Window->ApplyTermSet();
    }

    // Waits until the list shows `rows` rows.
    void Receive(const QByteArray& data, int rows) {
        // The wait ends as soon as the row count fits and the last row has some text. It does not
        // prove that all of the data has arrived, so tests that append to an existing row wait for
        // its text or pieces themselves.
        Pty.Write(data);
        ASSERT_TRUE(WaitUntil(
            [&] { return Window->Rows().rowCount() == rows && RowText(rows - 1).size() > 0; }));
    }

    // A row that does not exist yet gives an empty string, so this can be polled before the data
    // arrives.
    QString RowText(int row) const {
        return row < Window->Rows().Count() ? Window->Rows().Row(row).Text() : QString();
    }

    TTempFolder Folder;
    TTrelvinPaths Paths{Folder.File(QStringLiteral("trelvin.ini")),
                        Folder.File(QStringLiteral("trelvin.err")),
                        Folder.File(QStringLiteral("trelvin.html"))};
    TRecordingMessenger Messages;
    TPtyPair Pty;
    QList<QUrl> Opened;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(MainWindowTest, ReceivedBytesBecomeRowsByCriticalByte) {
    // Splitting by pause is switched off, so a delay between the writes cannot start a row; only
    // the critical byte, 40 in hex, does.
    Configure([](TfrmTermSet& d) { d.chbPause->setChecked(false); });
    Open();
    EXPECT_TRUE(Window->DcbWindow()->Text().contains(QStringLiteral("Trelvin DCB:")));
    Receive("\x40\x30\x31", 1);
    // Neither byte is 40, so both join row 0, which grows from 40 30 31 to 40 30 31 30 32. The 40
    // that leads the next write opens row 1.
    Pty.Write("\x30\x32");
    ASSERT_TRUE(WaitUntil([&] { return RowText(0) == QStringLiteral("40 30 31 30 32"); }));
    Receive("\x40\x30\x34", 2);
    EXPECT_EQ(RowText(1), QStringLiteral("40 30 34"));
    // The status bar shows the figures at most every StatusUpdateMs.
    EXPECT_TRUE(
        WaitUntil([&] { return Window->StatusText(2) == QStringLiteral("Байт: 40 (HEX)"); }));
    EXPECT_EQ(Window->Rows().CellText(1, 1), QStringLiteral("R"));
}

TEST_F(MainWindowTest, PauseAndLengthSplitRows) {
    Configure([](TfrmTermSet& d) {
        d.chbByte->setChecked(false);
        d.edtPause->setText(QStringLiteral("60"));
        d.edtLen->setText(QStringLiteral("2"));
    });
    Open();
    Receive("\x01", 1);
    // The sleep is far longer than the 60 ms set above, so the next bytes count as coming after a
    // pause.
    QThread::msleep(250);
    Receive("\x02\x03\x04", 2); // after a pause: new row of three bytes
    Pty.Write("\x05");          // the row is longer than 2: new row again
    ASSERT_TRUE(WaitUntil([&] { return Window->Rows().rowCount() == 3; }));
    // The limit of 2 does not cut a piece: the three bytes stay together in one row, and only the
    // byte after them goes to a new one.
    EXPECT_EQ(RowText(1), QStringLiteral("02 03 04"));
    EXPECT_EQ(RowText(2), QStringLiteral("05"));
    // The length shown is that of the finished row 02 03 04, not of the row that 05 has just
    // begun.
    EXPECT_TRUE(
        WaitUntil([&] { return Window->StatusText(3) == QStringLiteral("Длина строки: 3"); }));
    EXPECT_TRUE(Window->StatusText(1).startsWith(QStringLiteral("Пауза: ")));
}

TEST_F(MainWindowTest, PopupHoldsEachPieceOfTheRow) {
    Configure([](TfrmTermSet& d) {
        d.chbByte->setChecked(false);
        d.chbPause->setChecked(false);
        d.rgrHint->SetItemIndex(1);
    });
    Window->show();
    Open();
    // The first byte must have its row before the others are written, otherwise all three could
    // arrive as one piece.
    Receive("A", 1);
    Pty.Write("BC");
    ASSERT_TRUE(WaitUntil([&] { return Window->Rows().Row(0).Pieces.size() == 2; }));
    QAbstractItemView* list = Window->DataList();
    // visualRect gives viewport coordinates, so the event is sent to the viewport and not to the
    // list itself.
    const QPoint over = list->visualRect(Window->Rows().index(0, 3)).center();
    QMouseEvent move(QEvent::MouseMove, over, list->viewport()->mapToGlobal(over), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
    ASSERT_TRUE(Window->Popup()->isVisible());
    const QStringList lines = Window->Popup()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" A")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" BC")));
    EXPECT_EQ(lines[0].size(), 14); // "hh:nn:ss:zzz A"

    // Two pixels above the lower edge lies below the only row, and moving there must hide the
    // popup.
    const QPoint below(over.x(), list->viewport()->height() - 2);
    QMouseEvent away(QEvent::MouseMove, below, list->viewport()->mapToGlobal(below), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &away);
    EXPECT_FALSE(Window->Popup()->isVisible());
}

TEST_F(MainWindowTest, SendsTypedDataInEachFormAndRefusesBadText) {
    // Form is the index set in rgrWriteTp: here 0 takes hex, 1 plain text and 2 decimal. A null
    // Error marks text that must be sent. Hex bytes need exactly one space between them and none
    // at the end; decimal bytes need three digits and a value up to 255, so 001.255 becomes 01 FF,
    // while 1.255 and 001.256 are refused.
    struct TCase {
        int Form;
        const char* Text;
        QByteArray Sent;
        const char* Error;
    };
    const TCase cases[] = {
        {0, "01 02", QByteArray("\x01\x02"), nullptr},
        {2, "001.255", QByteArray("\x01\xff"), nullptr},
        {1, "hi;", QByteArray("hi;"), nullptr},
        {0, "01 02 ", {}, "Строка введена не в Hex-формате!"},
        {0, "0102", {}, "Строка введена не в Hex-формате!"},
        {2, "1.255", {}, "Строка введена не в Dec-формате!"},
        {2, "001.256", {}, "Строка введена не в Dec-формате!"},
    };
    Open();
    for (const TCase& c : cases) {
        Configure([&c](TfrmTermSet& d) { d.rgrWriteTp->SetItemIndex(c.Form); });
        Messages.Boxes.clear();
        // Rows pile up over the cases, so each case compares with the count before it: sent text
        // adds one row marked W, refused text adds none.
        const int rows = Window->Rows().Count();
        Window->EasyPanel()->edtWrite->setText(QString::fromLatin1(c.Text));
        Window->EasyPanel()->WriteButton()->click();
        if (c.Error == nullptr) {
            EXPECT_EQ(Pty.Read(c.Sent.size()), c.Sent) << c.Text;
            EXPECT_TRUE(Messages.Boxes.empty()) << c.Text;
            EXPECT_EQ(Window->Rows().Count(), rows + 1);
            EXPECT_EQ(Window->Rows().CellText(rows, 1), QStringLiteral("W"));
        } else {
            // Silence for 80 ms shows that refused text was not sent even in part.
            EXPECT_TRUE(Pty.ReadFor(80).isEmpty()) << c.Text;
            ASSERT_EQ(Messages.Boxes.size(), 1u) << c.Text;
            EXPECT_EQ(Messages.Boxes[0].Text, QString::fromUtf8(c.Error));
            EXPECT_EQ(Window->Rows().Count(), rows);
        }
    }
}

TEST_F(MainWindowTest, EnterSendsTheSimpleLineAndHiddenWritesMakeNoRows) {
    Configure([](TfrmTermSet& d) {
        d.chbShowWrite->setChecked(false);
        d.rgrWrTp->SetItemIndex(2);
    });
    Open();
    Window->EasyPanel()->edtWrite->setText(QStringLiteral("7E"));
    // The key press goes to a field of the frame panel, yet the byte that must arrive is the 7E
    // typed into the simple line.
    QWidget* focus = Window->MLinkPanel()->Field(3);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(focus, &enter);
    EXPECT_EQ(Pty.Read(1), QByteArray("\x7E"));
    // Gives a row that would come late the time to appear before the check that there is none.
    Spin(20);
    EXPECT_EQ(Window->Rows().Count(), 0);
}

TEST_F(MainWindowTest, RepeatedSendingRunsUntilReleased) {
    Configure([](TfrmTermSet& d) {
        // With this choice the send button becomes a toggle: pressed it repeats the data, released
        // it stops.
        d.rgrCycle->SetItemIndex(1);
        d.edtWrPaus->setText(QStringLiteral("5"));
    });
    Open();
    QPushButton* button = Window->EasyPanel()->WriteButton();
    ASSERT_TRUE(button->isCheckable());

    // A single digit is not a whole hex byte, so the data is refused: the button must spring back
    // and no sending may start.
    Window->EasyPanel()->edtWrite->setText(QStringLiteral("5"));
    button->click();
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(Window->Port().Writing());
    EXPECT_EQ(Messages.Boxes.size(), 1u);

    Window->EasyPanel()->edtWrite->setText(QStringLiteral("55 AA"));
    button->click();
    ASSERT_TRUE(Window->Port().Writing());
    EXPECT_EQ(button->text(), QStringLiteral("Стоп"));
    // Eight bytes are four rounds of 55 AA, which shows that the data is repeated in full and in
    // order.
    EXPECT_TRUE(Pty.Read(8).startsWith("\x55\xAA\x55\xAA\x55\xAA\x55\xAA"));

    button->click();
    EXPECT_FALSE(Window->Port().Writing());
    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Запись"));
    // Bytes sent before the stop may still be on their way, so they are read and dropped first.
    // The silence after that lasts 100 ms, twenty times the 5 ms pause between sendings.
    Pty.ReadFor(30);
    EXPECT_TRUE(Pty.ReadFor(100).isEmpty());
}

TEST_F(MainWindowTest, ComposerSendsEachChecksumExactly) {
    struct TCase {
        int Method;
        QByteArray Checksum;
    };
    // For the text 123456789 the bytes XOR to 31, and CE is the complement of that. They add up to
    // 1DD, whose low byte is sent as the two letters DD. The last two cases carry the same value
    // 4B37, once with the high byte first and once with the low byte first.
    const TCase cases[] = {{0, QByteArray("\x31")},
                           {1, QByteArray("\xCE")},
                           {2, QByteArray("DD")},
                           {3, QByteArray("\x4B\x37")},
                           {4, QByteArray("\x37\x4B")}};
    Configure([](TfrmTermSet& d) {
        d.rgrWrTp->SetItemIndex(1);
        d.rgrWriteTp->SetItemIndex(1);
    });
    Open();
    TExtWritePanel* panel = Window->ExtPanel();
    panel->edtMainStr->setText(QStringLiteral("123456789"));
    panel->chbKS->setChecked(true);
    for (const TCase& c : cases) {
        panel->rgrKStype->SetItemIndex(c.Method);
        // The line has to be made again after each change of method, since the write button sends
        // what was made last.
        panel->btnExtMakeClick();
        panel->WriteButton()->click();
        const QByteArray expected = QByteArray("123456789") + c.Checksum;
        EXPECT_EQ(Pty.Read(expected.size()), expected) << c.Method;
        EXPECT_TRUE(panel->lbRes->text().contains(panel->rgrKStype->ItemCaption(c.Method)));
    }
    // Each made line adds an entry to the list, so five methods give five entries. The line with
    // CR LF below adds the sixth.
    EXPECT_EQ(panel->cmbWrExt->count(), 5);

    panel->chbKS->setChecked(false);
    panel->chbCRLF->setChecked(true);
    panel->rgrCRLF->SetItemIndex(0);
    panel->btnExtMakeClick();
    panel->WriteButton()->click();
    EXPECT_EQ(Pty.Read(11), QByteArray("123456789\r\n"));

    panel->rbtRange->setChecked(true);
    panel->chbKS->setChecked(true);
    panel->edtStartB->setText(QStringLiteral("9"));
    // The text has nine characters, so 9 is still a valid start while 10 lies past the end.
    panel->edtStopB->setText(QStringLiteral("10"));
    Messages.Boxes.clear();
    panel->btnExtMakeClick();
    ASSERT_EQ(Messages.Boxes.size(), 1u);
    EXPECT_EQ(Messages.Boxes[0].Text, QStringLiteral("Конечный символ задан не корректно!"));
    // A refused range makes no line, so the list keeps its six entries.
    EXPECT_EQ(panel->cmbWrExt->count(), 6);
}

TEST_F(MainWindowTest, FrameBuilderSendsTheFrame) {
    Configure([](TfrmTermSet& d) { d.rgrWrTp->SetItemIndex(2); });
    Open();
    TMLinkPanel* panel = Window->MLinkPanel();
    panel->btnMakeClick();
    EXPECT_EQ(panel->Field(12)->text(), QStringLiteral("01"));
    panel->WriteButton()->click();
    // The length is given because the literal holds zero bytes; without it the array would end
    // after 40 01 01.
    EXPECT_EQ(Pty.Read(14),
              QByteArray("\x40\x01\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x01\x2A", 14));

    // The single digit 7 is refused in this field: one box appears and the list keeps only the
    // first frame.
    panel->Field(2)->setText(QStringLiteral("7"));
    panel->btnMakeClick();
    ASSERT_EQ(Messages.Boxes.size(), 1u);
    EXPECT_EQ(panel->cmbWrMl->count(), 1);
}

TEST_F(MainWindowTest, PeerGoingAwayClosesThePortWithAReport) {
    Open();
    // Closing the far end makes reading fail, and the window must then close the port by itself,
    // as the test never asks for it.
    Pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return !Window->Port().Connected(); }));
    EXPECT_FALSE(Window->Port().Reading());
    const QString report = ReadFile(Paths.ErrorFile);
    EXPECT_TRUE(report.contains(QStringLiteral("MessageEx     Ошибка в потоке чтения порта\n")));
    EXPECT_TRUE(
        report.contains(QStringLiteral("ID            {B0EA3EFF-0D48-4AED-A4ED-1E3E28CC6A27}\n")));
    // The failure is written to the error file and shown in exactly one dialog.
    ASSERT_EQ(Messages.Dialogs.size(), 1u);
    EXPECT_EQ(Messages.Dialogs[0].Text, QStringLiteral("Ошибка в потоке чтения порта"));
    EXPECT_EQ(Window->SignalsWindow()->LampState(TfrmSignals::CTS), TLamp::Unknown);
}

TEST_F(MainWindowTest, OpeningAMissingPathWritesTheOpeningMessage) {
    Window->Port().Prm().SetName(QStringLiteral("/dev/trelvin-no-such-port"));
    Window->actPortOpenExecute();
    EXPECT_FALSE(Window->Port().Connected());
    const QString report = ReadFile(Paths.ErrorFile);
    EXPECT_TRUE(report.contains(QStringLiteral(
        "MessageEx     Не удалось открыть порт. Проверьте параметры порта. Возможно порт занят "
        "другой программой.\n")));
    EXPECT_TRUE(report.contains(QStringLiteral("{789B1FBB-2D69-491F-81CA-F9278546D3EE}")));
    // The expected text is taken from the system for ENOENT, so the check does not depend on the
    // language of its messages.
    EXPECT_TRUE(report.contains(QStringLiteral("Message       ") + qt_error_string(ENOENT)));
    EXPECT_EQ(Messages.Dialogs.size(), 1u);
}

TEST_F(MainWindowTest, SettingsFileIsCreatedWrittenAndRestored) {
    // The window made by the fixture has already created the file, but empty; the settings are
    // written when the window closes.
    ASSERT_TRUE(QFile::exists(Paths.IniFile));
    EXPECT_TRUE(ReadFile(Paths.IniFile).isEmpty());
    Configure([](TfrmTermSet& d) {
        d.edtDelim->setText(QStringLiteral(";"));
        d.edtPause->setText(QStringLiteral("77"));
        d.chbScroll->setChecked(false);
        d.rgrHexAscii->SetItemIndex(2);
        d.rbtEPrc->setChecked(true);
    });
    Window->close();
    const QString text = ReadFile(Paths.IniFile);
    // Keys with a value check the changes made above and the defaults left alone; keys ending in
    // an equals sign, such as Name=, only have to be present.
    for (const char* key :
         {"HEXASCII=2",   "writeData=", "hint_data=", "showWrite=1",   "pause_m=77",
          "len_str=1024", "auto_scr=0", "wr_tp=0",    "wr_cycle=0",    "wr_pause=1000",
          "delim=;",      "prcB=1",     "prcP=1",     "kr_bt=64",      "exptp=1",
          "typeofexp=0",  "showhint=1", "Name=",      "BaudRate=9600", "ByteSize=8",
          "Parity=0",     "StopBits=0", "noRTSDTR=1"}) {
        EXPECT_TRUE(text.contains(QString::fromLatin1(key))) << key;
    }
    // The old window is destroyed first, so that the new one does not start while the old one
    // still exists.
    Window.reset();
    Window = MakeWindow();
    EXPECT_EQ(Window->Options().pause_m, 77);
    EXPECT_FALSE(Window->Options().auto_scr);
    // The 2 saved under HEXASCII comes back as the decimal form.
    EXPECT_EQ(Window->Options().HEXASCII, TDataForm::Dec);
    EXPECT_EQ(Window->Options().exptp, 1);
    EXPECT_EQ(Window->Port().Prm().Name(), Pty.SlavePath());
    EXPECT_EQ(Window->StatusText(0), QStringLiteral("Порт: ") + Pty.SlavePath());
}

TEST_F(MainWindowTest, SettingsDialogReplacesRefusedNumbers) {
    Configure([](TfrmTermSet& d) {
        d.edtLen->setText(QStringLiteral("40000"));
        d.edtByte->setText(QStringLiteral("ZZ"));
        d.edtPause->setText(QStringLiteral("-1"));
        d.edtWrPaus->setText(QStringLiteral("1.5"));
        d.chbPause->setChecked(false);
    });
    // A refused number is replaced by a fixed value, not by the former one: the length becomes 5,
    // although a fresh settings file holds 1024.
    EXPECT_EQ(Window->Options().len_str, 5);
    EXPECT_EQ(Window->Options().kr_bt, 0x40);
    EXPECT_EQ(Window->Options().pause_m, 50);
    EXPECT_EQ(Window->Options().wr_pause, 1000);
    QStringList texts;
    for (const auto& box : Messages.Boxes) {
        texts << box.Text;
    }
    // The boxes come in the dialog's own order, with the critical byte last, and not in the order
    // the fields were filled above. The pause is checked even though its box is switched off.
    EXPECT_EQ(
        texts,
        QStringList({"Максимальная длинна строки задана не корректно.\nДлина установлена равной 5",
                     "Пауза между байтами задана не корректно.\nПауза установлена равной 50 мс",
                     "Пауза между операциями записи задана не корректно.\nПауза установлена "
                     "равной 1000 мс",
                     "Критический байт задан не верно.\nЗначение байта установлено равным 64"}));
    EXPECT_EQ(Window->StatusText(1), QStringLiteral("Пауза:"));

    Messages.Boxes.clear();
    // Lower-case hex digits are accepted too: 7e is stored as 126 without a message.
    Configure([](TfrmTermSet& d) { d.edtByte->setText(QStringLiteral("7e")); });
    EXPECT_EQ(Window->Options().kr_bt, 0x7E);
    EXPECT_TRUE(Messages.Boxes.empty());
}

TEST_F(MainWindowTest, ExportsWriteFilesAndOpenTheWorkbook) {
    Configure([](TfrmTermSet& d) {
        d.chbByte->setChecked(false);
        d.chbPause->setChecked(false);
        d.rbtEPrc->setChecked(true);
    });
    Open();
    Receive("\x01", 1);
    Pty.Write("\x02");
    ASSERT_TRUE(WaitUntil([&] { return Window->Rows().Row(0).Pieces.size() == 2; }));
    const QString path = Folder.File(QStringLiteral("out.txt"));
    ASSERT_TRUE(Window->ExportToTextFile(path));
    // One row of two pieces gives three lines that are not empty with the export choice made
    // above.
    EXPECT_EQ(ReadFile(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 3);

    const QString book = Window->ExportToSpreadsheet();
    ASSERT_FALSE(book.isEmpty());
    EXPECT_TRUE(QFile::exists(book));
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened[0].toLocalFile(), book);
    // The temporary folder of the fixture does not cover this workbook, so the test removes it
    // itself.
    QFile::remove(book);

    // Counts workbooks in the system's temporary folder, which may hold some from elsewhere, so
    // the test compares with an earlier count instead of zero.
    const auto books = [] {
        return QDir(QDir::tempPath())
            .entryList({QStringLiteral("Trelvin_*.xlsx")}, QDir::Files)
            .size();
    };
    const qsizetype booksBefore = books();
    // An opener that returns false stands for a system without a program for workbooks. The export
    // must then return an empty path, delete its file and show a message.
    Window->SetUrlOpener([](const QUrl&) { return false; });
    EXPECT_TRUE(Window->ExportToSpreadsheet().isEmpty());
    EXPECT_EQ(books(), booksBefore) << "a workbook nothing opened is not left behind";
    ASSERT_FALSE(Messages.Boxes.empty());
    EXPECT_EQ(Messages.Boxes.back().Text, QStringLiteral("Excel не найден"));

    // Nothing has created the help file in the folder, so the window reports its path as not
    // found.
    Window->actHelpExecute();
    EXPECT_EQ(Messages.Boxes.back().Text,
              QStringLiteral("Не найден файл справки: ") + Paths.HelpFile);
}

TEST_F(MainWindowTest, SignalLampsFollowTheLines) {
    // The window owns the driver, and the shared state lets the test read what the driver was told
    // and set its input lines.
    auto state = std::make_shared<TFakeSerialDriver::TState>();
    Window = MakeWindow(std::make_unique<TFakeSerialDriver>(state));
    TfrmSignals* lamps = Window->SignalsWindow();

    lamps->DtrClick();
    ASSERT_EQ(Messages.Boxes.size(), 1u);
    EXPECT_EQ(Messages.Boxes[0].Text, QStringLiteral("Необходимо открыть порт!"));

    Window->actPortOpenExecute();
    ASSERT_TRUE(Window->Port().Connected());
    // Opening the port does not tell the state of DTR, so the lamp starts as unknown and the first
    // click switches the line off.
    EXPECT_EQ(lamps->LampState(TfrmSignals::DTR), TLamp::Unknown);
    lamps->DtrClick(); // silver: switches off
    EXPECT_FALSE(state->Dtr);
    EXPECT_EQ(lamps->LampState(TfrmSignals::DTR), TLamp::Off);
    lamps->DtrClick(); // green: switches on
    EXPECT_TRUE(state->Dtr);
    EXPECT_EQ(lamps->LampState(TfrmSignals::DTR), TLamp::On);
    lamps->RtsClick();
    EXPECT_EQ(state->RtsCalls, 1);

    TFakeSerialDriver::SetLines(*state, ModemBit::Dsr | ModemBit::Ring);
    // Only DSR is waited for; the other three lamps are then checked at once, as they are expected
    // to follow the same change.
    ASSERT_TRUE(WaitUntil([&] { return lamps->LampState(TfrmSignals::DSR) == TLamp::On; }));
    EXPECT_EQ(lamps->LampState(TfrmSignals::CTS), TLamp::Off);
    EXPECT_EQ(lamps->LampState(TfrmSignals::RING), TLamp::On);
    EXPECT_EQ(lamps->LampState(TfrmSignals::RLSD), TLamp::Off);

    Messages.Boxes.clear();
    lamps->InputLineClick();
    ASSERT_EQ(Messages.Boxes.size(), 1u);
    EXPECT_EQ(Messages.Boxes[0].Text, QStringLiteral("Сигнал доступен только для чтения"));

    Window->actStopReadExecute();
    // Stopping the reading makes the input lamps unknown, as nothing follows those lines any more.
    // The DTR lamp shows what was set by clicking, so it stays on until the port is closed.
    EXPECT_EQ(lamps->LampState(TfrmSignals::DSR), TLamp::Unknown);
    EXPECT_EQ(lamps->LampState(TfrmSignals::DTR), TLamp::On);
    Window->actPortCloseExecute();
    EXPECT_EQ(lamps->LampState(TfrmSignals::DTR), TLamp::Unknown);
}

TEST_F(MainWindowTest, TerminationSignalClosesLikeTheCloseButton) {
    // One handler must serve both signals in turn, so it is installed once, before the loop.
    InstallTerminationHandler(Window.get(), [this] { Window->close(); });
    for (const int signal : {SIGTERM, SIGINT}) {
        // The close in the round before hid the window and closed the port, so each round shows
        // and opens them again.
        Window->show();
        Open();
        // The file is removed so that the section found below can only come from the close this
        // signal causes.
        QFile::remove(Paths.IniFile);
        ::raise(signal);
        ASSERT_TRUE(WaitUntil([&] { return !Window->isVisible(); })) << signal;
        EXPECT_FALSE(Window->Port().Connected());
        EXPECT_TRUE(ReadFile(Paths.IniFile).contains(QStringLiteral("[TermOpt]")));
    }
}

} // namespace
