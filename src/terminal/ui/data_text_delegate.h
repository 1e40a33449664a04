#pragma once

#include "terminal/core/data_forms.h"

#include <QStyledItemDelegate>

// Draws the message column of the data list. A row can hold thousands of
// bytes, and laying out its whole text costs far more than showing the part
// that fits; the cell elides its text at the right anyway. So the text given
// to the style is cut a little after the first character that no longer fits
// the cell: what is drawn stays the same, the work no longer grows with the
// row's length.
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

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
