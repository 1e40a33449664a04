/*
 * Shows Qt's modal boxes and file dialogs over FParent. Each call blocks its caller in a nested
 * event loop until the operator answers, so timers and queued slots may still run in the meantime.
 */
#include "windows/window_messages.h"

#include <QFileDialog>
#include <QMessageBox>

void TWindowMessageBoxes::Information(const QString& AText) {
    QMessageBox::information(FParent, QStringLiteral("Информация"), AText);
}

void TWindowMessageBoxes::Warning(const QString& AText) {
    QMessageBox::warning(FParent, QStringLiteral("Внимание"), AText);
}

void TWindowMessageBoxes::Error(const QString& AText) {
    QMessageBox::critical(FParent, QStringLiteral("Ошибка!"), AText, QMessageBox::Cancel);
}

// Only the Yes button gives true; closing the box or pressing Escape counts as No.
bool TWindowMessageBoxes::Confirm(const QString& AText) {
    return QMessageBox::question(FParent, QStringLiteral("Подтверждение"), AText,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Uses a dialog object because the suffix is set on it: typing "report" returns "report.csv".
// Asking before an overwrite stays switched on.
QString TWindowMessageBoxes::SaveFileName(const QString& ATitle, const QString& AFilter) {
    QFileDialog dialog(FParent, ATitle, QString(), AFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
}

QString TWindowMessageBoxes::OpenFileName(const QString& ATitle, const QString& AFilter) {
    return QFileDialog::getOpenFileName(FParent, ATitle, QString(), AFilter);
}
