#include "terminal/ui/data_list_view.h"

#include "terminal/ui/data_text_delegate.h"
#include "terminal/ui/list_header.h"
#include "terminal/ui/list_scroll_bar.h"

#include <QAccessible>
#include <QHeaderView>
#include <utility>

TDataListView::TDataListView(QWidget* parent) : QTreeView(parent) {
    setHeader(new TListHeader(Qt::Horizontal, this));
    setVerticalScrollBar(new TListScrollBar(Qt::Vertical, this));
}

void TDataListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    const bool appended = !parent.isValid() && model() != nullptr && end == model()->rowCount() - 1;
    if (!appended) {
        FOtherChange = true;
    } else if (FAppendedFrom < 0 || start < FAppendedFrom) {
        FAppendedFrom = start;
    }
    QTreeView::rowsInserted(parent, start, end);
}

void TDataListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // The rows take the first row's height, which the list asks again; an
    // editor and assistive tools hear of every change.
    const auto* cells = dynamic_cast<const TDataTextDelegate*>(itemDelegateForIndex(topLeft));
    const bool unseen = topLeft == bottomRight && topLeft.isValid() && cells != nullptr &&
                        !topLeft.parent().isValid() && topLeft.row() > 0 && uniformRowHeights() &&
                        state() != EditingState && indexWidget(topLeft) == nullptr &&
                        !QAccessible::isActive() &&
                        cells->ShowsAsDrawn(topLeft, visualRect(topLeft));
    if (!unseen) {
        QTreeView::dataChanged(topLeft, bottomRight, roles);
    }
}

void TDataListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    FOtherChange = true;
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void TDataListView::reset() {
    FOtherChange = true;
    QTreeView::reset();
}

void TDataListView::doItemsLayout() {
    const int from = std::exchange(FAppendedFrom, -1);
    const bool onlyAppended = from >= 0 && !std::exchange(FOtherChange, false);
    FOtherChange = false;
    QWidget* area = viewport();
    if (!onlyAppended || !area->updatesEnabled()) {
        QTreeView::doItemsLayout();
        return;
    }
    // The rows above the new ones keep their places (a change of the rows'
    // height repaints everything when it happens): only where the new rows
    // are is repainted.
    // The header shows the columns only; they stay as they are.
    QWidget* captions = header()->viewport();
    const bool holdCaptions = captions->updatesEnabled();
    area->setAttribute(Qt::WA_UpdatesDisabled, true);
    if (holdCaptions) {
        captions->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    QTreeView::doItemsLayout();
    area->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (holdCaptions) {
        captions->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    const QRect first = visualRect(model()->index(from, 0));
    if (!first.isValid()) {
        area->update();
    } else if (first.top() < area->height()) {
        area->update(QRect(0, first.top(), area->width(), area->height() - first.top()));
    }
}
