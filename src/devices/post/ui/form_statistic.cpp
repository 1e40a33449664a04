/*
 * Shows one post's function run times as a table and a pie chart, in a window reused from post to
 * post. Execute selects the post, shows the window under a wait panel and starts a one-shot timer;
 * TimerDataTimer then reads the figures under the post's mutex and fills both views from the same
 * rows. A reset has to pass the permission callback and a confirmation before FStatistic sends it,
 * and the ResetStored signal brings the new reset text back to the window.
 */
#include "devices/post/ui/form_statistic.h"

#include "devices/post/frame_device.h"

#include <QChart>
#include <QChartView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TFormStatistic::TFormStatistic(TPostStatistic::TGetOption AGet, TPostStatistic::TSetOption ASet,
                               std::function<bool()> AResetAllowed, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FStatistic(std::move(AGet), std::move(ASet)),
      FResetAllowed(std::move(AResetAllowed)) {
    setWindowTitle(QStringLiteral("Статистика работы"));
    resize(960, 600);
    LabelTitle = new QLabel(this);
    QFont bold = LabelTitle->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    LabelTitle->setFont(bold);
    MemoReset = new QPlainTextEdit(this);
    MemoReset->setReadOnly(true);
    MemoReset->setMaximumHeight(MemoReset->fontMetrics().height() * 3 + 12);
    btnReset = new QPushButton(QStringLiteral("Сброс статистики"), this);
    Table = new QTableWidget(0, 4, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("Номер функции"), QStringLiteral("Название"),
                                      QStringLiteral("Длительность"), QStringLiteral("%")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Table->horizontalHeader()->setStretchLastSection(true);
    Table->setMinimumWidth(420);

    // The series has no parent here: addSeries hands it to the chart, and the chart view in turn
    // owns the chart.
    Pie = new QPieSeries;
    auto* chart = new QChart;
    chart->addSeries(Pie);
    chart->setTitle(QStringLiteral("Длительность использования функций, мин."));
    chart->legend()->setAlignment(Qt::AlignRight);
    ChartView = new QChartView(chart, this);
    ChartView->setRenderHint(QPainter::Antialiasing);

    auto* top = new QHBoxLayout;
    top->addWidget(LabelTitle, 1);
    top->addWidget(btnReset);
    auto* body = new QHBoxLayout;
    body->addWidget(Table);
    body->addWidget(ChartView, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(MemoReset);
    layout->addLayout(body, 1);

    // The panel stays out of the layouts so that it can float over the table and chart;
    // CenterWaitPanel has to place it by hand.
    PanelWait = new QLabel(QStringLiteral("Подождите, идет сбор данных"), this);
    PanelWait->setAlignment(Qt::AlignCenter);
    PanelWait->setFrameShape(QFrame::Box);
    PanelWait->setAutoFillBackground(true);
    PanelWait->resize(320, 60);
    PanelWait->hide();

    FTimerData.setSingleShot(true);
    FTimerData.setInterval(kDataDelayMs);
    connect(&FTimerData, &QTimer::timeout, this, &TFormStatistic::TimerDataTimer);
    connect(btnReset, &QPushButton::clicked, this, &TFormStatistic::btnResetClick);
    // The signal may name another post than the one on display, so the text is refreshed only when
    // the two match.
    connect(&FStatistic, &TPostStatistic::ResetStored, this, [this](TFrameDevice* APost) {
        if (APost == FStatistic.Device()) {
            MemoReset->setPlainText(FStatistic.LastResetText());
        }
    });
}

bool TFormStatistic::Execute(TFrameDevice* ADevice) {
    FStatistic.Open(ADevice);
    // A post without a caption is titled by its zero-based Id plus one, so Id 0 gives "Пост 1"; a
    // null device leaves the title empty.
    LabelTitle->setText(ADevice ? ADevice->Caption.isEmpty()
                                      ? "Пост " + QString::number(ADevice->Id + 1)
                                      : ADevice->Caption
                                : QString());
    MemoReset->setPlainText(FStatistic.LastResetText());
    show();
    raise();
    activateWindow();
    CenterWaitPanel();
    PanelWait->show();
    PanelWait->raise();
    // Starting a running timer begins the wait anew, so opening another post during the wait gives
    // that post the full delay.
    FTimerData.start();
    return true;
}

void TFormStatistic::TimerDataTimer() {
    // The timer is single-shot, so this matters when the method is called directly: a pending
    // timeout would otherwise fill the window a second time.
    FTimerData.stop();
    PanelWait->hide();
    Pie->clear();
    Table->setRowCount(0);
    TFrameDevice* device = FStatistic.Device();
    if (!device) {
        return;
    }
    QList<TStatisticRow> rows;
    {
        // The lock covers only the building of the row list; the widgets are filled from that copy
        // after the post's mutex is released.
        std::lock_guard lock(device->Mutex());
        rows = StatisticRows(*device);
    }
    // The rows must exist before setItem is called, because the table does not grow by itself.
    Table->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TStatisticRow& row = rows[i];
        const QStringList cells = {QString::number(row.Function), row.Name,
                                   QString::number(row.Minutes),
                                   QLocale().toString(row.Percent, 'f', 1)};
        for (int column = 0; column < cells.size(); ++column) {
            Table->setItem(i, column, new QTableWidgetItem(cells[column]));
        }
        // The slice gets the minutes, not the percentage, since the pie works out the shares
        // itself.
        Pie->append(row.Name, row.Minutes);
    }
}

void TFormStatistic::btnResetClick() {
    // The checks run left to right, so permission is asked only when a post is open; an empty
    // callback refuses the reset.
    if (!FStatistic.Device() || !FResetAllowed || !FResetAllowed()) {
        return;
    }
    if (!FMessages->Confirm(QStringLiteral("Вы хотите сбросить статистику выбранного поста?"))) {
        return;
    }
    const QString message = FStatistic.SendReset();
    if (!message.isEmpty()) {
        FMessages->Info(message);
    }
}

void TFormStatistic::CenterWaitPanel() {
    // Half of the spare room goes to each side: a 960 x 600 window puts the 320 x 60 panel at
    // (320, 270).
    PanelWait->move((width() - PanelWait->width()) / 2, (height() - PanelWait->height()) / 2);
}

void TFormStatistic::resizeEvent(QResizeEvent* AEvent) {
    QWidget::resizeEvent(AEvent);
    CenterWaitPanel();
}
