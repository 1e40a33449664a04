#pragma once

#include "terminal/core/term_options.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class TRadioGroup;

// "Настройки Trelvin": the settings of the terminal window.
class TfrmTermSet : public QDialog {
    Q_OBJECT

public:
    explicit TfrmTermSet(QWidget* parent = nullptr);

    // Shows `opt`; while a repeated write runs its choices are locked.
    void Load(const TTermOpt& opt, bool writing);
    // Takes the values over into `opt`. A refused number gets an error box
    // and its fallback value; the other values are kept.
    void TakeOptions(TTermOpt& opt) const;

    QCheckBox* chbScroll;
    QCheckBox* chbShowWrite;
    QCheckBox* chbShowHint;
    TRadioGroup* rgrWrTp;
    QLineEdit* edtDelim;
    QRadioButton* rbtEAsIs;
    QRadioButton* rbtEPrc;
    TRadioGroup* rgrExprt;
    TRadioGroup* rgrHexAscii;
    TRadioGroup* rgrWriteTp;
    TRadioGroup* rgrHint;
    QCheckBox* chbPause;
    QLineEdit* edtPause;
    QCheckBox* chbByte;
    QLineEdit* edtByte;
    QLineEdit* edtLen;
    TRadioGroup* rgrCycle;
    QLineEdit* edtWrPaus;

private:
    void UpdateEnabled();
};
