#pragma once

#include "windows/reports/background_query.h"
#include "windows/reports/money_summary.h"

#include <QStandardItemModel>
#include <QWidget>
#include <memory>

class QChartView;
class QDateEdit;
class QPushButton;
class QTableView;
class TDataBlock;
class TReportDeviceSelector;
class TReportWaitPanel;
class TWindowMessages;
class TWindowMessageBoxes;

// The summary report "Суммарный отчет": the takings of every selected device
// over a date range (cash, non-cash, card, card top-ups), as a grid and a
// chart, with the single operations of a device below. The data are read
// off the main thread.
class TFormMoneySumma : public QWidget {
    Q_OBJECT

public:
    explicit TFormMoneySumma(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormMoneySumma() override;

    void SetMessages(TWindowMessages* AMessages);
    // Shows the window and lists all devices for the chosen dates.
    void Execute();
    // Selects every device and searches.
    void ShowAll();
    void Search();
    bool IsCollecting() const { return FQuery.IsRunning(); }

    const QStandardItemModel& SummaModel() const { return FSumma; }
    const QStandardItemModel& DetailModel() const { return FDetails; }
    QDateEdit* dateFrom = nullptr;
    QDateEdit* dateTo = nullptr;
    TReportDeviceSelector* listDevices = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnShowAll = nullptr;
    QPushButton* btnExport = nullptr;
    TReportWaitPanel* PanelWait = nullptr;
    QTableView* gridSumma = nullptr;
    QTableView* gridDetails = nullptr;
    QChartView* Chart = nullptr;

signals:
    // The collection ended and the grid shows its result.
    void Shown();

private:
    void ShowResult(const TMoneySummary& ASummary);
    void ShowDetails(int ARow);
    void ShowChart(const TMoneySummary& ASummary);

    TDataBlock& FData;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
    TBackgroundQuery FQuery;
    TBackgroundQuery FDetailQuery;
    QStandardItemModel FSumma;
    QStandardItemModel FDetails;
    TDateTime FFrom = 0;
    TDateTime FTo = 0;
};
