#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

// Where the device tiles and the selection buttons of the main window go.
namespace tile_layout {

inline constexpr int kTileColumnStep = 258;
inline constexpr int kTileRowStep = 136;
inline constexpr int kTileLeftMargin = 7;
inline constexpr int kColumnWidthDivisor = 257;
// More posts than this enlarge the main window to kLargeWindowSize first.
inline constexpr int kLargeStationPosts = 14;
inline constexpr QSize kLargeWindowSize{1600, 760};
// Fixed width of the selected post's side panel at the right of the tiles.
inline constexpr int kSidePanelWidth = 300;

// Tiles per row on a device panel of this width; at least one.
int Columns(int panelWidth);

// One tile's place: zero-based row and column and the top-left pixel.
struct TTilePlace {
    int Row = 0;
    int Col = 0;
    QPoint TopLeft;
};

// Place of tile `index` (counted over all tiles) in automatic layout.
TTilePlace AutoPlace(int index, int columns);

// Place of a tile from its stored one-based row and column (0 stays 0).
TTilePlace StoredPlace(int screenRow, int screenCol);

// The selection panel of the hand-over: its height and its buttons.
struct TSelectButton {
    QString Caption;
    int Tag = 0;
    QRect Geometry;
};

struct TSelectPanel {
    int Height = 0;
    std::vector<TSelectButton> Buttons;
};

// Buttons for `posts` wash posts and `vacuumPosts` vacuum posts on a panel of
// width `panelWidth`: the first half in a left column, the rest in a right one.
TSelectPanel SelectionPanel(int posts, int vacuumPosts, int panelWidth);

} // namespace tile_layout

// One device as the link threads are grouped: its port name.
struct TPortAssignment {
    QString PortName;
    std::vector<int> Devices; // indexes into the list of all tiles, in order
};

// Groups tiles by port. With several distinct ports and `useManyPorts` each
// port gets its own link thread in first-appearance order; otherwise one
// thread on `mainPort` takes every tile.
std::vector<TPortAssignment> GroupByPort(const QStringList& tilePorts, bool useManyPorts,
                                         const QString& mainPort);
