#pragma once

#include <QElapsedTimer>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

// The data list's scroll bar. Its range grows with every new row; a scroll
// bar repaints at every change all the same, and its gradients cost more
// than the new row. This one repaints on a change of range or value only
// when it then looks different from what it last painted, and a change that
// rows arriving bring (a new range, and scrolling to the newest row after it)
// at most every RepaintMs: the bar follows the list a little later, the list
// itself shows the rows at once. A change the user makes (dragging the
// slider, scrolling the list away from the newest row) repaints at once.
class TListScrollBar : public QScrollBar {
public:
    static constexpr int RepaintMs = 250;

    explicit TListScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Everything the style draws the scroll bar from.
    struct TLooks {
        QRect Rect;
        int State = 0;
        int Active = 0;
        bool Empty = false;
        qint64 Palette = 0;
        QRect Parts[6];
        bool operator==(const TLooks&) const = default;
    };
    TLooks Looks() const;

    TLooks FPainted;
    bool FHasPainted = false;
    QElapsedTimer FSincePaint;
    // A repaint held back until RepaintMs after the last one.
    QTimer FRepaintTimer;
};
