#include "terminal/ui/data_text_delegate.h"

namespace {

// Texts up to this length are passed as they are.
constexpr qsizetype kShortText = 256;
// Characters kept beyond the first one that overflows, so that the cut text is
// surely wider than the cell whatever the font does between characters.
constexpr qsizetype kSpare = 16;

} // namespace

QString TDataTextDelegate::VisiblePart(const QString& text, const QFontMetrics& metrics,
                                       int width) {
    if (text.size() <= kShortText) {
        return text;
    }
    if (width <= 0) {
        // Asked for a size hint: one line high whatever its length.
        return text.left(kShortText);
    }
    qint64 advance = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        advance += metrics.horizontalAdvance(text[i]);
        if (advance > width) {
            return text.left(i + 1 + kSpare);
        }
    }
    return text;
}

void TDataTextDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->textElideMode == Qt::ElideRight &&
        !option->features.testFlag(QStyleOptionViewItem::WrapText)) {
        option->text = VisiblePart(option->text, option->fontMetrics, option->rect.width());
    }
}
