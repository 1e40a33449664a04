/*
 * Shows the stored shifts in the upper grid and the device counters of the clicked shift in the
 * lower one. Execute shows the window and loads the shifts; each row carries its raw record in a
 * hidden column, and a click parses that record again, so no second database read is needed.
 * Messages go through a replaceable object, with the window's own message boxes as the default.
 */
#include "windows/report_window.h"

#include "data/database/data_block.h"
#include "windows/report_widgets.h"
#include "windows/reports/shift_record.h"
#include "windows/window_messages.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Column of FShifts with the raw shift record. It must match the order of the items appended in
// RefreshData, since ShowShift reads the record from here.
constexpr int kRecordColumn = 3;

} // namespace

TFormReport::TFormReport(TDataBlock& ADataBlock, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FData(ADataBlock),
      FBoxes(std::make_unique<TWindowMessageBoxes>(this)), FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("Отчет"));
    resize(1100, 640);
    gridShifts = new QTableView(this);
    gridShifts->setModel(&FShifts);
    gridCounters = new QTableView(this);
    gridCounters->setModel(&FCounters);
    for (QTableView* grid : {gridShifts, gridCounters}) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->hide();
    }
    btnYear = new QPushButton(QStringLiteral("Годовой отчет"), this);
    btnExport = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnYear);
    buttons->addWidget(btnExport);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(gridShifts);
    split->addWidget(gridCounters);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    connect(btnYear, &QPushButton::clicked, this, &TFormReport::YearReportClicked);
    // FMessages is read at the click, so an object given later through SetMessages is used. The
    // export takes the model, not the grid, and so includes the hidden record column.
    connect(btnExport, &QPushButton::clicked, this,
            [this] { report_widgets::ExportModel(FShifts, *FMessages, this); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(gridShifts, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ShowShift(index.row()); });
}

TFormReport::~TFormReport() = default;

// The object is not owned and must stay alive while the window uses it; null brings back the
// window's own boxes.
void TFormReport::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

void TFormReport::Execute() {
    show();
    raise();
    RefreshData();
}

void TFormReport::RefreshData() {
    FShifts.clear();
    // clear() removes the headers together with the rows, so the labels are set again on each
    // refresh.
    FShifts.setHorizontalHeaderLabels({QStringLiteral("Период"), QStringLiteral("Сумма налич"),
                                       QStringLiteral("Сумма безнал"), QStringLiteral("Данные")});
    const TDateTime since = date_time::FromQDateTime(QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    for (const TSmena& shift : FData.GetSmensHistory(since)) {
        const TShiftRecordView view = shift_record::Parse(shift.JsonData);
        const QString period =
            date_time::ToQDateTime(shift.TimeBegin).toString(QStringLiteral("dd.MM.yyyy")) +
            QStringLiteral(" - ") +
            date_time::ToQDateTime(shift.TimeEnd).toString(QStringLiteral("dd.MM.yyyy"));
        FShifts.appendRow({new QStandardItem(period), new QStandardItem(view.SummaNal),
                           new QStandardItem(view.SummaBeznal), new QStandardItem(shift.JsonData)});
    }
    // Hidden only after the columns exist again, as clearing the model removed them.
    gridShifts->setColumnHidden(kRecordColumn, true);
    gridShifts->resizeColumnsToContents();
    // The counters belonged to a row of the previous list, so the lower grid starts empty until a
    // shift is clicked.
    FCounters.clear();
    FCounters.setHorizontalHeaderLabels(shift_record::CounterHeaders());
}

void TFormReport::ShowShift(int ARow) {
    FCounters.clear();
    FCounters.setHorizontalHeaderLabels(shift_record::CounterHeaders());
    // item() gives null for a row outside the model, such as -1; the lower grid then keeps just
    // its headers.
    const QStandardItem* record = FShifts.item(ARow, kRecordColumn);
    if (!record) {
        return;
    }
    for (const QStringList& fields : shift_record::Parse(record->text()).DeviceRows) {
        QList<QStandardItem*> row;
        for (const QString& field : fields) {
            row << new QStandardItem(field);
        }
        // The model takes ownership of the items, so they are not deleted here.
        FCounters.appendRow(row);
    }
    gridCounters->resizeColumnsToContents();
}
