#pragma once

#include "data/access_control.h"

#include <QDialog>

class QLineEdit;

// The modal dialog "Ввод пароля" that asks for a login and a password on
// behalf of the access checks.
class TFormLogin : public QDialog, public TLoginPrompt {
    Q_OBJECT

public:
    explicit TFormLogin(QWidget* parent = nullptr);

    // Shows the dialog with the login preset to "Admin" and the password empty
    // and focused. True only when confirmed; both texts come back trimmed.
    bool Execute(QString& login, QString& password) override;

    QLineEdit* LoginEdit() const { return FLogin; }
    QLineEdit* PasswordEdit() const { return FPassword; }

private:
    QLineEdit* FLogin;
    QLineEdit* FPassword;
};
