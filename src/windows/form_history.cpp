/*
 * Lists shifts and their devices in one grid. Showing the window or pressing a button leads to
 * Load, which hands the reading to the database queue; the result comes back to FillGrid, which
 * rebuilds the grid and emits Updated. FIsUpdating is raised in Load and lowered in FillGrid, so
 * it spans the whole wait.
 */
#include "windows/form_history.h"

#include "data/database/data_block.h"
#include "data/database/shift_device_id.h"
#include "station/station.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Hidden column with the shift's Id; it has to match the last of the nine columns made in
// CreateControls.
constexpr int kKeyColumn = 8;
// Days the search reaches back when the window is created.
constexpr qint64 kSearchBackDays = 3;

QString TimeText(TDateTime AValue) {
    return date_time::ToQDateTime(AValue).toString(QStringLiteral("dd.MM.yy hh:mm"));
}

} // namespace

QString SmenaDeviceCaption(int ADevId, int APostCount) {
    // An id that cannot be decoded is shown as its raw number, so the row still has a caption.
    const std::optional<TShiftDevice> device = DecodeShiftDeviceId(ADevId, APostCount);
    if (!device) {
        return QStringLiteral("Устр. ") + QString::number(ADevId);
    }
    // Indexes count from 0 and captions from 1: Index 0 of a post gives "Пост 1".
    const QString number = QString::number(device->Index + 1);
    switch (device->Kind) {
    case TShiftDeviceKind::Post:
        return QStringLiteral("Пост ") + number;
    case TShiftDeviceKind::Exchange:
        return QStringLiteral("Разм ") + number;
    case TShiftDeviceKind::Dust:
        return QStringLiteral("Пылес ") + number;
    }
    return number;
}

TFormHistory::TFormHistory(TStation& AStation, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FStation(AStation) {
    setWindowTitle(QStringLiteral("История"));
    // Closing destroys the window, so whoever keeps a pointer to it has to watch destroyed, as
    // TFormIncassa does.
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
}

void TFormHistory::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout;
    btnShowAll = new QPushButton(QStringLiteral("Показать все"), this);
    edtFrom = new QDateEdit(QDate::currentDate().addDays(-kSearchBackDays), this);
    edtTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {edtFrom, edtTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    btnSearch = new QPushButton(QStringLiteral("Поиск"), this);
    filter->addWidget(btnShowAll);
    filter->addSpacing(12);
    filter->addWidget(new QLabel(QStringLiteral("с"), this));
    filter->addWidget(edtFrom);
    filter->addWidget(new QLabel(QStringLiteral("по"), this));
    filter->addWidget(edtTo);
    filter->addWidget(btnSearch);
    filter->addStretch(1);
    layout->addLayout(filter);

    gridHistory = new QTableWidget(0, 9, this);
    gridHistory->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Начало"), QStringLiteral("Окончание"),
         QStringLiteral("Состояние"), QStringLiteral("На начало"), QStringLiteral("На конец"),
         QStringLiteral("Сумма"), QStringLiteral("Комментарий"), QString()});
    gridHistory->setColumnHidden(kKeyColumn, true);
    gridHistory->verticalHeader()->setVisible(false);
    gridHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(gridHistory, 1);

    auto* buttons = new QHBoxLayout;
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnShowAll, &QPushButton::clicked, this, &TFormHistory::ShowAll);
    connect(btnSearch, &QPushButton::clicked, this, &TFormHistory::Search);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    resize(820, 520);
}

// Each show starts afresh with the full list, whatever dates are set. Qt also sends a show event
// when a minimised window is restored, so that reloads the list as well.
void TFormHistory::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    SmenaId = 0;
    SortedCol = 0;
    SortDirection = Qt::AscendingOrder;
    ShowAll();
}

void TFormHistory::ShowAll() {
    Load(false);
}

void TFormHistory::Search() {
    Load(true);
}

void TFormHistory::Load(bool AUseDates) {
    // Tested before the flag is raised; otherwise IsUpdating() would stay true with no result to
    // lower it.
    TDataBlock* data = FStation.DataBlock();
    if (!data) {
        return;
    }
    FIsUpdating = true;
    // The date fields are read here and passed on by value, because the query runs off the main
    // thread, where widgets must not be touched. Both bounds are the start of their day.
    const TDateTime from = date_time::FromQDateTime(edtFrom->date().startOfDay());
    const TDateTime to = date_time::FromQDateTime(edtTo->date().startOfDay());
    // The date search passes 0 here, the full list passes kShowAllCount.
    const int maxCount = AUseDates ? 0 : kShowAllCount;
    data->Queue().Query<TArrSmenaLine>(
        this,
        [data, AUseDates, from, to, maxCount] {
            return data->GetSmenaLinesDB(AUseDates, from, to, maxCount, true);
        },
        [this](TArrSmenaLine ALines) { FillGrid(ALines); });
}

void TFormHistory::FillGrid(const TArrSmenaLine& ALines) {
    // clearContents leaves merged cells in place, so without this the spans of the previous list
    // would lie across the new rows.
    gridHistory->clearSpans();
    gridHistory->clearContents();
    int rows = 0;
    for (const TSmenaLine& line : ALines) {
        rows += 1 + int(line.Devices.size());
    }
    // Items can be set only in rows that exist, so the rows are counted first: shifts with 3 and 0
    // devices need 4 + 1 = 5 rows.
    gridHistory->setRowCount(rows);
    // Device ids are decoded with the station's present number of posts.
    const int postCount = int(FStation.DevFrames().size());
    const auto set = [this](int ARow, int AColumn, const QString& AText) {
        // The table takes ownership of the item and deletes the one it replaces.
        gridHistory->setItem(ARow, AColumn, new QTableWidgetItem(AText));
    };
    int r = 0;
    for (const TSmenaLine& line : ALines) {
        // Only state 1 counts as closed; with other states the end time stays blank.
        const bool closed = line.State == 1;
        set(r, 0, QString::number(line.Id));
        set(r, 1, TimeText(line.TimeBegin));
        set(r, 2, closed ? TimeText(line.TimeEnd) : QString());
        set(r, 3, closed ? QStringLiteral("Закрыта") : QStringLiteral("Открыта"));
        set(r, 4, QString::number(line.SummaBegin));
        set(r, 5, QString::number(line.SummaEnd));
        set(r, 6, QString::number(line.SummaEnd - line.SummaBegin));
        set(r, 7, line.Comment);
        set(r, kKeyColumn, QString::number(line.Id));
        const int span = 1 + int(line.Devices.size());
        // These columns hold one value for the whole shift, so they are merged over its device
        // rows. A shift without devices has nothing to merge.
        if (span > 1) {
            for (const int column : {0, 2, 3}) {
                gridHistory->setSpan(r, column, span, 1);
            }
        }
        ++r;
        // Device rows show their own sums and put the device's caption in the comment column. They
        // repeat the shift's Id in the key column, so a row of either kind leads back to its
        // shift.
        for (const TSmenaDeviceLine& device : line.Devices) {
            set(r, 4, QString::number(device.SummaBegin));
            set(r, 5, QString::number(device.SummaEnd));
            set(r, 6, QString::number(device.SummaEnd - device.SummaBegin));
            set(r, 7, SmenaDeviceCaption(device.DevId, postCount));
            set(r, kKeyColumn, QString::number(line.Id));
            ++r;
        }
    }
    gridHistory->resizeColumnsToContents();
    // Lowered before the signal, so that a slot asking IsUpdating() already gets false.
    FIsUpdating = false;
    emit Updated();
}
