/*
 * Shows the text in a modal critical box titled with the application name; exec() holds the caller
 * until the operator closes it.
 */
#include "station/ui/database_error_box.h"

#include <QApplication>
#include <QMessageBox>

void TDatabaseErrorBox::ShowDatabaseError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text,
                    QMessageBox::Cancel, FParent);
    box.exec();
}

void TDatabaseErrorBox::ShowSystemError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok,
                    FParent);
    box.exec();
}
