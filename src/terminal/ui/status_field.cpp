#include "terminal/ui/status_field.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace {

// Room left and right of the text, as a label in the status bar has.
constexpr int kMargin = 2;
// Widths kept; the store starts afresh when it is full.
constexpr qsizetype kWidthLimit = 1024;

} // namespace

TStatusField::TStatusField(const QString& text, QWidget* parent) : QWidget(parent), FText(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    FHintWidth = TextWidth();
}

int TStatusField::TextWidth() {
    const auto found = FWidths.constFind(FText);
    if (found != FWidths.cend()) {
        return *found;
    }
    if (FWidths.size() >= kWidthLimit) {
        FWidths.clear();
    }
    const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(FText)) + 2 * kMargin;
    FWidths.insert(FText, width);
    return width;
}

void TStatusField::SetText(const QString& text) {
    if (text == FText) {
        return;
    }
    FText = text;
    const int width = TextWidth();
    if (width > FHintWidth) {
        FHintWidth = width;
        updateGeometry();
    }
    update();
}

QSize TStatusField::sizeHint() const {
    return {FHintWidth, fontMetrics().height() + 2 * kMargin};
}

QSize TStatusField::minimumSizeHint() const {
    return sizeHint();
}

void TStatusField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect area = rect().adjusted(kMargin, 0, -kMargin, 0);
    // A text that fits is drawn as it is (eliding would give it back unchanged).
    const bool fits = TextWidth() <= width();
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fits ? FText
                          : QFontMetricsF(font()).elidedText(FText, Qt::ElideRight, area.width()));
}

void TStatusField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        FWidths.clear();
        FHintWidth = TextWidth();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}
