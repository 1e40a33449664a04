/*
 * Checks the tile geometry and the grouping of devices by port, both plain calculations without a
 * window or a bus. Tiles lie on a grid of 258 by 136 pixels starting at x = 7, either by index or
 * at a stored row and column.
 */
#include "station/tile_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace tile_layout;

TEST(TileLayout, TwentyPostsOnA1300PixelPanel) {
    const int columns = Columns(1300);
    ASSERT_EQ(columns, 5);
    // Each left edge is 7 + 258 * column, so column 4 gives 1039.
    const int lefts[] = {7, 265, 523, 781, 1039};
    for (int i = 0; i < 20; ++i) {
        const TTilePlace place = AutoPlace(i, columns);
        EXPECT_EQ(place.TopLeft.x(), lefts[i % 5]) << i;
        EXPECT_EQ(place.TopLeft.y(), (i / 5) * 136) << i;
        EXPECT_EQ(place.Row, i / 5);
        EXPECT_EQ(place.Col, i % 5);
    }
}

TEST(TileLayout, ColumnsAtLeastOneAndStoredPlaces) {
    // Even 256 is narrower than one 258 pixel step, yet one column remains, so the row division
    // never meets zero.
    for (const int width : {0, -50, 100, 256}) {
        EXPECT_EQ(Columns(width), 1) << width;
    }
    EXPECT_EQ(AutoPlace(3, 0).Row, 3);
    // Stored zeros stack every tile at the top left; 1-based values count from 1.
    EXPECT_EQ(StoredPlace(0, 0).TopLeft, QPoint(7, 0));
    // The row comes first and both count from 1: row 2 gives y = 136, column 3 gives x = 523.
    EXPECT_EQ(StoredPlace(2, 3).TopLeft, QPoint(2 * 258 + 7, 136));
}

TEST(TileLayout, SelectionPanelColumnsAndHeights) {
    // Five posts and two vacuums make seven buttons, four on the left and three on the right. Post
    // tags count from 0, vacuum tags from 20.
    const TSelectPanel seven = SelectionPanel(5, 2, 400);
    EXPECT_EQ(seven.Height, 296);
    ASSERT_EQ(seven.Buttons.size(), 7u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(seven.Buttons[k].Geometry.topLeft(), QPoint(30, 50 * k + 10)) << k;
    }
    for (int k = 4; k < 7; ++k) {
        EXPECT_EQ(seven.Buttons[k].Geometry.topLeft(), QPoint(400 - 30 - 140, 50 * (k - 4) + 10));
    }
    EXPECT_EQ(seven.Buttons[4].Caption, "Пост 5");
    EXPECT_EQ(seven.Buttons[4].Tag, 4);
    EXPECT_EQ(seven.Buttons[5].Caption, "Пылесос 1");
    EXPECT_EQ(seven.Buttons[5].Tag, 20);
    EXPECT_EQ(seven.Buttons[6].Tag, 21);

    // The pairs sit on both sides of each step: the height changes after 4, 8 and 15 buttons.
    const std::pair<int, int> heights[] = {{0, 196}, {4, 196},  {5, 296}, {8, 296},
                                           {9, 496}, {15, 496}, {16, 646}};
    for (const auto& [count, height] : heights) {
        EXPECT_EQ(SelectionPanel(count, 0, 400).Height, height) << count;
    }
}

TEST(PortGrouping, ManyPortsOnlyWhenAskedAndNeeded) {
    const QStringList ports = {"COM3", "COM3", "COM4"};
    const auto many = GroupByPort(ports, true, "COM1");
    ASSERT_EQ(many.size(), 2u);
    EXPECT_EQ(many[0].PortName, "COM3");
    EXPECT_EQ(many[0].Devices, (std::vector<int>{0, 1}));
    EXPECT_EQ(many[1].PortName, "COM4");
    EXPECT_EQ(many[1].Devices, (std::vector<int>{2}));

    const auto one = GroupByPort(ports, false, "COM1");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].PortName, "COM1");
    EXPECT_EQ(one[0].Devices, (std::vector<int>{0, 1, 2}));

    // A single distinct port always runs on the main port setting.
    const auto same = GroupByPort({"COM3", "COM3"}, true, "COM1");
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].PortName, "COM1");
}

} // namespace
