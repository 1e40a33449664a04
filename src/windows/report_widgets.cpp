/*
 * Holds the pieces that report windows share: a wait panel, a device list and helpers for sums,
 * CSV export and background collection. The collection runs on the query's thread and posts its
 * progress to the panel, while its outcome passes to the finishing callback through a shared
 * value. The panel does no work itself: it shows the progress it is given and passes the stop
 * click on as a signal. The device list keeps its slots in row order, so a selected row leads
 * straight to a ledger number.
 */
#include "windows/report_widgets.h"

#include "data/config.h"
#include "windows/cards/csv_text.h"
#include "windows/reports/background_query.h"
#include "windows/reports/report_collection.h"
#include "windows/window_messages.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

TReportWaitPanel::TReportWaitPanel(QWidget* AParent) : QFrame(AParent) {
    setFrameShape(QFrame::StyledPanel);
    // The selector matches the class name, so the label and button inside keep their own
    // background; renaming the class means changing this string too.
    setStyleSheet(QStringLiteral("TReportWaitPanel { background: #FFFFE0; }"));
    auto* label =
        new QLabel(QStringLiteral("Подождите, подготавливаются данные для отчета."), this);
    Progress = new QProgressBar(this);
    btnStop = new QPushButton(QStringLiteral("x"), this);
    btnStop->setFixedWidth(32);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(Progress, 1);
    layout->addWidget(btnStop);
    connect(btnStop, &QPushButton::clicked, this, &TReportWaitPanel::StopClicked);
    hide();
}

void TReportWaitPanel::Begin() {
    // An empty range makes the bar a busy indicator until the first SetProgress gives a total.
    Progress->setRange(0, 0);
    show();
}

void TReportWaitPanel::SetProgress(int ADone, int ATotal) {
    // At least 1, because a total of 0 would give the range 0 ... 0 and turn the bar back into a
    // busy indicator.
    Progress->setRange(0, qMax(1, ATotal));
    Progress->setValue(ADone);
}

TReportDeviceSelector::TReportDeviceSelector(QWidget* AParent) : QListWidget(AParent) {
    setSelectionMode(QAbstractItemView::MultiSelection);
    Reload();
}

void TReportDeviceSelector::Reload() {
    clear();
    // Row N of the list must stay FSlots[N]: SelectedLedgerIds relies on it. Refilling also drops
    // the operator's selection.
    FSlots = ConfiguredReportSlots(*Config.Snapshot());
    for (const TReportSlot& slot : std::as_const(FSlots)) {
        addItem(slot.SelectorCaption);
    }
}

void TReportDeviceSelector::SelectAll() {
    for (int row = 0; row < count(); ++row) {
        item(row)->setSelected(true);
    }
}

QList<int> TReportDeviceSelector::SelectedLedgerIds() const {
    QList<int> ids;
    for (int row = 0; row < count() && row < FSlots.size(); ++row) {
        if (item(row)->isSelected()) {
            ids << FSlots[row].LedgerId;
        }
    }
    return ids;
}

namespace report_widgets {

QString SummaText(qint64 ASumma) {
    return ASumma == 0 ? QString() : QLocale::system().toString(ASumma);
}

void ExportModel(const QAbstractItemModel& AModel, TWindowMessages& AMessages, QWidget*) {
    const QString path =
        AMessages.SaveFileName(QStringLiteral("Выберите файл для сохранения"),
                               QStringLiteral("Файлы CSV (*.csv);;Все файлы (*.*)"));
    // An empty path means the operator cancelled, so nothing is written or reported.
    if (path.isEmpty()) {
        return;
    }
    QList<QStringList> rows;
    QStringList header;
    for (int column = 0; column < AModel.columnCount(); ++column) {
        header << AModel.headerData(column, Qt::Horizontal).toString();
    }
    rows << header;
    for (int row = 0; row < AModel.rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < AModel.columnCount(); ++column) {
            fields << AModel.data(AModel.index(row, column)).toString();
        }
        rows << fields;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv_text::FileBytes(rows)) < 0) {
        AMessages.Error(QStringLiteral("Файл не сохранен: ") + file.errorString());
        return;
    }
    AMessages.Information(QStringLiteral("Файл сохранен"));
}

void CollectSummaryInBackground(TBackgroundQuery& AQuery, TDataBlock& AData, TDateTime AFrom,
                                TDateTime ATo, std::shared_ptr<TMoneySummary> ASummary,
                                TReportWaitPanel* APanel,
                                std::function<void(bool AStopped)> ADone) {
    // Shared by both callbacks, which run after this function has returned: the first writes it,
    // the second reads it. AData is held only by pointer and must outlive the query.
    auto end = std::make_shared<TCollectionEnd>(TCollectionEnd::Complete);
    TDataBlock* data = &AData;
    QPointer<TReportWaitPanel> panel = APanel;
    AQuery.Run(
        [data, AFrom, ATo, ASummary, end, panel](const std::atomic<bool>& stop) {
            *end =
                CollectMoneySummary(*data, AFrom, ATo, *ASummary, stop, [panel](int done, int all) {
                    // Widgets may be touched only on the window's thread, so the update is queued
                    // there.
                    QMetaObject::invokeMethod(
                        panel, [panel, done, all] { panel->SetProgress(done, all); },
                        Qt::QueuedConnection);
                });
        },
        [end, done = std::move(ADone)] { done(*end == TCollectionEnd::Stopped); });
}

} // namespace report_widgets
