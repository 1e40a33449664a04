/*
 * Builds a window that lists robot orders for a range of days and lets the operator cancel one
 * that is still new. The constructor creates the controls and starts the first load;
 * btnRefreshClick turns the filters into plain values, queues the query and passes the result to
 * ShowTasks, which rebuilds the grid. A click on the cancel link goes through the checks of
 * GridCellClicked to CancelTask, which asks for another load whatever the outcome. FIsUpdating
 * keeps two loads from overlapping, and a null FData turns both loading and cancelling into
 * no-ops.
 */
#include "windows/robot_tasks_window.h"

#include "data/clock.h"
#include "data/database/data_block.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Doubles as a marker: ShowTasks puts this text only into rows of new orders, and GridCellClicked
// recognises the link by comparing the cell's text with it.
const QString kCancelLink = QStringLiteral("Отменить");

// A cell that sorts by a number of its own (times, amounts) rather than
// by its text.
class TSortItem : public QTableWidgetItem {
public:
    TSortItem(const QString& AText, double AKey) : QTableWidgetItem(AText), FKey(AKey) {}
    // By text "10" would sort before "9", and a dd.MM.yy time by its day first; the key avoids
    // both. A cell without a key falls back to the text comparison.
    bool operator<(const QTableWidgetItem& AOther) const override {
        const auto* other = dynamic_cast<const TSortItem*>(&AOther);
        return other ? FKey < other->FKey : QTableWidgetItem::operator<(AOther);
    }

private:
    double FKey;
};

// Zero stands for "no time" and gives an empty cell; its sort key stays 0, so such rows come
// before those with a positive time in ascending order.
QString TimeText(TDateTime AValue) {
    return AValue == 0 ? QString()
                       : date_time::ToQDateTime(AValue).toString(QStringLiteral("dd.MM.yy HH:mm"));
}

} // namespace

TFormRobotTasks::TFormRobotTasks(TDataBlock* AData, THooks AHooks, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FData(AData), FHooks(std::move(AHooks)) {
    setWindowTitle(QStringLiteral("Заказы для робота"));
    // Closing destroys the window, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 560);
    CreateControls();
    // Has to follow CreateControls, because the refresh reads the date fields and check boxes at
    // once.
    btnRefreshClick();
}

void TFormRobotTasks::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout();
    const QDate today = CurrentClock().Now().date();
    DateFrom = new QDateEdit(today.addDays(-7), this);
    DateTo = new QDateEdit(today, this);
    for (QDateEdit* edit : {DateFrom, DateTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    cbAll = new QCheckBox(QStringLiteral("Все"), this);
    cbNew = new QCheckBox(QStringLiteral("Новые"), this);
    cbDone = new QCheckBox(QStringLiteral("Выполненные"), this);
    cbCancelled = new QCheckBox(QStringLiteral("Отмененные"), this);
    // Set before the handlers below are connected, so none of them runs; the first load therefore
    // asks for new orders.
    cbNew->setChecked(true);
    btnRefresh = new QPushButton(QStringLiteral("Обновить"), this);
    filter->addWidget(new QLabel(QStringLiteral("С"), this));
    filter->addWidget(DateFrom);
    filter->addWidget(new QLabel(QStringLiteral("по"), this));
    filter->addWidget(DateTo);
    for (QWidget* widget : std::initializer_list<QWidget*>{cbAll, cbNew, cbDone, cbCancelled}) {
        filter->addWidget(widget);
    }
    filter->addStretch(1);
    filter->addWidget(btnRefresh);
    layout->addLayout(filter);

    GridTasks = new QTableWidget(0, 9, this);
    GridTasks->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Время заказа"), QStringLiteral("Время выполнения"),
         QStringLiteral("Состояние"), QStringLiteral("Сумма"), QStringLiteral("Программа"),
         QStringLiteral("Авто"), QStringLiteral("Комментарий"), QString()});
    const int widths[] = {80, 140, 140, 60, 100, 100, 100, 140, 0};
    for (int i = 0; i < 9; ++i) {
        GridTasks->setColumnWidth(i, widths[i]);
    }
    // The hidden last column holds the order id, which GridCellClicked reads from the clicked row.
    // As a cell it moves along with its row when the operator sorts the grid.
    GridTasks->setColumnHidden(8, true);
    GridTasks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridTasks->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridTasks->verticalHeader()->hide();
    GridTasks->setSortingEnabled(true);
    layout->addWidget(GridTasks, 1);

    connect(btnRefresh, &QPushButton::clicked, this, &TFormRobotTasks::btnRefreshClick);
    // Ticking this box clears the other three; unticking it changes nothing else. setChecked emits
    // toggled synchronously, so flagBlock is raised to keep the handlers from reacting to changes
    // made here.
    connect(cbAll, &QCheckBox::toggled, this, [this](bool AChecked) {
        if (flagBlock || !AChecked) {
            return;
        }
        flagBlock = true;
        for (QCheckBox* box : {cbNew, cbDone, cbCancelled}) {
            box->setChecked(false);
        }
        flagBlock = false;
    });
    connect(cbNew, &QCheckBox::toggled, this, [this](bool AChecked) {
        if (flagBlock || !AChecked) {
            return;
        }
        flagBlock = true;
        cbAll->setChecked(false);
        flagBlock = false;
    });
    connect(GridTasks, &QTableWidget::cellClicked, this, &TFormRobotTasks::GridCellClicked);
}

// Collects the ticked states and the period, then loads in the background. cbAll is not read here:
// ticking it has cleared the other boxes, which leaves the list of states empty. A call made while
// a load is running is dropped, not queued.
void TFormRobotTasks::btnRefreshClick() {
    if (!FData || FIsUpdating) {
        return;
    }
    QList<int> states;
    if (cbNew->isChecked()) {
        states.append(rtsNew);
    }
    if (cbDone->isChecked()) {
        states.append(rtsStarted);
    }
    if (cbCancelled->isChecked()) {
        states.append(rtsCancelled);
    }
    const TDateTime from = date_time::FromQDateTime(DateFrom->date().startOfDay());
    // The end is the last second of the day, so the same day in both fields covers 00:00:00 to
    // 23:59:59.
    const TDateTime to = date_time::FromQDateTime(QDateTime(DateTo->date(), QTime(23, 59, 59)));
    FIsUpdating = true;
    // The query lambda runs on the data thread, so it captures this pointer and copies of the
    // filter values instead of the window, and touches no widget.
    TDataBlock* data = FData;
    data->Queue().Query<TArrRobotTasks>(
        this, [data, from, to, states] { return data->GetRobotTasks(from, to, states, kMaxRows); },
        [this](TArrRobotTasks ATasks) {
            // Cleared before Refreshed is emitted, so a slot of that signal sees IsUpdating()
            // false and may start the next load.
            FIsUpdating = false;
            ShowTasks(ATasks);
            emit Refreshed();
        });
}

void TFormRobotTasks::ShowTasks(const TArrRobotTasks& ATasks) {
    // With sorting on, setItem in the sorted column could move the row at once, and the task's
    // remaining cells would land in another row.
    GridTasks->setSortingEnabled(false);
    GridTasks->setRowCount(0);
    GridTasks->setRowCount(static_cast<int>(ATasks.size()));
    for (int row = 0; row < ATasks.size(); ++row) {
        const TRobotTask& task = ATasks[row];
        const QString cells[] = {QString::number(task.Id),
                                 TimeText(task.CreatedTime),
                                 TimeText(task.UpdateTime),
                                 QString::number(task.Status),
                                 QString::number(task.Summa),
                                 QString::number(task.ProgramId),
                                 task.AutoNumber,
                                 task.Status == rtsNew ? kCancelLink : QString(),
                                 QString::number(task.Id)};
        // Keys exist only for the first six columns; the loop below must not index this array from
        // column 6 on, where cells sort by their text.
        const double keys[] = {double(task.Id),     task.CreatedTime,   task.UpdateTime,
                               double(task.Status), double(task.Summa), double(task.ProgramId)};
        for (int column = 0; column < 9; ++column) {
            QTableWidgetItem* item = column < 6 ? new TSortItem(cells[column], keys[column])
                                                : new QTableWidgetItem(cells[column]);
            if (column == kColComment && task.Status == rtsNew) {
                item->setForeground(QColor(Qt::blue));
                QFont font = item->font();
                font.setUnderline(true);
                item->setFont(font);
            }
            // The grid takes ownership of the item and deletes it when setRowCount(0) empties the
            // table at the next load.
            GridTasks->setItem(row, column, item);
        }
    }
    GridTasks->setSortingEnabled(true);
}

// Lets a cancellation through only from the link cell of a new order, then asks for access, then
// for confirmation. Each hook is tested first, because calling an empty std::function throws.
void TFormRobotTasks::GridCellClicked(int ARow, int AColumn) {
    const QTableWidgetItem* link = GridTasks->item(ARow, AColumn);
    const QTableWidgetItem* id = GridTasks->item(ARow, 8);
    if (AColumn != kColComment || !link || link->text() != kCancelLink || !id) {
        return;
    }
    if (FHooks.AccessAllowed && !FHooks.AccessAllowed()) {
        if (FHooks.Message) {
            FHooks.Message(QStringLiteral("Доступ запрещен!"));
        }
        return;
    }
    if (FHooks.Confirm &&
        !FHooks.Confirm(QStringLiteral("Отменить данный заказ и вернуть средства клиенту?"))) {
        return;
    }
    CancelTask(id->text().toInt());
}

void TFormRobotTasks::CancelTask(int ATaskId) {
    if (!FData) {
        return;
    }
    TDataBlock* data = FData;
    // The hook is copied into the lambda, so the data thread does not reach into the window for
    // it.
    data->Queue().Query<TRobotTaskCancel>(
        this,
        [data, ATaskId, devOf = FHooks.DevIdOfSource] {
            return data->CancelRobotTaskDB(ATaskId, devOf);
        },
        [this](TRobotTaskCancel AResult) {
            // A successful cancellation shows no message. The grid may be older than the database,
            // so NotNew has its own text; other results are reported as a database error.
            if (AResult != TRobotTaskCancel::Cancelled && FHooks.Message) {
                FHooks.Message(AResult == TRobotTaskCancel::NotNew
                                   ? QStringLiteral("Заказ уже выполнен или отменен!")
                                   : QStringLiteral("Заказ не отменен: ошибка базы данных!"));
            }
            // Reloads after a failure too, so that a row which was out of date shows its present
            // state.
            btnRefreshClick();
        });
}
