#include "terminal/core/row_model.h"
#include "terminal/terminal_test_support.h"
#include "terminal/ui/data_list_view.h"
#include "terminal/ui/data_text_delegate.h"
#include "terminal/ui/list_header.h"
#include "terminal/ui/list_scroll_bar.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleOptionSlider>
#include <gtest/gtest.h>
#include <random>

namespace {

// Lets the list lay itself out and paint what is due.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// What the window shows on the screen.
QImage Screen(QWidget& window) {
    return window.screen()->grabWindow(window.winId()).toImage();
}

// The list and its captions on the screen look as they do when they are
// drawn again as a whole.
bool LooksAsRepainted(TDataListView& view) {
    const QImage shown = Screen(view);
    view.viewport()->repaint();
    view.horizontalHeader()->viewport()->repaint();
    return shown == Screen(view);
}

// Paint events a widget receives.
class TPaintCounter : public QObject {
public:
    explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The list set up as the window sets it up: rows of one height, the cell
// text delegate, the message column taking the room the others leave.
void ShowLikeTheWindow(TDataListView& view, TRowModel& rows) {
    view.setModel(&rows);
    view.setItemDelegate(new TDataTextDelegate(&view));
    view.horizontalHeader()->setStretchLastSection(false);
    view.horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
}

// While rows are appended, grow and scroll into view (and while the first
// row grows taller, which moves every row), the list on the screen always
// looks as it does when it is drawn again as a whole.
TEST(DataListViewTest, ScreenMatchesAWholeRepaintWhileRowsAreAppended) {
    for (const bool scrolls : {true, false}) {
        SCOPED_TRACE(scrolls);
        TRowModel rows;
        TDataListView view;
        ShowLikeTheWindow(view, rows);
        view.resize(420, 240);
        QObject::connect(&rows, &TRowModel::RowAdded, [&] {
            if (scrolls) {
                view.scrollToBottom();
            }
        });
        view.show();
        Settle();

        std::mt19937 random(7);
        TJoinRules rules;
        rules.ByByte = false;
        rules.MaxLength = 40;
        QDateTime time = QDateTime::currentDateTimeUtc();
        // Adds pieces (a pause before each) and lets the list show them.
        const auto add = [&](const QList<QPair<QByteArray, int>>& pieces, int step) {
            for (const auto& [data, pauseMs] : pieces) {
                time = time.addMSecs(pauseMs);
                rows.AddPiece(true, data, time, rules);
            }
            rows.UpdateView();
            Settle();
            return LooksAsRepainted(view) ? testing::AssertionSuccess()
                                          : testing::AssertionFailure() << "piece " << step;
        };
        // The first row (raw bytes with line feeds) grows taller, and so do
        // all rows, once as it grows alone and once together with a new row.
        rules.NewRowForm = TDataForm::Ascii;
        ASSERT_TRUE(add({{"A\nB", 0}}, 0));
        ASSERT_TRUE(add({{"\nC", 5}}, 1));
        const int before = view.visualRect(rows.index(0, 0)).height();
        ASSERT_TRUE(add({{"\nD\nE", 5}, {"F", 80}}, 2));
        ASSERT_GT(view.visualRect(rows.index(1, 0)).height(), before);
        rules.NewRowForm = TDataForm::Hex;
        for (int i = 3; i < 120; ++i) {
            QByteArray data(static_cast<int>(random() % 12 + 1), Qt::Uninitialized);
            for (char& c : data) {
                c = static_cast<char>('A' + random() % 26);
            }
            // Now and then a new row.
            ASSERT_TRUE(add({{data, random() % 4 == 0 ? 80 : 5}}, i));
        }
        EXPECT_GT(rows.Count(), 20);
        // A wider list stretches the message column and its caption.
        const int width = view.horizontalHeader()->sectionSize(3);
        view.resize(520, 240);
        Settle();
        EXPECT_GT(view.horizontalHeader()->sectionSize(3), width);
        EXPECT_TRUE(LooksAsRepainted(view));
        // A wider first column narrows it again.
        const int wide = view.horizontalHeader()->sectionSize(3);
        view.setColumnWidth(0, view.horizontalHeader()->sectionSize(0) + 40);
        Settle();
        EXPECT_EQ(view.horizontalHeader()->sectionSize(3), wide - 40);
        EXPECT_TRUE(LooksAsRepainted(view));
    }
}

// The last row, of raw bytes in cells three lines high, grows in random
// pieces: in lines its cell shows and in lines it does not, in lines wider
// and narrower than the cell. Growth that does not show repaints nothing;
// after every piece the screen shows what a whole repaint shows.
TEST(DataListViewTest, GrowthOfTheLastRowRepaintsOnlyWhenItShows) {
    TRowModel rows;
    TDataListView view;
    ShowLikeTheWindow(view, rows);
    for (const auto& [column, width] : {std::pair(0, 50), std::pair(1, 90), std::pair(2, 90)}) {
        view.setColumnWidth(column, width);
    }
    view.resize(620, 300);
    QObject::connect(&rows, &TRowModel::RowAdded, [&] { view.scrollToBottom(); });
    view.show();
    Settle();
    TPaintCounter paints(view.viewport());

    std::mt19937 random(11);
    TJoinRules rules;
    rules.ByByte = false;
    rules.MaxLength = 100000;
    rules.NewRowForm = TDataForm::Ascii;
    QDateTime time = QDateTime::currentDateTimeUtc();
    // The first row makes every row three lines high.
    rows.AddPiece(true, "A\nB\nC", time, rules);
    int unseen = 0;
    int seen = 0;
    for (int step = 0; step < 240; ++step) {
        QByteArray data(static_cast<int>(random() % 24 + 1), Qt::Uninitialized);
        // Short lines in some rows, lines wider than the cell in others.
        const unsigned lineFeeds = (step / 40) % 2 == 0 ? 6 : 60;
        for (char& c : data) {
            c = random() % lineFeeds == 0 ? '\n' : static_cast<char>(random() & 0xFF);
        }
        // Now and then a new row.
        time = time.addMSecs(step % 20 == 0 ? 80 : 5);
        rows.AddPiece(true, data, time, rules);
        const int before = paints.Count;
        rows.UpdateView();
        Settle();
        (paints.Count == before ? unseen : seen) += 1;
        ASSERT_TRUE(LooksAsRepainted(view)) << "piece " << step;
    }
    EXPECT_GT(unseen, 100);
    EXPECT_GT(seen, 20);

    // A cell drawn in part (its upper half, after the row grew in lines it
    // shows) is not taken as drawn: its lower half still shows the row as it
    // was.
    time = time.addMSecs(80);
    rows.AddPiece(true, "a", time, rules);
    rows.UpdateView();
    Settle();
    rows.AddPiece(true, "bcdefgh\nijklmno\npqrstuv\nwxyz", time.addMSecs(5), rules);
    const QRect cell = view.visualRect(rows.index(rows.Count() - 1, 3));
    view.viewport()->repaint(cell.adjusted(0, 0, 0, -cell.height() / 2));
    rows.UpdateView();
    Settle();
    EXPECT_TRUE(LooksAsRepainted(view));
}

// The keys move through the rows as in a list: Home and End go to the first
// and the last row (not to the first and last column), Down to the next row.
TEST(DataListViewTest, HomeAndEndGoToTheFirstAndLastRow) {
    TRowModel rows;
    TDataListView view;
    ShowLikeTheWindow(view, rows);
    view.resize(620, 300);
    TJoinRules rules;
    rules.ByByte = false;
    QDateTime time = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 30; ++i) {
        time = time.addSecs(1);
        rows.AddPiece(true, QByteArray(4, static_cast<char>('a' + i % 26)), time, rules);
    }
    rows.UpdateView();
    view.show();
    Settle();
    view.setFocus();
    view.setCurrentIndex(rows.index(10, 2));
    const auto press = [&](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &up);
        Settle();
        return view.currentIndex().row();
    };
    EXPECT_EQ(press(Qt::Key_End), 29);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(29, {}));
    EXPECT_EQ(press(Qt::Key_Home), 0);
    EXPECT_EQ(press(Qt::Key_Down), 1);
    EXPECT_TRUE(view.selectionModel()->isRowSelected(1, {}));
    EXPECT_FALSE(view.selectionModel()->isRowSelected(0, {}));
}

// A range that grows without moving the slider by a pixel repaints nothing;
// one that moves it repaints, and the screen then shows what a whole repaint
// shows.
TEST(ListScrollBarTest, RepaintsOnlyWhenItLooksDifferent) {
    TListScrollBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setPageStep(10);
    bar.setRange(0, 100000);
    bar.setValue(bar.maximum());
    bar.show();
    Settle();
    TPaintCounter paints(&bar);
    const QImage before = Screen(bar);
    bar.setRange(0, 100001);
    bar.setValue(bar.maximum());
    Settle();
    EXPECT_EQ(paints.Count, 0);
    bar.repaint();
    EXPECT_EQ(Screen(bar), before);

    // Rows arriving move the slider: the bar repaints, but not before
    // RepaintMs after its last paint, and then shows what a whole repaint shows.
    paints.Count = 0;
    bar.setRange(0, 20);
    bar.setValue(bar.maximum());
    Settle();
    EXPECT_EQ(paints.Count, 0);
    ASSERT_TRUE(WaitUntil([&] { return paints.Count > 0; }, 10 * TListScrollBar::RepaintMs));
    const QImage moved = Screen(bar);
    EXPECT_NE(moved, before);
    bar.repaint();
    EXPECT_EQ(Screen(bar), moved);
}

// A mouse button event at `at` of `widget`, as the window system delivers it.
void Mouse(QWidget& widget, QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The user's own changes repaint the bar at once, also while a repaint for
// arriving rows is held back.
TEST(ListScrollBarTest, UsersChangesRepaintAtOnce) {
    TListScrollBar bar(Qt::Vertical);
    bar.resize(16, 200);
    bar.setPageStep(10);
    bar.setRange(0, 20);
    bar.setValue(bar.maximum());
    bar.show();
    Settle();
    TPaintCounter paints(&bar);
    bar.setRange(0, 40);
    bar.setValue(bar.maximum());
    Settle();
    ASSERT_EQ(paints.Count, 0);
    // Scrolling up from the newest row (a click on the arrow above the slider).
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.pageStep = bar.pageStep();
    option.singleStep = bar.singleStep();
    option.subControls = QStyle::SC_All;
    const QRect up = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                 QStyle::SC_ScrollBarSubLine, &bar);
    const QRect slider = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, &bar);
    ASSERT_TRUE(up.isValid());
    Mouse(bar, QEvent::MouseButtonPress, up.center(), Qt::LeftButton);
    Mouse(bar, QEvent::MouseButtonRelease, up.center(), Qt::NoButton);
    Settle();
    EXPECT_EQ(bar.value(), 39);
    EXPECT_GT(paints.Count, 0);
    // Dragging the slider.
    paints.Count = 0;
    const QPoint grip = slider.center() - QPoint(0, 2);
    Mouse(bar, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    Mouse(bar, QEvent::MouseMove, grip - QPoint(0, 60), Qt::LeftButton);
    Settle();
    EXPECT_LT(bar.value(), 39);
    EXPECT_GT(paints.Count, 0);
    const QImage dragged = Screen(bar);
    bar.repaint();
    EXPECT_EQ(Screen(bar), dragged);
    Mouse(bar, QEvent::MouseButtonRelease, grip - QPoint(0, 60), Qt::NoButton);
}

// The kept size of the captions is the size a plain header measures, also
// after the captions, their font, their number or the hidden ones change.
TEST(ListHeaderTest, KeptSizeFollowsWhatItIsMeasuredFrom) {
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({"#", "A", "B"});
    TListHeader header(Qt::Horizontal);
    QHeaderView plain(Qt::Horizontal);
    header.setModel(&model);
    plain.setModel(&model);
    header.show();
    plain.show();
    Settle();
    const auto same = [&](const char* step) {
        return header.sizeHint() == plain.sizeHint()
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure()
                         << step << ": " << header.sizeHint().width() << "x"
                         << header.sizeHint().height() << " against " << plain.sizeHint().width()
                         << "x" << plain.sizeHint().height();
    };
    ASSERT_TRUE(same("first"));
    model.insertRows(0, 5);
    EXPECT_TRUE(same("rows"));
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Длинная подпись\nв две строки"));
    EXPECT_TRUE(same("caption"));
    QFont font = header.font();
    font.setPointSize(font.pointSize() * 2);
    header.setFont(font);
    plain.setFont(font);
    EXPECT_TRUE(same("font"));
    header.hideSection(1);
    plain.hideSection(1);
    EXPECT_TRUE(same("hidden"));
    header.showSection(1);
    plain.showSection(1);
    EXPECT_TRUE(same("shown"));
    model.insertColumn(3);
    model.setHeaderData(3, Qt::Horizontal, QStringLiteral("Ещё\nодна\nстрока"));
    EXPECT_TRUE(same("column"));
    QStandardItemModel other(0, 1);
    other.setHorizontalHeaderLabels({"X"});
    header.setModel(&other);
    plain.setModel(&other);
    EXPECT_TRUE(same("model"));
}

} // namespace
