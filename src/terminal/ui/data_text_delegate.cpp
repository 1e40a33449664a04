#include "terminal/ui/data_text_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace {

// Texts up to this length are passed as they are when there is no cell width.
constexpr qsizetype kShortText = 256;
// Characters kept beyond the first one that overflows, so that the cut text is
// surely wider than the cell whatever the font does between characters.
constexpr qsizetype kSpare = 16;
// Lines of a text that a cell can draw, from its top: a row of the list is
// about one line high, the style draws the lines reaching into the cell and
// looks one line further to elide. Kept with room to spare.
constexpr qsizetype kShownLines = 6;
// Laid-out texts kept; far more than a screen of rows. The store starts
// afresh when it is full.
constexpr qsizetype kLayoutLimit = 4096;

// Characters that may break a line. Cutting a text into lines at more
// characters than the style breaks at only keeps more of it.
bool IsLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The character at which the style's text layout starts a new line (a line
// feed of the model's text reaches the style as this one).
bool IsLayoutLineBreak(QChar c) {
    return c == QChar::LineSeparator;
}

bool HasLineBreak(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), IsLineBreak);
}

// Text of printable ASCII characters only: laid out the same way by every
// text path. Other characters (controls, raw bytes of the ASCII form) can be
// treated differently by elision, so such text is left to the style.
bool IsPrintableAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

QString TDataTextDelegate::VisiblePart(const QString& text, const QFontMetrics& metrics,
                                       int width) {
    if (width <= 0) {
        // Asked for a size hint: one line high whatever its length.
        return text.size() <= kShortText || HasLineBreak(text) ? text : text.left(kShortText);
    }
    // Every line is cut on its own, and the line breaks stay. A cell shows
    // the first lines of a text taller than itself, so the lines below those
    // keep only their place, as empty lines.
    QString visible;
    qsizetype line = 0; // the layout's line of the part at `lineStart`
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && !IsLineBreak(text[lineEnd])) {
            ++lineEnd;
        }
        qsizetype keep = line < kShownLines ? lineEnd - lineStart : 0;
        qint64 advance = 0;
        for (qsizetype i = lineStart; i < lineStart + keep; ++i) {
            advance += metrics.horizontalAdvance(text[i]);
            if (advance > width) {
                keep = std::min(keep, i - lineStart + 1 + kSpare);
                break;
            }
        }
        if (lineStart == 0 && lineEnd == text.size() && keep == text.size()) {
            return text; // one line that fits: nothing to cut
        }
        visible += QStringView(text).mid(lineStart, keep);
        if (lineEnd < text.size()) {
            visible += text[lineEnd];
        }
        if (lineEnd < text.size() && IsLayoutLineBreak(text[lineEnd])) {
            ++line;
        }
        lineStart = lineEnd + 1;
    }
    return visible;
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

const QStaticText& TDataTextDelegate::LaidOut(const QStyleOptionViewItem& option, int width) const {
    TLayoutKey key{option.text, option.font.key(), width};
    const auto found = FLayouts.constFind(key);
    if (found != FLayouts.cend()) {
        return *found;
    }
    if (FLayouts.size() >= kLayoutLimit) {
        FLayouts.clear();
    }
    QStaticText laidOut(option.fontMetrics.elidedText(option.text, Qt::ElideRight, width));
    laidOut.setTextFormat(Qt::PlainText);
    laidOut.prepare(QTransform(), option.font);
    return *FLayouts.insert(std::move(key), std::move(laidOut));
}

void TDataTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    constexpr auto kDecorations =
        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    // The style sizes the selection and the focus frame by the text; such
    // cells (one row at most) and texts beyond printable ASCII are left to it.
    constexpr auto kMarked = QStyle::State_Selected | QStyle::State_HasFocus;
    if (cell.textElideMode != Qt::ElideRight || (cell.features & kDecorations) ||
        cell.features.testFlag(QStyleOptionViewItem::WrapText) || (cell.state & kMarked) ||
        !IsPrintableAscii(cell.text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();

    // The background as the style draws it.
    QStyleOptionViewItem frame = cell;
    frame.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, widget);
    if (cell.text.isEmpty()) {
        return;
    }

    // The text where and how the style puts it: inside the focus margins,
    // elided at the right, in the text colour of the cell's state.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = cell.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText& text = LaidOut(cell, area.width());
    const QSize size = text.size().toSize();
    const QRect placed = QStyle::alignedRect(cell.direction, cell.displayAlignment,
                                             QSize(size.width(), size.height()), area);
    const QPalette::ColorGroup group = !(cell.state & QStyle::State_Enabled)  ? QPalette::Disabled
                                       : !(cell.state & QStyle::State_Active) ? QPalette::Inactive
                                                                              : QPalette::Normal;
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(
        group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(placed.topLeft(), text);
    painter->restore();
}
