/*
 * Drives the robot order window with real mouse clicks over a temporary database, then checks both
 * what the grid shows and what the database holds. The fixture builds the data block from a
 * changed global configuration and a manual clock; the helpers add orders, open the window and
 * find rows by order id. Dialogs are replaced by hooks that log their texts into lists, so a test
 * can tell which prompt appeared. The window refreshes asynchronously, so checks of the grid come
 * after a wait.
 */
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/money_paid.h"
#include "station/station_settings.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "windows/robot_tasks_window.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RobotTasksWindowTest : public testing::Test {
protected:
    // The old configuration is saved before anything changes. The paths must be in the
    // configuration before the data block is made, because its settings are taken from a snapshot
    // at that moment.
    void SetUp() override {
        FSaved = Config.Snapshot();
        InstallClock(&FClock);
        ASSERT_EQ(CreateBaseDatabase(FFolder.File("database.fdb")), "");
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FFolder.Path();
            c.XMLConfigFilePath = FFolder.Path();
            c.UseLogs = 0;
        });
        FData = std::make_unique<TDataBlock>(DataBlockSettingsFromConfig(*Config.Snapshot()),
                                             FMessages);
        FData->SetWaitFunction([](int) {});
        FData->DataModuleCreate();
        ASSERT_TRUE(FData->IsConnected());
    }
    // The window goes first because it was given a raw pointer to the data block. If no window was
    // opened, the QPointer is null and the delete does nothing. The clock is uninstalled once the
    // data block is gone.
    void TearDown() override {
        delete FWindow.data();
        FData.reset();
        InstallClock(nullptr);
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Moves the clock on by a minute after adding, so successive orders get 9:00, 9:01, 9:02 and
    // newest-first has one possible result. The id is looked up by plate, so orders within a test
    // need different plates.
    int AddOrder(const QString& APlate, int ASumma) {
        EXPECT_TRUE(FData->AddRobotTaskDB(2, APlate, 2, ASumma, ASumma, ptCash));
        FClock.Advance(60 * 1000);
        return FData->GetNewRobotTaskByAutoNumber(APlate).Id;
    }

    // Confirm agrees to every question, and the access hook reads Allowed at the time of the call,
    // so a test can switch it while the window is open. Source 2, which AddOrder uses, maps to
    // device 5.
    void Open() {
        TFormRobotTasks::THooks hooks;
        hooks.AccessAllowed = [this] { return Allowed; };
        hooks.Confirm = [this](const QString& AText) {
            Questions.append(AText);
            return true;
        };
        hooks.Message = [this](const QString& AText) { Messages.append(AText); };
        hooks.DevIdOfSource = [](int ASrc) { return ASrc == 2 ? 5 : 0; };
        FWindow = new TFormRobotTasks(FData.get(), hooks);
        FWindow->show();
        WaitRefreshed();
    }

    // Depends on the refresh being marked as running before the triggering call returns; otherwise
    // the wait would end at once with the old rows still listed.
    void WaitRefreshed() {
        ASSERT_TRUE(WaitFor([this] { return !FWindow->IsUpdating(); }, 5000));
    }

    // Ids of the listed orders, top row first.
    QList<int> Listed() const {
        QList<int> ids;
        for (int row = 0; row < FWindow->Grid()->rowCount(); ++row) {
            ids.append(FWindow->Grid()->item(row, 0)->text().toInt());
        }
        return ids;
    }

    // Finds the row by id, since positions shift as orders leave the list. The click goes to the
    // viewport because visualItemRect gives viewport coordinates.
    void ClickCancel(int ATaskId) {
        QTableWidget* grid = FWindow->Grid();
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->item(row, 0)->text().toInt() == ATaskId) {
                QTableWidgetItem* link = grid->item(row, TFormRobotTasks::kColComment);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualItemRect(link).center());
                return;
            }
        }
        ADD_FAILURE() << "order not listed " << ATaskId;
    }

    // Reads the status from the database rather than the grid, which may be out of date. Gives -1
    // when the id is not among the returned orders.
    int State(int ATaskId) {
        for (const TRobotTask& task : FData->GetRobotTasks(0, FClock.NowValue() + 1, {}, 1000)) {
            if (task.Id == ATaskId) {
                return task.Status;
            }
        }
        return -1;
    }

    bool Allowed = true;
    QStringList Questions;
    QStringList Messages;
    TManualClock FClock{QDateTime(QDate(2026, 5, 20), QTime(9, 0))};
    TTempFolder FFolder;
    TRecordedMessages FMessages;
    std::unique_ptr<TDataBlock> FData;
    QPointer<TFormRobotTasks> FWindow;
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(RobotTasksWindowTest, FiltersByStateNewestFirst) {
    const int a = AddOrder(QStringLiteral("А1"), 100);
    const int b = AddOrder(QStringLiteral("Б2"), 200);
    const int c = AddOrder(QStringLiteral("В3"), 300);
    ASSERT_TRUE(FData->SetStatusRobotTaskIfNew(b, rtsStarted));
    ASSERT_TRUE(FData->SetStatusRobotTaskIfNew(c, rtsCancelled));
    Open();
    // With the boxes untouched, the started and cancelled orders stay out and the one still new is
    // listed.
    EXPECT_EQ(Listed(), QList<int>{a});
    EXPECT_EQ(FWindow->Grid()->item(0, TFormRobotTasks::kColComment)->text(), "Отменить");

    // The clicks toggle: one turns the cancelled filter on, the other turns the new filter off,
    // and the refresh button then applies both.
    QTest::mouseClick(FWindow->CancelledBox(), Qt::LeftButton);
    QTest::mouseClick(FWindow->NewBox(), Qt::LeftButton);
    QTest::mouseClick(FWindow->RefreshButton(), Qt::LeftButton);
    WaitRefreshed();
    EXPECT_EQ(Listed(), QList<int>{c});
    EXPECT_EQ(FWindow->Grid()->item(0, TFormRobotTasks::kColComment)->text(), "");

    // "Все" unticks the others; "Новые" unticks "Все".
    QTest::mouseClick(FWindow->AllBox(), Qt::LeftButton);
    EXPECT_FALSE(FWindow->CancelledBox()->isChecked());
    QTest::mouseClick(FWindow->RefreshButton(), Qt::LeftButton);
    WaitRefreshed();
    EXPECT_EQ(Listed(), (QList<int>{c, b, a}));
    QTest::mouseClick(FWindow->NewBox(), Qt::LeftButton);
    EXPECT_FALSE(FWindow->AllBox()->isChecked());
}

TEST_F(RobotTasksWindowTest, CancelRecordsTheReturnAndLosesToAConcurrentStart) {
    const int first = AddOrder(QStringLiteral("К10"), 450);
    const int second = AddOrder(QStringLiteral("К20"), 500);
    Open();
    ASSERT_EQ(Listed(), (QList<int>{second, first}));

    // With access denied, the refusal must come before the question, so no question may be logged.
    Allowed = false;
    ClickCancel(first);
    EXPECT_EQ(Messages, QStringList{"Доступ запрещен!"});
    EXPECT_TRUE(Questions.isEmpty());
    Allowed = true;

    ClickCancel(first);
    EXPECT_EQ(Questions, QStringList{"Отменить данный заказ и вернуть средства клиенту?"});
    // The cancelled order drops out of the default list of new orders, which shows that the window
    // reloaded after the cancellation.
    ASSERT_TRUE(WaitFor([&] { return Listed() == QList<int>{second}; }, 5000));
    EXPECT_EQ(State(first), rtsCancelled);

    // Started by the robot lane while the grid still offers the cancel.
    ASSERT_TRUE(FData->SetStatusRobotTaskIfNew(second, rtsStarted));
    // The grid was not refreshed after the status change, so the row is still there to click. The
    // stale offer must not overwrite the started state.
    ClickCancel(second);
    // The access refusal is already the first message, so this one is the second.
    ASSERT_TRUE(WaitFor([&] { return Messages.size() == 2; }, 5000));
    EXPECT_EQ(Messages.last(), "Заказ уже выполнен или отменен!");
    EXPECT_EQ(State(second), rtsStarted);

    // One return, of the cancelled order, on the post its money is on.
    int devId = 0;
    TArrMoneyPaid rows = FData->GetMoneyDataForServer(0);
    int returns = 0;
    // The 450 is the sum of the first order and device 5 comes from the source hook. A return
    // booked for the second order too would make the count 2.
    for (const TMoneyPaid& row : rows) {
        if (row.Operation == moCashReturn) {
            ++returns;
            devId = row.DeviceId;
            EXPECT_EQ(row.Summa, 450);
        }
    }
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(devId, 5);
}

} // namespace
