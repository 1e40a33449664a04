/*
 * Shows the counters that TIncassa gathers and lets the operator start a collection, export the
 * grid, open the shift history and run shift actions on the fiscal register. The buttons only
 * start work: TIncassa answers by signals, and Refreshed makes ShowGrid redraw everything from its
 * snapshot. Questions and messages go through FPrompts, so they can be replaced as a set. The
 * register's shift state follows its own timer, which FormShow starts or stops.
 */
#include "windows/form_incassa.h"

#include "data/config.h"
#include "data/date_time.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "fiscal/fiscal_register.h"
#include "fiscal/link_fr_thread.h"
#include "fiscal/receipt_printer.h"
#include "station/station.h"
#include "windows/form_history.h"

#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The exchange and vacuum colours are used by both the legend and ShowGrid, so the two stay in
// step. The station colour marks single cells in post rows.
const QColor kStationColor(0xCC, 0xEC, 0xFF);
const QColor kExchangeColor(0xFF, 0xFF, 0xCC);
const QColor kDustColor(0xCC, 0xFF, 0xCC);

QString DateTimeText(TDateTime AValue, const QString& AFormat) {
    return date_time::ToQDateTime(AValue).toString(AFormat);
}

void SetTextColor(QLabel* ALabel, bool ARed) {
    ALabel->setStyleSheet(ARed ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
}

} // namespace

TFormIncassa::TFormIncassa(TStation& AStation, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FStation(AStation) {
    setWindowTitle(QStringLiteral("Инкассация"));
    // Owned by the window through the Qt parent, so it needs no delete.
    FIncassa = new TIncassa(FStation, this);
    FPrompts.Ask = [this](const QString& AText) {
        return QMessageBox::question(this, windowTitle(), AText) == QMessageBox::Yes;
    };
    FPrompts.Inform = [this](const QString& AText) {
        QMessageBox::information(this, windowTitle(), AText);
    };
    FPrompts.Error = [this](const QString& AText) {
        QMessageBox::critical(this, windowTitle(), AText);
    };
    FPrompts.SaveFileName = [this] {
        QFileDialog dialog(this, windowTitle());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(
            {QStringLiteral("Файлы Excel (*.csv)"), QStringLiteral("Все файлы (*.*)")});
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        // An empty name stands for a cancelled dialog; btnExcelClick relies on that.
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    // FPrompts is looked up when the handler runs and not when it is made, so prompts set later by
    // SetPrompts are used here as well.
    const auto notAvailable = [this] {
        FPrompts.Inform(QStringLiteral("Отчеты по сменам в этой версии программы недоступны."));
    };
    FShiftReport = notAvailable;
    FYearReport = notAvailable;
    // The widgets have to exist before the signals are connected, because the slots write to them
    // without a null test.
    CreateControls();
    connect(FIncassa, &TIncassa::Refreshed, this, &TFormIncassa::ShowGrid);
    connect(FIncassa, &TIncassa::CollectionFailed, this, &TFormIncassa::OnCollectionFailed);
    // A booked collection can change the shift number and the time of the last collection, so both
    // are read again.
    connect(FIncassa, &TIncassa::CollectionBooked, this, [this] {
        ShowSmenaId();
        ShowLastIncassa();
    });
    connect(FIncassa, &TIncassa::ResetsSettled, this, &TFormIncassa::OnResetsSettled);
    connect(&TimerFR, &QTimer::timeout, this, &TFormIncassa::TimerFRTimer);
}

TFormIncassa::~TFormIncassa() = default;

// Replaces the whole set. The callers do not test the members before calling them, so each has to
// be filled in.
void TFormIncassa::SetPrompts(const TPrompts& APrompts) {
    FPrompts = APrompts;
}

// The button lambdas read these fields at the click, so handlers may be set or changed after the
// window is built. Neither may be empty: calling an empty std::function throws.
void TFormIncassa::SetReportHandlers(std::function<void()> AShiftReport,
                                     std::function<void()> AYearReport) {
    FShiftReport = std::move(AShiftReport);
    FYearReport = std::move(AYearReport);
}

void TFormIncassa::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    auto* legend = new QHBoxLayout;
    const auto legendLabel = [&](const QString& AText, const QColor& AColor) {
        auto* label = new QLabel(AText, this);
        label->setAutoFillBackground(true);
        label->setStyleSheet(
            QStringLiteral("background-color: %1; padding: 2px;").arg(AColor.name()));
        legend->addWidget(label);
    };
    legendLabel(QStringLiteral("Белая ячейка - информация из поста"), Qt::white);
    legendLabel(QStringLiteral("Желтая ячейка - разменный аппарат"), kExchangeColor);
    legendLabel(QStringLiteral("Зеленая ячейка - пылесос"), kDustColor);
    legend->addStretch(1);
    LabelSmenaId = new QLabel(this);
    LabelTimeLastIncassa = new QLabel(this);
    legend->addWidget(LabelSmenaId);
    legend->addWidget(LabelTimeLastIncassa);
    layout->addLayout(legend);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    PanelWait = new QLabel(QStringLiteral("Подождите, идет опрос счетчиков"), this);
    PanelWait->setAlignment(Qt::AlignCenter);
    PanelWait->setStyleSheet(
        QStringLiteral("background-color: #FFF2CC; font-weight: bold; padding: 6px;"));
    left->addWidget(PanelWait);
    gridCounters = new QTableWidget(0, kIncassaColumnCount, this);
    gridCounters->setHorizontalHeaderLabels(IncassaColumnHeadings());
    gridCounters->verticalHeader()->setVisible(false);
    gridCounters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Unwanted columns are hidden and not left out, so a grid column number is also the index into
    // a row's Cells.
    for (int column = 0; column < kIncassaColumnCount; ++column) {
        gridCounters->setColumnHidden(column, IsIncassaColumnHidden(column));
    }
    left->addWidget(gridCounters, 1);

    auto* totals = new QHBoxLayout;
    LabelSumma = new QLabel(this);
    LabelSummaBeznal = new QLabel(this);
    LabelSummaComp = new QLabel(this);
    LabelDevCount = new QLabel(this);
    for (QLabel* label : {LabelSumma, LabelSummaBeznal, LabelSummaComp}) {
        label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    }
    totals->addWidget(new QLabel(QStringLiteral("Наличные:"), this));
    totals->addWidget(LabelSumma);
    totals->addSpacing(12);
    totals->addWidget(new QLabel(QStringLiteral("POS-терминал:"), this));
    totals->addWidget(LabelSummaBeznal);
    totals->addSpacing(12);
    totals->addWidget(new QLabel(QStringLiteral("Компьютер:"), this));
    totals->addWidget(LabelSummaComp);
    totals->addSpacing(12);
    totals->addWidget(LabelDevCount);
    totals->addStretch(1);
    left->addLayout(totals);
    LabelSummaRFID = new QLabel(QStringLiteral("Сумма пополнения RFID-карт:"), this);
    LabelTimeStart = new QLabel(QStringLiteral("Время начала учета:"), this);
    LabelSummaRFID->hide();
    LabelTimeStart->hide();
    left->addWidget(LabelSummaRFID);
    left->addWidget(LabelTimeStart);
    middle->addLayout(left, 1);

    BoxFR = new QGroupBox(QStringLiteral("Фискальный регистратор"), this);
    auto* fr = new QVBoxLayout(BoxFR);
    LabelFRSmena = new QLabel(BoxFR);
    LabelFRSmenaNumber = new QLabel(BoxFR);
    LabelFRCheck = new QLabel(BoxFR);
    LabelFRMoney = new QLabel(BoxFR);
    LabelFRBeznal = new QLabel(BoxFR);
    btnFRReport = new QPushButton(QStringLiteral("Отчет по смене"), BoxFR);
    btnFROpen = new QPushButton(QStringLiteral("Новая смена"), BoxFR);
    btnFRClose = new QPushButton(QStringLiteral("Закрыть смену"), BoxFR);
    // The element type is spelled out because labels and buttons have different pointer types,
    // from which no common one is deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             LabelFRSmena, LabelFRSmenaNumber, LabelFRCheck, LabelFRMoney, LabelFRBeznal,
             btnFRReport, btnFROpen, btnFRClose}) {
        fr->addWidget(widget);
    }
    fr->addStretch(1);
    middle->addWidget(BoxFR);
    layout->addLayout(middle, 1);

    auto* buttons = new QHBoxLayout;
    btnCounterClear = new QPushButton(QStringLiteral("Инкассировать ВСЕ"), this);
    btnExcel = new QPushButton(QStringLiteral("Excel"), this);
    btnHistory = new QPushButton(QStringLiteral("История"), this);
    btnReport = new QPushButton(QStringLiteral("Отчет"), this);
    btnYearReport = new QPushButton(QStringLiteral("Годовой отчет"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* button : {btnCounterClear, btnExcel, btnHistory, btnReport, btnYearReport}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnCounterClear, &QPushButton::clicked, this, &TFormIncassa::btnCounterClearClick);
    connect(btnExcel, &QPushButton::clicked, this, &TFormIncassa::btnExcelClick);
    connect(btnHistory, &QPushButton::clicked, this, &TFormIncassa::btnHistoryClick);
    connect(btnReport, &QPushButton::clicked, this, [this] { FShiftReport(); });
    connect(btnYearReport, &QPushButton::clicked, this, [this] { FYearReport(); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // The report runs without a question: an empty text tells FRAction not to ask. Opening and
    // closing a shift do ask.
    connect(btnFRReport, &QPushButton::clicked, this,
            [this] { FRAction({}, [] { return ReceiptPrinter().DoSmenaReport(); }); });
    connect(btnFROpen, &QPushButton::clicked, this, [this] {
        FRAction(QStringLiteral("Вы хотите начать новую смену на ФР"),
                 [] { return ReceiptPrinter().DoSmenaOpen(); });
    });
    connect(btnFRClose, &QPushButton::clicked, this, [this] {
        FRAction(QStringLiteral("Вы хотите закрыть смену на ФР"),
                 [] { return ReceiptPrinter().DoSmenaClose(); });
    });
    resize(1100, 520);
}

void TFormIncassa::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    FormShow();
}

// Puts the window into its waiting state and starts a reading. The sums show zero and the two
// buttons stay locked until the first Refreshed reaches ShowGrid, so nothing can be collected or
// exported from an empty grid.
void TFormIncassa::FormShow() {
    const QString zero = FormatMoney(0);
    LabelSumma->setText(zero);
    LabelSummaBeznal->setText(zero);
    LabelSummaComp->setText(zero);
    btnCounterClear->setEnabled(false);
    btnExcel->setEnabled(false);
    PanelWait->show();
    // A collection under way keeps its own reading.
    if (!FIncassa->IsBusy() && !FIncassa->IsCounting()) {
        FIncassa->StartCounting();
    }
    ShowSmenaId();
    ShowLastIncassa();
    TFiscalRegister* fr = FStation.FiscalRegister();
    // Without a register in use the box is hidden and the timer stopped, since it may still run
    // from an earlier show. This return has to stay behind the counter part above, which is needed
    // either way.
    if (Config->UseFR <= 0 || !fr) {
        BoxFR->hide();
        TimerFR.stop();
        return;
    }
    // ShowFRTotals makes the same type test before it shows the money lines.
    if (fr->TypeFR() == 1 && fr->Link()) {
        fr->Link()->RunGetMoney();
    }
    // Called once by hand so that the labels are filled before the box appears, not only after the
    // first kTimerFRMs.
    TimerFRTimer();
    BoxFR->show();
    TimerFR.start(kTimerFRMs);
}

void TFormIncassa::ShowSmenaId() {
    LabelSmenaId->setText(QStringLiteral("ID: ") + QString::number(FStation.SmenaId()));
}

void TFormIncassa::ShowLastIncassa() {
    const TDateTime last = FIncassa->LastIncassaTime();
    // A time of 0 means there is no collection to show, and dashes take the place of the date.
    LabelTimeLastIncassa->setText(last > 0 ? DateTimeText(last, QStringLiteral("dd.MM.yyyy hh:mm"))
                                           : QStringLiteral("---"));
}

// Runs at each Refreshed and rebuilds cells, totals and button states from the current snapshot,
// so nothing has to be carried over from the previous drawing.
void TFormIncassa::ShowGrid() {
    const TIncassaSnapshot& snap = FIncassa->Snapshot();
    // FormShow and btnCounterClearClick put the banner up; from the first refresh on it stays only
    // while IsFullClear() holds.
    PanelWait->setVisible(FIncassa->IsFullClear());
    // setItem has no effect on a row that does not exist, so the grid has to grow before it is
    // filled.
    if (gridCounters->rowCount() < snap.Rows.size()) {
        gridCounters->setRowCount(int(snap.Rows.size()));
    }
    for (int r = 0; r < snap.Rows.size(); ++r) {
        const TIncassaRow& row = snap.Rows[r];
        QColor rowColor = Qt::white;
        if (row.Kind == TIncassaRowKind::Exchange) {
            rowColor = kExchangeColor;
        } else if (row.Kind == TIncassaRowKind::Dust) {
            rowColor = kDustColor;
        }
        for (int c = 0; c < kIncassaColumnCount; ++c) {
            const TIncassaCell& cell = row.Cells[size_t(c)];
            // The table deletes the item that stood in this cell before, so repeated refreshes do
            // not pile up items.
            auto* item = new QTableWidgetItem(cell.Text);
            QColor color = rowColor;
            // Only post rows tell the source of a cell by colour; exchange and vacuum rows keep
            // their own colour whatever the source.
            if (row.Kind == TIncassaRowKind::Post && cell.Source == TIncassaCellSource::Station) {
                color = kStationColor;
            }
            item->setBackground(color);
            // Background and text colour are independent: the first tells the kind of row or
            // source, red text tells that the value is stale.
            item->setForeground(cell.Stale ? QColor(Qt::red) : QColor(Qt::black));
            gridCounters->setItem(r, c, item);
        }
    }
    gridCounters->resizeColumnsToContents();

    LabelSumma->setText(FormatMoney(ClampToInt32(snap.SummaNal)));
    LabelSummaBeznal->setText(FormatMoney(ClampToInt32(snap.SummaBeznal)));
    LabelSummaComp->setText(FormatMoney(ClampToInt32(snap.SummaComp)));
    // With 5 fresh posts and 2 fresh vacuums this reads "По показаниям 5 постов и 2 пылесосов";
    // with no fresh vacuum the second part is left out.
    QString count = QStringLiteral("По показаниям ") + QString::number(snap.FreshCount) +
                    QStringLiteral(" постов");
    if (snap.FreshDustCount > 0) {
        count += QStringLiteral(" и ") + QString::number(snap.FreshDustCount) +
                 QStringLiteral(" пылесосов");
    }
    LabelDevCount->setText(count);
    // The totals turn red when they do not rest on a fresh reading of every post, for example 5 of
    // 6. The number of vacuums has no say in this.
    const bool red = snap.FreshCount != snap.PostCount;
    for (QLabel* label : {LabelSumma, LabelSummaBeznal, LabelSummaComp, LabelDevCount}) {
        SetTextColor(label, red);
    }
    LabelSummaRFID->setText(QStringLiteral("Сумма пополнения RFID-карт: ") +
                            FormatMoney(FIncassa->CardTopUps()));
    LabelTimeStart->setText(QStringLiteral("Время начала учета: ") +
                            DateTimeText(snap.EarliestReset, QStringLiteral("dd.MM.yy hh:mm")));
    // From here on there is a snapshot to collect or export. This also unlocks the button at
    // refreshes during a collection, which is why btnCounterClearClick tests IsBusy() itself.
    btnCounterClear->setEnabled(true);
    btnExcel->setEnabled(true);
    // The money lines are renewed with the counters, while the shift state follows TimerFR.
    ShowFRTotals();
}

void TFormIncassa::btnCounterClearClick() {
    ShowSmenaId();
    if (FIncassa->IsBusy()) {
        FPrompts.Inform(QStringLiteral("Инкассация уже выполняется."));
        return;
    }
    // Asked before anything is changed, so a refusal leaves the banner and the button as they
    // were.
    if (!FPrompts.Ask(QStringLiteral("Обнулить все счетчики?"))) {
        return;
    }
    PanelWait->show();
    // The waiting state is set before the start: if the collection failed during the call itself,
    // OnCollectionFailed could still undo it.
    btnCounterClear->setEnabled(false);
    FIncassa->StartCollection();
}

// Takes back what btnCounterClearClick set. That happens before the message, because the default
// prompt is a modal box and the window should already look ready behind it.
void TFormIncassa::OnCollectionFailed(const QString& AMessage) {
    PanelWait->hide();
    btnCounterClear->setEnabled(true);
    FPrompts.Error(AMessage);
}

void TFormIncassa::OnResetsSettled(const QStringList& ANotReset) {
    // An empty list means that no device failed to confirm its reset, and the operator is not
    // disturbed.
    if (ANotReset.isEmpty()) {
        return;
    }
    FPrompts.Error(QStringLiteral("Не подтвердили обнуление счетчиков: ") +
                   ANotReset.join(QStringLiteral(", ")) +
                   QStringLiteral(".\nИх суммы не вошли в эту инкассацию и остались в счетчиках."));
}

void TFormIncassa::btnExcelClick() {
    const QString fileName = FPrompts.SaveFileName();
    if (fileName.isEmpty()) {
        return;
    }
    QFile file(fileName);
    // Truncate drops the old content, so a shorter export leaves no tail of the previous file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        FPrompts.Error(QStringLiteral("Не удалось сохранить файл ") + fileName);
        return;
    }
    // With the byte order mark spreadsheet programs read the text as UTF-8.
    file.write("\xEF\xBB\xBF");
    // Written from the snapshot and not from the grid's items, so the export does not depend on
    // what the table shows.
    file.write(IncassaGridCsv(FIncassa->Snapshot().Rows).toUtf8());
    // QFile buffers its writes, so an error such as a full disk may come to light only at the
    // flush.
    if (!file.flush()) {
        FPrompts.Error(QStringLiteral("Не удалось сохранить файл ") + fileName);
    }
}

void TFormIncassa::btnHistoryClick() {
    // At most one history window is kept; a further click brings the open one to the front.
    if (!FHistory) {
        FHistory = new TFormHistory(FStation, this);
        // The history window deletes itself on closing. Without this reset the pointer would
        // dangle, and the next click would use a destroyed window.
        connect(FHistory, &QObject::destroyed, this, [this] { FHistory = nullptr; });
    }
    FHistory->show();
    FHistory->raise();
}

void TFormIncassa::TimerFRTimer() {
    TFiscalRegister* fr = FStation.FiscalRegister();
    // The timer keeps calling this, so the register is looked up anew each time and may be absent.
    if (!fr) {
        return;
    }
    // A local copy, so the labels below show the state of one moment.
    const TFRSmenaState state = fr->State().Snapshot();
    // The same label shows the current shift's number while one is open, and the last shift's
    // number otherwise.
    if (state.IsSmenaOpen) {
        LabelFRSmena->setText(QStringLiteral("Смена открыта"));
        LabelFRSmenaNumber->setText(QStringLiteral("Номер смены: ") +
                                    QString::number(state.SmenaNumber));
    } else {
        LabelFRSmena->setText(QStringLiteral("Смена закрыта"));
        LabelFRSmenaNumber->setText(QStringLiteral("Номер последней смены: ") +
                                    QString::number(state.LastSmenaNumber));
    }
    LabelFRCheck->setText(QStringLiteral("Номер последнего чека: ") +
                          QString::number(state.LastCheckNumber));
}

void TFormIncassa::ShowFRTotals() {
    TFiscalRegister* fr = FStation.FiscalRegister();
    // Only a register of type 1 has its sums shown; for others, or with none at all, the two lines
    // are hidden and the state is not read.
    const bool serial = fr && fr->TypeFR() == 1;
    LabelFRMoney->setVisible(serial);
    LabelFRBeznal->setVisible(serial);
    if (!serial) {
        return;
    }
    const TFRSmenaState state = fr->State().Snapshot();
    // The sums are held in hundredths: 12345 is shown as "123.45".
    LabelFRMoney->setText(QStringLiteral("Сумма наличных: ") +
                          QString::asprintf("%.2f", double(state.MoneySumma) / 100.0));
    LabelFRBeznal->setText(QStringLiteral("Сумма безнала: ") +
                           QString::asprintf("%.2f", double(state.BeznalSumma) / 100.0));
}

// Runs a register action, after a question if a text is given; a refusal means the action is not
// called. It runs directly in this call, so the window waits until it returns.
void TFormIncassa::FRAction(const QString& AQuestion, const std::function<int()>& AAction) {
    if (!AQuestion.isEmpty() && !FPrompts.Ask(AQuestion)) {
        return;
    }
    // Only the result 1 is announced as done; with other results this method shows nothing.
    if (AAction() == 1) {
        FPrompts.Inform(QStringLiteral("Операция выполнена"));
    }
}
