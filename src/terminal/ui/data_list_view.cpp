#include "terminal/ui/data_list_view.h"

#include "terminal/ui/data_text_delegate.h"
#include "terminal/ui/list_header.h"
#include "terminal/ui/list_scroll_bar.h"

#include <QAccessible>
#include <QHeaderView>
#include <algorithm>
#include <utility>

TDataListView::TDataListView(QWidget* parent) : QTableView(parent) {
    // Captions and rows as in a plain list: captions at the left, columns
    // that can be moved, no grid and no row captions, whole rows selected
    // one at a time, texts on one line, Tab leaving the list.
    auto* captions = new TListHeader(Qt::Horizontal, this);
    captions->setSectionsMovable(true);
    captions->setStretchLastSection(true);
    captions->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeader(captions);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setVerticalScrollBar(new TListScrollBar(Qt::Vertical, this));
    setShowGrid(false);
    setWordWrap(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setTabKeyNavigation(false);
    setHorizontalScrollMode(ScrollPerPixel);
}

void TDataListView::FollowFirstRow() {
    if (model() == nullptr || model()->rowCount(rootIndex()) == 0) {
        return;
    }
    int height = 0;
    for (int column = 0; column < model()->columnCount(rootIndex()); ++column) {
        if (!isColumnHidden(column)) {
            height =
                std::max(height, sizeHintForIndex(model()->index(0, column, rootIndex())).height());
        }
    }
    if (height > 0 && height != verticalHeader()->defaultSectionSize()) {
        verticalHeader()->setDefaultSectionSize(height);
    }
}

void TDataListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    const bool appended =
        parent == rootIndex() && model() != nullptr && end == model()->rowCount(parent) - 1;
    if (!appended) {
        FOtherChange = true;
    } else if (FAppendedFrom < 0 || start < FAppendedFrom) {
        FAppendedFrom = start;
    }
    QTableView::rowsInserted(parent, start, end);
    if (start == 0 && parent == rootIndex()) {
        FollowFirstRow();
    }
}

void TDataListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // The rows take the first row's height, which is asked again when it
    // changes; an editor and assistive tools hear of every change.
    const auto* cells = dynamic_cast<const TDataTextDelegate*>(itemDelegateForIndex(topLeft));
    const bool unseen = topLeft == bottomRight && topLeft.isValid() && cells != nullptr &&
                        topLeft.parent() == rootIndex() && topLeft.row() > 0 &&
                        state() != EditingState && indexWidget(topLeft) == nullptr &&
                        !QAccessible::isActive() &&
                        cells->ShowsAsDrawn(topLeft, visualRect(topLeft));
    if (unseen) {
        return;
    }
    QTableView::dataChanged(topLeft, bottomRight, roles);
    if (topLeft.row() == 0 && topLeft.parent() == rootIndex()) {
        FollowFirstRow();
    }
}

void TDataListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    FOtherChange = true;
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void TDataListView::reset() {
    FOtherChange = true;
    QTableView::reset();
}

QModelIndex TDataListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (cursorAction == MoveHome || cursorAction == MoveEnd) {
        modifiers |= Qt::ControlModifier;
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void TDataListView::doItemsLayout() {
    const int from = std::exchange(FAppendedFrom, -1);
    const bool onlyAppended = from >= 0 && !std::exchange(FOtherChange, false);
    FOtherChange = false;
    QWidget* area = viewport();
    if (!onlyAppended || !area->updatesEnabled()) {
        FollowFirstRow();
        QTableView::doItemsLayout();
        return;
    }
    // The rows above the new ones keep their places (a change of the rows'
    // height repaints everything when it happens): only where the new rows
    // are is repainted.
    // The header shows the columns only; they stay as they are.
    QWidget* captions = horizontalHeader()->viewport();
    const bool holdCaptions = captions->updatesEnabled();
    const QPoint scrolled(horizontalHeader()->offset(), verticalHeader()->offset());
    area->setAttribute(Qt::WA_UpdatesDisabled, true);
    if (holdCaptions) {
        captions->setAttribute(Qt::WA_UpdatesDisabled, true);
    }
    QTableView::doItemsLayout();
    area->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (holdCaptions) {
        captions->setAttribute(Qt::WA_UpdatesDisabled, false);
    }
    // At the end of the list the rows sit with the last one at the bottom; a
    // layout puts the first row shown back at the top of the list, which
    // moves the rows. What was drawn moves along.
    const int down = verticalHeader()->offset() - scrolled.y();
    const bool moved = horizontalHeader()->offset() != scrolled.x();
    if (down != 0 && !moved) {
        area->scroll(0, -down);
    }
    const QRect first = visualRect(model()->index(from, 0, rootIndex()));
    if (moved || !first.isValid()) {
        area->update();
    } else if (first.top() < area->height()) {
        area->update(QRect(0, first.top(), area->width(), area->height() - first.top()));
    }
}
