/*
 * Shows the operations of one device for a range of days in a table, with check boxes that choose
 * the kinds of rows. Execute sets the device and the boxes and starts Search, which copies its
 * inputs, reads and builds the lines in a background query, and fills the table when that is done.
 * The model and the widgets are touched only outside the background step. While a query runs, a
 * further Search does nothing.
 */
#include "windows/money_log_single_window.h"

#include "data/config.h"
#include "windows/report_widgets.h"
#include "windows/window_messages.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// FMessages starts out pointing at the window's own message boxes. FBoxes is declared before it in
// the class and is therefore built first.
TFormMoneyLogSingle::TFormMoneyLogSingle(TDataBlock& ADataBlock, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FData(ADataBlock),
      FBoxes(std::make_unique<TWindowMessageBoxes>(this)), FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("Основные операции по устройству"));
    resize(1100, 640);
    dateFrom = new QDateEdit(QDate::currentDate(), this);
    dateTo = new QDateEdit(QDate::currentDate(), this);
    for (QDateEdit* edit : {dateFrom, dateTo}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    checkReturns = new QCheckBox(QStringLiteral("Показать возвраты"), this);
    checkCash = new QCheckBox(QStringLiteral("Показать платежи налич."), this);
    checkCards = new QCheckBox(QStringLiteral("Операции по RFID-картам"), this);
    checkTest = new QCheckBox(QStringLiteral("Показать режим ТЕСТ"), this);
    checkStartStop = new QCheckBox(QStringLiteral("Запуск/останов программы"), this);
    checkExchange = new QCheckBox(QStringLiteral("Работа разменника"), this);
    checkStates = new QCheckBox(QStringLiteral("Состояния постов"), this);
    btnSearch = new QPushButton(QStringLiteral("Поиск"), this);
    btnShowAll = new QPushButton(QStringLiteral("Показать все"), this);
    btnExport = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    PanelWait = new TReportWaitPanel(this);
    gridLog = new QTableView(this);
    gridLog->setModel(&FModel);
    gridLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridLog->verticalHeader()->hide();
    gridLog->horizontalHeader()->setStretchLastSection(true);

    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("С:"), this));
    dates->addWidget(dateFrom);
    dates->addWidget(new QLabel(QStringLiteral("По:"), this));
    dates->addWidget(dateTo);
    dates->addWidget(btnSearch);
    dates->addWidget(btnShowAll);
    dates->addStretch();
    dates->addWidget(btnExport);
    auto* checks = new QGridLayout;
    const QList<QCheckBox*> boxes{checkReturns,   checkCash,     checkCards, checkTest,
                                  checkStartStop, checkExchange, checkStates};
    for (int i = 0; i < boxes.size(); ++i) {
        // Four boxes to a row: checkTest (i = 3) ends the first row and checkStartStop (i = 4)
        // starts the second.
        checks->addWidget(boxes[i], i / 4, i % 4);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(dates);
    layout->addLayout(checks);
    layout->addWidget(PanelWait);
    // The stretch factor gives the spare height of the window to the table.
    layout->addWidget(gridLog, 1);
    connect(btnSearch, &QPushButton::clicked, this, &TFormMoneyLogSingle::Search);
    connect(btnShowAll, &QPushButton::clicked, this, &TFormMoneyLogSingle::ShowAll);
    connect(btnExport, &QPushButton::clicked, this,
            [this] { report_widgets::ExportModel(FModel, *FMessages, this); });
    connect(PanelWait, &TReportWaitPanel::StopClicked, this, [this] { FQuery.RequestStop(); });
}

// Defined here because the header only forward-declares TWindowMessageBoxes, and unique_ptr needs
// the complete type to delete it.
TFormMoneyLogSingle::~TFormMoneyLogSingle() = default;

// The passed object is not owned and has to outlive its use here. Null switches back to the
// window's own boxes.
void TFormMoneyLogSingle::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

void TFormMoneyLogSingle::Execute(int ADevID) {
    FDeviceId = ADevID;
    // Numbers below 10 are treated as posts: device 3 is one, device 12 is not. For a post the
    // exchange box is hidden, and it is unticked below so that a box nobody can see does not
    // affect the filter.
    const bool post = ADevID < 10;
    checkExchange->setVisible(!post);
    for (QCheckBox* box :
         {checkReturns, checkCash, checkCards, checkTest, checkStartStop, checkExchange}) {
        box->setChecked(true);
    }
    // Post states are left out at first; the operator ticks the box and searches again to see
    // them.
    checkStates->setChecked(false);
    if (post) {
        checkExchange->setChecked(false);
    }
    show();
    raise();
    Search();
}

// Goes back to the boxes that Execute sets for a device numbered 10 or more, then searches. The
// dates stay as chosen.
void TFormMoneyLogSingle::ShowAll() {
    for (QCheckBox* box :
         {checkReturns, checkCash, checkCards, checkTest, checkStartStop, checkExchange}) {
        box->setChecked(true);
    }
    checkStates->setChecked(false);
    Search();
}

TDeviceLogFilter TFormMoneyLogSingle::Filter() const {
    TDeviceLogFilter filter;
    filter.Returns = checkReturns->isChecked();
    filter.CashPayments = checkCash->isChecked();
    filter.Cards = checkCards->isChecked();
    filter.Test = checkTest->isChecked();
    filter.StartStop = checkStartStop->isChecked();
    filter.Exchange = checkExchange->isChecked();
    filter.States = checkStates->isChecked();
    return filter;
}

void TFormMoneyLogSingle::Search() {
    // A request during a running query is dropped, not queued.
    if (FQuery.IsRunning()) {
        return;
    }
    const TDateTime from = date_time::FromQDateTime(QDateTime(dateFrom->date(), QTime(0, 0, 0)));
    // The end is the last second of the day, so picking the same date twice covers that whole day.
    const TDateTime to = date_time::FromQDateTime(QDateTime(dateTo->date(), QTime(23, 59, 59)));
    // Both lambdas share this list: the first fills it, the second reads it afterwards, and it is
    // freed when the last of them is gone.
    auto lines = std::make_shared<QList<TDeviceLogLine>>();
    // What the background step needs is copied into locals here, so it reads no widget and no
    // member of the window. The data block is passed as a bare pointer and has to outlive the
    // query.
    TDataBlock* data = &FData;
    const int deviceId = FDeviceId;
    const int posts = Config->DevicesCount;
    const TDeviceLogFilter filter = Filter();
    PanelWait->Begin();
    btnSearch->setEnabled(false);
    FQuery.Run(
        [data, from, to, deviceId, posts, filter, lines](const std::atomic<bool>&) {
            const device_log::TDeviceLogData read =
                device_log::Read(*data, from, to, deviceId, posts);
            *lines = device_log::Build(read.Ledger, read.Log, filter);
        },
        [this, lines] {
            PanelWait->hide();
            btnSearch->setEnabled(true);
            ShowLines(*lines);
            // Emitted last, so a listener finds the model filled and the search button enabled
            // again.
            emit Shown();
        });
}

void TFormMoneyLogSingle::ShowLines(const QList<TDeviceLogLine>& ALines) {
    // clear() drops the headers along with the rows, so they have to be set again each time.
    FModel.clear();
    FModel.setHorizontalHeaderLabels({QStringLiteral("Время"), QStringLiteral("Устройство"),
                                      QStringLiteral("Операция"), QStringLiteral("Сумма"),
                                      QStringLiteral("Тип оплаты"), QStringLiteral("Комментарий")});
    for (const TDeviceLogLine& line : ALines) {
        // The model takes ownership of the items and deletes them at the next clear().
        FModel.appendRow({new QStandardItem(line.TimeText), new QStandardItem(line.Device),
                          new QStandardItem(line.Operation), new QStandardItem(line.Summa),
                          new QStandardItem(line.PayType), new QStandardItem(line.Comment)});
    }
    // Done after the rows are in, because the widths are measured from the contents.
    gridLog->resizeColumnsToContents();
}
