/*
 * Checks the windows a customer sees at an exchange terminal, with and without buttons, and the
 * port window opened from a tile. A test feeds a status or a reply to the fixture's frame, waits
 * for the window to refresh or triggers that itself, and reads labels and lamps. Clicks are judged
 * by the commands queued or by the hand-over recorded as in flight. The windows use the fixture's
 * frame through a raw pointer, so they must be gone before the fixture is taken down.
 */
#include "devices/exchange/ui/exch_ports.h"
#include "devices/exchange/ui/exch_tile.h"
#include "devices/exchange/ui/exch_window.h"
#include "devices/exchange/ui/exch_window_wo_btn.h"
#include "exch_fixture.h"
#include "support/wait_for.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// The customer window with buttons, bound to the fixture's terminal.
class ExchWindow : public ExchFixture {
protected:
    void SetUp() override {
        ExchFixture::SetUp();
        Config.Update([](TConfigData& c) { c.ShowBtnPost = c.ShowBtnCard = c.ShowBtnCardOut = 1; });
        Online(80);
        FFrame->IsInitRFIDCard = false;
        FWindow = std::make_unique<TFormExchWindow>(FTargets);
        FWindow->SetupDevice(FFrame.get());
    }
    void TearDown() override {
        FWindow.reset();
        ExchFixture::TearDown();
    }
    QPushButton* TargetButton(const QString& ACaption) {
        for (QPushButton* button : FWindow->btns) {
            if (button->text() == ACaption) {
                return button;
            }
        }
        // The tests click the result directly, so a caption must match that of a target exactly.
        return nullptr;
    }

    std::unique_ptr<TFormExchWindow> FWindow;
};

TEST_F(ExchWindow, ShowsTheSumAndEnablesItsButtonsOnlyWithMoney) {
    ASSERT_EQ(FWindow->btns.size(), 3);
    EXPECT_EQ(FWindow->btns[2]->text(), "Пылесос 1");
    // A sum of 0 gives the ready text and leaves the card button disabled; 80 below enables it.
    Status(0xFF, 0);
    ASSERT_TRUE(WaitFor([&] { return FWindow->lblInfo->text() == "Готов"; }));
    EXPECT_FALSE(FWindow->cxButtonRFID->isEnabled());
    Status(0xFF, 80);
    ASSERT_TRUE(WaitFor([&] { return FWindow->lblSumma->text() == "80"; }));
    EXPECT_TRUE(FWindow->cxButtonRFID->isEnabled());
    // Drops requests queued earlier, so the one code left is the one the click produced.
    ClearQueue();
    QTest::mouseClick(FWindow->cxButtonRFID, Qt::LeftButton);
    EXPECT_EQ(QueuedCodes(), QList<int>{0x73});
}

TEST_F(ExchWindow, HandOverGoesToTheChosenOnLinePostWithTheCurrentSum) {
    FTargets.Targets[0]->Online = false;
    Status(0xFF, 80);
    ASSERT_TRUE(WaitFor([&] { return FWindow->cxButtonPost->isEnabled(); }));
    QTest::mouseClick(FWindow->cxButtonPost, Qt::LeftButton);
    // isVisibleTo() asks about the panel's own state, so the window itself need not be on the
    // screen.
    EXPECT_TRUE(FWindow->PanelSelectDevice->isVisibleTo(FWindow.get()));

    QTest::mouseClick(TargetButton("Пост 1"), Qt::LeftButton);
    EXPECT_EQ(FWindow->SelectedDeviceIndex, -1) << "an off-line post cannot be chosen";
    // With nothing chosen the confirm button has no effect and the panel stays open.
    QTest::mouseClick(FWindow->btnSelect, Qt::LeftButton);
    EXPECT_TRUE(FWindow->PanelSelectDevice->isVisibleTo(FWindow.get()));

    QTest::mouseClick(TargetButton("Пост 2"), Qt::LeftButton);
    EXPECT_EQ(FWindow->SelectedDeviceIndex, 1);
    // The sum rises from 80 to 95 after the post was chosen; the row in flight must carry 95, the
    // sum at the moment of confirming.
    Status(0xFF, 95);
    ReturnsCounted(0);
    QTest::mouseClick(FWindow->btnSelect, Qt::LeftButton);
    EXPECT_FALSE(FWindow->PanelSelectDevice->isVisibleTo(FWindow.get()));
    EXPECT_EQ(FFrame->TransactionState, TFrameExtDevice::kTransHandOver);
    EXPECT_EQ(InFlight(), (TSqlRows{{100, 10, 95, 1, 1}}));

    // A second hand-over of the same terminal is refused while this one runs.
    QTest::mouseClick(FWindow->cxButtonPost, Qt::LeftButton);
    QTest::mouseClick(TargetButton("Пылесос 1"), Qt::LeftButton);
    QTest::mouseClick(FWindow->btnSelect, Qt::LeftButton);
    EXPECT_EQ(InFlight(), (TSqlRows{{100, 10, 95, 1, 1}}));
}

TEST_F(ExchWindow, DisplayOnlyWindowPromptsForTheCardInCardMode) {
    // A local window is destroyed at the end of the test body, before TearDown() runs.
    TFormExchWindowWOBtn window(FTargets);
    window.SetupDevice(FFrame.get());
    Status(0x00, 120);
    ASSERT_TRUE(WaitFor([&] { return window.lblSumma->text() == "120"; }));
    EXPECT_EQ(window.lblInfo->text(), "Поднесите\r\nRFID-карту");
    EXPECT_TRUE(window.lblPrompt->isVisibleTo(&window));
    Status(0xFF, 0);
    ASSERT_TRUE(WaitFor([&] { return window.lblInfo->text() == "Готов"; }));
    EXPECT_FALSE(window.lblPrompt->isVisibleTo(&window));
}

TEST_F(ExchWindow, TileNameOpensThePortWindowWhichAsksAndShowsThePorts) {
    TExchTile tile(*FFrame);
    ClearQueue();
    QTest::mouseDClick(tile.LabelName, Qt::LeftButton);
    // The port window is created as a child of the tile, so findChild() reaches it and the tile
    // destroys it.
    auto* ports = tile.findChild<TFormExchPorts*>();
    ASSERT_NE(ports, nullptr);
    EXPECT_TRUE(QueuedCodes().contains(0x61));
    // The first byte 05 is 0000 0101 in binary, so lamps 0 and 2 of the first row must light and
    // lamp 1 must not.
    Reply(0x61, WithOk(QByteArray::fromHex("0500000000000000")));
    // Called directly to redraw at once instead of waiting for the timer.
    ports->TimerRefreshTimer();
    EXPECT_TRUE(ports->Lamps[0][0]->styleSheet().contains("lime"));
    EXPECT_FALSE(ports->Lamps[0][1]->styleSheet().contains("lime"));
    EXPECT_TRUE(ports->Lamps[0][2]->styleSheet().contains("lime"));
    QTest::mouseClick(ports->btnClose, Qt::LeftButton);
    // Closing must stop the timer, or the closed window would go on refreshing.
    EXPECT_FALSE(ports->TimerRefresh.isActive());
}

} // namespace
