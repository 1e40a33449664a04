/*
 * Clicks controls of the main window and checks which window each one opens, with the
 * administrator check first refused and then passed. The fixture builds a simulated bus with three
 * devices, a real database and the main window on top of them. One parameterized test runs over a
 * table of cases, and each case supplies functions that find its control, the opened window and,
 * for device logs, the expected device. These functions run inside the test, because the widgets
 * exist only after SetUp.
 */
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "device_simulator.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/exchange/ui/exch_tile.h"
#include "devices/post/frame_device.h"
#include "devices/post/ui/post_tile.h"
#include "devices/vacuum/frame_dust_device.h"
#include "devices/vacuum/ui/dust_tile.h"
#include "sim_dust_post.h"
#include "sim_exchange.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "station/ui/main_window.h"
#include "station/ui/station_card_windows.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "windows/money_log_single_window.h"
#include "windows/money_summa_window.h"
#include "windows/new_rfid_card_dialog.h"
#include "windows/report_window.h"
#include "windows/rfid_cards_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr quint8 kPostAddr = 1;
constexpr quint8 kExchAddr = 30;
constexpr quint8 kDustAddr = 35;
constexpr quint32 kCardNumber = 4321;

// The administrator check's login: the first service code with the time,
// confirmed or cancelled.
class TAdminLogin : public TLoginPrompt {
public:
    bool Execute(QString& login, QString& password) override {
        ++Shown;
        login = "Admin";
        // The accepted password is the service code followed by the current hour and minute, so at
        // 13:45 it ends in 1345. It is built anew at each prompt to stay valid when the minute
        // changes.
        password = Config->ServiceCode1 + CurrentClock().Now().toString("HHmm");
        return Confirm;
    }
    // Counts the prompts, so that a test can also prove that none was shown.
    int Shown = 0;
    bool Confirm = false;
};

class MainWindowCardsTest;
struct TOpenCase;
// Declared before the fixture so that gtest finds it for the parameter type. Without it gtest
// would print a failing case as raw bytes.
void PrintTo(const TOpenCase& ACase, std::ostream* AOut);

// One control of the main window and the window a click on it opens.
struct TOpenCase {
    // It also becomes the last part of the test's name, so it must be unique and consist of
    // letters, digits or underscores.
    const char* Name;
    // Behind the money protection ("set_password_money").
    bool Protected;
    // May do more than look the control up: the card cases first present a card and wait for its
    // label.
    std::function<QWidget*(MainWindowCardsTest&)> Control;
    // The window it opened, or null.
    std::function<QWidget*(TStationCardWindows&)> Opened;
    // For the device log: the device it must show; -1 when not a device log.
    std::function<int(MainWindowCardsTest&)> DeviceId;
};

// The main window with a wash post, an exchange terminal and a vacuum post
// on one simulated bus and a real database; the money windows protected.
class MainWindowCardsTest : public testing::TestWithParam<TOpenCase> {
public:
    // An empty list gives null here instead of an invalid access, and SetUp checks for that before
    // any test uses a tile.
    TPostTile* PostTile() const { return FWindow->PostTiles().value(0); }
    TExchTile* ExchTile() const { return FWindow->ExchTiles().value(0); }
    TDustTile* DustTile() const { return FWindow->DustTiles().value(0); }
    TFormMain& Window() const { return *FWindow; }

    // The card label of a device tile once the card on its reader has been
    // processed (`AProduced` gives the device's last processed card).
    QLabel* PresentedCard(QLabel* ALabel, quint8 AAddr, const std::function<quint32()>& AProduced) {
        FSim.WithDevice(AAddr, [](devsim::TSimDevice& ADevice) {
            // The simulated terminal and the vacuum post have no common type for presenting a
            // card, so the real type is tried. Any other device gets no card, and the wait below
            // would then fail.
            if (auto* exch = dynamic_cast<devsim::TSimExchange*>(&ADevice)) {
                exch->PresentCard(kCardNumber);
            } else if (auto* dust = dynamic_cast<devsim::TSimDustPost*>(&ADevice)) {
                dust->PresentCard(kCardNumber);
            }
        });
        EXPECT_TRUE(WaitFor([&] {
            // Both conditions are needed: the device may have processed the card before its label
            // is shown. Visibility is asked relative to the parent, so it does not depend on the
            // main window being on screen.
            return AProduced() == kCardNumber && ALabel->isVisibleTo(ALabel->parentWidget());
        })) << "the tile shows the card";
        return ALabel;
    }

protected:
    void SetUp() override {
        // Config is shared by the whole process, so its state is saved before the first change and
        // TearDown can put it back.
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        // The bus opens before the configuration is written, because the port path put into
        // ComPort comes from it.
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        auto post = std::make_unique<devsim::TSimWashPost>(kPostAddr, 80);
        post->LongStatus = true;
        FSim.AddDevice(std::move(post));
        FSim.AddDevice(std::make_unique<devsim::TSimExchange>(kExchAddr, 80));
        FSim.AddDevice(std::make_unique<devsim::TSimDustPost>(kDustAddr, true, false));
        FSim.Start();
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.ComPort = FSim.StationPath();
            c.UseLogs = 0;
            c.UseRFID = 1;
            c.UseRFIDCom = 0;
            c.Valuta = 0;
            c.UseFR = 0;
            c.DevVersion = 0;
            c.SetPasswordMoney = 1;
            // Assigning replaces whatever the list held, so exactly one default device remains and
            // only its address is set.
            c.DeviceData.assign(1, DefaultDeviceData());
            c.DeviceData[0].NetAddr = kPostAddr;
            c.UseExchange = 1;
            c.ExchangeCount = 1;
            c.ExchData.assign(1, DefaultExchDeviceData());
            c.ExchData[0].NetAddr = kExchAddr;
            c.UseDust = 1;
            c.DustCount = 1;
            c.DustData.assign(1, DefaultDustDeviceData());
            c.DustData[0].NetAddr = kDustAddr;
            c.DustData[0].ConfigIsNewPrice = 1;
        });
        // The configuration must be complete by now: the data module and the tiles are created
        // from it.
        FWindow = std::make_unique<TFormMain>();
        FWindow->CreateDataModule({}, [](int) {});
        // The prompt belongs to the data module, so it can be set only after that was created.
        // FLogin outlives the window, which TearDown destroys first.
        FWindow->Station().DataBlock()->SetLoginPrompt(&FLogin);
        ASSERT_TRUE(PostTile() && ExchTile() && DustTile());
        // Each kind of device shows its first answer in its own way: the post goes on line, the
        // terminal reports its version and the vacuum post's state leaves 0.
        ASSERT_TRUE(WaitFor([&] {
            return PostTile()->Frame().IsOnline() && ExchTile()->Frame().IsRxVersion &&
                   DustTile()->Frame().State != 0;
        })) << "every device answers";
        // The number is the one the simulated readers present, so the card dialog can find this
        // record and show its name.
        TRFIDCard card;
        card.Number = kCardNumber;
        card.Name = "Иванов";
        card.IsActive = 1;
        ASSERT_NE(FWindow->Station().DataBlock()->AddRFIDCardDB(card, QString::number(kCardNumber)),
                  0);
    }
    void TearDown() override {
        // The window goes first, while its bus and its configuration still exist. The saved
        // settings return once nothing of the window can read them.
        FWindow.reset();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    TAdminLogin FLogin;

private:
    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    std::unique_ptr<TFormMain> FWindow;
};

// A refused administrator check opens nothing behind the money protection;
// a passed one opens the window (the device log of the tile's own device,
// the card of the tile's card label).
TEST_P(MainWindowCardsTest, AClickOpensItsWindowOnlyPastTheCheck) {
    const TOpenCase& c = GetParam();
    TStationCardWindows& windows = Window().CardWindows();
    // Fetched once and clicked twice, so that a card is presented a single time.
    QWidget* control = c.Control(*this);
    ASSERT_NE(control, nullptr);

    FLogin.Confirm = false;
    QTest::mouseClick(control, Qt::LeftButton);
    QWidget* opened = c.Opened(windows);
    // After a refusal the window may be missing or merely hidden; both count as not opened. An
    // unprotected control opens its window at this first click already.
    EXPECT_EQ(opened && opened->isVisible(), !c.Protected) << "refused check";
    EXPECT_EQ(FLogin.Shown, c.Protected ? 1 : 0);
    if (opened) {
        // Closed so that the second click has to show the window again by itself.
        opened->close();
    }

    FLogin.Confirm = true;
    QTest::mouseClick(control, Qt::LeftButton);
    opened = c.Opened(windows);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(opened->isVisible());
    // An empty function marks a case whose window is no device log, and the check is skipped.
    if (c.DeviceId) {
        EXPECT_EQ(windows.DeviceLog()->DeviceId(), c.DeviceId(*this));
    }
    // The cast gives null for any other window, so only the two card cases check the name.
    if (auto* card = qobject_cast<TFormNewRFIDCard*>(opened)) {
        EXPECT_EQ(card->editName->text(), "Иванов");
    }
}

void PrintTo(const TOpenCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

// Shared by the three report buttons of the tiles, and returns the base type that the table asks
// for.
QWidget* DeviceLogWindow(TStationCardWindows& AWindows) {
    return AWindows.DeviceLog();
}
QWidget* CardDialog(TStationCardWindows& AWindows) {
    return AWindows.NewCardDialog();
}

// Only the card list is open to everybody; the other cases stand behind the money protection. A
// new case needs its protection flag set to match, because the test derives both the expected
// refusal and the number of prompts from it.
INSTANTIATE_TEST_SUITE_P(
    Controls, MainWindowCardsTest,
    testing::Values(
        TOpenCase{"Cards",
                  false,
                  [](MainWindowCardsTest& t) { return t.Window().CardsButton(); },
                  [](TStationCardWindows& w) -> QWidget* { return w.CardList(); },
                  {}},
        TOpenCase{"Report",
                  true,
                  [](MainWindowCardsTest& t) { return t.Window().ReportButton(); },
                  [](TStationCardWindows& w) -> QWidget* { return w.ShiftReport(); },
                  {}},
        TOpenCase{"Summa",
                  true,
                  [](MainWindowCardsTest& t) { return t.Window().SummaButton(); },
                  [](TStationCardWindows& w) -> QWidget* { return w.MoneySumma(); },
                  {}},
        TOpenCase{"PostTileReport", true,
                  [](MainWindowCardsTest& t) -> QWidget* { return t.PostTile()->ButtonReport; },
                  DeviceLogWindow,
                  [](MainWindowCardsTest& t) { return int(t.PostTile()->Frame().LogId); }},
        TOpenCase{"ExchTileReport", true,
                  [](MainWindowCardsTest& t) -> QWidget* { return t.ExchTile()->btnReport; },
                  DeviceLogWindow,
                  [](MainWindowCardsTest& t) { return int(t.ExchTile()->Frame().LogId); }},
        TOpenCase{"DustTileReport", true,
                  [](MainWindowCardsTest& t) -> QWidget* { return t.DustTile()->btnReport; },
                  DeviceLogWindow,
                  [](MainWindowCardsTest& t) { return int(t.DustTile()->Frame().LogId); }},
        TOpenCase{"ExchTileCard",
                  true,
                  [](MainWindowCardsTest& t) -> QWidget* {
                      // The lambda below holds this reference and reads the number afresh at each
                      // poll. It is used only while PresentedCard runs, so the reference stays
                      // valid.
                      TFrameExtDevice& frame = t.ExchTile()->Frame();
                      return t.PresentedCard(t.ExchTile()->LabelCardNumber, kExchAddr,
                                             [&frame] { return frame.ProducedCardNumber; });
                  },
                  CardDialog,
                  {}},
        TOpenCase{"DustTileCard",
                  true,
                  [](MainWindowCardsTest& t) -> QWidget* {
                      TFrameDustDevice& frame = t.DustTile()->Frame();
                      return t.PresentedCard(t.DustTile()->LabelCardNumber, kDustAddr,
                                             [&frame] { return frame.ProducedCardNumber; });
                  },
                  CardDialog,
                  {}}),
    [](const testing::TestParamInfo<TOpenCase>& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
