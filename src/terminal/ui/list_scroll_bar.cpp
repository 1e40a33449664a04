#include "terminal/ui/list_scroll_bar.h"

#include <QStyleOptionSlider>

TListScrollBar::TListScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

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
    if (change == SliderStepsChange || transient || !FHasPainted || !(Looks() == FPainted)) {
        QScrollBar::sliderChange(change);
    }
}

void TListScrollBar::paintEvent(QPaintEvent* event) {
    FPainted = Looks();
    FHasPainted = true;
    QScrollBar::paintEvent(event);
}
