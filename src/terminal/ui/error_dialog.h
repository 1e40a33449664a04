#pragma once

#include "terminal/ui/messenger.h"

#include <QDialog>

class QPushButton;
class QWidget;

// The error dialog: the message, and a details part that opens and closes.
class TErrorDialog : public QDialog {
    Q_OBJECT

public:
    explicit TErrorDialog(const TErrorDialogData& data, QWidget* parent = nullptr);

    bool DetailsShown() const;
    void btnDetailsClick();

private:
    QPushButton* FDetailsButton;
    QWidget* FDetails;
};
