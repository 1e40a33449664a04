#include "terminal/ui/data_text_delegate.h"

#include "terminal/ui/same_font.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBackingStore>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <array>

namespace {

// Texts up to this length are passed as they are when there is no cell width.
constexpr qsizetype kShortText = 256;
// Characters kept beyond the first one that overflows, so that the cut text is
// surely wider than the cell whatever the font does between characters: a
// fixed number, and a quarter more of the characters that filled the width
// (kerning draws pairs closer than their single widths).
constexpr qsizetype kSpare = 16;
constexpr qsizetype kSpareShare = 4;
// Lines of a text that a cell about one line high can draw, from its top:
// the style draws the lines reaching into the cell and looks one line
// further to elide. Kept with room to spare; a higher cell keeps as many
// more lines as it is higher.
constexpr qsizetype kShownLines = 6;
// Laid-out texts kept; far more than a screen of rows. The store starts
// afresh when it is full.
constexpr qsizetype kLayoutLimit = 4096;
// Bytes of the pictures of cells kept: a few screens of rows of one column
// (a wide cell of a row three lines high takes about 100 KB).
constexpr qsizetype kPictureBytes = 1536 * 1024;
// Row sizes kept.
constexpr qsizetype kSizeLimit = 64;

// Characters that may break a line (used where a text is measured whole).
bool IsLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The characters at which the style's text layout starts a new line: it lays
// the cell's text out without wrapping, so only these two break it (a line
// feed of the model's text reaches the style as a line separator); line
// feeds, returns and other control characters stay within their line.
bool IsLayoutLineBreak(QChar c) {
    return c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// The least width `c` can take in a laid-out line. Controls (raw bytes of
// the ASCII form), format characters such as the soft hyphen and marks can
// be drawn without width or joined to their neighbour, so they count nothing.
int LeastAdvance(QChar c, const QFontMetrics& metrics) {
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
        return metrics.horizontalAdvance(c);
    }
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
        return 0;
    default:
        return metrics.horizontalAdvance(c);
    }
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

// Selected and focused cells: the style sizes the selection and the focus
// frame by the text, so such cells (one row at most) are left to it.
constexpr auto kMarked = QStyle::State_Selected | QStyle::State_HasFocus;

// A cell of plain text, elided at the right and not wrapped, without an icon
// or a check box: the cells drawn here rather than by the style.
bool IsPlainTextCell(const QStyleOptionViewItem& cell) {
    constexpr auto kDecorations =
        QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
    return cell.textElideMode == Qt::ElideRight && !(cell.features & kDecorations) &&
           !cell.features.testFlag(QStyleOptionViewItem::WrapText);
}

// The colour group the style draws a cell's text in.
QPalette::ColorGroup TextGroup(QStyle::State state) {
    return !(state & QStyle::State_Enabled)  ? QPalette::Disabled
           : !(state & QStyle::State_Active) ? QPalette::Inactive
                                             : QPalette::Normal;
}

} // namespace

QString TDataTextDelegate::VisiblePart(const QString& text, const QFontMetrics& metrics, int width,
                                       int height, std::array<int, 256>* known) {
    if (width <= 0) {
        // Asked for a size hint: one line high whatever its length.
        return text.size() <= kShortText || HasLineBreak(text) ? text : text.left(kShortText);
    }
    const qsizetype shownLines =
        kShownLines + (metrics.lineSpacing() > 0 ? height / metrics.lineSpacing() : 0);
    // Every line of the layout is cut on its own, and the line breaks stay.
    // A cell shows the first lines of a text taller than itself (the style
    // lays out no further than one line below the cell), so the text ends
    // with the line break after the last of those lines: more lines follow,
    // whatever they hold.
    // The least widths of Latin-1 characters, each measured once.
    std::array<int, 256> own;
    if (known == nullptr) {
        own.fill(-1);
        known = &own;
    }
    std::array<int, 256>& least = *known;
    const auto leastAdvance = [&](QChar c) {
        if (c.unicode() >= least.size()) {
            return LeastAdvance(c, metrics);
        }
        int& measured = least[c.unicode()];
        if (measured < 0) {
            measured = LeastAdvance(c, metrics);
        }
        return measured;
    };
    QString visible;
    qsizetype line = 0; // the layout's line of the part at `lineStart`
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < text.size() && !IsLayoutLineBreak(text[lineEnd])) {
            ++lineEnd;
        }
        qsizetype keep = lineEnd - lineStart;
        qint64 advance = 0;
        for (qsizetype i = lineStart; i < lineStart + keep; ++i) {
            advance += leastAdvance(text[i]);
            if (advance > width) {
                const qsizetype filled = i - lineStart + 1;
                keep = std::min(keep, filled + kSpare + filled / kSpareShare);
                break;
            }
        }
        if (lineStart == 0 && lineEnd == text.size() && keep == text.size()) {
            return text; // one line that fits: nothing to cut
        }
        visible += QStringView(text).mid(lineStart, keep);
        if (lineEnd == text.size()) {
            break;
        }
        visible += text[lineEnd];
        if (++line >= shownLines) {
            break;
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
    // A cell shows the first lines of a taller text unless it aligns the
    // text to its bottom.
    if (option->textElideMode == Qt::ElideRight &&
        !option->features.testFlag(QStyleOptionViewItem::WrapText) &&
        !option->displayAlignment.testFlag(Qt::AlignBottom)) {
        if (!IsSameFont(option->font, FLeastFont)) {
            FLeastFont = option->font;
            FLeast.fill(-1);
        }
        option->text = VisiblePart(option->text, option->fontMetrics, option->rect.width(),
                                   option->rect.height(), &FLeast);
    }
}

const QString& TDataTextDelegate::FontKey(const QFont& font) const {
    if (FLastFontKey.isEmpty() || !IsSameFont(font, FLastFont)) {
        FLastFont = font;
        FLastFontKey = font.key();
    }
    return FLastFontKey;
}

const QStaticText& TDataTextDelegate::LaidOut(const QStyleOptionViewItem& option, int width) const {
    TLayoutKey key{option.text, FontKey(option.font), width};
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

bool TDataTextDelegate::DrawPicture(QPainter* painter, const QStyleOptionViewItem& cell,
                                    QStyle* style) const {
    // The picture is drawn pixel for pixel where the style would draw: only
    // into an image (a widget's painter draws into its window's image),
    // moved by whole pixels, at a device pixel ratio of 1, plainly over what
    // is there.
    const QPaintEngine* engine = painter->paintEngine();
    const QPaintDevice* device = engine != nullptr ? engine->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image || cell.rect.isEmpty()) {
        return false;
    }
    const auto* target = static_cast<const QImage*>(device);
    const QTransform transform = painter->deviceTransform();
    if (transform.type() > QTransform::TxTranslate || target->devicePixelRatio() != 1.0 ||
        transform.dx() != qRound(transform.dx()) || transform.dy() != qRound(transform.dy()) ||
        painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        return false;
    }
    // Under a plain cell lies the list's background: its base colour.
    const QBrush base = cell.palette.brush(QPalette::Base);
    if (base.style() != Qt::SolidPattern || !base.isOpaque() ||
        cell.backgroundBrush.style() != Qt::NoBrush) {
        return false;
    }
    TPictureKey key{cell.text, CellStyle(cell), static_cast<int>(cell.palette.currentColorGroup()),
                    static_cast<int>(target->format()), static_cast<int>(painter->renderHints())};
    auto found = FPictures.constFind(key);
    if (found == FPictures.cend()) {
        QImage picture(cell.rect.size(), target->format());
        if (FPictureBytes + picture.sizeInBytes() > kPictureBytes) {
            FPictures.clear();
            FPictureBytes = 0;
        }
        FPictureBytes += picture.sizeInBytes();
        picture.fill(base.color());
        QPainter drawer(&picture);
        drawer.setRenderHints(painter->renderHints());
        drawer.setFont(painter->font());
        QStyleOptionViewItem at = cell;
        at.rect.moveTo(0, 0);
        DrawRawCell(&drawer, at, style);
        drawer.end();
        found = FPictures.insert(std::move(key), std::move(picture));
    }
    painter->drawImage(cell.rect.topLeft(), *found);
    return true;
}

bool TDataTextDelegate::DrawsAlikeUnmerged(const QString& text, const QFont& font) const {
    if (!IsSameFont(font, FMergedFont)) {
        FMergedFont = font;
        FUnmergedFont = font;
        FUnmergedFont.setStyleStrategy(
            QFont::StyleStrategy(font.styleStrategy() | QFont::NoFontMerging));
        const QFontMetrics merged(font);
        const QFontMetrics alone(FUnmergedFont);
        for (int c = 0; c < static_cast<int>(FDrawnAlike.size()); ++c) {
            FDrawnAlike[c] = alone.inFont(QChar(c)) || !merged.inFont(QChar(c));
        }
        // Elided lines end with an ellipsis; without merging it must come
        // from the font itself too.
        FUnmergedUsable = !(font.styleStrategy() & QFont::NoFontMerging) &&
                          alone.inFont(QChar(0x2026)) && merged.inFont(QChar(0x2026));
    }
    if (!FUnmergedUsable) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Line separators are never looked up in other fonts.
        if (u < FDrawnAlike.size() ? !FDrawnAlike[u] : !IsLayoutLineBreak(c)) {
            return false;
        }
    }
    return true;
}

bool TDataTextDelegate::DrawRawCell(QPainter* painter, const QStyleOptionViewItem& cell,
                                    QStyle* style) const {
    if (!DrawsAlikeUnmerged(cell.text, cell.font)) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        return false;
    }
    QStyleOptionViewItem unmerged = cell;
    unmerged.font = FUnmergedFont;
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, cell.widget) + 1;
    if (!FTextPainter.Prepare(unmerged, margin, FPlacedLines)) {
        style->drawControl(QStyle::CE_ItemViewItem, &unmerged, painter, cell.widget);
        return false;
    }
    // The background as the style draws it, then the text as it draws it.
    QStyleOptionViewItem frame = unmerged;
    frame.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &frame, painter, cell.widget);
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setPen(cell.palette.color(TextGroup(cell.state), QPalette::Text));
    FTextPainter.Draw(painter, FPlacedLines);
    painter->restore();
    return true;
}

TDataTextDelegate::TCellStyle TDataTextDelegate::CellStyle(const QStyleOptionViewItem& cell) const {
    return {FontKey(cell.font),
            cell.rect.size(),
            cell.palette.cacheKey(),
            static_cast<int>(cell.state),
            static_cast<int>(cell.displayAlignment),
            static_cast<int>(cell.direction)};
}

TDataTextDelegate::TLook TDataTextDelegate::FrameLook(const QStyleOptionViewItem& cell) const {
    if (!IsPlainTextCell(cell) || cell.backgroundBrush.style() != Qt::NoBrush) {
        return {};
    }
    TLook look;
    look.Kind = TLook::CutText;
    look.Style = CellStyle(cell);
    look.Features = static_cast<int>(cell.features);
    look.DecorationSelected = cell.showDecorationSelected;
    return look;
}

TDataTextDelegate::TLook
TDataTextDelegate::LookOf(const QStyleOptionViewItem& cell,
                          const std::vector<TCellTextPainter::TPlacedLine>* drawn) const {
    TLook look = FrameLook(cell);
    if (look.Kind == TLook::Unknown) {
        return look;
    }
    look.Text = cell.text;
    // A cell of raw bytes drawn from line layouts shows only the lines placed
    // (and its background, which does not depend on the text), as paint()
    // draws it.
    if (drawn == nullptr && !(cell.state & kMarked) && !IsPrintableAscii(cell.text) &&
        DrawsAlikeUnmerged(cell.text, cell.font)) {
        QStyleOptionViewItem unmerged = cell;
        unmerged.font = FUnmergedFont;
        const QWidget* widget = cell.widget;
        const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        if (FTextPainter.Prepare(unmerged, margin, FLookLines)) {
            drawn = &FLookLines;
        }
    }
    if (drawn != nullptr) {
        look.Kind = TLook::ShownLines;
        look.Text.clear();
        for (const TCellTextPainter::TPlacedLine& line : *drawn) {
            look.Text += line.Line->Layout.text();
        }
        if (!drawn->empty()) {
            look.TextAt = drawn->front().At - QPointF(cell.rect.topLeft());
        }
    }
    return look;
}

void TDataTextDelegate::KeepDrawn(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QStyleOptionViewItem& cell, const QModelIndex& index,
                                  const std::vector<TCellTextPainter::TPlacedLine>* drawn) const {
    // Only the cells of one row are kept.
    for (auto it = FDrawn.begin(); it != FDrawn.end();) {
        const bool sameRow = it->Index.isValid() && it->Index.model() == index.model() &&
                             it->Index.row() == index.row() && it->Index.parent() == index.parent();
        it = sameRow ? std::next(it) : FDrawn.erase(it);
    }
    // Only a cell drawn whole into the window's own image counts: a partly
    // drawn one keeps pixels of earlier drawings, and one drawn elsewhere
    // (rendered into a picture) is not on the screen.
    const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
    QBackingStore* store = view != nullptr ? view->viewport()->backingStore() : nullptr;
    const QPaintEngine* engine = painter->paintEngine();
    const QTransform transform = painter->deviceTransform();
    bool whole = store != nullptr && engine != nullptr && painter->device() == view->viewport() &&
                 engine->paintDevice() == store->paintDevice() &&
                 transform.type() <= QTransform::TxTranslate;
    if (whole) {
        QRegion missing(transform.mapRect(option.rect));
        if (!engine->systemClip().isEmpty()) {
            missing -= engine->systemClip();
        }
        if (painter->hasClipping()) {
            missing -= transform.map(painter->clipRegion());
        }
        whole = missing.isEmpty();
    }
    if (!whole) {
        FDrawn.remove(index.column());
        return;
    }
    TDrawnCell kept{QPersistentModelIndex(index), option, LookOf(cell, drawn), {}};
    // The lines that settle the look, as the whole text begins with them.
    const int settled = drawn != nullptr ? FTextPainter.SettledLines() : -1;
    if (settled > 0) {
        QStyleOptionViewItem uncut = option;
        QStyledItemDelegate::initStyleOption(&uncut, index);
        qsizetype end = -1;
        for (int line = 0; line < settled && end + 1 < uncut.text.size(); ++line) {
            end = uncut.text.indexOf(QChar::LineSeparator, end + 1);
            if (end < 0) {
                break;
            }
        }
        if (end >= 0) {
            kept.Settled = uncut.text.left(end + 1);
        }
    }
    FDrawn.insert(index.column(), std::move(kept));
}

bool TDataTextDelegate::ShowsAsDrawn(const QModelIndex& index, const QRect& rect) const {
    const auto found = FDrawn.constFind(index.column());
    if (found == FDrawn.cend() || found->Index != index || found->Option.rect != rect ||
        found->Look.Kind == TLook::Unknown ||
        index.row() + 1 != index.model()->rowCount(index.parent())) {
        return false;
    }
    QStyleOptionViewItem cell = found->Option;
    if (!found->Settled.isEmpty()) {
        // A text that still begins with the lines that settled its look, and
        // goes on with characters drawn the same way, looks the same in a cell
        // that looks the same otherwise.
        QStyledItemDelegate::initStyleOption(&cell, index);
        if (cell.text.startsWith(found->Settled) &&
            !QStringView(cell.text)
                 .mid(found->Settled.size())
                 .contains(QChar::ParagraphSeparator) &&
            DrawsAlikeUnmerged(cell.text.mid(found->Settled.size()), cell.font)) {
            TLook look = FrameLook(cell);
            look.Kind = found->Look.Kind;
            look.Text = found->Look.Text;
            look.TextAt = found->Look.TextAt;
            return look == found->Look;
        }
        cell = found->Option;
    }
    initStyleOption(&cell, index);
    return LookOf(cell) == found->Look;
}

QSize TDataTextDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    if (index.data(Qt::SizeHintRole).isValid()) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    if (cell.features & ~QStyleOptionViewItem::ViewItemFeatures(QStyleOptionViewItem::HasDisplay |
                                                                QStyleOptionViewItem::WrapText)) {
        return QStyledItemDelegate::sizeHint(option, index);
    }
    TLayoutKey key{cell.text, FontKey(cell.font), cell.rect.width(),
                   static_cast<int>(cell.features) | (cell.textElideMode << 8) |
                       (static_cast<int>(cell.displayAlignment) << 12)};
    const auto found = FSizes.constFind(key);
    if (found != FSizes.cend()) {
        return *found;
    }
    if (FSizes.size() >= kSizeLimit) {
        FSizes.clear();
    }
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), widget);
    return *FSizes.insert(std::move(key), size);
}

void TDataTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The last row is the one that grows while data arrive.
    const bool growing = index.row() + 1 == index.model()->rowCount(index.parent());
    const QWidget* widget = cell.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    if (!IsPlainTextCell(cell) || (cell.state & kMarked)) {
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        if (growing) {
            KeepDrawn(painter, option, cell, index, nullptr);
        }
        return;
    }
    if (!IsPrintableAscii(cell.text)) {
        // The growing row's picture would seldom be drawn twice.
        if (growing) {
            KeepDrawn(painter, option, cell, index,
                      DrawRawCell(painter, cell, style) ? &FPlacedLines : nullptr);
        } else if (!DrawPicture(painter, cell, style)) {
            DrawRawCell(painter, cell, style);
        }
        return;
    }
    if (growing) {
        KeepDrawn(painter, option, cell, index, nullptr);
    }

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
    const QPalette::ColorGroup group = TextGroup(cell.state);
    painter->save();
    painter->setClipRect(cell.rect);
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(
        group, cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(placed.topLeft(), text);
    painter->restore();
}
