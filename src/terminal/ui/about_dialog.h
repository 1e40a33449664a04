#pragma once

#include <QDialog>

// "О программе": the program's description, version and copyright, with a
// mail link to the support address and a link to the web page.
class TfrmAbout : public QDialog {
    Q_OBJECT

public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // The text of the box from the application's version information.
    static QString AboutText();

private:
    void LinkActivated(const QString& link);
};
