/*
 * Shows one year's takings per calendar month for the selected devices, as a grid and a bar chart.
 * Execute reloads the device list, shows the window and searches with all devices selected. Search
 * fixes the period and the selection, then hands them to a background read; its callback puts the
 * sums, complete or partial, into the grid and the chart. One TMoneySummary travels the whole way:
 * the read fills it and ShowResult reads it. One search runs at a time.
 */
#include "windows/report_year_window.h"

#include "windows/report_widgets.h"
#include "windows/reports/report_collection.h"
#include "windows/window_messages.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// These names head the grid columns and, cut to three letters, label the chart axis. Their order
// must match the January-first arrays of TMoneySummary.
const QStringList kMonths{
    QStringLiteral("Январь"),  QStringLiteral("Февраль"), QStringLiteral("Март"),
    QStringLiteral("Апрель"),  QStringLiteral("Май"),     QStringLiteral("Июнь"),
    QStringLiteral("Июль"),    QStringLiteral("Август"),  QStringLiteral("Сентябрь"),
    QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"),  QStringLiteral("Декабрь")};

constexpr int kFirstYear = 2020;
// The caption takes column 0, the months 1 to 12 and the year's total 13, so the slot lands in 14.
// A column added before it must move this number too.
constexpr int kSlotColumn = 14;

QStandardItem* Cell(const QString& AText, bool ANumber = true) {
    auto* item = new QStandardItem(AText);
    if (ANumber) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

} // namespace

TFormReportYear::TFormReportYear(TDataBlock& ADataBlock, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FData(ADataBlock),
      FBoxes(std::make_unique<TWindowMessageBoxes>(this)), FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("Суммарный отчет"));
    resize(1200, 700);
    cbYear = new QComboBox(this);
    const int current = QDate::currentDate().year();
    // With the clock set before 2020 the list still gets one entry, so there is a last year to
    // select.
    for (int year = kFirstYear; year <= qMax(kFirstYear, current); ++year) {
        cbYear->addItem(QString::number(year), year);
    }
    cbYear->setCurrentIndex(cbYear->count() - 1);
    listDevices = new TReportDeviceSelector(this);
    listDevices->setMaximumWidth(120);
    btnSearch = new QPushButton(QStringLiteral("Поиск"), this);
    btnShowAll = new QPushButton(QStringLiteral("Показать все"), this);
    btnExport = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    PanelWait = new TReportWaitPanel(this);
    gridYear = new QTableView(this);
    gridYear->setModel(&FModel);
    gridYear->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridYear->verticalHeader()->hide();
    Chart = new QChartView(this);
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setMinimumHeight(220);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Год:"), this));
    top->addWidget(cbYear);
    top->addWidget(btnSearch);
    top->addWidget(btnShowAll);
    top->addStretch();
    top->addWidget(btnExport);
    auto* right = new QSplitter(Qt::Vertical, this);
    right->addWidget(gridYear);
    right->addWidget(Chart);
    auto* middle = new QHBoxLayout;
    middle->addWidget(listDevices);
    middle->addWidget(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PanelWait);
    layout->addLayout(middle, 1);

    QStringList headers{QStringLiteral("Параметр")};
    headers << kMonths << QStringLiteral("ВСЕГО") << QStringLiteral("Слот");
    FModel.setHorizontalHeaderLabels(headers);
    // The column exists only once the header labels are set; hiding it earlier would have no
    // effect.
    gridYear->setColumnHidden(kSlotColumn, true);
    connect(btnSearch, &QPushButton::clicked, this, &TFormReportYear::Search);
    connect(btnShowAll, &QPushButton::clicked, this, &TFormReportYear::ShowAll);
    // FMessages is read at the click, so a later SetMessages applies to the export too.
    connect(btnExport, &QPushButton::clicked, this,
            [this] { report_widgets::ExportModel(FModel, *FMessages, this); });
    // This only raises the stop flag; the panel and the search button are reset later, by the
    // callback given in Search.
    connect(PanelWait, &TReportWaitPanel::StopClicked, this, [this] { FQuery.RequestStop(); });
}

// Defined here because unique_ptr needs the complete TWindowMessageBoxes to delete it. Destroying
// FQuery asks a running read to stop and waits for it, so closing the window may take a moment.
TFormReportYear::~TFormReportYear() = default;

// Null brings back the window's own message boxes, so FMessages is never null. An object passed in
// is not owned and must stay alive while it is set.
void TFormReportYear::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

void TFormReportYear::Execute() {
    listDevices->Reload();
    show();
    raise();
    ShowAll();
}

void TFormReportYear::ShowAll() {
    listDevices->SelectAll();
    Search();
}

void TFormReportYear::Search() {
    // A call during a read is dropped, not queued. This also covers ShowAll, whose button stays
    // enabled.
    if (FQuery.IsRunning()) {
        return;
    }
    const int year = cbYear->currentData().toInt();
    const TDateTime from = date_time::FromQDateTime(QDateTime(QDate(year, 1, 1), QTime(0, 0, 0)));
    const TDateTime to =
        date_time::FromQDateTime(QDateTime(QDate(year, 12, 31), QTime(23, 59, 59)));
    // The read and the callback share this object, so the sums live until both are done with them.
    auto summary = std::make_shared<TMoneySummary>(listDevices->SelectedLedgerIds());
    PanelWait->Begin();
    btnSearch->setEnabled(false);
    report_widgets::CollectSummaryInBackground(
        FQuery, FData, from, to, summary, PanelWait, [this, summary](bool stopped) {
            PanelWait->hide();
            btnSearch->setEnabled(true);
            ShowResult(*summary);
            if (stopped) {
                // The warning follows ShowResult because a stopped search still shows what it had
                // gathered.
                FMessages->Warning(
                    QStringLiteral("Обработка данных прервана! Показаны не все данные!"));
            }
            emit Shown();
        });
}

void TFormReportYear::ShowResult(const TMoneySummary& ASummary) {
    // Removing just the rows keeps the header labels, which clear() would drop.
    FModel.removeRows(0, FModel.rowCount());
    auto addRow = [this](const QString& caption, const std::array<qint64, 12>& months, int slot) {
        QList<QStandardItem*> row{Cell(caption, false)};
        qint64 year = 0;
        for (qint64 month : months) {
            row << Cell(report_widgets::SummaText(month));
            year += month;
        }
        row << Cell(report_widgets::SummaText(year)) << Cell(QString::number(slot));
        FModel.appendRow(row);
    };
    // The total row belongs to no slot, hence -1.
    addRow(QStringLiteral("ВСЕГО"), ASummary.Months(std::nullopt), -1);
    const QList<int> selected = listDevices->SelectedLedgerIds();
    // A selected device without takings still gets its row, as Months returns twelve zeros for it.
    for (const TReportSlot& slot : listDevices->Slots()) {
        if (selected.contains(slot.LedgerId)) {
            addRow(slot.Caption, ASummary.Months(slot.LedgerId), slot.Slot);
        }
    }
    gridYear->resizeColumnsToContents();

    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("Выручка по месяцам"));
    auto* set = new QBarSet(QStringLiteral("ВСЕГО"));
    qint64 top = 0;
    for (qint64 month : ASummary.Months(std::nullopt)) {
        *set << double(month);
        top = qMax(top, month);
    }
    auto* series = new QBarSeries;
    series->append(set);
    // The chart takes ownership of the series and axes. A series can be attached only to an axis
    // the chart already has, so addSeries and addAxis come before attachAxis.
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    for (const QString& month : kMonths) {
        axisX->append(month.left(3));
    }
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    // The lower limit of 1 keeps the range from shrinking to nothing in a year without takings.
    axisY->setRange(0, double(qMax<qint64>(top, 1)));
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    chart->legend()->hide();
    // setChart releases the previous chart to the caller, so its pointer is taken first and
    // deleted once the view has let go of it.
    QChart* old = Chart->chart();
    Chart->setChart(chart);
    delete old;
}
