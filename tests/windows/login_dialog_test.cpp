/*
 * Checks a modal login dialog from both sides: what its fields hold when Execute opens it, and
 * what Execute hands back. Execute blocks in the dialog's own event loop, so each test first
 * queues its answer with AnswerDialog and only then calls Execute.
 */
#include "windows/login_dialog.h"

#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Types into the open dialog on the next turn of its event loop, then
// confirms or cancels it.
void AnswerDialog(TFormLogin& dialog, const QString& login, const QString& password, bool confirm,
                  QString* presetLogin, bool* passwordWasEmpty) {
    // The strings are captured by value because the callback runs after AnswerDialog has returned,
    // when temporaries made from the callers' literals are gone. The output pointers must stay
    // valid until Execute ends.
    QTimer::singleShot(0, &dialog, [=, &dialog] {
        *presetLogin = dialog.LoginEdit()->text();
        *passwordWasEmpty = dialog.PasswordEdit()->text().isEmpty();
        dialog.LoginEdit()->setText(login);
        dialog.PasswordEdit()->setText(password);
        confirm ? dialog.accept() : dialog.reject();
    });
}

TEST(FormLogin, PresetsAdminAndTrimsConfirmedTexts) {
    TFormLogin dialog;
    EXPECT_EQ(dialog.windowTitle(), "Ввод пароля");
    EXPECT_EQ(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);

    QString preset;
    bool passwordEmpty = false;
    // Planted so that passwordEmpty proves Execute clears the field on opening.
    dialog.PasswordEdit()->setText("left over");
    AnswerDialog(dialog, "  Кассир ", " 1234  ", true, &preset, &passwordEmpty);
    QString login = "x";
    QString password = "y";
    ASSERT_TRUE(dialog.Execute(login, password));
    EXPECT_EQ(preset, "Admin");
    EXPECT_TRUE(passwordEmpty);
    EXPECT_EQ(login, "Кассир");
    EXPECT_EQ(password, "1234");
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
}

TEST(FormLogin, CancelReturnsFalse) {
    TFormLogin dialog;
    QString preset;
    bool passwordEmpty = false;
    AnswerDialog(dialog, "Admin", "secret", false, &preset, &passwordEmpty);
    QString login;
    QString password;
    EXPECT_FALSE(dialog.Execute(login, password));
}

} // namespace
