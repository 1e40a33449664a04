/*
 * Ties the serial port, the rows of the data list, the write panels and the side windows together.
 * The constructor builds actions and widgets, connects the port's signals and only then reads the
 * settings that choose panel, input form and port. Data goes out from a panel through WriteClick
 * to the port; PortRead and PortWrite turn what the port reports into rows. FOpt is shared
 * throughout and read at the moment of use, while UpdatePortState, UpdateWriteButtons and
 * UpdateFormButtons bring the controls in line after a change.
 */
#include "terminal/ui/main_window.h"

#include "terminal/core/data_export.h"
#include "terminal/core/ini_file.h"
#include "terminal/ui/about_dialog.h"
#include "terminal/ui/data_list_view.h"
#include "terminal/ui/data_text_delegate.h"
#include "terminal/ui/dcb_window.h"
#include "terminal/ui/messenger.h"
#include "terminal/ui/port_dialog.h"
#include "terminal/ui/settings_dialog.h"
#include "terminal/ui/signals_window.h"
#include "terminal/ui/status_field.h"
#include "terminal/ui/write_panels.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kOpenFailed = QStringLiteral(
    "Не удалось открыть порт. Проверьте параметры порта. Возможно порт занят другой программой.");
const QString kOpenFailedId = QStringLiteral("{789B1FBB-2D69-491F-81CA-F9278546D3EE}");
const QString kWriteFailed = QStringLiteral("Ошибка записи");
const QString kWriteFailedId = QStringLiteral("{80018CC6-B9F3-4FCA-93B9-DE07BFD1B3E2}");
const QString kThreadFailed = QStringLiteral("Ошибка в потоке чтения порта");
const QString kThreadFailedId = QStringLiteral("{B0EA3EFF-0D48-4AED-A4ED-1E3E28CC6A27}");
const QString kOpenPortFirst = QStringLiteral("Необходимо открыть порт!");
const QString kWrite = QStringLiteral("Запись");

// Both bits are set, so an error reported from this window goes to the file and to the dialog.
constexpr int kReportFlags = TErrorReporter::WriteFile | TErrorReporter::ShowDialog;

} // namespace

TTrelvinPaths TTrelvinPaths::ForProgram(const QString& programPath) {
    const QFileInfo info(programPath);
    // completeBaseName drops only the last suffix: a program "dir/term.2.exe" gets
    // "dir/term.2.ini", "dir/term.2.err" and "dir/term.2.html", next to the program itself.
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    return {base + QStringLiteral(".ini"), base + QStringLiteral(".err"),
            base + QStringLiteral(".html")};
}

TfrmMain::TfrmMain(const TTrelvinPaths& paths, std::unique_ptr<TSerialDriver> driver,
                   QWidget* parent)
    : QMainWindow(parent), FPaths(paths), FReporter(paths.ErrorFile),
      FPort(new TComPort(std::move(driver), this)), FRows(new TRowModel(this)),
      FUrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setWindowTitle(QStringLiteral("Trelvin"));
    CreateActions();
    CreateWidgets();

    connect(FPort, &TComPort::OnRead, this, &TfrmMain::PortRead);
    connect(FPort, &TComPort::OnWrite, this, &TfrmMain::PortWrite);
    connect(FPort, &TComPort::OnError, this, &TfrmMain::PortError);
    connect(FPort, &TComPort::OnSignal, this, &TfrmMain::PortSignal);
    connect(FPort, &TComPort::Warning, this, &TfrmMain::PortWarning);
    connect(FRows, &TRowModel::StatusText, this, &TfrmMain::SetStatus);
    // The option is looked up for each new row, so switching it takes effect without connecting
    // again.
    connect(FRows, &TRowModel::RowAdded, this, [this] {
        if (FOpt.auto_scr) {
            lvData->scrollToBottom();
        }
    });

    // The settings must be in place before the next steps: ArrangeWritePanel picks the panel by
    // wr_tp, and the status field shows the port's name. The widgets must exist already, since
    // both steps work on them.
    ReadSettings();
    resize(620, 685);
    ArrangeWritePanel();
    SetStatus(0, QStringLiteral("Порт: ") + FPort->Prm().Name());
    UpdatePortState();
    // Installed on the application, the filter sees key presses whichever child has the focus. It
    // comes last because eventFilter uses lvData and FEasy, which CreateWidgets makes.
    qApp->installEventFilter(this);
}

TfrmMain::~TfrmMain() {
    // The filter reads the window's widgets, so it is taken off before they are destroyed.
    qApp->removeEventFilter(this);
    FPort->Close();
}

void TfrmMain::CreateActions() {
    // The default key is an empty sequence, which leaves the action without a shortcut.
    const auto action = [this](const QString& text, auto handler, const QKeySequence& key = {}) {
        auto* a = new QAction(text, this);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    actPortOpen = action(QStringLiteral("Открыть порт"), &TfrmMain::actPortOpenExecute, Qt::Key_F9);
    actPortClose =
        action(QStringLiteral("Закрыть порт"), &TfrmMain::actPortCloseExecute, Qt::Key_F2);
    actRunRead = action(QStringLiteral("Прослушивать порт"), &TfrmMain::actRunReadExecute);
    actStopRead = action(QStringLiteral("Остановить прослушивание"), &TfrmMain::actStopReadExecute);
    actPortSet = action(QStringLiteral("Порт..."), &TfrmMain::actPortSetExecute);
    actTermSet = action(QStringLiteral("Trelvin..."), &TfrmMain::actTermSetExecute);
    actSign = action(QStringLiteral("Сигналы..."), &TfrmMain::actSignExecute,
                     QKeySequence(QStringLiteral("Ctrl+S")));
    actSign->setCheckable(true);
    actExcel = action(QStringLiteral("В Excel..."), &TfrmMain::actExcelExecute);
    actNotePad = action(QStringLiteral("В текстовый файл..."), &TfrmMain::actNotePadExecute);
    actHelp = action(QStringLiteral("Справка: Trelvin"), &TfrmMain::actHelpExecute, Qt::Key_F1);
    actAbout = action(QStringLiteral("О программе..."), &TfrmMain::actAboutExecute);
    actExit = action(QStringLiteral("Выход"), &QWidget::close);

    // Makes checkable actions in one group, which is exclusive by default, so checking one
    // unchecks the others. The pointers to the members are passed because the actions are created
    // here.
    const auto group = [this](std::initializer_list<std::pair<QAction**, QString>> items) {
        auto* g = new QActionGroup(this);
        for (const auto& [target, text] : items) {
            *target = new QAction(text, g);
            (*target)->setCheckable(true);
        }
        return g;
    };
    auto* panels = group({{&tbtEasyW, QStringLiteral("Простой")},
                          {&tbtExtW, QStringLiteral("Подробный")},
                          {&tbtTMW, QStringLiteral("M-Link 5")}});
    // The group's triggered signal comes from a user's choice, not from setChecked.
    // ArrangeWritePanel can therefore check the matching button without running this handler
    // again.
    connect(panels, &QActionGroup::triggered, this, [this](QAction* a) {
        FOpt.wr_tp = a == tbtEasyW ? 0 : a == tbtExtW ? 1 : 2;
        ArrangeWritePanel();
    });
    auto* forms = group({{&tbtWrHex, QStringLiteral("Ввод данных в HEX")},
                         {&tbtWrASCII, QStringLiteral("Ввод данных в ASCII")},
                         {&tbtWrDec, QStringLiteral("Ввод данных в DEC")}});
    connect(forms, &QActionGroup::triggered, this, [this](QAction* a) {
        FOpt.writeData = a == tbtWrHex     ? TDataForm::Hex
                         : a == tbtWrASCII ? TDataForm::Ascii
                                           : TDataForm::Dec;
    });

    QMenu* port = menuBar()->addMenu(QStringLiteral("Порт"));
    port->addActions({actPortOpen, actPortClose});
    port->addSeparator();
    port->addActions({actRunRead, actStopRead});
    port->addSeparator();
    port->addAction(actExit);
    QMenu* settings = menuBar()->addMenu(QStringLiteral("Настройки"));
    settings->addActions({actPortSet, actTermSet, actSign});
    QMenu* exportMenu = menuBar()->addMenu(QStringLiteral("Экспорт"));
    exportMenu->addActions({actExcel, actNotePad});
    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    help->addActions({actHelp, actAbout});

    QToolBar* tools = addToolBar(QStringLiteral("Trelvin"));
    tools->setMovable(false);
    tools->addActions({actPortOpen, actPortClose, actRunRead, actStopRead});
    tools->addSeparator();
    tools->addActions({tbtEasyW, tbtExtW, tbtTMW});
    tools->addSeparator();
    tools->addActions({tbtWrHex, tbtWrASCII, tbtWrDec});

    auto* dcb = new QShortcut(QKeySequence(QStringLiteral("Ctrl+D")), this);
    // The dump is fetched anew at each press, so it shows the port's block as it is now and not as
    // it was at opening.
    connect(dcb, &QShortcut::activated, this, [this] {
        FDcb->SetInfo(FPort->DcbInfo());
        FDcb->show();
    });
}

void TfrmMain::CreateWidgets() {
    // The panels get a function instead of a value: whenever they ask, they get the input form
    // chosen at that moment, and need not be told about a change.
    const auto form = [this] { return FOpt.writeData; };
    FEasy = new TEasyWritePanel(form);
    FExt = new TExtWritePanel(form);
    FMLink = new TMLinkPanel(form);
    FPanelHost = new QWidget;
    auto* hostLayout = new QVBoxLayout(FPanelHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    for (TWritePanel* panel : Panels()) {
        hostLayout->addWidget(panel);
        // The signal is clicked, which setChecked does not send, so lifting a button from code
        // does not start or stop a write.
        connect(panel->WriteButton(), &QPushButton::clicked, this,
                [this, panel](bool down) { WriteClick(panel, down); });
    }

    lvData = new TDataListView;
    lvData->setModel(FRows);
    lvData->setItemDelegate(new TDataTextDelegate(lvData));
    // Column 3 holds the data text, and the number of characters that fill it depends on its
    // width; the other columns do not matter here.
    connect(lvData->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == 3) {
            UpdateFillingChars();
        }
    });
    lvData->setMinimumHeight(120);
    lvData->horizontalHeader()->setStretchLastSection(false);
    lvData->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    lvData->setColumnWidth(0, 50);
    lvData->setColumnWidth(1, 90);
    lvData->setColumnWidth(2, 90);
    // The form's column is as wide as its caption, which is longer than the
    // form names under it.
    lvData->setColumnWidth(4, lvData->horizontalHeader()->sectionSizeHint(4));
    UpdateFillingChars();
    // Without tracking, the viewport gets move events only while a mouse button is held, and the
    // popup would not follow the pointer.
    lvData->viewport()->setMouseTracking(true);
    lvData->viewport()->installEventFilter(this);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FPanelHost);
    layout->addWidget(lvData, 1);
    setCentralWidget(central);

    const int widths[] = {80, 80, 80, 50};
    const char* const captions[] = {"Порт:", "Пауза:", "Байт:", "Длина строки:"};
    for (int i = 0; i < 4; ++i) {
        FStatus[i] = new TStatusField(QString::fromUtf8(captions[i]));
        FStatus[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(FStatus[i]);
    }

    FPopup = new QLabel(this, Qt::ToolTip);
    FPopup->setForegroundRole(QPalette::ToolTipText);
    FPopup->setBackgroundRole(QPalette::ToolTipBase);
    FPopup->setAutoFillBackground(true);
    FPopup->setMargin(3);

    FSignals = new TfrmSignals(FPort, &FReporter, this);
    // The signals window can be hidden from here or closed by itself; its Hidden signal clears the
    // check mark in both cases.
    connect(FSignals, &TfrmSignals::Hidden, this, [this] { actSign->setChecked(false); });
    FDcb = new TfrmDCB(this);
    FTermSet = new TfrmTermSet(this);
    setMinimumWidth(620);
}

// Tells the row model, for each of the three forms, how many characters surely fill the data
// column at its present width and font. The delegate's count is 0 for a form where no number is
// sure. It has to run again when the column's width changes.
void TfrmMain::UpdateFillingChars() {
    const QFontMetrics metrics(lvData->font());
    const int width = lvData->horizontalHeader()->sectionSize(3);
    for (const TDataForm form : {TDataForm::Hex, TDataForm::Ascii, TDataForm::Dec}) {
        FRows->SetFillingChars(form, TDataTextDelegate::FillingChars(form, metrics, width));
    }
}

std::array<TWritePanel*, 3> TfrmMain::Panels() const {
    return {FEasy, FExt, FMLink};
}

QString TfrmMain::StatusText(int panel) const {
    return FStatus[panel]->Text();
}

void TfrmMain::SetStatus(int panel, const QString& text) {
    FStatus[panel]->SetText(text);
}

void TfrmMain::ReadSettings() {
    // A missing settings file is created empty on the first start. If it cannot be created,
    // loading is tried all the same and the program goes on.
    if (!QFileInfo::exists(FPaths.IniFile)) {
        QFile file(FPaths.IniFile);
        if (file.open(QIODevice::WriteOnly)) {
            file.close();
        }
    }
    TIniFile ini(FPaths.IniFile);
    ini.Load();
    ReadTermSettings(ini, FOpt, FPort->Prm());
}

void TfrmMain::WriteSettings() {
    TIniFile ini(FPaths.IniFile);
    // The file is loaded again before writing, so that the new values are set on top of its
    // present contents instead of in an empty set.
    ini.Load();
    WriteTermSettings(ini, FOpt, FPort->Prm());
    ini.Save();
}

// The settings are saved first, while options and port parameters are as the user left them. The
// signals and dump windows are windows of their own and are closed along with this one.
void TfrmMain::closeEvent(QCloseEvent* event) {
    WriteSettings();
    HidePopup();
    FPort->Close();
    FSignals->close();
    FDcb->close();
    UpdatePortState();
    event->accept();
}

void TfrmMain::ArrangeWritePanel() {
    // A maximized or minimized window has to return to its normal state first, or the sizes set
    // below would not show as the window's size.
    if (isMaximized() || isMinimized()) {
        showNormal();
    }
    FEasy->setVisible(FOpt.wr_tp == 0);
    FExt->setVisible(FOpt.wr_tp == 1);
    FMLink->setVisible(FOpt.wr_tp == 2);
    const int panelHeight = FOpt.wr_tp == 0 ? 34 : FOpt.wr_tp == 1 ? 460 : 89;
    // The host's height is fixed to that of the chosen panel, so extra height of the window goes
    // to the list.
    FPanelHost->setFixedHeight(panelHeight);
    (FOpt.wr_tp == 0 ? tbtEasyW : FOpt.wr_tp == 1 ? tbtExtW : tbtTMW)->setChecked(true);
    UpdateFormButtons();
    if (FOpt.wr_tp == 1) {
        // The detailed panel needs 460 pixels and leaves at least 260 for the rest: a window 685
        // high grows to 720, one 800 high stays at 800. For the other panels the height is set to
        // 443 whatever it was.
        resize(620, std::max(height(), panelHeight + 260));
    } else {
        resize(620, 443);
    }
    if (const QScreen* screen = this->screen()) {
        // Centres the window on the part of the screen that task bars and docks leave free. This
        // happens at each change of panel, so a position the user chose is lost then.
        move(screen->availableGeometry().center() - rect().center());
    }
    UpdateWriteButtons();
}

// Must be called after each step that opens or closes the port or starts or stops reading, as the
// controls do not follow the port by themselves. The write buttons' enabled state also decides
// whether the Enter key sends something, see eventFilter.
void TfrmMain::UpdatePortState() {
    const bool open = FPort->Connected();
    actPortOpen->setEnabled(!open);
    actPortClose->setEnabled(open);
    actPortSet->setEnabled(!open);
    actStopRead->setEnabled(FPort->Reading());
    for (TWritePanel* panel : Panels()) {
        panel->WriteButton()->setEnabled(open);
    }
}

void TfrmMain::Report(const std::exception& e, const QString& messageEx, const QString& id) {
    FReporter.Report(ErrorInfoOf(e), messageEx, {}, kReportFlags, id, this);
}

void TfrmMain::actPortOpenExecute() {
    // The list is emptied before the attempt, so the old rows are gone even when the port does not
    // open.
    FRows->Clear();
    try {
        FPort->Open();
    } catch (const std::exception& e) {
        Report(e, kOpenFailed, kOpenFailedId);
        // Close undoes what a half-finished Open may have left, and the controls then go back to
        // the closed state, ready for another try.
        FPort->Close();
        UpdatePortState();
        return;
    }
    FPort->StartRead();
    FDcb->SetInfo(FPort->DcbInfo());
    // The signals window learns of the port only after a successful opening, together with the
    // line settings the port was opened with.
    FSignals->PortOpened(FPort->Prm().NoRTSDTR(), FPort->Prm().DTR(), FPort->Prm().RTS());
    UpdatePortState();
}

// Ends writing, then reading, then the port itself. The two checks let it be called whatever is
// running; PortError uses it too. The write buttons are reset because a repeated write may have
// left one pressed with the stop caption.
void TfrmMain::actPortCloseExecute() {
    if (FPort->Writing()) {
        FPort->StopWrite();
    }
    ResetWriteButtons();
    if (FPort->Reading()) {
        FPort->StopRead();
    }
    FPort->Close();
    FSignals->PortClosed();
    UpdatePortState();
}

void TfrmMain::actRunReadExecute() {
    if (!FPort->Connected() || FPort->Reading()) {
        Messenger().Message(this, TMessenger::Warning, kOpenPortFirst);
        return;
    }
    FPort->StartRead();
    UpdatePortState();
}

void TfrmMain::actStopReadExecute() {
    FPort->StopRead();
    FSignals->ListeningStopped();
    UpdatePortState();
}

void TfrmMain::actPortSetExecute() {
    if (FPort->Connected()) {
        return;
    }
    TfrmCommSettings dialog(this);
    dialog.Load(FPort->Prm());
    // The name in the status field changes only when the dialog was accepted and Store returned
    // true.
    if (dialog.exec() == QDialog::Accepted && dialog.Store(FPort->Prm())) {
        SetStatus(0, QStringLiteral("Порт: ") + FPort->Prm().Name());
    }
}

void TfrmMain::actTermSetExecute() {
    FTermSet->Load(FOpt, FPort->Writing());
    if (FTermSet->exec() == QDialog::Accepted) {
        ApplyTermSet();
    }
}

void TfrmMain::ApplyTermSet() {
    // TakeOptions overwrites FOpt, so the old panel number is kept for the comparison below.
    // ArrangeWritePanel resizes and moves the window, and is therefore called only when the panel
    // did change.
    const quint8 panel = FOpt.wr_tp;
    FTermSet->TakeOptions(FOpt);
    // With the option off, the field goes back to its bare caption, so that an old number does not
    // stay on display.
    if (!FOpt.prcP) {
        SetStatus(1, QStringLiteral("Пауза:"));
    }
    if (!FOpt.prcB) {
        SetStatus(2, QStringLiteral("Байт:"));
    }
    if (panel != FOpt.wr_tp) {
        ArrangeWritePanel();
    }
    UpdateWriteButtons();
    UpdateFormButtons();
}

void TfrmMain::actSignExecute() {
    if (FSignals->isVisible()) {
        FSignals->hide();
        return;
    }
    // Only the first showing places the window, 30 pixels right and down from this one's corner;
    // later it reappears where the user left it.
    if (!FSignalsShownOnce) {
        FSignals->move(frameGeometry().topLeft() + QPoint(30, 30));
        FSignalsShownOnce = true;
    }
    FSignals->show();
    actSign->setChecked(true);
}

bool TfrmMain::ExportToTextFile(const QString& path) {
    if (WriteTextExport(path, *FRows, FOpt)) {
        return true;
    }
    Messenger().Message(this, TMessenger::Error,
                        QStringLiteral("Не удалось записать файл ") + path);
    return false;
}

void TfrmMain::actNotePadExecute() {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {QStringLiteral("текстовые (*.txt *.doc)"), QStringLiteral("все  файлы (*)")});
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        ExportToTextFile(dialog.selectedFiles().constFirst());
    }
}

QString TfrmMain::ExportToSpreadsheet() {
    // The time down to the millisecond goes into the name, so a new export does not have to
    // overwrite a workbook that is still open.
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("Trelvin_%1.xlsx")
                                           .arg(QDateTime::currentDateTime().toString(
                                               QStringLiteral("yyyyMMdd_hhmmss_zzz"))));
    QString error;
    // The path is returned only when the file was written and the opener accepted it. A failure of
    // either step leads to the same message and an empty result.
    if (WriteXlsxFile(path, SpreadsheetExportRows(*FRows, FOpt), &error)) {
        if (FUrlOpener(QUrl::fromLocalFile(path))) {
            return path;
        }
        // Nothing shows the workbook: it is not left behind in the temporary folder.
        QFile::remove(path);
    }
    Messenger().Message(this, TMessenger::Error, QStringLiteral("Excel не найден"));
    return {};
}

void TfrmMain::actExcelExecute() {
    ExportToSpreadsheet();
}

void TfrmMain::actHelpExecute() {
    // The opener is tried only for a file that exists; a missing file and a refused opening give
    // the same message.
    if (!QFileInfo::exists(FPaths.HelpFile) || !FUrlOpener(QUrl::fromLocalFile(FPaths.HelpFile))) {
        Messenger().Message(this, TMessenger::Error,
                            QStringLiteral("Не найден файл справки: ") + FPaths.HelpFile);
    }
}

void TfrmMain::actAboutExecute() {
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::PortRead(bool isRead, const QByteArray& data, const QDateTime& time) {
    // The joining rules are taken from the options for each piece, so a changed setting applies to
    // the next data that arrive.
    FRows->AddPiece(isRead, data, time, FOpt.JoinRules());
}

void TfrmMain::PortWrite(const QByteArray& data, const QDateTime& time) {
    if (FOpt.showWrite) {
        FRows->AddPiece(false, data, time, FOpt.JoinRules());
    }
}

// After an error in the reading thread the port is closed the same way as by the user's command,
// so writing, buttons and the signals window end up in the closed state as well.
void TfrmMain::PortError(const TErrorInfo& error) {
    FReporter.Report(error, kThreadFailed, {}, kReportFlags, kThreadFailedId, this);
    actPortCloseExecute();
}

void TfrmMain::PortSignal(bool cts, bool dsr, bool ring, bool rlsd) {
    FSignals->InputLines(cts, dsr, ring, rlsd);
}

void TfrmMain::PortWarning(const QString& text) {
    Messenger().Message(this, TMessenger::Warning, text);
}

void TfrmMain::UpdateFormButtons() {
    (FOpt.writeData == TDataForm::Hex     ? tbtWrHex
     : FOpt.writeData == TDataForm::Ascii ? tbtWrASCII
                                          : tbtWrDec)
        ->setChecked(true);
}

void TfrmMain::UpdateWriteButtons() {
    for (TWritePanel* panel : Panels()) {
        // A checkable button stays down after a click. WriteClick tells repeated from single
        // writing by this property alone, so it has to be set again whenever wr_cycle may have
        // changed.
        panel->WriteButton()->setCheckable(FOpt.wr_cycle);
    }
}

void TfrmMain::ResetWriteButtons() {
    for (TWritePanel* panel : Panels()) {
        QPushButton* button = panel->WriteButton();
        // Blocked, the button does not announce a toggle that came from code and not from the
        // user.
        const QSignalBlocker block(button);
        button->setChecked(false);
        button->setText(kWrite);
    }
}

void TfrmMain::WriteClick(TWritePanel* panel, bool down) {
    // A button that is not checkable reports down as false at each click, so this test must come
    // before down is looked at; otherwise a single write would be taken for a stop.
    if (!panel->WriteButton()->isCheckable()) {
        WriteOnce(panel);
    } else if (down) {
        StartRepeatedWrite(panel);
    } else {
        StopRepeatedWrite();
    }
}

void TfrmMain::WriteOnce(TWritePanel* panel) {
    // No value means that the text does not fit the chosen form. The user is told so, and nothing
    // is sent.
    const auto data = ParseData(panel->SendText(), FOpt.writeData);
    if (!data) {
        Messenger().Message(this, TMessenger::Error, DataFormatError(FOpt.writeData));
        return;
    }
    try {
        FPort->Write(*data);
    } catch (const std::exception& e) {
        Report(e, kWriteFailed, kWriteFailedId);
    }
}

void TfrmMain::StartRepeatedWrite(TWritePanel* panel) {
    // The click has already pressed the button when this runs, so each way out without a started
    // write must lift it again.
    QPushButton* button = panel->WriteButton();
    const auto data = ParseData(panel->SendText(), FOpt.writeData);
    if (!data) {
        Messenger().Message(this, TMessenger::Error, DataFormatError(FOpt.writeData));
        const QSignalBlocker block(button);
        button->setChecked(false);
        return;
    }
    // The port runs one repeated write at a time: a second panel's button springs back while the
    // first is still sending.
    if (!FPort->Connected() || FPort->Writing()) {
        const QSignalBlocker block(button);
        button->setChecked(false);
        return;
    }
    FPort->StartWrite(*data, static_cast<quint32>(FOpt.wr_pause));
    button->setText(QStringLiteral("Стоп"));
}

void TfrmMain::StopRepeatedWrite() {
    if (FPort->Writing()) {
        FPort->StopWrite();
    }
    // The write belongs to the port and not to a panel, so the buttons of all panels are reset,
    // whichever of them started it.
    ResetWriteButtons();
}

// Called for each mouse move over the list. With hints switched off, or over the empty area below
// the rows, the popup goes away; otherwise it gets the text of the row under the pointer in the
// hint's own data form.
void TfrmMain::UpdatePopup(const QPoint& viewportPos) {
    const QModelIndex index = lvData->indexAt(viewportPos);
    if (!FOpt.showhint || !index.isValid()) {
        HidePopup();
        return;
    }
    FPopup->setText(FRows->PiecesText(index.row(), FOpt.hint_data));
    FPopup->adjustSize();
    // The offset keeps the popup clear of the pointer: at viewport point (100, 50) it opens at the
    // screen position of (112, 66).
    FPopup->move(lvData->viewport()->mapToGlobal(viewportPos) + QPoint(12, 16));
    FPopup->show();
}

void TfrmMain::HidePopup() {
    FPopup->hide();
}

// Handles two separate things: mouse events of the list's viewport, which move or hide the popup,
// and the Enter key in this window. Other events go on to the base class.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvData->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            UpdatePopup(static_cast<QMouseEvent*>(event)->position().toPoint());
        } else if (event->type() == QEvent::Leave || event->type() == QEvent::ToolTip) {
            HidePopup();
            // The tooltip event is swallowed so that the view's own tooltip does not appear beside
            // the popup; a leave event is passed on.
            return event->type() == QEvent::ToolTip;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // Enter on the keypad carries KeypadModifier, which is masked out, so both keys work
        // alike, while Ctrl+Enter or Shift+Enter pass through. Comparing the window leaves Enter
        // in dialogs and side windows to them.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget != nullptr &&
            widget->window() == this &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Enter sends the simple panel's line, whatever panel is shown.
            if (FEasy->WriteButton()->isEnabled() && !key->isAutoRepeat()) {
                // A click goes the same way as one by mouse: with repeated writing on, the first
                // Enter starts it and the next one stops it. A key held down counts once, or it
                // would switch back and forth.
                FEasy->WriteButton()->click();
            }
            // The key is used up even when nothing was sent, so the focused widget does not react
            // to it either.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
