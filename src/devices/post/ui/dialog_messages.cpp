/*
 * Shows the questions and notices of the post dialogs as modal message boxes over the parent
 * window, so a call returns only once the operator has answered.
 */
#include "devices/post/ui/dialog_messages.h"

#include <QMessageBox>

void TDialogMessageBoxes::Info(const QString& AText) {
    QMessageBox::information(FParent, QStringLiteral("Информация"), AText);
}

void TDialogMessageBoxes::Error(const QString& AText) {
    QMessageBox::critical(FParent, QStringLiteral("Ошибка!"), AText, QMessageBox::Cancel);
}

bool TDialogMessageBoxes::Confirm(const QString& AText) {
    return QMessageBox::question(FParent, QStringLiteral("Подтверждение"), AText,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

TDialogMessages::TAnswer TDialogMessageBoxes::Ask(const QString& AText) {
    switch (QMessageBox::question(FParent, QStringLiteral("Подтверждение"), AText,
                                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return TAnswer::Yes;
    case QMessageBox::No:
        return TAnswer::No;
    // Closing the box without choosing also lands here, so an unanswered question counts as
    // Cancel.
    default:
        return TAnswer::Cancel;
    }
}
