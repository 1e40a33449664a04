#pragma once

#include "data/robot_task.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTableWidget;
class TDataBlock;

// "Заказы для робота": the robot wash orders of a period with their state;
// an order that is still new can be cancelled, which records the return of
// its money. Reads and writes run on the data module's own thread.
class TFormRobotTasks : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxRows = 1000;
    static constexpr int kColComment = 7;

    struct THooks {
        // The access check of the money operations; true when allowed.
        std::function<bool()> AccessAllowed;
        // Yes/No question; true for Yes.
        std::function<bool(const QString&)> Confirm;
        // A message to the operator.
        std::function<void(const QString&)> Message;
        // The ledger's device of an order's source (the post its money is on).
        std::function<int(int ASrc)> DevIdOfSource;
    };

    TFormRobotTasks(TDataBlock* AData, THooks AHooks, QWidget* AParent = nullptr);

    // "Обновить".
    void btnRefreshClick();
    bool IsUpdating() const { return FIsUpdating; }

    QTableWidget* Grid() const { return GridTasks; }
    QCheckBox* AllBox() const { return cbAll; }
    QCheckBox* NewBox() const { return cbNew; }
    QCheckBox* DoneBox() const { return cbDone; }
    QCheckBox* CancelledBox() const { return cbCancelled; }
    QPushButton* RefreshButton() const { return btnRefresh; }
    QDateEdit* FromDate() const { return DateFrom; }
    QDateEdit* ToDate() const { return DateTo; }

signals:
    // A refresh has filled the grid.
    void Refreshed();

private:
    void CreateControls();
    void ShowTasks(const TArrRobotTasks& ATasks);
    void GridCellClicked(int ARow, int AColumn);
    void CancelTask(int ATaskId);

    TDataBlock* FData;
    THooks FHooks;
    bool FIsUpdating = false;
    bool flagBlock = false;
    QTableWidget* GridTasks = nullptr;
    QDateEdit* DateFrom = nullptr;
    QDateEdit* DateTo = nullptr;
    QCheckBox* cbAll = nullptr;
    QCheckBox* cbNew = nullptr;
    QCheckBox* cbDone = nullptr;
    QCheckBox* cbCancelled = nullptr;
    QPushButton* btnRefresh = nullptr;
};
