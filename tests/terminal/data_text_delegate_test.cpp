#include "terminal/ui/data_text_delegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <gtest/gtest.h>
#include <random>

namespace {

QStyleOptionViewItem CellOption(const QString& text, int width, int height = 20) {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, height);
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = Qt::ElideRight;
    option.text = text;
    return option;
}

// A cell of the message column drawn by the style with `text`.
QImage Cell(const QString& text, int width, QStyle::State extra = {}, int height = 20) {
    QStyleOptionViewItem option = CellOption(text, width, height);
    option.state |= extra;
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter);
    return image;
}

// The same cell drawn by `delegate` for a model row holding `text`.
QImage DelegateCell(const QStyledItemDelegate& delegate, const QString& text, int width,
                    QStyle::State extra = {}, int height = 20,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                    bool decorationSelected = false) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), text);
    model.setData(model.index(0, 0), static_cast<int>(alignment), Qt::TextAlignmentRole);
    QStyleOptionViewItem option = CellOption(QString(), width, height);
    option.features = {};
    option.state |= extra;
    option.showDecorationSelected = decorationSelected;
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
}

QString Bytes(TDataForm form, int count, unsigned seed) {
    std::mt19937 random(seed);
    QByteArray data(count, Qt::Uninitialized);
    for (char& c : data) {
        c = static_cast<char>(random() & 0xFF);
    }
    return FormatData(data, form);
}

// The cut text and the whole text draw the same cell, in every form, for
// narrow and wide cells, also for raw bytes holding line breaks and for long
// lines parted by line breaks (each line is cut on its own).
TEST(DataTextDelegateTest, CutTextDrawsTheSameCell) {
    const QFontMetrics metrics(QApplication::font());
    for (const TDataForm form : {TDataForm::Hex, TDataForm::Dec, TDataForm::Ascii}) {
        for (const int width : {40, 300, 1400}) {
            // Raw bytes, and long lines parted by a few line breaks of each kind.
            QString lines = Bytes(form, 2000, 3 + width);
            for (const char16_t brk : {u'\n', u'\r', u'\v', u'\f', u'\x85', u'\u2028'}) {
                lines.insert(lines.size() / 2 + 97 * (brk % 7), QChar(brk));
            }
            // Many short lines as the list gives them (line feeds become
            // line separators), more than the cell can show.
            QString many = Bytes(form, 3000, 5 + width);
            for (qsizetype i = 37; i < many.size(); i += 37 + i % 11) {
                many[i] = QChar::LineSeparator;
            }
            // Characters drawn narrower than they measure alone: kerned
            // pairs, and controls and soft hyphens (no width) before the data.
            const QString narrow = QString(400, QChar(u'\r')) + QString(400, QChar(0xAD)) +
                                   QString(400, QChar(0x01)) + Bytes(form, 500, 9 + width);
            const QString kerned = QStringLiteral("To").repeated(600);
            for (const QString& text :
                 {Bytes(form, 2000, 7 + width), lines, many, narrow, kerned}) {
                const QString part = TDataTextDelegate::VisiblePart(text, metrics, width);
                SCOPED_TRACE(DataFormName(form).toStdString() + " " + std::to_string(width));
                ASSERT_NE(Cell(text, width), Cell(QString(), width)); // the text is drawn at all
                EXPECT_EQ(Cell(part, width), Cell(text, width));
            }
            if (width < 1400) { // long lines only, also of raw bytes
                EXPECT_LT(TDataTextDelegate::VisiblePart(lines, metrics, width).size(), 1000);
            }
            EXPECT_LT(TDataTextDelegate::VisiblePart(many, metrics, width).size(), 1500);
        }
    }
    // A cell many lines high (all rows are as high as the first one) shows
    // as many lines of the cut text.
    QString tall;
    for (int line = 0; line < 40; ++line) {
        tall += Bytes(TDataForm::Hex, 30, 40 + line) + QChar::LineSeparator;
    }
    const int high = 16 * metrics.lineSpacing();
    EXPECT_EQ(Cell(TDataTextDelegate::VisiblePart(tall, metrics, 300, high), 300, {}, high),
              Cell(tall, 300, {}, high));
    // Text without line breaks is cut well before its end, also when raw line
    // feeds and returns part it (the layout does not break there); short
    // lines stay.
    const QString hex = Bytes(TDataForm::Hex, 2000, 1);
    EXPECT_LT(TDataTextDelegate::VisiblePart(hex, metrics, 300).size(), 300);
    EXPECT_LT(TDataTextDelegate::VisiblePart(QStringLiteral("AB\nCD\r").repeated(300), metrics, 40)
                  .size(),
              100);
    const QString lines = QStringLiteral("AB\u2028CD\u2028EF");
    EXPECT_EQ(TDataTextDelegate::VisiblePart(lines, metrics, 40), lines);
}

// A text as long as FillingChars looks the same whatever is appended to it.
TEST(DataTextDelegateTest, FilledCellDoesNotChangeWhenTheTextGrows) {
    const QFontMetrics metrics(QApplication::font());
    EXPECT_EQ(TDataTextDelegate::FillingChars(TDataForm::Ascii, metrics, 300), 0);
    for (const TDataForm form : {TDataForm::Hex, TDataForm::Dec}) {
        for (const int width : {40, 300, 900}) {
            const qsizetype filling = TDataTextDelegate::FillingChars(form, metrics, width);
            ASSERT_GT(filling, 0);
            // Narrow characters only: the text that fills the cell slowest.
            const QString narrow =
                QString(form == TDataForm::Hex ? QStringLiteral("1 ") : QStringLiteral("1."))
                    .repeated(static_cast<int>(filling))
                    .left(filling);
            EXPECT_EQ(Cell(narrow, width), Cell(narrow + Bytes(form, 50, 3), width))
                << DataFormName(form).toStdString() << " " << width;
        }
    }
}

// The delegate draws what the plain item delegate draws for the whole text
// (what the list showed before), for every form,
// width, selection and focus, also when it draws a cell again from what it
// kept; a changed text or width is never drawn from a stale layout.
TEST(DataTextDelegateTest, DrawsTheStyleCellAndNeverAStaleOne) {
    TDataTextDelegate delegate;
    for (const TDataForm form : {TDataForm::Hex, TDataForm::Dec, TDataForm::Ascii}) {
        for (const int width : {40, 300, 1400}) {
            for (const QStyle::State state :
                 {QStyle::State(), QStyle::State(QStyle::State_Selected),
                  QStyle::State(QStyle::State_HasFocus)}) {
                const QString text = Bytes(form, 700, 11 + width);
                const QString grown = text + Bytes(form, 3, 5);
                SCOPED_TRACE(DataFormName(form).toStdString() + " " + std::to_string(width));
                const auto plain = [&](const QString& t, int w) {
                    return DelegateCell(QStyledItemDelegate(), t, w, state);
                };
                const QImage expected = plain(text, width);
                EXPECT_EQ(DelegateCell(delegate, text, width, state), expected);
                EXPECT_EQ(DelegateCell(delegate, text, width, state), expected); // kept layout
                EXPECT_EQ(DelegateCell(delegate, text.left(3), width, state),
                          plain(text.left(3), width));
                EXPECT_EQ(DelegateCell(delegate, grown, width + 7, state), plain(grown, width + 7));
            }
        }
    }
    // A text that does not fill the cell changes the cell as it grows.
    EXPECT_NE(DelegateCell(delegate, QStringLiteral("41"), 300),
              DelegateCell(delegate, QStringLiteral("41 42"), 300));
}

// Raw bytes in cells one or more lines high, for each vertical alignment:
// the delegate draws their lines (from its kept line layouts) as the plain
// delegate does: shown lines, elided lines, the ellipsis of the last shown
// line, short lines that fit, trailing spaces and a text ending in a line feed.
TEST(DataTextDelegateTest, RawBytesCellsOfAnyHeightLookAsWithThePlainDelegate) {
    const int line = QFontMetrics(QApplication::font()).lineSpacing();
    QString many = Bytes(TDataForm::Ascii, 900, 21);
    for (qsizetype i = 25; i < many.size(); i += 25 + i % 40) {
        many[i] = QLatin1Char('\n');
    }
    const QStringList texts = {many, QStringLiteral("ab\ncd  \n\x01ef\n"),
                               QStringLiteral("\x9c\x01") + Bytes(TDataForm::Ascii, 300, 4),
                               QStringLiteral("x\x02\n\ny")};
    TDataTextDelegate delegate;
    const QStyledItemDelegate plain;
    for (const QString& text : texts) {
        for (const int width : {40, 300, 1400}) {
            for (const int height : {20, 3 * line, 7 * line + line / 2}) {
                for (const Qt::Alignment vertical :
                     {Qt::AlignVCenter, Qt::AlignTop, Qt::AlignBottom}) {
                    for (const bool selectedDecoration : {false, true}) {
                        SCOPED_TRACE(std::to_string(texts.indexOf(text)) + " " +
                                     std::to_string(width) + "x" + std::to_string(height) + " " +
                                     std::to_string(vertical) + " " +
                                     std::to_string(selectedDecoration));
                        const auto cell = [&](const QStyledItemDelegate& with) {
                            return DelegateCell(with, text, width, {}, height,
                                                Qt::AlignLeft | vertical, selectedDecoration);
                        };
                        const QImage expected = cell(plain);
                        EXPECT_EQ(cell(delegate), expected);
                        EXPECT_EQ(cell(delegate), expected); // from kept lines
                    }
                }
            }
        }
    }
}

// A list of raw-byte rows (drawn by the style into kept pictures, mostly
// without font merging) looks the same as with the plain item delegate, on a
// base colour of its own, also when drawn again from what was kept and after
// the texts changed.
TEST(DataTextDelegateTest, ListOfRawBytesLooksAsWithThePlainDelegate) {
    QStandardItemModel model(30, 2);
    const auto fill = [&](unsigned seed) {
        for (int row = 0; row < model.rowCount(); ++row) {
            model.setData(model.index(row, 0), QString::number(row));
            // One row also holds a character of another font than the list's.
            model.setData(model.index(row, 1), (row == 5 ? QString(QChar(0x2312)) : QString()) +
                                                   Bytes(TDataForm::Ascii, 3 + row * 37,
                                                         seed + static_cast<unsigned>(row)));
        }
    };
    TDataTextDelegate delegate;
    QStyledItemDelegate plain;
    QTreeView view;
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, QColor(235, 240, 220));
    palette.setColor(QPalette::Text, QColor(40, 20, 90));
    view.setPalette(palette);
    view.setRootIsDecorated(false);
    view.setUniformRowHeights(true);
    view.setModel(&model);
    view.resize(420, 320);
    view.show();
    const auto render = [&](QAbstractItemDelegate* with) {
        view.setItemDelegate(with);
        QCoreApplication::processEvents();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        view.render(&image);
        return image;
    };
    for (const unsigned seed : {1u, 1u, 2u}) {
        fill(seed);
        const QImage expected = render(&plain);
        EXPECT_EQ(render(&delegate), expected) << seed;
        EXPECT_EQ(render(&delegate), expected) << seed; // from the kept pictures
    }
}

} // namespace
