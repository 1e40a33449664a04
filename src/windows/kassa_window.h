#pragma once

#include "data/date_time.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TKassaSale;

// The cashier window "Зачисление средств": sells a robot wash program to a
// car by its plate, for cash at the desk or without cash at the robot
// post's card terminal. Lives from start-up to the end; its timer runs also
// while it is hidden.
class TFormKassa : public QWidget {
    Q_OBJECT

public:
    static constexpr int kTimerIntervalMs = 500;

    explicit TFormKassa(TKassaSale& ASale, QWidget* AParent = nullptr);

    // Where the warnings go (a box with a single Cancel button by default;
    // tests record them).
    void SetWarningHandler(std::function<void(const QString&)> AHandler) {
        FWarn = std::move(AHandler);
    }

    // Controls, for the tests that drive the window.
    QLineEdit* SummaEdit() const { return edtSumma; }
    QLineEdit* AutoNumberEdit() const { return edtAutoNumber; }
    QPushButton* ProgramButton(int AProgram) const;
    QPushButton* KeyButton(const QString& ACaption) const;
    QPushButton* NalButton() const { return btnNal; }
    QPushButton* BeznalButton() const { return btnBeznal; }
    QPushButton* ClearButton() const { return btnClear; }
    QPushButton* OpenButton() const { return btnOpen; }
    QPushButton* OpenAutoButton() const { return btnOpenAuto; }
    QPushButton* CancelPaymentButton() const { return btnCancelPayment; }
    QLabel* ProgramLabel() const { return LabelProgramSelected; }
    QLabel* PriceLabel() const { return LabelPriceSelected; }
    QLabel* PaymentLabel() const { return LabelSummaPayment; }
    QWidget* PaymentPanel() const { return PanelInfo; }
    QPlainTextEdit* History() const { return MemoHistory; }
    // The mark of the "TEST" button: the video timer copies the video
    // service's raw answers to the test log for 10 s after it.
    TDateTime TestMark() const { return FTestMark; }

private:
    void CreateControls();
    void KeyClick(const QString& ACaption);
    void btnProg1Click(int AProgram);
    void btnClearClick();
    void btnSaveClick();
    void btnBeznalClick();
    void btnCancelPaymentClick();
    void Button10Click();
    void Timer1Timer();
    void ShowWait(bool AWaiting);
    void ShowCleared();
    void Warn(const QString& AText);
    int ReadSumma() const;

    TKassaSale& FSale;
    std::function<void(const QString&)> FWarn;
    QLineEdit* edtSumma = nullptr;
    QLineEdit* edtAutoNumber = nullptr;
    QList<QPushButton*> FKeys;
    QList<QPushButton*> FProgramButtons;
    QLabel* LabelProgramSelected = nullptr;
    QLabel* LabelPriceSelected = nullptr;
    QPushButton* btnNal = nullptr;
    QPushButton* btnBeznal = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnOpenAuto = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnCancelPayment = nullptr;
    QPlainTextEdit* MemoHistory = nullptr;
    QWidget* PanelKeys = nullptr;
    QWidget* PanelPrograms = nullptr;
    QWidget* PanelAuto = nullptr;
    QWidget* PanelPay = nullptr;
    QWidget* PanelInfo = nullptr;
    QLabel* LabelSummaPayment = nullptr;
    QTimer Timer1;
    TDateTime FTestMark = 0;
};
