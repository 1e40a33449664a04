#pragma once

#include "windows/reports/background_query.h"
#include "windows/reports/money_summary.h"

#include <QStandardItemModel>
#include <QWidget>
#include <memory>

class QChartView;
class QComboBox;
class QPushButton;
class QTableView;
class TDataBlock;
class TReportDeviceSelector;
class TReportWaitPanel;
class TWindowMessages;
class TWindowMessageBoxes;

// The annual report "Суммарный отчет": the takings of every selected device
// per calendar month of one year, as a grid and a chart. The data are read
// off the main thread.
class TFormReportYear : public QWidget {
    Q_OBJECT

public:
    explicit TFormReportYear(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormReportYear() override;

    void SetMessages(TWindowMessages* AMessages);
    void Execute();
    void ShowAll();
    void Search();
    bool IsCollecting() const { return FQuery.IsRunning(); }

    const QStandardItemModel& Model() const { return FModel; }
    QComboBox* cbYear = nullptr;
    TReportDeviceSelector* listDevices = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnShowAll = nullptr;
    QPushButton* btnExport = nullptr;
    TReportWaitPanel* PanelWait = nullptr;
    QTableView* gridYear = nullptr;
    QChartView* Chart = nullptr;

signals:
    void Shown();

private:
    void ShowResult(const TMoneySummary& ASummary);

    TDataBlock& FData;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
    TBackgroundQuery FQuery;
    QStandardItemModel FModel;
};
