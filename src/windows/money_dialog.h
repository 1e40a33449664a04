#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// The modal keypad dialog "Ввод суммы" that asks for a cash amount to credit
// to a post.
class TFormMoney : public QDialog {
    Q_OBJECT

public:
    explicit TFormMoney(QWidget* parent = nullptr);

    // Asks for a cash amount for a post that already holds `ASummaNow`. True
    // when a positive amount was confirmed: `ASumma` gets it and `APayType` 1.
    // Otherwise both stay as they were. `ACardNumber` is never changed.
    bool Execute(int& ASumma, int& APayType, QString& ACardNumber, int ASummaNow);

    QLineEdit* SummaEdit() const { return edtSumma; }
    QLabel* MaxSummaLabel() const { return LabelMaxSumma; }
    int SummaLimit() const { return iSummaLimit; }

private:
    // The keypad: a digit or "," appends its caption, back removes the last
    // character, clear empties the field, enter confirms. Enter in the amount
    // field reaches PressEnter only through the default button "Ввод".
    void PressKey(const QString& caption);
    void PressBack();
    void PressClear();
    void PressEnter();

    QLineEdit* edtSumma;
    QLabel* LabelMaxSumma;
    int iPayType = 1;
    int iPaySumma = 0;
    int iSummaLimit = 0;
};
