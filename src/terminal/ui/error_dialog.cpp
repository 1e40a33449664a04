/*
 * Builds the whole dialog from one data record in the constructor, with the details form filled at
 * once but hidden. The details button then only switches that form on and off and changes its own
 * caption to match; the layout makes the window follow.
 */
#include "terminal/ui/error_dialog.h"

#include "terminal/core/error_report.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TErrorDialog::TErrorDialog(const TErrorDialogData& data, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QApplication::applicationName() + QStringLiteral(" - Ошибка"));
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    // An error passed without a text of its own is still explained: its message takes the place of
    // the empty text.
    auto* text = new QLabel(data.Text.isEmpty() ? data.Error.Message : data.Text);
    text->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("&OK"));
    ok->setDefault(true);
    FDetailsButton = new QPushButton(QStringLiteral("&Подробнее >>"));

    FDetails = new QWidget;
    auto* form = new QFormLayout(FDetails);
    const auto field = [form](const QString& caption, const QString& value) {
        auto* edit = new QLineEdit(value);
        edit->setReadOnly(true);
        form->addRow(caption, edit);
    };
    field(QStringLiteral("Exception Class"), data.Error.ClassName);
    field(QStringLiteral("Exception Adress"), PointerText(data.Error.Address));
    field(QStringLiteral("Exception ID"), data.ID);
    field(QStringLiteral("Original Message"), data.Error.Message);
    field(QStringLiteral("Debug Message"), data.MessageDebug);
    FDetails->hide();

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(FDetailsButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    layout->addWidget(FDetails);
    // The window is held at the layout's size hint: it grows when the details appear, shrinks back
    // when they go, and cannot be resized by hand.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(FDetailsButton, &QPushButton::clicked, this, &TErrorDialog::btnDetailsClick);
}

bool TErrorDialog::DetailsShown() const {
    // isHidden asks for the widget's own flag. isVisible would also be false while the dialog
    // itself is not on the screen, and the toggle would then go the wrong way.
    return !FDetails->isHidden();
}

void TErrorDialog::btnDetailsClick() {
    const bool show = !DetailsShown();
    FDetails->setVisible(show);
    FDetailsButton->setText(show ? QStringLiteral("<< &Подробнее")
                                 : QStringLiteral("&Подробнее >>"));
}
