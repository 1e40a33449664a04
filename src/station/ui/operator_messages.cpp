/*
 * Shows modal Qt message boxes to the operator; each call blocks until the box is closed.
 */
#include "station/ui/operator_messages.h"

#include <QMessageBox>

void TMessageBoxes::Error(const QString& text) {
    QMessageBox::critical(FParent, QStringLiteral("Ошибка!"), text, QMessageBox::Cancel);
}

bool TMessageBoxes::Confirm(const QString& text) {
    // Closing the box with Escape counts as No, so the result is false.
    return QMessageBox::question(FParent, QStringLiteral("Подтверждение"), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
