#pragma once

#include "data/date_time.h"
#include "windows/reports/report_slots.h"

#include <QFrame>
#include <QListWidget>
#include <functional>
#include <memory>

class QAbstractItemModel;
class QLabel;
class QProgressBar;
class QPushButton;
class TBackgroundQuery;
class TDataBlock;
class TMoneySummary;
class TWindowMessages;

// "Подождите, подготавливаются данные для отчета." with a progress bar and
// the stop button "x", shown while a report collects its data.
class TReportWaitPanel : public QFrame {
    Q_OBJECT

public:
    explicit TReportWaitPanel(QWidget* AParent);
    void Begin();
    void SetProgress(int ADone, int ATotal);

    QProgressBar* Progress = nullptr;
    QPushButton* btnStop = nullptr;

signals:
    void StopClicked();
};

// The device selector of the summary and annual reports: every configured
// device, several selectable.
class TReportDeviceSelector : public QListWidget {
    Q_OBJECT

public:
    explicit TReportDeviceSelector(QWidget* AParent);
    // Fills the list from the configuration.
    void Reload();
    void SelectAll();
    const QList<TReportSlot>& Slots() const { return FSlots; }
    // The ledger numbers of the devices selected.
    QList<int> SelectedLedgerIds() const;

private:
    QList<TReportSlot> FSlots;
};

namespace report_widgets {

// A report sum as "#,###,###": digits grouped, 0 as an empty cell.
QString SummaText(qint64 ASumma);

// Every row of the model (headers first, hidden columns included) to a CSV
// file the operator chooses; says "Файл сохранен" when written.
void ExportModel(const QAbstractItemModel& AModel, TWindowMessages& AMessages, QWidget* AParent);

// Collects the sums of [AFrom, ATo] into `ASummary` on the query's thread,
// month by month, with the progress on `APanel`; `ADone` runs on the
// window's thread afterwards, `AStopped` true when the operator stopped it.
void CollectSummaryInBackground(TBackgroundQuery& AQuery, TDataBlock& AData, TDateTime AFrom,
                                TDateTime ATo, std::shared_ptr<TMoneySummary> ASummary,
                                TReportWaitPanel* APanel, std::function<void(bool AStopped)> ADone);

} // namespace report_widgets
