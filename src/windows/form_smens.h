#pragma once

#include "data/smena_line.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class TStation;

// The shifts window "Смены": lists the shifts and starts or ends the
// current one (the station's shift system). Its lists are read off the
// main thread.
class TFormSmens : public QWidget {
    Q_OBJECT

public:
    // The counters of a shift report are read this long after asking.
    static constexpr int kTimerSmenaMs = 10000;

    struct TPrompts {
        std::function<bool(const QString&)> Ask;
        std::function<void(const QString&)> Error;
    };

    TFormSmens(TStation& AStation, QWidget* AParent = nullptr);

    void SetPrompts(const TPrompts& APrompts) { FPrompts = APrompts; }
    void SetTimerSmenaMs(int AMs) { FTimerSmenaMs = AMs; }

    // "Показать все" and "Поиск".
    void ShowAll();
    void Search();

    QTableWidget* Grid() const { return gridSmens; }
    QLabel* CurrentLabel() const { return LabelCurrent; }
    QLabel* WaitPanel() const { return PanelWait; }
    QPushButton* NewButton() const { return btnNew; }
    QPushButton* CloseButton() const { return btnCloseSmena; }
    QPushButton* ReportButton() const { return btnReport; }
    QPushButton* ShowAllButton() const { return btnShowAll; }
    QPushButton* SearchButton() const { return btnSearch; }
    QDateEdit* DateFrom() const { return edtFrom; }
    QDateEdit* DateTo() const { return edtTo; }
    // True while a list is being read.
    bool IsUpdating() const { return FIsUpdating; }

    // The shift the window works on.
    int SmenaId = 0;
    int SortedCol = 0;
    Qt::SortOrder SortDirection = Qt::AscendingOrder;

signals:
    // A list was read and shown.
    void Updated();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void CreateControls();
    void FormShow();
    void Load(bool AUseDates);
    void FillGrid(const TArrSmenaLine& ALines);
    void ShowCurrentSmena();
    void btnNewClick();
    void btnCloseSmenaClick();
    void btnReportClick();
    void TimerSmenaTimer();
    void HeaderClick(int AColumn);
    int SelectedSmenaId() const;

    TStation& FStation;
    TPrompts FPrompts;
    bool FIsUpdating = false;
    int FTimerSmenaMs = kTimerSmenaMs;
    QTableWidget* gridSmens = nullptr;
    QLabel* LabelCurrent = nullptr;
    QLabel* PanelWait = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnCloseSmena = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnShowAll = nullptr;
    QPushButton* btnSearch = nullptr;
    QDateEdit* edtFrom = nullptr;
    QDateEdit* edtTo = nullptr;
    QTimer TimerSmena;
};
