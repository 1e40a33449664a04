#pragma once

#include <QScrollBar>
#include <QStyle>

// The data list's scroll bar. Its range grows with every new row, mostly
// without moving its slider by a pixel; a scroll bar repaints at every
// change all the same, and its gradients cost more than the new row. This
// one repaints on a change of range or value only when it then looks
// different from what it last painted.
class TListScrollBar : public QScrollBar {
public:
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
};
