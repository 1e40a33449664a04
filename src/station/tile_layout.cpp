/*
 * Computes where tiles and hand-over buttons go and which tiles share a port; it works on plain
 * numbers and names and touches no widgets. AutoPlace() and StoredPlace() give pixels on the same
 * grid, from a running index or from a saved row and column. SelectionPanel() lays out two columns
 * of buttons, and GroupByPort() returns tile indexes per link thread.
 */
#include "station/tile_layout.h"

#include <algorithm>

namespace tile_layout {

namespace {

constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 40;
constexpr int kButtonStep = 50;
constexpr int kButtonTop = 10;
constexpr int kColumnInset = 30;

int PanelHeight(int selectable) {
    if (selectable <= 4) {
        return 196;
    }
    if (selectable <= 8) {
        return 296;
    }
    if (selectable <= 15) {
        return 496;
    }
    return 646;
}

} // namespace

int Columns(int panelWidth) {
    return std::max(1, panelWidth / kColumnWidthDivisor);
}

TTilePlace AutoPlace(int index, int columns) {
    columns = std::max(1, columns);
    TTilePlace place;
    place.Row = index / columns;
    place.Col = index % columns;
    // Tile 7 in 2 columns gets row 3 and column 1, so its corner is x = 258 + 7 = 265 and y = 3 *
    // 136 = 408.
    place.TopLeft = {place.Col * kTileColumnStep + kTileLeftMargin, place.Row * kTileRowStep};
    return place;
}

TTilePlace StoredPlace(int screenRow, int screenCol) {
    TTilePlace place;
    place.Row = std::max(0, screenRow - 1);
    place.Col = std::max(0, screenCol - 1);
    place.TopLeft = {place.Col * kTileColumnStep + kTileLeftMargin, place.Row * kTileRowStep};
    return place;
}

TSelectPanel SelectionPanel(int posts, int vacuumPosts, int panelWidth) {
    TSelectPanel panel;
    posts = std::max(0, posts);
    vacuumPosts = std::max(0, vacuumPosts);
    const int total = posts + vacuumPosts;
    panel.Height = PanelHeight(total);
    // Rounds up, so an odd total puts the extra button on the left: 5 buttons split into 3 and 2.
    const int leftCount = (total + 1) / 2;
    for (int k = 0; k < total; ++k) {
        TSelectButton button;
        if (k < posts) {
            button.Caption = QStringLiteral("Пост %1").arg(k + 1);
            button.Tag = k;
        } else {
            button.Caption = QStringLiteral("Пылесос %1").arg(k - posts + 1);
            // Vacuum tags start at 20; TExchHandOverPanel::TargetOnline() takes the 20 off again
            // to get the index.
            button.Tag = 20 + (k - posts);
        }
        const bool left = k < leftCount;
        const int row = left ? k : k - leftCount;
        const int x = left ? kColumnInset : panelWidth - kColumnInset - kButtonWidth;
        button.Geometry = QRect(x, kButtonStep * row + kButtonTop, kButtonWidth, kButtonHeight);
        panel.Buttons.push_back(button);
    }
    return panel;
}

} // namespace tile_layout

std::vector<TPortAssignment> GroupByPort(const QStringList& tilePorts, bool useManyPorts,
                                         const QString& mainPort) {
    QStringList distinct;
    for (const QString& port : tilePorts) {
        if (!distinct.contains(port)) {
            distinct.append(port);
        }
    }
    std::vector<TPortAssignment> threads;
    // A single distinct port also falls through to the main port, whatever that port's own name
    // is.
    if (distinct.size() > 1 && useManyPorts) {
        for (const QString& port : distinct) {
            TPortAssignment thread{port, {}};
            for (int i = 0; i < tilePorts.size(); ++i) {
                if (tilePorts[i] == port) {
                    thread.Devices.push_back(i);
                }
            }
            threads.push_back(std::move(thread));
        }
        return threads;
    }
    TPortAssignment single{mainPort, {}};
    for (int i = 0; i < tilePorts.size(); ++i) {
        single.Devices.push_back(i);
    }
    threads.push_back(std::move(single));
    return threads;
}
