#pragma once

#include "data/smena_line.h"

#include <QWidget>

class QDateEdit;
class QPushButton;
class QTableWidget;
class TStation;

// The shift history "История": every shift with its opening and closing
// sums, and below it one line per device of the shift. Its lists are read
// off the main thread.
class TFormHistory : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShowAllCount = 1000;

    TFormHistory(TStation& AStation, QWidget* AParent = nullptr);

    void ShowAll();
    void Search();

    QTableWidget* Grid() const { return gridHistory; }
    QPushButton* ShowAllButton() const { return btnShowAll; }
    QPushButton* SearchButton() const { return btnSearch; }
    QDateEdit* DateFrom() const { return edtFrom; }
    QDateEdit* DateTo() const { return edtTo; }
    bool IsUpdating() const { return FIsUpdating; }

    int SmenaId = 0;
    int SortedCol = 0;
    Qt::SortOrder SortDirection = Qt::AscendingOrder;

signals:
    void Updated();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void CreateControls();
    void Load(bool AUseDates);
    void FillGrid(const TArrSmenaLine& ALines);

    TStation& FStation;
    bool FIsUpdating = false;
    QTableWidget* gridHistory = nullptr;
    QPushButton* btnShowAll = nullptr;
    QPushButton* btnSearch = nullptr;
    QDateEdit* edtFrom = nullptr;
    QDateEdit* edtTo = nullptr;
};

// The caption of a shift's device row: "Пост 1", "Разм 1", "Пылес 1", by the
// kind its number names at a station with `APostCount` wash posts.
QString SmenaDeviceCaption(int ADevId, int APostCount);
