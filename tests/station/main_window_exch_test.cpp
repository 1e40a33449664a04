/*
 * Tests the exchange terminal's part of the main window against a simulated terminal and wash post
 * with a real database. Tests change the simulated terminal, wait until polling has carried the
 * change to the tile, then click and look at the database, the terminal's received commands or the
 * dialog. One test hands the terminal's money to a post, one dispenses from the tile and one opens
 * the setup in administrator mode. Operator messages are recorded, since a real message box would
 * stop the test.
 */
#include "data/config.h"
#include "data/database/db_connection.h"
#include "device_simulator.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/exchange/ui/exch_setup_dialog.h"
#include "devices/exchange/ui/exch_tile.h"
#include "sim_exchange.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "station/ui/exch_hand_over_panel.h"
#include "station/ui/main_window.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class TRecordedMessages : public TOperatorMessages {
public:
    void Error(const QString& text) override { Errors.append(text); }
    // Every question is answered with yes, so no operation stops at a confirmation.
    bool Confirm(const QString&) override { return true; }
    QStringList Errors;
};

// The main window with a wash post and an exchange terminal on one
// simulated bus and a real database.
class MainWindowExchTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        // Opened before the configuration is written, which needs the path of the simulated port.
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        FSim.AddDevice(std::make_unique<devsim::TSimWashPost>(1, 80));
        FSim.AddDevice(std::make_unique<devsim::TSimExchange>(30, 80));
        FSim.Start();
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.ComPort = FSim.StationPath();
            c.UseLogs = 0;
            c.UseRFID = 0;
            c.Valuta = 0;
            c.SetPasswordMoney = 0;
            c.UseFR = 0;
            c.DevVersion = 0;
            c.DeviceData.assign(1, DefaultDeviceData());
            c.DeviceData[0].NetAddr = 1;
            c.UseExchange = 1;
            c.ExchangeCount = 1;
            c.ExchData.assign(1, DefaultExchDeviceData());
            c.ExchData[0].NetAddr = 30;
        });
        FWindow = std::make_unique<TFormMain>();
        // Installed before the data module is created, so that messages from its start are
        // recorded too.
        FWindow->SetOperatorMessages(&FMessages);
        FWindow->CreateDataModule({}, [](int) {});
        ASSERT_EQ(FWindow->ExchTiles().size(), 1);
        // The tile belongs to the window, so the pointer is valid only until TearDown destroys the
        // window.
        FTile = FWindow->ExchTiles()[0];
        // The version is the sign that the terminal has answered; before that the tile has no
        // state worth testing.
        ASSERT_TRUE(WaitFor([&] { return FTile->Frame().IsRxVersion; }));
    }
    void TearDown() override {
        // The window is destroyed while the bus still runs, and the configuration is restored
        // last.
        FWindow.reset();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }
    void Terminal(const std::function<void(devsim::TSimExchange&)>& AWork) {
        // The work runs inside WithDevice, which gives access to the device while the simulator is
        // running. The reference cast throws if address 30 holds another kind of device.
        FSim.WithDevice(30, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<devsim::TSimExchange&>(ADevice));
        });
    }
    TSqlRows Payments() {
        TDbConnection sql;
        QString error;
        EXPECT_TRUE(sql.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error));
        // A failed query looks like an empty table here, so a waiting caller simply tries again.
        return sql.Select("SELECT SUMMA, OPERATION, PAY_TYPE, DEVICE_ID FROM PAYMENTS ORDER BY ID")
            .value_or(TSqlRows{});
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    TRecordedMessages FMessages;
    std::unique_ptr<TFormMain> FWindow;
    TExchTile* FTile = nullptr;
};

TEST_F(MainWindowExchTest, PanelHandsTheTerminalsSumToTheChosenPost) {
    Terminal([](devsim::TSimExchange& ATerminal) { ATerminal.Summa = 70; });
    // The button becomes enabled only after a poll has brought the new sum to the tile.
    ASSERT_TRUE(WaitFor([&] { return FTile->btnPostTransfer->isEnabled(); }));
    QTest::mouseClick(FTile->btnPostTransfer, Qt::LeftButton);
    TExchHandOverPanel* panel = FWindow->ExchPanel();
    ASSERT_TRUE(panel->isVisibleTo(FWindow.get()));
    ASSERT_EQ(panel->TargetButtons().size(), 1);
    QTest::mouseClick(panel->TargetButtons()[0], Qt::LeftButton);
    // Choosing a post only marks it as the target; the transfer starts with btnSelect.
    EXPECT_EQ(panel->SelectedDeviceIndex(), 0);
    // More money arrives before the operator confirms: the current sum goes.
    Terminal([](devsim::TSimExchange& ATerminal) { ATerminal.Summa = 90; });
    // The click must wait for this: until the poll arrives, the station still knows the old sum of
    // 70.
    ASSERT_TRUE(WaitFor([&] { return FTile->Frame().Summa == 90; }));
    QTest::mouseClick(panel->btnSelect, Qt::LeftButton);
    EXPECT_FALSE(panel->isVisibleTo(FWindow.get()));
    // The payment is booked some time after the click, not within it, so the table is polled for
    // up to 20 s.
    ASSERT_TRUE(WaitFor([&] { return !Payments().isEmpty(); }, 20000));
    // Exactly one row with 90 shows that the sum was taken at confirmation; a sum remembered when
    // the panel opened would give 70.
    EXPECT_EQ(Payments(), (TSqlRows{{90, 10, 1, 0}}));
    EXPECT_TRUE(FMessages.Errors.isEmpty()) << FMessages.Errors.join('|').toStdString();
}

TEST_F(MainWindowExchTest, TileShowsTheSumAndItsButtonsWhileOnLine) {
    Terminal([](devsim::TSimExchange& ATerminal) { ATerminal.Summa = 40; });
    ASSERT_TRUE(WaitFor([&] { return FTile->LabelSumma->text() == "40 RUB"; }));
    EXPECT_EQ(FTile->LabelState->text(), "Готов");
    EXPECT_TRUE(FTile->btnDevPay->isVisibleTo(FTile));
    EXPECT_TRUE(FTile->btnDevTickets->isEnabled());
    QTest::mouseClick(FTile->btnDevTickets, Qt::LeftButton);
    // The click returns before the command has crossed the bus, so the simulated terminal's list
    // of commands is asked until 0x71 appears.
    EXPECT_TRUE(WaitFor([&] {
        bool dispensed = false;
        Terminal([&](devsim::TSimExchange& ATerminal) {
            dispensed = ATerminal.Commands.contains(0x71);
        });
        return dispensed;
    }));
}

TEST_F(MainWindowExchTest, TheSetupOpensInTheAdministratorModeTheTilesFollow) {
    // The tile exists already when the mode is switched, so its check box has to follow the change
    // without being rebuilt.
    EXPECT_FALSE(FTile->CheckBoxNotUseDev->isEnabled());
    FWindow->Station().SetAdminMode(true);
    EXPECT_TRUE(FTile->CheckBoxNotUseDev->isEnabled());

    bool adminShown = false;
    // Must be scheduled before the dialog opens, because ExecuteExchSetup returns only after
    // closing. The timer fires inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TFormExchSetup*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Настройка разменных устройств");
        // The dialog starts with the device of the tile, compared by address: it is the same
        // object, not an equal one.
        EXPECT_EQ(dialog->CurrentDeviceFrame, &FTile->Frame());
        // Read while the dialog is open, since its child widgets no longer count as visible after
        // closing.
        adminShown = dialog->ListViewDevs->isVisible();
        QTest::mouseClick(dialog->btnClose, Qt::LeftButton);
    });
    EXPECT_TRUE(FWindow->ExecuteExchSetup()) << "closed with \"Закрыть\"";
    EXPECT_TRUE(adminShown);
}

} // namespace
