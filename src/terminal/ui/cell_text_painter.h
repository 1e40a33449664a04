#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QPointF>
#include <QString>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// Draws the text of a data list cell the way the style draws an item view
// text that is not wrapped: line by line, each line elided at the right, the
// first lines when the text is taller than the cell, the last of them ending
// in an ellipsis when the next one does not show. The style lays out the
// whole text of a cell several times at every paint; here a line is laid
// out only when it is drawn or the text's width is measured from it, once,
// and kept with its glyphs, so a growing row lays out only a changed line
// that shows.
// Only left-to-right, left-aligned cells of one font without merging are
// drawn this way (what the raw bytes of the ASCII form need); Prepare()
// refuses others.
class TCellTextPainter {
public:
    // A line laid out on its own, kept with its glyphs once it was drawn.
    struct TLine {
        TLine(const QString& text, const QFont& font) : Layout(text, font) {}
        QTextLayout Layout;
        std::optional<QList<QGlyphRun>> Glyphs;
    };
    // What Prepare() found: the laid-out lines and where they go.
    struct TPlacedLine {
        std::shared_ptr<TLine> Line;
        QPointF At;
    };

    // Lays out `cell.text` for `cell.rect` in `cell.font`; `margin`: the
    // style's text margin at each side. False when the cell is not one drawn
    // the style's way here.
    bool Prepare(const QStyleOptionViewItem& cell, int margin, std::vector<TPlacedLine>& lines);
    // How many first lines of the text last prepared settle what is drawn:
    // a text that begins with these lines, each ending in a line separator,
    // draws the same lines at the same places in the same cell, whatever
    // follows. -1 when the whole text matters.
    int SettledLines() const { return FSettledLines; }
    // Draws prepared lines with the painter's pen, each from its glyphs kept
    // with their places.
    void Draw(QPainter* painter, const std::vector<TPlacedLine>& lines);

private:
    std::shared_ptr<TLine> Line(const QString& text);
    QString Elided(const QString& text, int width);

    QFont FFont;
    int FSettledLines = -1;
    QHash<QString, std::shared_ptr<TLine>> FLines;
    QHash<QString, QString> FElided; // keyed by width and text
};
