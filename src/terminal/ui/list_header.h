#pragma once

#include <QHeaderView>
#include <QList>

// The data list's column captions. The list asks for the header's size at
// every layout, that is with every new row, and a header measures every
// caption again for it. This one keeps its size until something it is
// measured from changes: the captions, their number, the font, the style or
// the sort indicator.
class TListHeader : public QHeaderView {
public:
    explicit TListHeader(Qt::Orientation orientation, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setModel(QAbstractItemModel* model) override;

protected:
    bool event(QEvent* event) override;

private:
    void Forget() { FHint = QSize(); }

    mutable QSize FHint;
    QList<QMetaObject::Connection> FModelConnections;
};
