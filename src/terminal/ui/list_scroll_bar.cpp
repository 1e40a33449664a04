/*
 * Decides on a slider change whether to repaint now, later or not at all. paintEvent records how
 * the bar looked and when, and sliderChange compares the present look with that record; a repaint
 * put off waits in a single-shot timer, which paintEvent stops because the paint has done its
 * work.
 */
#include "terminal/ui/list_scroll_bar.h"

#include <QStyleOptionSlider>

TListScrollBar::TListScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    FRepaintTimer.setSingleShot(true);
    connect(&FRepaintTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TListScrollBar::TLooks TListScrollBar::Looks() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    TLooks looks;
    looks.Rect = option.rect;
    looks.State = static_cast<int>(option.state);
    looks.Active = static_cast<int>(option.activeSubControls);
    looks.Empty = option.minimum == option.maximum;
    looks.Palette = option.palette.cacheKey();
    const QStyle::SubControl parts[] = {QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove,
                                        QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage,
                                        QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine};
    for (int i = 0; i < 6; ++i) {
        looks.Parts[i] = style()->subControlRect(QStyle::CC_ScrollBar, &option, parts[i], this);
    }
    return looks;
}

void TListScrollBar::sliderChange(SliderChange change) {
    // A scroll bar that shows itself for a moment on a change repaints as usual.
    const bool transient = style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this);
    // Before the first paint there is no recorded look to compare with and FSincePaint has not
    // been started, so the base class decides.
    if (change == SliderStepsChange || transient || !FHasPainted) {
        QScrollBar::sliderChange(change);
        return;
    }
    if (Looks() == FPainted) {
        // The bar is back to what the screen shows, so a waiting repaint has nothing left to do.
        FRepaintTimer.stop();
        return;
    }
    // A new range comes with new rows; scrolling to the newest row after it
    // goes with it. Any other change is the user's.
    const bool byRows =
        change == SliderRangeChange || (FRepaintTimer.isActive() && value() == maximum());
    const qint64 since = FSincePaint.elapsed();
    if (!byRows || isSliderDown() || since >= RepaintMs) {
        FRepaintTimer.stop();
        QScrollBar::sliderChange(change);
    } else if (!FRepaintTimer.isActive()) {
        // A change 100 ms after the last paint waits another 150 ms. Further rows do not restart a
        // running timer, so a steady stream cannot put the repaint off for good.
        FRepaintTimer.start(static_cast<int>(RepaintMs - since));
    }
}

void TListScrollBar::paintEvent(QPaintEvent* event) {
    FRepaintTimer.stop();
    FSincePaint.restart();
    FPainted = Looks();
    FHasPainted = true;
    QScrollBar::paintEvent(event);
}
