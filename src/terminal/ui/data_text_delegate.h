#pragma once

#include "terminal/core/data_forms.h"

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Draws the cells of the data list. A row can hold thousands of bytes, and
// laying out its whole text costs far more than showing the part that fits;
// the cell elides its text at the right anyway. So the text is cut a little
// after the first character that no longer fits the cell: what is drawn stays
// the same, the work no longer grows with the row's length.
//
// While data arrives the list is repainted many times a second, mostly with
// rows whose text has not changed. Laying a text out (shaping) is most of a
// repaint's cost, so the laid-out text of a cell is kept and drawn again
// until its text, font or width changes. Texts beyond printable ASCII, and
// selected, focused or decorated cells, go the style's own way.
class TDataTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The start of `text` that shows in `width` pixels the same way the whole
    // text does when elided at the right.
    static QString VisiblePart(const QString& text, const QFontMetrics& metrics, int width);
    // How many characters of a text in `form` surely fill `width` pixels, so
    // that a longer text looks the same whatever follows; 0 when no count is
    // sure (texts of raw bytes can hold characters without width or line
    // breaks).
    static qsizetype FillingChars(TDataForm form, const QFontMetrics& metrics, int width);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct TLayoutKey {
        QString Text;
        QString Font;
        int Width = 0;
        bool operator==(const TLayoutKey&) const = default;
        friend size_t qHash(const TLayoutKey& key, size_t seed = 0) {
            return qHashMulti(seed, key.Text, key.Font, key.Width);
        }
    };

    // The elided, laid-out form of `option.text` for a text area `width`
    // pixels wide.
    const QStaticText& LaidOut(const QStyleOptionViewItem& option, int width) const;

    mutable QHash<TLayoutKey, QStaticText> FLayouts;
};
