/*
 * Reads back the text, buttons and icon of the modal boxes that TDatabaseErrorBox opens, comparing
 * them with fixed expectations. A test hands its show call to CaptureBox, which queues a timer
 * first, because the call then blocks in the box's own event loop. The timer fires inside that
 * loop, copies the box's properties and clicks its button, which lets the call return.
 */
#include "station/ui/database_error_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct TShownBox {
    QString Text;
    QMessageBox::StandardButtons Buttons;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Shows a message through `show`, reads the box that opens and closes it
// with its only button.
TShownBox CaptureBox(const std::function<void()>& show) {
    TShownBox shown;
    // Queued before show(), since nothing after show() runs until the box closes. Capturing
    // `shown` by reference works because CaptureBox is still on the stack then.
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->text(), box->standardButtons(), box->icon()};
        const QList<QAbstractButton*> buttons = box->buttons();
        ASSERT_EQ(buttons.size(), 1);
        buttons.first()->click();
    });
    show();
    return shown;
}

TEST(TDatabaseErrorBoxTest, DatabaseErrorHasOnlyCancel) {
    TDatabaseErrorBox boxes;
    const QString text = QStringLiteral("E1001: Невозможно подключиться к файлу БД!");
    const TShownBox shown = CaptureBox([&] { boxes.ShowDatabaseError(text); });
    EXPECT_EQ(shown.Text, text);
    EXPECT_EQ(shown.Buttons, QMessageBox::Cancel);
    EXPECT_EQ(shown.Icon, QMessageBox::Critical);
}

TEST(TDatabaseErrorBoxTest, SystemErrorIsAStandardErrorBox) {
    TDatabaseErrorBox boxes;
    const TShownBox shown = CaptureBox([&] { boxes.ShowSystemError("Permission denied"); });
    EXPECT_EQ(shown.Text, "Permission denied");
    EXPECT_EQ(shown.Buttons, QMessageBox::Ok);
    EXPECT_EQ(shown.Icon, QMessageBox::Critical);
}

} // namespace
