/*
 * Shows device takings for a date range as totals, a bar chart and the single operations of one
 * device. Search fixes the range and starts the summary read; its completion callback passes the
 * sums to ShowResult, which fills the totals grid and ends in ShowChart. A click on a totals row
 * leads to ShowDetails, which reads that device for the range of the last started search, not for
 * the dates now in the pickers. The two reads have their own query objects, so each is guarded
 * against its own restart alone.
 */
#include "windows/money_summa_window.h"

#include "windows/report_widgets.h"
#include "windows/reports/report_collection.h"
#include "windows/window_messages.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Position of the slot number in a totals row. The constructor hides this column and ShowDetails
// reads it, so the labels and the row built in ShowResult must keep it at index 6.
constexpr int kSlotColumn = 6;

// The parent owns the view, while the model stays with the caller, because setModel takes no
// ownership.
QTableView* MakeGrid(QStandardItemModel* AModel, QWidget* AParent) {
    auto* grid = new QTableView(AParent);
    grid->setModel(AModel);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    return grid;
}

QStandardItem* Cell(const QString& AText, bool ANumber = true) {
    auto* item = new QStandardItem(AText);
    if (ANumber) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

// Zero becomes an empty cell, so a details row shows figures just where money moved: 0 gives an
// empty text, 150 gives "150".
QString Plain(qint64 AValue) {
    return AValue == 0 ? QString() : QString::number(AValue);
}

} // namespace

// FMessages starts with the raw pointer held by FBoxes, which works because the class declares
// FBoxes first and members are initialised in that order.
TFormMoneySumma::TFormMoneySumma(TDataBlock& ADataBlock, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FData(ADataBlock),
      FBoxes(std::make_unique<TWindowMessageBoxes>(this)), FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("Суммарный отчет"));
    resize(1100, 720);
    dateFrom = new QDateEdit(QDate::currentDate(), this);
    dateTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {dateFrom, dateTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    listDevices = new TReportDeviceSelector(this);
    listDevices->setMaximumWidth(120);
    btnSearch = new QPushButton(QStringLiteral("Поиск"), this);
    btnShowAll = new QPushButton(QStringLiteral("Показать все"), this);
    btnExport = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    PanelWait = new TReportWaitPanel(this);
    gridSumma = MakeGrid(&FSumma, this);
    gridDetails = MakeGrid(&FDetails, this);
    Chart = new QChartView(this);
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setMinimumHeight(220);
    Chart->setMinimumWidth(320);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("С:"), this));
    top->addWidget(dateFrom);
    top->addWidget(new QLabel(QStringLiteral("По:"), this));
    top->addWidget(dateTo);
    top->addWidget(btnSearch);
    top->addWidget(btnShowAll);
    top->addStretch();
    top->addWidget(btnExport);
    auto* upper = new QSplitter(Qt::Horizontal, this);
    upper->addWidget(gridSumma);
    upper->addWidget(Chart);
    upper->setStretchFactor(0, 3);
    upper->setStretchFactor(1, 2);
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(upper);
    right->addWidget(gridDetails);
    auto* middle = new QHBoxLayout;
    middle->addWidget(listDevices);
    middle->addWidget(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PanelWait);
    layout->addLayout(middle, 1);

    FSumma.setHorizontalHeaderLabels(
        {QStringLiteral("Устройство"), QStringLiteral("Сумма"), QStringLiteral("Наличные"),
         QStringLiteral("Безнал"), QStringLiteral("RFID-карта"),
         QStringLiteral("Пополнение RFID-карт"), QStringLiteral("Слот")});
    // The labels above create the columns. Hiding has to follow them, as the view ignores a column
    // it does not have yet.
    gridSumma->setColumnHidden(kSlotColumn, true);
    connect(btnSearch, &QPushButton::clicked, this, &TFormMoneySumma::Search);
    connect(btnShowAll, &QPushButton::clicked, this, &TFormMoneySumma::ShowAll);
    connect(btnExport, &QPushButton::clicked, this,
            [this] { report_widgets::ExportModel(FSumma, *FMessages, this); });
    // The click only asks for the stop; the wait panel and the search button are put back by the
    // completion callback in Search.
    connect(PanelWait, &TReportWaitPanel::StopClicked, this, [this] { FQuery.RequestStop(); });
    connect(gridSumma, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ShowDetails(index.row()); });
}

// Defined here, where TWindowMessageBoxes is a complete type: the unique_ptr must be able to
// delete it, and the header only declares the class.
TFormMoneySumma::~TFormMoneySumma() = default;

// Null goes back to the window's own message boxes. Another object is not owned and must outlive
// its use here.
void TFormMoneySumma::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

void TFormMoneySumma::Execute() {
    listDevices->Reload();
    show();
    raise();
    ShowAll();
}

void TFormMoneySumma::ShowAll() {
    listDevices->SelectAll();
    Search();
}

void TFormMoneySumma::Search() {
    // The check stands before FFrom and FTo are set, so a start that is dropped leaves the range
    // of the running search as it was.
    if (FQuery.IsRunning()) {
        return;
    }
    // The range covers whole days, from 00:00:00 of the first date to 23:59:59 of the last. The
    // same date in both pickers therefore means that one day.
    FFrom = date_time::FromQDateTime(QDateTime(dateFrom->date(), QTime(0, 0, 0)));
    FTo = date_time::FromQDateTime(QDateTime(dateTo->date(), QTime(23, 59, 59)));
    // Shared, because the sums are filled and then shown after Search itself has returned.
    auto summary = std::make_shared<TMoneySummary>(listDevices->SelectedLedgerIds());
    PanelWait->Begin();
    btnSearch->setEnabled(false);
    // Operations of the earlier search go at once; removeRows keeps the header labels.
    FDetails.removeRows(0, FDetails.rowCount());
    report_widgets::CollectSummaryInBackground(
        FQuery, FData, FFrom, FTo, summary, PanelWait, [this, summary](bool stopped) {
            PanelWait->hide();
            btnSearch->setEnabled(true);
            // The grid is filled before the warning, so partial totals are already visible when
            // the message appears. Shown comes last, stopped or not.
            ShowResult(*summary);
            if (stopped) {
                FMessages->Warning(
                    QStringLiteral("Обработка данных прервана! Показаны не все данные!"));
            }
            emit Shown();
        });
}

void TFormMoneySumma::ShowResult(const TMoneySummary& ASummary) {
    // Removing the rows keeps the columns. A clear() would also drop the labels and the hidden
    // state of the slot column.
    FSumma.removeRows(0, FSumma.rowCount());
    auto addRow = [this](const QString& caption, const TSlotSums& sums, int slot) {
        using report_widgets::SummaText;
        FSumma.appendRow({Cell(caption, false), Cell(SummaText(sums.Total)),
                          Cell(SummaText(sums.Cash)), Cell(SummaText(sums.NonCash)),
                          Cell(SummaText(sums.Card)), Cell(SummaText(sums.TopUp)),
                          Cell(QString::number(slot))});
    };
    // The total row comes first and carries slot 0, so a click on it finds operations only if a
    // device has that slot number.
    addRow(QStringLiteral("ВСЕГО"), ASummary.Total(), 0);
    const QList<int> selected = listDevices->SelectedLedgerIds();
    for (const TReportSlot& slot : listDevices->Slots()) {
        if (selected.contains(slot.LedgerId)) {
            addRow(slot.Caption, ASummary.Sums(slot.LedgerId), slot.Slot);
        }
    }
    gridSumma->resizeColumnsToContents();
    ShowChart(ASummary);
}

void TFormMoneySumma::ShowChart(const TMoneySummary& ASummary) {
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Выручка по устройствам"));
    auto* set = new QBarSet(QStringLiteral("Сумма"));
    QStringList categories;
    const QList<int> selected = listDevices->SelectedLedgerIds();
    qint64 top = 0;
    for (const TReportSlot& slot : listDevices->Slots()) {
        if (selected.contains(slot.LedgerId)) {
            const qint64 total = ASummary.Sums(slot.LedgerId).Total;
            *set << double(total);
            categories << slot.Caption;
            top = qMax(top, total);
        }
    }
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    // The upper bound is at least 1, which keeps the axis from collapsing to 0..0 without takings.
    // Totals of 500 and 1200 give 0..1200.
    axisY->setRange(0, double(qMax<qint64>(top, 1)));
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    chart->legend()->hide();
    // setChart takes the new chart and hands the previous one back to the caller, so it has to be
    // fetched first and deleted here, or one chart would leak with each search.
    QChart* old = Chart->chart();
    Chart->setChart(chart);
    delete old;
}

// Empties the details grid, finds the device by the slot number of the clicked row and reads its
// operations in the background. If an earlier details read still runs, the click starts nothing,
// and that read fills the grid under its own device caption.
void TFormMoneySumma::ShowDetails(int ARow) {
    FDetails.clear();
    FDetails.setHorizontalHeaderLabels(
        {QStringLiteral("Устройство"), QStringLiteral("Время"), QStringLiteral("Операция"),
         QStringLiteral("RFID-карта"), QStringLiteral("Наличные"), QStringLiteral("Безнал"),
         QStringLiteral("RFID-карты"), QStringLiteral("Пополнение RFID-карт")});
    const QStandardItem* slotItem = FSumma.item(ARow, kSlotColumn);
    const int slotNumber = slotItem ? slotItem->text().toInt() : 0;
    const TReportSlot* slot = nullptr;
    for (const TReportSlot& candidate : listDevices->Slots()) {
        if (candidate.Slot == slotNumber) {
            slot = &candidate;
        }
    }
    if (!slot || FDetailQuery.IsRunning()) {
        return;
    }
    auto details = std::make_shared<QList<TReportDetail>>();
    // The worker gets copies of the range and the device instead of the form, so a new Search that
    // moves FFrom and FTo cannot change a read under way.
    TDataBlock* data = &FData;
    const TDateTime from = FFrom;
    const TDateTime to = FTo;
    const int ledgerId = slot->LedgerId;
    const QString caption = slot->Caption;
    FDetailQuery.Run(
        [data, from, to, ledgerId, details](const std::atomic<bool>&) {
            *details = CollectDeviceDetails(*data, from, to, ledgerId);
        },
        [this, details, caption] {
            for (const TReportDetail& d : std::as_const(*details)) {
                FDetails.appendRow(
                    {Cell(caption, false),
                     Cell(date_time::ToQDateTime(d.Time).toString(QStringLiteral("dd.MM.yy hh:mm")),
                          false),
                     Cell(d.Operation, false), Cell(d.CardNumber, false), Cell(Plain(d.Cash)),
                     Cell(Plain(d.NonCash)), Cell(Plain(d.Card)), Cell(Plain(d.TopUp))});
            }
            gridDetails->resizeColumnsToContents();
        });
}
