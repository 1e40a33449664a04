#pragma once

#include "windows/incassa/incassa.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TFiscalRegister;
class TFormHistory;
class TStation;

// The cash collection window "Инкассация": the counters of every device
// beside the station's own sums, their totals, the collection button and
// the fiscal register's shift box. Created once; the collection it runs
// (`TIncassa`) goes on while the window is hidden.
class TFormIncassa : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTimerFRMs = 1000;

    // Questions and messages to the operator (boxes by default; tests
    // answer them).
    struct TPrompts {
        std::function<bool(const QString&)> Ask;
        std::function<void(const QString&)> Inform;
        std::function<void(const QString&)> Error;
        // The file the grid is exported to; empty to cancel.
        std::function<QString()> SaveFileName;
    };

    TFormIncassa(TStation& AStation, QWidget* AParent = nullptr);
    ~TFormIncassa() override;

    void SetPrompts(const TPrompts& APrompts);
    // "Отчет" and "Годовой отчет" open the money reports.
    void SetReportHandlers(std::function<void()> AShiftReport, std::function<void()> AYearReport);

    TIncassa& Incassa() { return *FIncassa; }

    // Controls, for the tests that drive the window.
    QTableWidget* Grid() const { return gridCounters; }
    QPushButton* ClearButton() const { return btnCounterClear; }
    QPushButton* ExcelButton() const { return btnExcel; }
    QPushButton* HistoryButton() const { return btnHistory; }
    QLabel* SummaLabel() const { return LabelSumma; }
    QLabel* SummaBeznalLabel() const { return LabelSummaBeznal; }
    QLabel* SummaCompLabel() const { return LabelSummaComp; }
    QLabel* DevCountLabel() const { return LabelDevCount; }
    QLabel* SmenaIdLabel() const { return LabelSmenaId; }
    QLabel* WaitPanel() const { return PanelWait; }
    QGroupBox* FRBox() const { return BoxFR; }

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void CreateControls();
    void FormShow();
    void btnCounterClearClick();
    void btnExcelClick();
    void btnHistoryClick();
    void ShowGrid();
    void ShowSmenaId();
    void ShowLastIncassa();
    void OnCollectionFailed(const QString& AMessage);
    void OnResetsSettled(const QStringList& ANotReset);
    void TimerFRTimer();
    void ShowFRTotals();
    void FRAction(const QString& AQuestion, const std::function<int()>& AAction);

    TStation& FStation;
    TIncassa* FIncassa = nullptr;
    TPrompts FPrompts;
    std::function<void()> FShiftReport;
    std::function<void()> FYearReport;
    QTableWidget* gridCounters = nullptr;
    QLabel* PanelWait = nullptr;
    QLabel* LabelSmenaId = nullptr;
    QLabel* LabelTimeLastIncassa = nullptr;
    QLabel* LabelSumma = nullptr;
    QLabel* LabelSummaBeznal = nullptr;
    QLabel* LabelSummaComp = nullptr;
    QLabel* LabelDevCount = nullptr;
    QLabel* LabelSummaRFID = nullptr;
    QLabel* LabelTimeStart = nullptr;
    QPushButton* btnCounterClear = nullptr;
    QPushButton* btnExcel = nullptr;
    QPushButton* btnHistory = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnYearReport = nullptr;
    QPushButton* btnClose = nullptr;
    QGroupBox* BoxFR = nullptr;
    QLabel* LabelFRSmena = nullptr;
    QLabel* LabelFRSmenaNumber = nullptr;
    QLabel* LabelFRCheck = nullptr;
    QLabel* LabelFRMoney = nullptr;
    QLabel* LabelFRBeznal = nullptr;
    QPushButton* btnFRReport = nullptr;
    QPushButton* btnFROpen = nullptr;
    QPushButton* btnFRClose = nullptr;
    QTimer TimerFR;
    TFormHistory* FHistory = nullptr;
};
