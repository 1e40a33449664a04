#include "terminal/ui/data_text_delegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>
#include <random>

namespace {

// A cell of the message column drawn by the style with `text`.
QImage Cell(const QString& text, int width) {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, 20);
    option.font = QApplication::font();
    option.fontMetrics = QFontMetrics(option.font);
    option.palette = QApplication::palette();
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.textElideMode = Qt::ElideRight;
    option.text = text;
    QImage image(width, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &option, &painter);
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
// narrow and wide cells, also for raw bytes holding line breaks.
TEST(DataTextDelegateTest, CutTextDrawsTheSameCell) {
    const QFontMetrics metrics(QApplication::font());
    for (const TDataForm form : {TDataForm::Hex, TDataForm::Dec, TDataForm::Ascii}) {
        for (const int width : {40, 300, 1400}) {
            const QString text = Bytes(form, 2000, 7 + width);
            const QString part = TDataTextDelegate::VisiblePart(text, metrics, width);
            SCOPED_TRACE(DataFormName(form).toStdString() + " " + std::to_string(width));
            EXPECT_TRUE(text.startsWith(part));
            ASSERT_NE(Cell(text, width), Cell(QString(), width)); // the text is drawn at all
            EXPECT_EQ(Cell(part, width), Cell(text, width));
        }
    }
    // Text without line breaks is cut well before its end.
    const QString hex = Bytes(TDataForm::Hex, 2000, 1);
    EXPECT_LT(TDataTextDelegate::VisiblePart(hex, metrics, 300).size(), 300);
    const QString lines = QStringLiteral("AB\nCD").repeated(300);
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

} // namespace
