/*
 * Paints the label's text itself, cut to the present width, and puts the tooltip together when it
 * is asked for. text() stays whole and is measured anew each time, so resizing leaves nothing to
 * refresh.
 */
#include "windows/elided_label.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

TElidedLabel::TElidedLabel(QWidget* AParent) : QLabel(AParent) {}

TElidedLabel::TElidedLabel(const QString& AText, QWidget* AParent) : QLabel(AText, AParent) {}

void TElidedLabel::SetHint(const QString& AHint) {
    FHint = AHint;
    setToolTip(AHint);
}

bool TElidedLabel::IsElided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize TElidedLabel::minimumSizeHint() const {
    // Layouts take this as the lower limit, so only the height holds them back.
    return {0, QLabel::minimumSizeHint().height()};
}

QString TElidedLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void TElidedLabel::paintEvent(QPaintEvent* /*AEvent*/) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, ShownText());
}

bool TElidedLabel::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ToolTip) {
        QString tip = FHint;
        if (IsElided()) {
            tip = tip.isEmpty() ? text() : tip + "\n" + text();
        }
        // Set before QLabel handles the event and shows it. Starting from FHint each time keeps
        // the text from piling up.
        setToolTip(tip);
    }
    return QLabel::event(AEvent);
}
