#pragma once

#include <QHeaderView>
#include <QList>

// The data list's column captions. The list lays out its header with every
// new row: a header then measures every caption again, and one with a
// stretched section fits its sections to its width a moment later and
// repaints all captions, though nothing moved. This one keeps its size until
// something it is measured from changes (the captions, their number, the
// font, the style or the sort indicator), fits its sections at once, and
// repaints only when a section's size changed.
class TListHeader : public QHeaderView {
public:
    explicit TListHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel* model) override;
    void updateGeometries() override;

protected:
    bool event(QEvent* event) override;

private:
    void Forget() { FHint = QSize(); }

    mutable QSize FHint;
    QList<QMetaObject::Connection> FModelConnections;
};
