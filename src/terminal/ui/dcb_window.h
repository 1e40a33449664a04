#pragma once

#include <QDialog>

class QPlainTextEdit;

// "DCB структура": the dump of the port's control block.
class TfrmDCB : public QDialog {
    Q_OBJECT

public:
    explicit TfrmDCB(QWidget* parent = nullptr);

    void SetInfo(const QStringList& lines);
    QString Text() const;

private:
    void btnFontClick();

    QPlainTextEdit* FMemo;
};
