#include "terminal/ui/list_header.h"

#include <QEvent>
#include <QList>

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

void TListHeader::updateGeometries() {
    QHeaderView::updateGeometries();
    // Sections fitted to the contents of the list wait until the list is
    // laid out; those are left to the header's own, later fitting.
    bool stretches = stretchLastSection();
    for (int i = 0; i < count(); ++i) {
        const ResizeMode mode = sectionResizeMode(i);
        if (mode == ResizeToContents) {
            return;
        }
        stretches = stretches || mode == Stretch;
    }
    if (!stretches) {
        return;
    }
    // The sections are fitted now instead of a moment later. Fitting repaints
    // every caption; that is held back, and the captions are repainted only
    // when a section got another size.
    QList<int> sizes;
    for (int i = 0; i < count(); ++i) {
        sizes << sectionSize(i);
    }
    QWidget* area = viewport();
    const bool hold = area->updatesEnabled();
    if (hold) {
        area->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    resizeSections();
    if (hold) {
        area->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    bool changed = count() != sizes.size();
    for (int i = 0; !changed && i < count(); ++i) {
        changed = sectionSize(i) != sizes[i];
    }
    if (changed) {
        area->update();
    }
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
