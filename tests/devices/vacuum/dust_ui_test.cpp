/*
 * Works the vacuum post's tile and setup dialog with simulated clicks and keys, then checks the
 * widgets, the configuration and the packets queued by the frame. The tile follows the frame: a
 * status reply or ShowState changes its texts and buttons, and its function buttons queue commands
 * on that frame. The dialog goes the other way, from typed values through saving into the
 * configuration and the frame, and then through writing into the queue. Its questions are answered
 * by TAnswers, so no message box waits for a user.
 */
#include "bus_test_support.h"
#include "devices/vacuum/frame_dust_device.h"
#include "devices/vacuum/ui/dust_setup_dialog.h"
#include "devices/vacuum/ui/dust_tile.h"
#include "dust_harness.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DustTile : public testing::Test {
protected:
    void SetUp() override { InstallClock(&FClock); }
    void TearDown() override { InstallClock(nullptr); }

    TManualClock FClock{QDateTime(QDate(2026, 4, 7), QTime(10, 15, 0))};
    TLinkLogCapture FLog;
};

// Answers the dialog's questions and remembers them.
class TAnswers : public TFormDustSetup::TQuestions {
public:
    void Warning(const QString& AText) override { Shown << AText; }
    void Information(const QString& AText) override { Shown << AText; }
    void Error(const QString& AText) override { Shown << AText; }
    // Declines each confirmation and keeps its title, so an action that needs a yes does not go
    // ahead in these tests.
    bool Confirm(const QString& ATitle, const QString&) override {
        Shown << ATitle;
        return false;
    }
    QStringList Shown;
};

} // namespace

TEST_F(DustTile, ButtonsActOnThePostAndFollowItsState) {
    TDustHarness dust(true);
    TDustTile tile(dust.Frame());
    // A child widget counts as visible only while its window is shown, so without this the
    // visibility checks would fail for any state.
    tile.show();
    EXPECT_FALSE(tile.btnDevStop->isVisible());
    EXPECT_EQ(tile.LabelState->text(), "---");

    dust.Reply(0x50, TDustHarness::NewStatus(6, 150));
    // Drops the requests queued on coming on line, leaving the clicks alone in the queue: stop
    // 0x70, air 0x77, vacuum 0x78.
    dust.ClearQueue();
    EXPECT_TRUE(tile.btnDevStop->isVisible());
    EXPECT_EQ(tile.LabelSumma->text(), dust.Frame().SummaText);
    QTest::mouseClick(tile.btnDevStop, Qt::LeftButton);
    QTest::mouseClick(tile.btnDevAir, Qt::LeftButton);
    QTest::mouseClick(tile.btnDevDust, Qt::LeftButton);
    EXPECT_EQ(dust.QueuedCodes(), (QList<int>{0x70, 0x77, 0x78}));

    // Paying is not a command to the post: the tile emits a signal and leaves the rest to its
    // listener.
    QSignalSpy pay(&tile, &TDustTile::PayClicked);
    QTest::mouseClick(tile.btnDevPay, Qt::LeftButton);
    EXPECT_EQ(pay.count(), 1);

    // Nothing on the post: the function buttons rest; test mode: no credit.
    dust.Reply(0x50, TDustHarness::NewStatus(8, 0));
    EXPECT_FALSE(tile.btnDevStop->isEnabled());
    EXPECT_FALSE(tile.btnDevPay->isEnabled());
    EXPECT_TRUE(tile.ImageTestMode->isVisible());

    // These fields are set directly, without a reply, so ShowState is needed to bring the tile up
    // to date. Being out of use takes the place of the "---" an off-line post shows.
    dust.Frame().SetState(0);
    dust.Frame().NotUse = 1;
    dust.Frame().ShowState();
    EXPECT_EQ(tile.LabelState->text(), "ОТКЛЮЧЕН");
    EXPECT_FALSE(tile.btnDevPay->isVisible());
}

TEST_F(DustTile, SetupDialogSavesTheShownPostWithoutChangingItsVariant) {
    TTempFolder folder;
    TDustHarness dust(false);
    Config.Update([&](TConfigData& c) {
        // Saving writes the configuration file, so its folder is moved to a temporary one before
        // the dialog is used. The price of 5 differs from the 12 typed later, which makes the
        // change visible.
        c.XMLConfigFilePath = folder.Path() + "/";
        c.DustData[0].ConfigPriceMoney = 5;
    });
    TFormDustSetup dialog([&](int AIndex) { return AIndex == 0 ? &dust.Frame() : nullptr; });
    TAnswers answers;
    dialog.SetQuestions(&answers);
    dialog.Prepare();
    dialog.SetAdminMode(true);
    dialog.show();

    // The coin price typed into its field, the post checked for writing.
    dialog.SpinEditMoneyPrice->setFocus();
    // Selects the old text first, so that the typed digits replace it instead of being added to
    // it.
    QTest::keyClick(dialog.SpinEditMoneyPrice, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.SpinEditMoneyPrice, "12");
    dialog.ListViewDevs->setFocus();
    // The space key toggles the check mark of the current row, so a row has to be made current
    // first.
    dialog.ListViewDevs->setCurrentRow(0);
    QTest::keyClick(dialog.ListViewDevs, Qt::Key_Space);
    ASSERT_EQ(dialog.ListViewDevs->item(0)->checkState(), Qt::Checked);
    // Port row 2: bits 0 and 9.
    dialog.Pages->setCurrentIndex(1);
    QTest::mouseClick(dialog.PortBoxes[2][0], Qt::LeftButton);
    QTest::mouseClick(dialog.PortBoxes[2][9], Qt::LeftButton);

    QTest::mouseClick(dialog.btnSave, Qt::LeftButton);
    EXPECT_TRUE(answers.Shown.contains("Данные сохранены, но не записаны в устройства!"));
    EXPECT_EQ(Config->DustData[0].ConfigPriceMoney, 12);
    EXPECT_EQ(Config->DustData[0].ConfigIsNewPrice, 0);
    EXPECT_EQ(Config->DustData[0].PortBits[2], 0x0201);
    EXPECT_EQ(dust.Frame().ConfigPriceMoney, 12);

    // Written to the post: the port mask goes out as its low byte.
    dust.ClearQueue();
    QTest::mouseClick(dialog.btnSetAll, Qt::LeftButton);
    EXPECT_TRUE(answers.Shown.contains("Данные переданы"));
    // Writing queues a whole series of packets, so the port mask is searched for among them
    // without relying on its place.
    bool portSent = false;
    for (const QByteArray& packet : dust.Queued()) {
        portSent = portSent || packet.toHex() == "28a201";
    }
    EXPECT_TRUE(portSent);
}
