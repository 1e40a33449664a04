/*
 * Builds the real TFormMain from the global Config and checks what it shows: tile layout, post
 * selection, the side panel, window state, special posts and the server label. Each test writes
 * Config before it constructs a window, then drives the window through its methods and signals and
 * reads the widgets back. The windows are never given to a user, and most tests leave the station
 * unstarted. Only the two server label tests call Start() and then have to wait for the result.
 */
#include "data/config.h"
#include "devices/post/frame_device.h"
#include "devices/post/ui/post_tile.h"
#include "station/station.h"
#include "station/ui/main_window.h"
#include "station/ui/selected_post_panel.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

class MainWindowTest : public testing::Test {
protected:
    void SetUp() override { FSaved = Config.Snapshot(); }
    // The windows are locals of the test body, so they are gone before Config is put back. The
    // whole structure is copied, which also undoes fields a test set directly, such as DebugInfo.
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Replaces every post with default data, so edits to single posts must come after this call.
    // DevicesCount and the size of DeviceData are kept equal.
    static void SetPosts(int count, int autoPosition) {
        Config.Update([&](TConfigData& c) {
            c.DevicesCount = count;
            c.DeviceData.assign(static_cast<size_t>(count), DefaultDeviceData());
            c.AutoScreenPosition = autoPosition;
            c.UseRFID = 0;
        });
    }

    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(MainWindowTest, TwentyPostsFillFiveColumnsOfTheEnlargedWindow) {
    SetPosts(20, 1);
    Config.Update([](TConfigData& c) { c.DeviceData[4].NetAddr = 25; });
    TFormMain window;
    EXPECT_EQ(window.windowTitle(), "Управление мойкой");
    EXPECT_EQ(window.size(), QSize(1600, 760));
    ASSERT_EQ(window.PostTiles().size(), 20);
    // Columns are 258 pixels apart and rows 136. Post 7 lands in column 7 % 5 = 2 and row 7 / 5 =
    // 1, at (523, 136).
    const int lefts[] = {7, 265, 523, 781, 1039};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(window.PostTiles()[i]->pos(), QPoint(lefts[i % 5], (i / 5) * 136)) << i;
        const TDeviceData& data = Config->DeviceData[static_cast<size_t>(i)];
        // SetPosts gave all posts the same data, so these differing values were written back to
        // Config by the window. They count from one: post 7 gets row 2, column 3.
        EXPECT_EQ(data.ScreenRow, i / 5 + 1) << i;
        EXPECT_EQ(data.ScreenCol, i % 5 + 1) << i;
    }
    // A post without an address takes its index + 1.
    EXPECT_EQ(window.Station().GetDevFrame(0)->NetAddr, 1);
    EXPECT_EQ(window.Station().GetDevFrame(4)->NetAddr, 25);
    EXPECT_EQ(window.Station().GetDevByNetAddr(25), window.Station().GetDevFrame(4));
}

TEST_F(MainWindowTest, StoredPositionsAndSelection) {
    SetPosts(3, 0); // every stored row and column is 0: all at the top left
    TFormMain window;
    ASSERT_EQ(window.PostTiles().size(), 3);
    for (const TPostTile* tile : window.PostTiles()) {
        EXPECT_EQ(tile->pos(), QPoint(7, 0));
    }
    // Post 0 is selected at start; a click on another tile moves the selection.
    auto* first = static_cast<TFrameDevice*>(window.Station().GetDevFrame(0));
    auto* third = static_cast<TFrameDevice*>(window.Station().GetDevFrame(2));
    EXPECT_EQ(window.CurrentDeviceFrame(), first);
    EXPECT_TRUE(first->IsSelected);
    // Emitting the tile's signal stands in for a mouse click. The next line reads the result at
    // once, so the selection has to move before emit returns.
    emit window.PostTiles()[2]->TileClicked(2);
    EXPECT_EQ(window.CurrentDeviceFrame(), third);
    EXPECT_FALSE(first->IsSelected);
    EXPECT_TRUE(third->IsSelected);
    window.SelectDevice(7); // no such post: the old one is unselected, nothing else
    EXPECT_FALSE(third->IsSelected);
}

TEST_F(MainWindowTest, ColumnsNeverDropBelowOne) {
    SetPosts(2, 1);
    TFormMain window;
    // The width asked for is less than one 258-pixel column step, so dividing it by the step would
    // give 0 columns. Two different positions show that the tiles did not collapse onto one spot.
    window.resize(100, 400);
    ASSERT_EQ(window.PostTiles().size(), 2);
    EXPECT_NE(window.PostTiles()[0]->pos(), window.PostTiles()[1]->pos());
}

} // namespace

namespace {

// Returns the command codes waiting in the post's transmit buffer, in slot order. The code is byte
// 1, so slots with fewer than two bytes are skipped. The post's mutex is held for the whole scan.
QList<int> QueuedCodes(TFrameDevice& post) {
    std::lock_guard lock(post.Mutex());
    QList<int> codes;
    for (const TBuf& slot : post.BufferTx) {
        if (slot.Len >= 2) {
            codes.append(slot.Buf[1]);
        }
    }
    return codes;
}

TEST_F(MainWindowTest, SidePanelFollowsTheSelectedPost) {
    SetPosts(2, 1);
    Config.Update([](TConfigData& c) { c.DeviceData[1].Title = "Бокс 2"; });
    TFormMain window;
    auto* second = static_cast<TFrameDevice*>(window.Station().GetDevFrame(1));
    window.SelectDevice(1);
    EXPECT_EQ(window.PostPanel()->LabelName->text(), "Бокс 2");
    // Post 1 has no address of its own, so it gets 1 + 1 = 2, shown in hex.
    EXPECT_EQ(window.InfoList()->item(0)->text(), "Сетевой адрес: 0x02");

    // Page "Порты" polls the post's pins; leaving it stops that.
    window.PostPanel()->Pages->setCurrentIndex(TSelectedPostPanel::PagePorts);
    EXPECT_TRUE(second->IsService);
    window.PostPanel()->Pages->setCurrentIndex(TSelectedPostPanel::PageInfo);
    EXPECT_FALSE(second->IsService);

    // The counters panel asks for both sums.
    emit window.PostPanel()->StatePanelClicked();
    EXPECT_TRUE(window.PostPanel()->CountersShown());
    const QList<int> codes = QueuedCodes(*second);
    // Looks for the codes anywhere in the buffer, since other commands may be queued beside them.
    EXPECT_TRUE(codes.contains(0x82) && codes.contains(0x83));
    // Selecting again shows the state panel and page "Инфо".
    window.SelectDevice(0);
    EXPECT_FALSE(window.PostPanel()->CountersShown());
    EXPECT_EQ(window.PostPanel()->Pages->currentIndex(), TSelectedPostPanel::PageInfo);
    // Also when the index names no post.
    window.PostPanel()->Pages->setCurrentIndex(TSelectedPostPanel::PageProtocol);
    window.SelectDevice(5);
    EXPECT_EQ(window.PostPanel()->Pages->currentIndex(), TSelectedPostPanel::PageInfo);
}

TEST_F(MainWindowTest, DebugPageOnlyWithDebugInfo) {
    SetPosts(1, 1);
    // The value 2 shows that the page needs exactly 1, not just a non-zero setting. Each value
    // gets a new window, built after the change.
    for (const int debugInfo : {0, 1, 2}) {
        Config.Update([&](TConfigData& c) { c.DebugInfo = debugInfo; });
        TFormMain window;
        EXPECT_EQ(window.PostPanel()->Pages->isTabVisible(TSelectedPostPanel::PageDebug),
                  debugInfo == 1)
            << debugInfo;
    }
}

TEST_F(MainWindowTest, ASecondStartRestoresOnlyAMinimisedWindow) {
    SetPosts(1, 1);
    TFormMain window;
    window.showMaximized();
    window.BringToFront();
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized) << "a maximised window stays so";

    // Qt keeps both flags on a window minimised from maximised. BringToFront must clear only the
    // minimised one, or the window would come back at normal size.
    window.setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    window.BringToFront();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized) << "restored to maximised";

    window.setWindowState(Qt::WindowNoState);
    window.resize(900, 600);
    window.BringToFront();
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
}

} // namespace

namespace {

TEST_F(MainWindowTest, SpecialPostsByDeviceTypeTheLastOneWins) {
    SetPosts(4, 1);
    Config.Update([](TConfigData& c) {
        c.DeviceData[0].DeviceType = 1;
        c.DeviceData[1].DeviceType = 2;
        c.DeviceData[2].DeviceType = 1;
        c.DeviceData[3].DeviceType = 3;
    });
    TFormMain window;
    const TStation& station = window.Station();
    // Posts 0 and 2 both have type 1, and the later one is kept.
    EXPECT_EQ(station.RobotPost(), station.GetDevFrame(2));
    EXPECT_EQ(station.BarrierPost(), station.GetDevFrame(1));
    EXPECT_EQ(station.HttpRobotPost(), station.GetDevFrame(3));

    SetPosts(1, 1);
    TFormMain plain;
    EXPECT_EQ(plain.Station().RobotPost(), nullptr);
    EXPECT_EQ(plain.Station().BarrierPost(), nullptr);
}

TEST_F(MainWindowTest, ServerStateLabelOnceTheLinkRuns) {
    SetPosts(1, 1);
    Config.Update([](TConfigData& c) {
        c.SendDataToServer = 1;
        c.ServerType = 0; // nothing is sent: the counts stay at zero
    });
    TFormMain window;
    QLabel* label = window.ServerStateLabel();
    // isHidden() is used because the window is never shown: isVisible() would be false whatever
    // the label's own state.
    EXPECT_TRUE(label->isHidden());
    window.Station().SetTimings({10, 1000, 10000});
    window.Station().Start();
    ASSERT_TRUE(WaitFor([&] { return !label->isHidden(); }));
    EXPECT_EQ(label->text(), "Сервер: нет связи");
    // Calls the timer's handler directly, so the text changes from "no link" to the counts without
    // waiting for a tick.
    window.TimerConnectTimer();
    EXPECT_EQ(label->text(), "Сервер: (0/0/0)");
    EXPECT_EQ(label->toolTip(), "Обновление сервера: всего 0, успеш. 0, неуд. 0");
}

TEST_F(MainWindowTest, WithoutTheServerLinkTheLabelStaysHidden) {
    SetPosts(1, 1);
    Config.Update([](TConfigData& c) { c.SendDataToServer = 0; });
    TFormMain window;
    window.Station().SetTimings({10, 1000, 10000});
    bool started = false;
    // Connected before Start() so the signal cannot be missed. The label is hidden before the
    // start in any case, so checking it means something only once Started has arrived.
    QObject::connect(&window.Station(), &TStation::Started, [&] { started = true; });
    window.Station().Start();
    ASSERT_TRUE(WaitFor([&] { return started; }));
    EXPECT_TRUE(window.ServerStateLabel()->isHidden());
    // The handler sets the text even while the label is hidden.
    window.TimerConnectTimer();
    EXPECT_EQ(window.ServerStateLabel()->text(), "Сервер: нет данных");
}

} // namespace
