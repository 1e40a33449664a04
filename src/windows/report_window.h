#pragma once

#include <QStandardItemModel>
#include <QWidget>
#include <memory>

class QPushButton;
class QTableView;
class TDataBlock;
class TWindowMessages;
class TWindowMessageBoxes;

// The shift report "Отчет": one line per closed shift with its cash and
// card-terminal totals, and the device counters of the shift selected.
class TFormReport : public QWidget {
    Q_OBJECT

public:
    explicit TFormReport(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormReport() override;

    void SetMessages(TWindowMessages* AMessages);
    void Execute();
    void RefreshData();
    void ShowShift(int ARow);

    const QStandardItemModel& ShiftModel() const { return FShifts; }
    const QStandardItemModel& CounterModel() const { return FCounters; }
    QTableView* gridShifts = nullptr;
    QTableView* gridCounters = nullptr;
    QPushButton* btnYear = nullptr;
    QPushButton* btnExport = nullptr;

signals:
    // "Годовой отчет".
    void YearReportClicked();

private:
    TDataBlock& FData;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
    QStandardItemModel FShifts;
    QStandardItemModel FCounters;
};
