/*
 * Checks the side panel as a widget: DescribeSelectedPost makes a view, ShowView puts it on the
 * panel, and the texts, states and colours are read back. One panel goes from on line to off line
 * and back, so each view must replace what the last one left. The rest checks that clicks come out
 * as signals, which the panel reports without acting on the post.
 */
#include "data/config.h"
#include "data/money.h"
#include "devices/post/frame_device.h"
#include "station/tile_layout.h"
#include "station/ui/main_window.h"
#include "station/ui/selected_post_panel.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SelectedPostPanel, ShowsTheViewAndReportsItsButtons) {
    TFrameDevice post(0, 1);
    post.Caption = "Пост 1";
    post.State = TFrameDevice::kStateOnline;
    post.Summa = 250;
    post.ErrorCode = 0x1A2;
    post.Ports[0] = 0x01;
    post.DevBoardVersion = 4;
    TConfigData config;

    TSelectedPostPanel panel;
    // isVisible is false for each child of a hidden window, so the panel must be shown before the
    // visibility checks.
    panel.show();
    panel.ShowView(DescribeSelectedPost(post, config));
    EXPECT_EQ(panel.width(), tile_layout::kSidePanelWidth);
    EXPECT_EQ(panel.LabelName->text(), "Пост 1");
    EXPECT_EQ(panel.LabelSumma->text(), FormatMoney(250));
    EXPECT_EQ(panel.LabelError->text(), "Ошибка: 1A2");
    EXPECT_EQ(panel.IconErrors->toolTip(), "Ошибки: 1A2");
    EXPECT_FALSE(panel.IconErrors->pixmap().isNull());
    EXPECT_TRUE(panel.ButtonPay->isEnabled());
    EXPECT_TRUE(panel.ButtonReturn->isEnabled());
    // Off although the post is on line, because 250 is still on its account; the program buttons
    // need that money.
    EXPECT_FALSE(panel.ButtonTest->isEnabled());
    EXPECT_TRUE(panel.ProgramButtons[0]->isEnabled());
    EXPECT_EQ(panel.ProgramButtons[2]->text(), "Пена + давл.");
    EXPECT_TRUE(panel.LabelPumps[2]->isVisible());
    // Indexes 3 and 4 are pumps 4 and 5, which board version 4 does not show.
    EXPECT_FALSE(panel.LabelPumps[3]->isVisible());
    EXPECT_FALSE(panel.LabelPumps[4]->isVisible());
    EXPECT_EQ(panel.ListStatistics->count(), 6);
    ASSERT_FALSE(panel.PinShapes.empty());
    EXPECT_EQ(panel.PinShapes[0]->toolTip(), "PinF0-KEY_PAUSE_PIN1");
    // Ports[0] is 0x01, so only bit 0 is set: the first pin is green and the second stays grey.
    EXPECT_EQ(panel.PinShapes[0]->palette().color(QPalette::Window), QColor(0x00FF00));
    EXPECT_EQ(panel.PinShapes[1]->palette().color(QPalette::Window), QColor(0x808080));
    EXPECT_EQ(panel.PanelPost->frameShape(), QFrame::NoFrame);

    const QStringList pages = {"Инфо", "Сервис", "Протокол", "Порты", "Доп. инфо"};
    ASSERT_EQ(panel.Pages->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(panel.Pages->tabText(i), pages[i]);
    }

    // Off line, board version 5: buttons off, pumps 4 and 5 shown, pins silver.
    post.State = 0;
    post.DevBoardVersion = 5;
    post.IsLastCmdAnswd = false;
    // The number of shapes must stay the same when the board version changes, so it is noted
    // before the next view.
    const size_t shapes = panel.PinShapes.size();
    panel.ShowView(DescribeSelectedPost(post, config));
    EXPECT_EQ(panel.LabelSumma->text(), "---");
    EXPECT_FALSE(panel.ButtonPay->isEnabled());
    EXPECT_FALSE(panel.ButtonPause->isEnabled());
    EXPECT_FALSE(panel.ProgramButtons[0]->isEnabled());
    // Setup does not depend on the link, unlike the buttons that send something to the post.
    EXPECT_TRUE(panel.ButtonSetup->isEnabled());
    EXPECT_TRUE(panel.LabelPumps[4]->isVisible());
    EXPECT_FALSE(panel.IconPayment->isVisible());
    EXPECT_EQ(panel.IconLink->toolTip(), "Нет связи");
    EXPECT_EQ(panel.PinShapes.size(), shapes);
    EXPECT_EQ(panel.PinShapes[0]->palette().color(QPalette::Window), QColor(0xC0C0C0));
    // The box around the post comes from the last command being unanswered, set above.
    EXPECT_EQ(panel.PanelPost->frameShape(), QFrame::Box);

    // The spies are attached while the post is off line, so they also witness the click on the
    // disabled pay button.
    QSignalSpy pay(&panel, &TSelectedPostPanel::PayClicked);
    QSignalSpy setup(&panel, &TSelectedPostPanel::SetupClicked);
    QSignalSpy program(&panel, &TSelectedPostPanel::ProgramClicked);
    QSignalSpy page(&panel, &TSelectedPostPanel::PageChanged);
    panel.ButtonSetup->click();
    panel.ButtonPay->click(); // disabled: no signal
    // The program buttons need both the link and money, so the post gets both before the click.
    post.State = TFrameDevice::kStateOnline;
    post.Summa = 10;
    panel.ShowView(DescribeSelectedPost(post, config));
    panel.ProgramButtons[4]->click();
    panel.Pages->setCurrentIndex(TSelectedPostPanel::PagePorts);
    EXPECT_EQ(setup.count(), 1);
    EXPECT_EQ(pay.count(), 0);
    ASSERT_EQ(program.count(), 1);
    // The signal carries the program number counted from 1, so the button at index 4 sends 5.
    EXPECT_EQ(program.at(0).at(0).toInt(), 5);
    ASSERT_EQ(page.count(), 1);
    // Index 3 is the ports page, fourth in the list of titles above.
    EXPECT_EQ(page.at(0).at(0).toInt(), 3);

    // The state panel reports a click; the holder switches to the counters.
    QSignalSpy statePanel(&panel, &TSelectedPostPanel::StatePanelClicked);
    QTest::mouseClick(panel.PanelState, Qt::LeftButton);
    EXPECT_EQ(statePanel.count(), 1);
    // The click alone leaves the panel as it was; only SetCountersShown switches the stack.
    EXPECT_FALSE(panel.CountersShown());
    panel.SetCountersShown(true);
    EXPECT_EQ(panel.StateCounters->currentWidget(), panel.PanelCounters);
    QSignalSpy askCleared(&panel, &TSelectedPostPanel::AskClearedClicked);
    panel.ButtonAskCleared->click();
    EXPECT_EQ(askCleared.count(), 1);
}

} // namespace
