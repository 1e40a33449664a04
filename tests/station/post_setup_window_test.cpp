/*
 * Drives the main window, the setup form and the statistics form through clicks and key strokes,
 * then checks the widgets, Config and the simulated posts. Commands cross the bus after the click,
 * so their effects on a post are awaited, while dialog texts and Config are compared at once.
 * Recorders take the place of the message boxes and the login dialog, so no modal window blocks a
 * test. Post 1 is the selected one; post 2 serves to show that commands and addresses are kept
 * apart.
 */
#include "data/access_control.h"
#include "data/clock.h"
#include "data/config.h"
#include "device_simulator.h"
#include "devices/post/frame_device.h"
#include "devices/post/ui/form_dev_setup.h"
#include "devices/post/ui/form_statistic.h"
#include "devices/post/ui/post_tile.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "station/ui/main_window.h"
#include "station/ui/selected_post_panel.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPieSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Keeps the main window's errors for comparison and agrees to each question, so nothing waits for
// a user.
class TRecordedOperatorMessages : public TOperatorMessages {
public:
    void Error(const QString& text) override { Errors.append(text); }
    bool Confirm(const QString&) override { return true; }
    QStringList Errors;
};

// Records what the setup and statistics forms say, in order. Confirm agrees at once, while Ask
// returns the Answer set beforehand; both add to Questions, so their texts share one list.
class TRecordedDialogMessages : public TDialogMessages {
public:
    void Info(const QString& AText) override { Infos.append(AText); }
    void Error(const QString& AText) override { Errors.append(AText); }
    bool Confirm(const QString& AText) override {
        Questions.append(AText);
        return true;
    }
    TAnswer Ask(const QString& AText) override {
        Questions.append(AText);
        return Answer;
    }
    QStringList Infos;
    QStringList Errors;
    QStringList Questions;
    // Cancel leaves the asking form open and unsaved, so a test that wants to save must say so.
    TAnswer Answer = TAnswer::Cancel;
};

// Types the first service code with the current time into the login dialog.
class TServiceCodeLogin : public TLoginPrompt {
public:
    // The time is read at each call, so the password fits the moment of the login; at 09:30 the
    // code is followed by 0930. With Confirm false the fields are filled in but the prompt counts
    // as cancelled, which gives the tests a refused login.
    bool Execute(QString& login, QString& password) override {
        login = "Admin";
        password = Config->ServiceCode1 + CurrentClock().Now().toString("HHmm");
        return Confirm;
    }
    bool Confirm = true;
};

// The main window with two wash posts (addresses 1 and 2) on the simulated
// bus and a real database in the data folder.
class PostSetupWindowTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        for (const quint8 addr : {1, 2}) {
            FSim.AddDevice(std::make_unique<devsim::TSimWashPost>(addr, 80));
        }
        FSim.Start();
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.ProgramPath = FData.Path();
            c.ComPort = FSim.StationPath();
            c.DevicesCount = 2;
            c.DeviceData.assign(2, DefaultDeviceData());
            c.DeviceData[0].NetAddr = 1;
            c.DeviceData[1].NetAddr = 2;
            c.UseRFID = 0;
            c.UseLogs = 0;
            c.Valuta = 1;
            // With the settings password off, the setup button opens the form without a login. The
            // test of the protected button turns it on by itself.
            c.SetPasswordSetup = 0;
        });
        FWindow = std::make_unique<TFormMain>();
        // Set before the data module is created, so an error during start-up is recorded and not
        // shown in a dialog.
        FWindow->SetOperatorMessages(&FMessages);
        FWindow->CreateDataModule({}, [](int) {});
        FWindow->Station().DataBlock()->SetLoginPrompt(&FLogin);
        FWindow->FormDevSetup().SetMessages(&FDialog);
        FWindow->FormStatistic().SetMessages(&FDialog);
        FPost = FWindow->CurrentDeviceFrame();
        ASSERT_NE(FPost, nullptr);
        // Waits for the version as well as the link, so a test begins with a post that has already
        // reported itself.
        ASSERT_TRUE(WaitFor([&] { return FPost->IsOnline() && FPost->IsRxVersion; }));
    }
    // The window must go first: it holds the station that uses the bus. It is also declared before
    // the recorders and FLogin, so without this reset they would be destroyed while the window
    // still pointed at them.
    void TearDown() override {
        FWindow.reset();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Goes through the panel's button, so the login rule for the settings applies here as it does
    // for a user.
    TFormDevSetup& OpenSetup() {
        FWindow->PostPanel()->ButtonSetup->click();
        return FWindow->FormDevSetup();
    }
    // Ctrl+A selects the old content, so the typed text replaces it. Key events pass through the
    // editor's own input checks, as a user's typing does.
    static void Type(QWidget* AEditor, const QString& AText) {
        AEditor->setFocus();
        QTest::keyClick(AEditor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(AEditor, AText);
    }
    // Lists byte 1, the command code, of each packet recorded for the address. The cast to quint8
    // matters for codes above 0x7F: as a signed char 0xD6 would be -42 and match nothing.
    QList<int> CodesReceivedBy(quint8 AAddr) const {
        QList<int> codes;
        for (const QByteArray& packet : FSim.ReceivedBy(AAddr)) {
            codes.append(quint8(packet[1]));
        }
        return codes;
    }
    void WithPost(quint8 AAddr, const std::function<void(devsim::TSimWashPost&)>& AWork) {
        FSim.WithDevice(AAddr, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<devsim::TSimWashPost&>(ADevice));
        });
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    std::unique_ptr<TFormMain> FWindow;
    TRecordedOperatorMessages FMessages;
    TRecordedDialogMessages FDialog;
    TServiceCodeLogin FLogin;
    TFrameDevice* FPost = nullptr;
};

TEST_F(PostSetupWindowTest, TypedPriceGoesToTheTickedPostAndIsReportedBesideIt) {
    TFormDevSetup& form = OpenSetup();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Настройка поста управления");
    auto* price = qobject_cast<QDoubleSpinBox*>(form.Editor("ConfigPriceColdWater"));
    ASSERT_NE(price, nullptr);
    // The decimal sign is taken from the box's locale, because a fixed dot would not be accepted
    // where a comma is used.
    Type(price, "2" + QString(price->locale().decimalPoint()) + "5");
    EXPECT_EQ(form.Setup().Edit.ConfigPriceColdWater, 25) << "one decimal, stored in tenths";

    form.GroupButton({TSetupGroupKind::Prices})->click();
    EXPECT_EQ(FDialog.Infos, QStringList({"Данные переданы"}));
    // Config takes the new price for the ticked post at once, before the bus has carried it; the
    // entry of post 2 keeps its 0.
    EXPECT_EQ(Config->DeviceData[0].ConfigPriceColdWater, 25);
    EXPECT_EQ(Config->DeviceData[1].ConfigPriceColdWater, 0);
    quint16 simPrice = 0;
    ASSERT_TRUE(WaitFor([&] {
        WithPost(1, [&](devsim::TSimWashPost& APost) { simPrice = APost.Prices[0]; });
        return simPrice == 25;
    }));
    // This label shows the price the post itself reports, so it follows only after the post has
    // been asked again. Black text means that the report equals the setting.
    QLabel* reported = form.ReportedLabel("ConfigPriceColdWater");
    EXPECT_TRUE(WaitFor([&] {
        return reported->text() == "2.5" && reported->styleSheet().contains("black");
    })) << reported->text().toStdString();
    // Checked after post 1 has received and reported its price, so a command meant for post 2 has
    // had time to arrive.
    EXPECT_FALSE(CodesReceivedBy(2).contains(0x56)) << "the other post was not ticked";

    // The post's own report differs until the post gets the price.
    WithPost(1, [](devsim::TSimWashPost& APost) { APost.Prices[1] = 40; });
    QLabel* warm = form.ReportedLabel("ConfigPriceHotWater");
    EXPECT_TRUE(WaitFor([&] { return warm->text() == "4.0"; }));
    // The simulator's price was changed without the station: 40 tenths read 4.0, which differs
    // from the setting, so the text turns red.
    EXPECT_TRUE(warm->styleSheet().contains("red"));
}

TEST_F(PostSetupWindowTest, ClosingWithUnsavedChangesAsksFirst) {
    TFormDevSetup& form = OpenSetup();
    Type(form.Editor("ConfigPriceVosk"), "7");
    // Cancel keeps the form open with its edits, so the second close asks again. Yes then saves
    // them, and the typed 7 is stored as 70 tenths.
    FDialog.Answer = TDialogMessages::TAnswer::Cancel;
    form.close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(FDialog.Questions.value(0),
              "Данные изменены, но не сохранены!\r\nСохранить обновленные данные?");
    FDialog.Answer = TDialogMessages::TAnswer::Yes;
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Config->DeviceData[0].ConfigPriceVosk, 70);
}

TEST_F(PostSetupWindowTest, AdministratorModeShowsTheAddressAndRefusesATakenAddress) {
    TFormDevSetup& form = OpenSetup();
    EXPECT_TRUE(form.GroupAddress->isHidden());
    EXPECT_FALSE(FWindow->PostTiles()[0]->CheckBoxNotUseDev->isEnabled());
    // A cancelled login must change nothing but the error list, and it must not bar the next
    // attempt, which succeeds with the same kind of code.
    FLogin.Confirm = false;
    form.btnAdminMode->click();
    EXPECT_EQ(FDialog.Errors, QStringList({"Доступ запрещен!"}));
    FLogin.Confirm = true;
    form.btnAdminMode->click();
    ASSERT_TRUE(FWindow->Station().AdminMode());
    EXPECT_FALSE(form.GroupAddress->isHidden());
    EXPECT_TRUE(FWindow->PostTiles()[0]->CheckBoxNotUseDev->isEnabled()) << "every tile follows";

    // Two different refusals follow: 2 is a possible address but belongs to the second post, while
    // 30 is not accepted as a post's address at all.
    Type(form.EditNewAddr, "2");
    form.btnSetNewAddr->click();
    EXPECT_EQ(FDialog.Errors.last(), "Адрес 0x02 уже занят другим устройством!");
    Type(form.EditNewAddr, "30");
    form.btnSetNewAddr->click();
    EXPECT_EQ(FDialog.Errors.last(), "Вы указали неверный новый адрес устройтва!");
    // There is no event to wait for when a command must not be sent, so the bus gets a fixed time
    // in which a stray 0xD6 would show.
    QTest::qWait(300);
    EXPECT_FALSE(CodesReceivedBy(1).contains(0xD6));
}

TEST_F(PostSetupWindowTest, RawSenderAndResetNeedTheAdministrator) {
    TFormDevSetup& form = OpenSetup();
    // The page is found through the button it holds, so the check does not depend on the order of
    // the tabs.
    EXPECT_FALSE(form.Pages->isTabVisible(form.Pages->indexOf(form.btnSendPacket->parentWidget())));
    Type(form.EditPacket, "01 50");
    form.btnSendPacket->click();
    form.btnReset->click();
    EXPECT_EQ(FDialog.Errors, QStringList({"Доступ запрещен!", "Доступ запрещен!"}));
    // A refused packet leaves no entry in the history.
    EXPECT_TRUE(form.ListPacketHistory->count() == 0);

    FWindow->Station().SetAdminMode(true);
    Type(form.EditPacket, "01 2C");
    // Packets with this code may have gone out before, so the later check asks for more than this
    // count and not for exactly one.
    const int before = int(CodesReceivedBy(1).count(0x2C));
    form.btnSendPacket->click();
    // Still the two refusals from before: the accepted packet adds no error.
    EXPECT_EQ(FDialog.Errors.size(), 2);
    EXPECT_EQ(form.ListPacketHistory->count(), 1);
    EXPECT_TRUE(WaitFor([&] { return CodesReceivedBy(1).count(0x2C) > before; }));
    Type(form.EditPacket, "02 2C");
    form.btnSendPacket->click();
    EXPECT_EQ(FDialog.Errors.last(), "Неверная строка") << "another post's address";
}

TEST_F(PostSetupWindowTest, SetupButtonProtectedWhenTheSettingsAre) {
    // Changed after the window was built, so the button has to read the setting at the click. The
    // refusal goes to the main window's messages because the form never opens.
    Config.Update([](TConfigData& c) { c.SetPasswordSetup = 1; });
    FLogin.Confirm = false;
    FWindow->PostPanel()->ButtonSetup->click();
    EXPECT_EQ(FMessages.Errors, QStringList({"Доступ запрещен!"}));
    EXPECT_FALSE(FWindow->FormDevSetup().isVisible());
}

TEST_F(PostSetupWindowTest, StatisticsShowTheCountersAndStoreTheResetOnceAcknowledged) {
    // The counters are in seconds and the table shows whole minutes, rounded down: 119 gives 1,
    // 120 gives 2 and 3600 gives 60.
    WithPost(1, [](devsim::TSimWashPost& APost) {
        APost.Statistic[1] = 119;
        APost.Statistic[2] = 120;
        APost.Statistic[3] = 3600;
    });
    TFormStatistic& form = FWindow->FormStatistic();
    // The delay leaves time to see the waiting panel and the table still without its data.
    form.SetDataDelay(1500);
    FWindow->PostPanel()->ButtonStatistic->click();
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), "Статистика работы");
    EXPECT_TRUE(form.PanelWait->isVisible());
    EXPECT_TRUE(form.MemoReset->toPlainText().endsWith("Нет данных"));
    ASSERT_TRUE(WaitFor([&] { return form.Table->rowCount() == 16; }));
    EXPECT_FALSE(form.PanelWait->isVisible());
    const auto cell = [&](int ARow, int AColumn) {
        return form.Table->item(ARow, AColumn)->text();
    };
    EXPECT_EQ(cell(0, 1), "Пауза");
    EXPECT_EQ(cell(1, 2), "1");
    EXPECT_EQ(cell(2, 2), "2");
    EXPECT_EQ(cell(3, 2), "60");
    // The share is taken from the rounded minutes; from the seconds, 3600 of 3839, it would be
    // 93.8. QLocale supplies the decimal sign that the table uses.
    EXPECT_EQ(cell(3, 3), QLocale().toString(95.2, 'f', 1)); // 60 of 63 minutes
    EXPECT_EQ(cell(15, 1), "Уборка поста");
    EXPECT_EQ(form.Pie->count(), 16);

    form.btnReset->click();
    EXPECT_EQ(FDialog.Questions, QStringList({"Вы хотите сбросить статистику выбранного поста?"}));
    EXPECT_EQ(FDialog.Infos, QStringList({"Команда на сброс статистики отправлена"}));
    TDataBlock* data = FWindow->Station().DataBlock();
    // The reset time is stored once the post has acknowledged, so after this wait the simulated
    // counter can be read without polling.
    ASSERT_TRUE(WaitFor([&] { return !data->GetOption("LAST_RESET_STAT_0").isEmpty(); }));
    EXPECT_FALSE(form.MemoReset->toPlainText().endsWith("Нет данных"));
    quint32 left = 1;
    WithPost(1, [&](devsim::TSimWashPost& APost) { left = APost.Statistic[3]; });
    EXPECT_EQ(left, 0u);
    // Gives a repeated command time to arrive before the count is taken.
    QTest::qWait(300);
    EXPECT_EQ(CodesReceivedBy(1).count(0x2D), 1) << "acknowledged: sent once";
}

} // namespace
