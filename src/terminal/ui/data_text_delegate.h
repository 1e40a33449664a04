#pragma once

#include "terminal/core/data_forms.h"
#include "terminal/ui/cell_text_painter.h"

#include <QHash>
#include <QImage>
#include <QPersistentModelIndex>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <array>
#include <optional>

// Draws the cells of the data list. A row can hold thousands of bytes, and
// laying out its whole text costs far more than showing the part that fits;
// the cell elides its text at the right anyway. So the text is cut a little
// after the first character that no longer fits the cell: what is drawn stays
// the same, the work no longer grows with the row's length.
//
// While data arrives the list is repainted many times a second, mostly with
// rows whose text has not changed. Laying a text out (shaping) is most of a
// repaint's cost, so the laid-out text of a cell is kept and drawn again
// until its text, font or width changes. Selected, focused or decorated
// cells go the style's own way. Texts beyond printable ASCII (raw bytes of
// the ASCII form) are drawn by the style too, but into a picture of the cell
// on the list's own background that is kept and drawn again the same way.
//
// For the cells of the last row, the one that grows, the delegate keeps what
// it last drew on the screen, so that the list can leave growth that does not
// show unpainted (ShowsAsDrawn()).
class TDataTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The start of `text` that shows in a cell `width` pixels wide (and
    // `height` high; 0: about one line) the same way the whole text does when
    // elided at the right.
    // `known`: the least widths of Latin-1 characters in this font measured
    // so far (-1: not yet), kept by the caller across texts.
    static QString VisiblePart(const QString& text, const QFontMetrics& metrics, int width,
                               int height = 0, std::array<int, 256>* known = nullptr);
    // How many characters of a text in `form` surely fill `width` pixels, so
    // that a longer text looks the same whatever follows; 0 when no count is
    // sure (texts of raw bytes can hold characters without width or line
    // breaks).
    static qsizetype FillingChars(TDataForm form, const QFontMetrics& metrics, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The list asks the first row's size whenever that row changes; it is kept too.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Whether a cell of the model's last row, drawn now in `rect`, looks the
    // same as when it was last drawn whole on the screen. The row that grows
    // while data arrive is the last; a row of raw bytes mostly grows in lines
    // its cell does not show, and such growth needs no repaint.
    bool ShowsAsDrawn(const QModelIndex& index, const QRect& rect) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct TLayoutKey {
        QString Text;
        QString Font;
        int Width = 0;
        int Features = 0;
        bool operator==(const TLayoutKey&) const = default;
        friend size_t qHash(const TLayoutKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.Text, key.Font, key.Width, key.Features);
        }
    };

    // What of a cell's option its drawing depends on, apart from its text.
    struct TCellStyle {
        QString Font;
        QSize Size;
        qint64 Palette = 0;
        int State = 0;
        int Alignment = 0;
        int Direction = 0;
        bool operator==(const TCellStyle&) const = default;
    };

    // What the style draws for `cell`, on the list's background.
    struct TPictureKey {
        QString Text;
        TCellStyle Style;
        int Group = 0;
        int Format = 0;
        int Hints = 0;
        bool operator==(const TPictureKey&) const = default;
        friend size_t qHash(const TPictureKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.Text, key.Style.Font, key.Style.Size.width(),
                              key.Style.Size.height(), key.Style.Palette, key.Style.State,
                              key.Format);
        }
    };

    // What a cell looks like, apart from its place: the text drawn (the cut
    // text, or the lines a raw-byte cell shows and where they begin) and
    // what else the drawing depends on. Kind Unknown: a cell drawn
    // otherwise, whose look is not known.
    struct TLook {
        enum TKind { Unknown, CutText, ShownLines } Kind = Unknown;
        QString Text;
        QPointF TextAt;
        TCellStyle Style;
        int Features = 0;
        bool DecorationSelected = false;
        bool operator==(const TLook&) const = default;
    };
    // A cell of the last row as it was last drawn whole on the screen.
    struct TDrawnCell {
        QPersistentModelIndex Index;
        QStyleOptionViewItem Option; // as the view gave it
        TLook Look;
        // The start of the text (as shown, before the cut) that settles the
        // look of a raw-byte cell drawn from its lines; empty when the whole
        // text does.
        QString Settled;
    };

    TCellStyle CellStyle(const QStyleOptionViewItem& cell) const;
    // The look of `cell` (after initStyleOption) apart from its text.
    TLook FrameLook(const QStyleOptionViewItem& cell) const;
    // The look of `cell`; `drawn`: the lines it was just drawn from, if it was.
    TLook LookOf(const QStyleOptionViewItem& cell,
                 const std::vector<TCellTextPainter::TPlacedLine>* drawn = nullptr) const;
    // Keeps what a cell of the last row looked like, when `painter` drew it
    // whole into the window.
    void KeepDrawn(QPainter* painter, const QStyleOptionViewItem& option,
                   const QStyleOptionViewItem& cell, const QModelIndex& index,
                   const std::vector<TCellTextPainter::TPlacedLine>* drawn) const;

    // The elided, laid-out form of `option.text` for a text area `width`
    // pixels wide.
    const QStaticText& LaidOut(const QStyleOptionViewItem& option, int width) const;
    // Draws the style's cell from a kept picture; false when the painter or
    // the cell does not allow drawing it the same way.
    bool DrawPicture(QPainter* painter, const QStyleOptionViewItem& cell, QStyle* style) const;
    const QString& FontKey(const QFont& font) const;
    // Has the style draw a cell of raw bytes. Controls no font has make the
    // text layout search every fallback font for each of them at every
    // layout; the cell's text is laid out in the font alone instead (no font
    // merging) when that draws the same glyphs: every character of the text
    // is one the font has or one no font has. Such a cell's text is drawn
    // from kept line layouts where they draw the same as the style.
    // True when the text was drawn from kept line layouts (FPlacedLines).
    bool DrawRawCell(QPainter* painter, const QStyleOptionViewItem& cell, QStyle* style) const;
    bool DrawsAlikeUnmerged(const QString& text, const QFont& font) const;

    mutable QHash<TLayoutKey, QStaticText> FLayouts;
    mutable QHash<TPictureKey, QImage> FPictures;
    mutable qsizetype FPictureBytes = 0;
    mutable QHash<TLayoutKey, QSize> FSizes;
    mutable QFont FLastFont;
    mutable QString FLastFontKey;
    // For the font last asked about: the same font without merging, and per
    // Latin-1 character whether both draw it alike.
    mutable std::optional<QFont> FMergedFont;
    mutable QFont FUnmergedFont;
    mutable bool FUnmergedUsable = false;
    mutable std::array<bool, 256> FDrawnAlike{};
    mutable TCellTextPainter FTextPainter;
    mutable std::vector<TCellTextPainter::TPlacedLine> FPlacedLines;
    mutable std::vector<TCellTextPainter::TPlacedLine> FLookLines;
    // Least widths of Latin-1 characters in the font last cut for.
    mutable std::optional<QFont> FLeastFont;
    mutable std::array<int, 256> FLeast{};
    // The cells of the last row drawn, by column.
    mutable QHash<int, TDrawnCell> FDrawn;
};
