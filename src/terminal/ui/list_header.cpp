#include "terminal/ui/list_header.h"

#include <QEvent>

TListHeader::TListHeader(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
    connect(this, &QHeaderView::sectionCountChanged, this, &TListHeader::Forget);
    connect(this, &QHeaderView::sortIndicatorChanged, this, &TListHeader::Forget);
    // A hidden or shown section changes which captions are measured.
    connect(this, &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
        if ((oldSize == 0) != (newSize == 0)) {
            Forget();
        }
    });
}

QSize TListHeader::sizeHint() const {
    if (!FHint.isValid()) {
        FHint = QHeaderView::sizeHint();
    }
    return FHint;
}

void TListHeader::setModel(QAbstractItemModel* model) {
    for (const QMetaObject::Connection& connection : FModelConnections) {
        disconnect(connection);
    }
    FModelConnections.clear();
    Forget();
    QHeaderView::setModel(model);
    if (model == nullptr) {
        return;
    }
    FModelConnections = {
        connect(model, &QAbstractItemModel::headerDataChanged, this, &TListHeader::Forget),
        connect(model, &QAbstractItemModel::modelReset, this, &TListHeader::Forget),
        connect(model, &QAbstractItemModel::layoutChanged, this, &TListHeader::Forget)};
}

bool TListHeader::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
        Forget();
        break;
    default:
        break;
    }
    return QHeaderView::event(event);
}
