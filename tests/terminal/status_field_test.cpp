#include "terminal/ui/status_field.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Counts the layout requests a window receives.
class TLayoutRequests : public QObject {
public:
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == QEvent::LayoutRequest ? 1 : 0;
        return false;
    }
};

// Figures of the same width change the drawn text without laying the window
// out again; a text that needs more room widens the field, and it does not
// shrink back.
TEST(StatusFieldTest, AsksForLayoutOnlyWhenTheTextNeedsMoreRoom) {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* field = new TStatusField(QStringLiteral("Байт: 10"));
    layout->addWidget(field);
    layout->addStretch();
    window.show();
    QApplication::processEvents();
    TLayoutRequests requests;
    window.installEventFilter(&requests);

    const QImage before = field->grab().toImage();
    for (const char* text : {"Байт: 11", "Байт: 12", "Байт: 1", "Байт: 13"}) {
        field->SetText(QString::fromUtf8(text));
        QApplication::processEvents();
    }
    EXPECT_EQ(requests.Count, 0);
    EXPECT_EQ(field->Text(), QStringLiteral("Байт: 13"));
    EXPECT_NE(field->grab().toImage(), before);
    EXPECT_GE(field->width(), QFontMetricsF(field->font()).horizontalAdvance(field->Text()));

    const QString wide = QStringLiteral("Байт: 1234567890");
    field->SetText(wide);
    QApplication::processEvents();
    EXPECT_GE(requests.Count, 1);
    EXPECT_GE(field->width(), QFontMetricsF(field->font()).horizontalAdvance(wide));

    const int requested = requests.Count;
    field->SetText(QStringLiteral("Байт: 0"));
    QApplication::processEvents();
    EXPECT_EQ(requests.Count, requested);
    EXPECT_GE(field->sizeHint().width(), field->fontMetrics().horizontalAdvance(wide));

    // A larger font: texts shown before are measured again.
    QFont large = field->font();
    large.setPointSize(large.pointSize() * 3);
    field->setFont(large);
    field->SetText(wide);
    QApplication::processEvents();
    EXPECT_GE(field->sizeHint().width(), QFontMetricsF(large).horizontalAdvance(wide));
}

} // namespace
