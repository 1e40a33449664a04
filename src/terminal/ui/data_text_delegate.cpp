#include "terminal/ui/data_text_delegate.h"

namespace {

// Texts up to this length are passed as they are when there is no cell width.
constexpr qsizetype kShortText = 256;
// Characters kept beyond the first one that overflows, so that the cut text is
// surely wider than the cell whatever the font does between characters.
constexpr qsizetype kSpare = 16;

// Characters that break a line: a text holding one is laid out in several
// lines, and cutting it could change which of them are drawn.
bool HasLineBreak(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029) {
            return true;
        }
    }
    return false;
}

} // namespace

QString TDataTextDelegate::VisiblePart(const QString& text, const QFontMetrics& metrics,
                                       int width) {
    if (width <= 0) {
        // Asked for a size hint: one line high whatever its length.
        return text.size() <= kShortText || HasLineBreak(text) ? text : text.left(kShortText);
    }
    qint64 advance = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        advance += metrics.horizontalAdvance(text[i]);
        if (advance > width) {
            const qsizetype keep = i + 1 + kSpare;
            return keep >= text.size() || HasLineBreak(text) ? text : text.left(keep);
        }
    }
    return text;
}

qsizetype TDataTextDelegate::FillingChars(TDataForm form, const QFontMetrics& metrics, int width) {
    if (form == TDataForm::Ascii || width <= 0) {
        return 0;
    }
    const QString alphabet = form == TDataForm::Hex ? QStringLiteral("0123456789ABCDEF ")
                                                    : QStringLiteral("0123456789.");
    int narrowest = metrics.horizontalAdvance(alphabet[0]);
    for (const QChar c : alphabet) {
        narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
    }
    if (narrowest <= 0) {
        return 0;
    }
    return width / narrowest + 1 + kSpare;
}

void TDataTextDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (option->textElideMode == Qt::ElideRight &&
        !option->features.testFlag(QStyleOptionViewItem::WrapText)) {
        option->text = VisiblePart(option->text, option->fontMetrics, option->rect.width());
    }
}
