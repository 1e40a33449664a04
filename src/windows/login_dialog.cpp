/*
 * Asks for a login and password in a modal dialog and hands both back through reference
 * parameters. The two buttons end exec() with the result that Execute tests, so the caller's
 * strings are written only after a confirmation.
 */
#include "windows/login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TFormLogin::TFormLogin(QWidget* parent)
    : QDialog(parent), FLogin(new QLineEdit(this)), FPassword(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Ввод пароля"));
    setModal(true);
    FPassword->setEchoMode(QLineEdit::Password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Логин:"), FLogin);
    layout->addRow(QStringLiteral("Пароль:"), FPassword);
    layout->addRow(buttons);
}

bool TFormLogin::Execute(QString& login, QString& password) {
    // The widgets live as long as the dialog, so each call has to reset what an earlier one left
    // in them.
    FLogin->setText(QStringLiteral("Admin"));
    FPassword->clear();
    FPassword->setFocus();
    // Cancel, Escape and closing the window all end here, before either output is assigned.
    if (exec() != QDialog::Accepted) {
        return false;
    }
    login = FLogin->text().trimmed();
    password = FPassword->text().trimmed();
    // The typed password is not kept in the widget after the check.
    FPassword->clear();
    return true;
}
