/*
 * Shows a window that lists shifts, starts and closes the current one, and asks the posts for
 * their sums. The list is loaded through the data block's queue: Load issues the query and
 * FillGrid receives the lines, while FIsUpdating stays set between the two. The buttons act on the
 * shift the station holds as current, so the handlers that start or close a shift refresh the
 * state line afterwards. Collecting sums takes two steps: btnReportClick sends commands to the
 * posts and starts a timer, and TimerSmenaTimer later stores what the posts hold by then. SmenaId
 * carries the chosen shift from the first step to the second.
 */
#include "windows/form_smens.h"

#include "data/clock.h"
#include "data/database/data_block.h"
#include "data/smena.h"
#include "devices/post/frame_device.h"
#include "station/station.h"
#include "windows/smena_grid_item.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

namespace {

constexpr quint8 kCmdNewSmena = 132;
constexpr quint8 kCmdNoneCleared = 130;
constexpr quint8 kCmdCleared = 131;
// Oldest age, in milliseconds, at which a post's sum is still stored; an age of exactly 60000 is
// already too old.
constexpr qint64 kFreshMs = 60000;
// Must match the position of the last of the seven columns set up in CreateControls, since the
// row's id is read back from it.
constexpr int kKeyColumn = 6;

QString TimeText(TDateTime AValue) {
    return date_time::ToQDateTime(AValue).toString(QStringLiteral("dd.MM.yy hh:mm"));
}

} // namespace

TFormSmens::TFormSmens(TStation& AStation, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FStation(AStation) {
    setWindowTitle(QStringLiteral("Смены"));
    // Closing destroys the window, so it must be created with new, and no pointer to it may be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    FPrompts.Ask = [this](const QString& AText) {
        return QMessageBox::question(this, windowTitle(), AText) == QMessageBox::Yes;
    };
    FPrompts.Error = [this](const QString& AText) {
        QMessageBox::critical(this, windowTitle(), AText);
    };
    TimerSmena.setSingleShot(true);
    connect(&TimerSmena, &QTimer::timeout, this, &TFormSmens::TimerSmenaTimer);
    // Ends the wait begun by btnCloseSmenaClick. The window is the connection's context, so the
    // link is dropped when the window is destroyed.
    connect(&FStation, &TStation::SmenaSumsRecorded, this, [this] {
        PanelWait->hide();
        ShowAll();
        ShowCurrentSmena();
    });
    CreateControls();
}

void TFormSmens::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout;
    btnShowAll = new QPushButton(QStringLiteral("Показать все"), this);
    edtFrom = new QDateEdit(QDate::currentDate(), this);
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

    LabelCurrent = new QLabel(this);
    layout->addWidget(LabelCurrent);
    PanelWait = new QLabel(QStringLiteral("Подождите, подготавливаются данные для отчета."), this);
    PanelWait->setAlignment(Qt::AlignCenter);
    PanelWait->setStyleSheet(
        QStringLiteral("background-color: #FFF2CC; font-weight: bold; padding: 6px;"));
    PanelWait->hide();
    layout->addWidget(PanelWait);

    gridSmens = new QTableWidget(0, 7, this);
    gridSmens->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Начало"),
                                          QStringLiteral("Окончание"), QStringLiteral("Состояние"),
                                          QStringLiteral("Сумма"), QStringLiteral("Комментарий"),
                                          QString()});
    // The key column is hidden but keeps the id in the row, so a selection still leads to the
    // right shift after sorting.
    gridSmens->setColumnHidden(kKeyColumn, true);
    gridSmens->verticalHeader()->setVisible(false);
    gridSmens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridSmens->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridSmens->setSelectionMode(QAbstractItemView::SingleSelection);
    gridSmens->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(gridSmens, 1);

    auto* buttons = new QHBoxLayout;
    btnNew = new QPushButton(QStringLiteral("Новая смена"), this);
    btnCloseSmena = new QPushButton(QStringLiteral("Закрыть смену"), this);
    btnReport = new QPushButton(QStringLiteral("Отчет по смене"), this);
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(btnNew);
    buttons->addWidget(btnCloseSmena);
    buttons->addWidget(btnReport);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(btnShowAll, &QPushButton::clicked, this, &TFormSmens::ShowAll);
    connect(btnSearch, &QPushButton::clicked, this, &TFormSmens::Search);
    connect(btnNew, &QPushButton::clicked, this, &TFormSmens::btnNewClick);
    connect(btnCloseSmena, &QPushButton::clicked, this, &TFormSmens::btnCloseSmenaClick);
    connect(btnReport, &QPushButton::clicked, this, &TFormSmens::btnReportClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(gridSmens->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFormSmens::HeaderClick);
    resize(760, 480);
}

void TFormSmens::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    FormShow();
}

// Zeroing SmenaId also makes a TimerSmenaTimer that is still pending return without storing
// anything.
void TFormSmens::FormShow() {
    SmenaId = 0;
    SortedCol = 0;
    SortDirection = Qt::AscendingOrder;
    ShowAll();
    ShowCurrentSmena();
}

void TFormSmens::ShowAll() {
    Load(false);
}

void TFormSmens::Search() {
    Load(true);
}

// The flag is raised only once a data block exists, because without one FillGrid would not run to
// lower it again.
void TFormSmens::Load(bool AUseDates) {
    TDataBlock* data = FStation.DataBlock();
    if (!data) {
        return;
    }
    FIsUpdating = true;
    // Both bounds become midnight at the start of the chosen day. They are captured by value, so
    // editing the fields later doesn't affect a query already issued, and they are passed along
    // even when AUseDates is false.
    const TDateTime from = date_time::FromQDateTime(edtFrom->date().startOfDay());
    const TDateTime to = date_time::FromQDateTime(edtTo->date().startOfDay());
    data->Queue().Query<TArrSmenaLine>(
        this,
        [data, AUseDates, from, to] {
            return data->GetSmenaLinesDB(AUseDates, from, to, 0, false);
        },
        [this](TArrSmenaLine ALines) { FillGrid(ALines); });
}

void TFormSmens::FillGrid(const TArrSmenaLine& ALines) {
    // With automatic sorting on, a row could move as soon as its sorted cell was set, and the
    // remaining cells would land in another row.
    gridSmens->setSortingEnabled(false);
    gridSmens->clearContents();
    gridSmens->setRowCount(int(ALines.size()));
    for (int r = 0; r < ALines.size(); ++r) {
        const TSmenaLine& line = ALines[r];
        const bool closed = line.State == 1;
        // The sum is the difference between two readings: 1500 at the beginning and 4200 at the
        // end give 2700.
        const int summa = line.SummaEnd - line.SummaBegin;
        gridSmens->setItem(r, 0, new TSmenaGridItem(QString::number(line.Id), line.Id));
        gridSmens->setItem(r, 1, new TSmenaGridItem(TimeText(line.TimeBegin), line.TimeBegin));
        // An open shift has no end to show, so the cell gets empty text and 0.0 as its value.
        gridSmens->setItem(r, 2,
                           new TSmenaGridItem(closed ? TimeText(line.TimeEnd) : QString(),
                                              closed ? line.TimeEnd : 0.0));
        gridSmens->setItem(
            r, 3,
            new TSmenaGridItem(closed ? QStringLiteral("Закрыта") : QStringLiteral("Открыта"),
                               line.State));
        gridSmens->setItem(r, 4, new TSmenaGridItem(QString::number(summa), summa));
        gridSmens->setItem(r, 5, new TSmenaGridItem(line.Comment, line.Comment));
        gridSmens->setItem(r, kKeyColumn, new TSmenaGridItem(QString::number(line.Id), line.Id));
    }
    gridSmens->resizeColumnsToContents();
    // Lowered before the signal, so a slot connected to Updated already sees the loading as
    // finished.
    FIsUpdating = false;
    emit Updated();
}

// A second click on the same column reverses the order, and another column starts ascending.
// FormShow presets column 0 ascending, so a first click there sorts descending.
void TFormSmens::HeaderClick(int AColumn) {
    if (AColumn == SortedCol) {
        SortDirection =
            SortDirection == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    } else {
        SortedCol = AColumn;
        SortDirection = Qt::AscendingOrder;
    }
    gridSmens->sortItems(SortedCol, SortDirection);
}

// Keeps the two buttons opposite: a new shift can be started only when there is no current one. An
// id whose data can't be read counts as no current shift.
void TFormSmens::ShowCurrentSmena() {
    TDataBlock* data = FStation.DataBlock();
    TSmena smena;
    const int current = FStation.SmenaId();
    if (current > 0 && data && data->GetSmenaData(current, smena)) {
        LabelCurrent->setText(QStringLiteral("Текущая смена: начата ") + TimeText(smena.TimeBegin));
        LabelCurrent->show();
        btnNew->setEnabled(false);
        btnCloseSmena->setEnabled(true);
    } else {
        LabelCurrent->hide();
        btnNew->setEnabled(true);
        btnCloseSmena->setEnabled(false);
    }
}

void TFormSmens::btnNewClick() {
    if (!FPrompts.Ask(QStringLiteral("Начать новую смену?"))) {
        return;
    }
    TDataBlock* data = FStation.DataBlock();
    // Without a data block the id is 0, so the posts, the station and the main mode stay
    // untouched.
    const int id = data ? data->BeginSmenaDB(QString()) : 0;
    if (id > 0) {
        // The posts clear their counters only once the shift they start
        // exists.
        for (TFrameTemplate* post : FStation.DevFrames()) {
            post->SendCommand(kCmdNewSmena, 0);
        }
        FStation.SetSmenaId(id);
        data->SetMainMode(1);
    }
    ShowAll();
    ShowCurrentSmena();
}

void TFormSmens::btnCloseSmenaClick() {
    if (!FPrompts.Ask(QStringLiteral("Закрыть текущую смену?"))) {
        return;
    }
    TDataBlock* data = FStation.DataBlock();
    if (FStation.SmenaId() > 0 && data) {
        // The panel stays up until the station emits SmenaSumsRecorded.
        PanelWait->show();
        data->SetMainMode(2);
    }
    ShowCurrentSmena();
}

// Returns 0 when no row is selected, which btnReportClick treats as a shift not found.
int TFormSmens::SelectedSmenaId() const {
    const int row = gridSmens->currentRow();
    const QTableWidgetItem* key = row >= 0 ? gridSmens->item(row, kKeyColumn) : nullptr;
    return key ? key->text().toInt() : 0;
}

void TFormSmens::btnReportClick() {
    TDataBlock* data = FStation.DataBlock();
    TSmena smena;
    const int id = SelectedSmenaId();
    if (id <= 0 || !data || !data->GetSmenaData(id, smena)) {
        FPrompts.Error(QStringLiteral("Данные о выбранной смене не найдены!"));
        return;
    }
    // Only the shift that is both open and current gets past this point, as the posts are about to
    // be asked for their present sums.
    if (smena.State == 1 || id != FStation.SmenaId()) {
        FPrompts.Error(QStringLiteral("Произошла ошибка (E3000)! Отчет показать невозможно."));
        return;
    }
    SmenaId = id;
    PanelWait->show();
    for (TFrameTemplate* post : FStation.DevFrames()) {
        post->SendCommand(kCmdNoneCleared, 0);
        post->SendCommand(kCmdCleared, 0);
    }
    // Gives the posts time to answer without blocking the window. Pressing the button again
    // restarts the wait.
    TimerSmena.start(FTimerSmenaMs);
}

void TFormSmens::TimerSmenaTimer() {
    TimerSmena.stop();
    PanelWait->hide();
    TDataBlock* data = FStation.DataBlock();
    if (!data || SmenaId <= 0) {
        return;
    }
    const TDateTime now = CurrentClock().NowValue();
    for (int i = 0; i < FStation.DevFrames().size(); ++i) {
        // The cast is unchecked, so every entry of DevFrames must really be a TFrameDevice.
        auto* post = static_cast<TFrameDevice*>(FStation.DevFrames()[i]);
        qint64 summa = 0;
        TDateTime time = 0;
        {
            // Sum and time are copied under one lock so that they belong together, and the lock is
            // released before the database call.
            std::lock_guard lock(post->Mutex());
            summa = post->SummaNoneCleared;
            time = post->TimeUpdateSummaNoneCleared;
        }
        // Times are counted in days, so the difference is scaled to milliseconds: 30 seconds gives
        // 30000 and is stored, 90 seconds gives 90000 and is skipped. A zero time is skipped as
        // well. The post's index in DevFrames identifies it in the stored record.
        if (time > 0 && qRound64((now - time) * date_time::kMsPerDay) < kFreshMs) {
            data->UpdateDeviceSumma(SmenaId, i, int(summa));
        }
    }
}
