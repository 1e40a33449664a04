#pragma once

#include <QTableView>

// The data list: a table of rows under column captions, every row as high as
// the first one. Rows are only ever appended while data arrive, and the list
// scrolls to the newest. A new row does not lay the rows already there out
// again, as a tree list does for each new row.
// After rows were only appended, the list repaints only where the new rows
// are, and scrolling to them moves what is already drawn instead of drawing
// it again.
//
// A row of raw bytes mostly grows in lines its cell does not show: such
// growth of the last row repaints nothing.
//
// Its vertical scroll bar repaints only when it looks different, and follows
// arriving rows a little later; its header keeps its measured size and
// repaints only when a column got another size.
class TDataListView : public QTableView {
public:
    explicit TDataListView(QWidget* parent = nullptr);

    void doItemsLayout() override;
    void reset() override;

protected:
    // A change of the growing last row that its cell does not show (its
    // delegate tells) repaints nothing.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    // Home and End go to the first and the last row, as in a list.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    // Gives every row the height the first row asks for.
    void FollowFirstRow();

    // The first row appended since the last layout; -1 when none was.
    int FAppendedFrom = -1;
    // Since the last layout rows were inserted elsewhere or removed, or the
    // model was reset.
    bool FOtherChange = false;
};
