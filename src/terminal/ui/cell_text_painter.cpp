#include "terminal/ui/cell_text_painter.h"

#include "terminal/ui/same_font.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLine>
#include <QtMath>

namespace {

// Lines and elided lines kept; far more than a screen of rows holds. The
// stores start afresh when full.
constexpr qsizetype kKeptLines = 512;
// Lines are laid out unwrapped and drawn from the left: any width wider than
// a screen does.
constexpr qreal kLineWidth = 1 << 20;

// The text of each line of `text` as the layout parts it: up to and with a
// line separator; a text ending with one has an empty last line.
QStringList LayoutLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QChar::LineSeparator) {
            lines << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

} // namespace

std::shared_ptr<TCellTextPainter::TLine> TCellTextPainter::Line(const QString& text) {
    const auto found = FLines.constFind(text);
    if (found != FLines.cend()) {
        return *found;
    }
    if (FLines.size() >= kKeptLines) {
        FLines.clear();
    }
    auto laidOut = std::make_shared<TLine>(text, FFont);
    QTextLayout& layout = laidOut->Layout;
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kLineWidth);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return *FLines.insert(text, std::move(laidOut));
}

QString TCellTextPainter::Elided(const QString& text, int width) {
    const QString key = QString::number(width) + QLatin1Char(' ') + text;
    const auto found = FElided.constFind(key);
    if (found != FElided.cend()) {
        return *found;
    }
    if (FElided.size() >= kKeptLines) {
        FElided.clear();
    }
    // The longest variant: the text as it stands (raw bytes can hold the
    // character that parts length variants of a text).
    return *FElided.insert(
        key, QFontMetrics(FFont).elidedText(text, Qt::ElideRight, width, Qt::TextLongestVariant));
}

bool TCellTextPainter::Prepare(const QStyleOptionViewItem& cell, int margin,
                               std::vector<TPlacedLine>& placed) {
    placed.clear();
    FSettledLines = -1;
    const Qt::Alignment horizontal = cell.displayAlignment & Qt::AlignHorizontal_Mask;
    if (cell.direction != Qt::LeftToRight ||
        (horizontal != Qt::AlignLeft && horizontal != Qt::AlignLeading) ||
        cell.decorationPosition != QStyleOptionViewItem::Left ||
        !(cell.font.styleStrategy() & QFont::NoFontMerging) ||
        cell.text.contains(QChar::ParagraphSeparator)) {
        return false;
    }
    if (!IsSameFont(cell.font, FFont)) {
        FFont = cell.font;
        FLines.clear();
        FElided.clear();
    }
    if (cell.text.isEmpty()) {
        return true;
    }

    // The lines of the text, laid out when needed: the lines drawn, and the
    // lines the text's width is measured from. A growing row grows in lines
    // that are neither, so it lays out nothing new while what it shows stays.
    const QStringList source = LayoutLines(cell.text);
    const int count = static_cast<int>(source.size());
    std::vector<std::shared_ptr<TLine>> layouts(static_cast<size_t>(count));
    const auto lineOf = [&](int i) {
        std::shared_ptr<TLine>& line = layouts[static_cast<size_t>(i)];
        if (!line) {
            line = Line(source[i]);
        }
        return line->Layout.lineAt(0);
    };
    // Lines of one font without merging are all as high; every line laid
    // out is checked to be.
    const qreal height = lineOf(0).height();
    // The text's width places it only when the style shows no decoration as
    // selected, and then no more than the cell's width: once a line is that
    // wide, the other lines' widths change nothing.
    qreal widest = 0;
    int measured = 0; // lines the width was measured from
    if (!cell.showDecorationSelected) {
        for (; measured < count && qCeil(widest) + 2 * margin < cell.rect.width(); ++measured) {
            widest = std::max(widest, lineOf(measured).naturalTextWidth());
        }
    }

    // The text's area: the whole cell, or the text's own size placed in it
    // by the alignment when the style shows no decoration as selected.
    const QSize size(qCeil(widest) + 2 * margin, qCeil(height * count));
    // More lines, or wider ones, leave an area that fills the cell as it is.
    const bool fillsCell = cell.showDecorationSelected || (size.width() >= cell.rect.width() &&
                                                           size.height() >= cell.rect.height());
    const QRect area = cell.showDecorationSelected
                           ? cell.rect
                           : QStyle::alignedRect(cell.direction, cell.displayAlignment,
                                                 size.boundedTo(cell.rect.size()), cell.rect);
    const QRect textRect = area.adjusted(margin, 0, -margin, 0);

    // Centred text taller than the area is laid out down to the line after
    // the last one that fits (which is elided).
    const bool fromTop = cell.displayAlignment.testFlag(Qt::AlignVCenter);
    int lastVisible = -1;
    int laidOut = count;
    if (fromTop && textRect.height() > 0) {
        qreal down = 0;
        for (int i = 0; i < count; ++i) {
            down += height;
            if (down + height > textRect.height()) {
                if (i + 1 < count) {
                    lastVisible = i;
                    laidOut = i + 2;
                } else {
                    laidOut = i + 1;
                }
                break;
            }
        }
    }
    // Centred text taller than the cell draws its lines down to the last
    // visible one, whatever follows the line after it.
    if (fillsCell && lastVisible >= 0 && measured <= lastVisible + 1) {
        FSettledLines = lastVisible + 1;
    }
    const int positioned = lastVisible >= 0 ? lastVisible + 1 : laidOut;
    const qreal boundingHeight = height * (positioned - 1) + qCeil(height);
    const QRect layoutRect =
        QStyle::alignedRect(Qt::LayoutDirectionAuto, cell.displayAlignment,
                            QSize(textRect.width(), qRound(boundingHeight)), textRect);
    QPointF position(textRect.x(), layoutRect.top());

    // The text drawn: lines as they are, elided where too wide, and the last
    // shown line with an ellipsis when less than half of the next one shows.
    QString shown;
    qreal down = 0;
    for (int i = 0; i < laidOut; ++i) {
        down += height;
        if (down + layoutRect.top() <= textRect.top()) {
            position.ry() += height;
            continue;
        }
        // The last visible line is elided with an ellipsis whatever its
        // width: it needs no layout of its own.
        bool endsShown = lastVisible == i;
        const bool tooWide = !endsShown && lineOf(i).naturalTextWidth() > textRect.width();
        if (!tooWide && i + 1 < laidOut) {
            const int nextHeight = static_cast<int>(down + height / 2);
            if (nextHeight + layoutRect.top() > textRect.height() + textRect.top()) {
                endsShown = true;
            }
        }
        QString text = source[i];
        if (tooWide || endsShown) {
            if (endsShown) {
                if (text.endsWith(QChar::LineSeparator)) {
                    text.chop(1);
                }
                text += QChar(0x2026);
            }
            shown += Elided(text, textRect.width());
            if (i < laidOut - 1 && !shown.endsWith(QChar::LineSeparator)) {
                shown += QChar::LineSeparator;
            }
        } else {
            shown += text;
        }
        if (down + layoutRect.top() >= textRect.bottom() ||
            (lastVisible >= 0 && lastVisible == i)) {
            break;
        }
    }

    for (const auto& line : layouts) {
        if (line && line->Layout.lineAt(0).height() != height) {
            FSettledLines = -1;
            return false;
        }
    }
    const QStringList drawn = LayoutLines(shown);
    placed.reserve(static_cast<size_t>(drawn.size()));
    for (qsizetype k = 0; k < drawn.size(); ++k) {
        auto line = Line(drawn[k]);
        if (line->Layout.lineAt(0).height() != height) {
            placed.clear();
            FSettledLines = -1;
            return false;
        }
        placed.push_back({std::move(line), position + QPointF(0, height * static_cast<qreal>(k))});
    }
    return true;
}

void TCellTextPainter::Draw(QPainter* painter, const std::vector<TPlacedLine>& lines) {
    for (const TPlacedLine& placed : lines) {
        TLine& line = *placed.Line;
        if (!line.Glyphs) {
            line.Glyphs = line.Layout.glyphRuns();
        }
        for (const QGlyphRun& run : *line.Glyphs) {
            painter->drawGlyphRun(placed.At, run);
        }
    }
}
