/*
 * Builds the cashier's keypad window and binds it to a TKassaSale, which holds the selected
 * program and carries out the payments. A click passes the amount and plate text from the two edit
 * fields to the sale, and the text that comes back is shown as a warning unless it is empty. The
 * other direction runs through signals: the sale reports history lines, cleared entries, a
 * recognised plate and the start and end of a cashless wait, and the window changes its controls
 * in response. A timer hands the shown plate to the sale twice a second.
 */
#include "windows/kassa_window.h"

#include "data/clock.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "windows/kassa_sale.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFormKassa::TFormKassa(TKassaSale& ASale, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FSale(ASale) {
    setWindowTitle(QStringLiteral("Зачисление средств"));
    // The default box runs its own event loop until it is closed, so Timer1 and the signals of the
    // sale keep working behind it.
    FWarn = [this](const QString& AText) {
        QMessageBox::warning(this, QStringLiteral("Внимание"), AText, QMessageBox::Cancel);
    };
    // Must come before the connections below: MemoHistory and the program buttons are null or
    // absent until the controls exist.
    CreateControls();
    connect(&FSale, &TKassaSale::HistoryLine, MemoHistory, &QPlainTextEdit::appendPlainText);
    connect(&FSale, &TKassaSale::EntriesCleared, this, &TFormKassa::ShowCleared);
    // The wait panel follows the sale's signals, not the button click, so a refused request never
    // shows it. The amount is set first, so the panel appears with the right text.
    connect(&FSale, &TKassaSale::WaitStarted, this, [this](const QString& AText) {
        LabelSummaPayment->setText(AText);
        ShowWait(true);
    });
    connect(&FSale, &TKassaSale::WaitEnded, this, [this] { ShowWait(false); });
    connect(&FSale, &TKassaSale::PlateRecognised, this, [this](const QString& APlate) {
        edtAutoNumber->setText(APlate);
        // Paints the new plate at once instead of waiting for the next paint event.
        edtAutoNumber->repaint();
    });
    // Shown in the history rather than in a box: it comes from the timer.
    connect(&FSale, &TKassaSale::Warning, MemoHistory, &QPlainTextEdit::appendPlainText);
    for (int program = 1; program <= 4; ++program) {
        const QString caption = FSale.ProgramCaption(program);
        // Without a name from the robot post the button keeps its numbered caption from
        // CreateControls, such as "Программа 2".
        if (!caption.isEmpty()) {
            FProgramButtons[program - 1]->setText(caption);
        }
    }
    Timer1.setInterval(kTimerIntervalMs);
    connect(&Timer1, &QTimer::timeout, this, &TFormKassa::Timer1Timer);
    Timer1.start();
}

void TFormKassa::CreateControls() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    layout->addLayout(top);

    PanelKeys = new QWidget(this);
    auto* keys = new QGridLayout(PanelKeys);
    keys->addWidget(new QLabel(QStringLiteral("Сумма:"), PanelKeys), 0, 0);
    edtSumma = new QLineEdit(QStringLiteral("0"), PanelKeys);
    keys->addWidget(edtSumma, 0, 1, 1, 2);
    const QStringList captions = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ","};
    for (int i = 0; i < captions.size(); ++i) {
        auto* key = new QPushButton(captions[i], PanelKeys);
        key->setMinimumSize(56, 44);
        // The caption is copied into the lambda because the list is local and gone by the time a
        // key is clicked.
        connect(key, &QPushButton::clicked, this, [this, c = captions[i]] { KeyClick(c); });
        // Three keys to a row below the amount field: "7" (i = 0) lands in row 1, column 0, and
        // "," (i = 10) in row 4, column 1. That leaves row 4, column 2 free for the back key.
        keys->addWidget(key, 1 + i / 3, i % 3);
        FKeys.append(key);
    }
    auto* back = new QPushButton(QStringLiteral("←"), PanelKeys);
    auto* clear = new QPushButton(QStringLiteral("C"), PanelKeys);
    connect(back, &QPushButton::clicked, this, [this] {
        QString text = edtSumma->text();
        text.chop(1);
        edtSumma->setText(text);
    });
    connect(clear, &QPushButton::clicked, this, [this] { edtSumma->clear(); });
    FKeys.append(back);
    FKeys.append(clear);
    keys->addWidget(back, 4, 2);
    keys->addWidget(clear, 5, 0, 1, 3);
    top->addWidget(PanelKeys);

    PanelPrograms = new QGroupBox(QStringLiteral("Программа"), this);
    auto* programs = new QVBoxLayout(PanelPrograms);
    for (int program = 1; program <= 4; ++program) {
        auto* button =
            new QPushButton(QStringLiteral("Программа ") + QString::number(program), PanelPrograms);
        button->setMinimumHeight(44);
        connect(button, &QPushButton::clicked, this, [this, program] { btnProg1Click(program); });
        programs->addWidget(button);
        FProgramButtons.append(button);
    }
    LabelProgramSelected = new QLabel(QStringLiteral("Выбранная программа"), PanelPrograms);
    LabelPriceSelected = new QLabel(QStringLiteral("Цена"), PanelPrograms);
    programs->addWidget(LabelProgramSelected);
    programs->addWidget(LabelPriceSelected);
    top->addWidget(PanelPrograms);

    auto* right = new QVBoxLayout();
    PanelAuto = new QWidget(this);
    auto* autoLayout = new QVBoxLayout(PanelAuto);
    autoLayout->addWidget(new QLabel(QStringLiteral("Госномер авто:"), PanelAuto));
    edtAutoNumber = new QLineEdit(PanelAuto);
    autoLayout->addWidget(edtAutoNumber);
    right->addWidget(PanelAuto);
    PanelPay = new QWidget(this);
    auto* pay = new QHBoxLayout(PanelPay);
    btnNal = new QPushButton(QStringLiteral("Налич"), PanelPay);
    // btnSaveClick reads this tag and ignores a sender whose tag is not 1.
    btnNal->setProperty("tag", 1);
    btnBeznal = new QPushButton(QStringLiteral("Безнал"), PanelPay);
    for (QPushButton* button : {btnNal, btnBeznal}) {
        button->setMinimumSize(100, 56);
        pay->addWidget(button);
    }
    connect(btnNal, &QPushButton::clicked, this, &TFormKassa::btnSaveClick);
    connect(btnBeznal, &QPushButton::clicked, this, &TFormKassa::btnBeznalClick);
    right->addWidget(PanelPay);

    PanelInfo = new QGroupBox(QStringLiteral("Ожидание платежа"), this);
    auto* info = new QVBoxLayout(PanelInfo);
    LabelSummaPayment = new QLabel(QStringLiteral("Сумма: 0 руб."), PanelInfo);
    btnCancelPayment = new QPushButton(QStringLiteral("ОТМЕНА"), PanelInfo);
    connect(btnCancelPayment, &QPushButton::clicked, this, &TFormKassa::btnCancelPaymentClick);
    info->addWidget(LabelSummaPayment);
    info->addWidget(btnCancelPayment);
    // Stays hidden until the sale emits WaitStarted.
    PanelInfo->hide();
    right->addWidget(PanelInfo);
    right->addStretch();
    top->addLayout(right);

    auto* bottom = new QHBoxLayout();
    btnClear = new QPushButton(QStringLiteral("Очистить"), this);
    btnOpen = new QPushButton(QStringLiteral("Шлагбаум"), this);
    btnOpenAuto = new QPushButton(QStringLiteral("Шлагбаум автооплаты"), this);
    btnTest = new QPushButton(QStringLiteral("TEST"), this);
    // These buttons sit outside the panels that ShowWait disables, so they stay usable during a
    // cashless wait.
    for (QPushButton* button : {btnClear, btnOpen, btnOpenAuto, btnTest}) {
        bottom->addWidget(button);
    }
    connect(btnClear, &QPushButton::clicked, this, &TFormKassa::btnClearClick);
    connect(btnOpen, &QPushButton::clicked, this, [this] { FSale.OpenBarrier(0); });
    connect(btnOpenAuto, &QPushButton::clicked, this, [this] { FSale.OpenBarrier(1); });
    connect(btnTest, &QPushButton::clicked, this, &TFormKassa::Button10Click);
    layout->addLayout(bottom);

    MemoHistory = new QPlainTextEdit(this);
    MemoHistory->setReadOnly(true);
    MemoHistory->setMinimumHeight(120);
    layout->addWidget(MemoHistory);
}

// Program numbers start at 1 and list positions at 0, so program 4 is entry 3. A number outside
// the list gives null.
QPushButton* TFormKassa::ProgramButton(int AProgram) const {
    return AProgram >= 1 && AProgram <= FProgramButtons.size() ? FProgramButtons[AProgram - 1]
                                                               : nullptr;
}

// Finds a key by its exact caption. The back and clear keys are in the list too, so "←" and "C"
// work as well as the digits; an unknown caption gives null.
QPushButton* TFormKassa::KeyButton(const QString& ACaption) const {
    for (QPushButton* key : FKeys) {
        if (key->text() == ACaption) {
            return key;
        }
    }
    return nullptr;
}

// Appends at the end of the text wherever the cursor stood. From "0", pressing "5" gives "5",
// while pressing "," gives "0,", so that a fraction can follow.
void TFormKassa::KeyClick(const QString& ACaption) {
    // A lone "0" gives way to the first digit, but "0," stays.
    if (edtSumma->text() == QStringLiteral("0") && ACaption != QStringLiteral("0") &&
        ACaption != QStringLiteral(",")) {
        edtSumma->clear();
    }
    edtSumma->setText(edtSumma->text() + ACaption);
    edtSumma->setCursorPosition(static_cast<int>(edtSumma->text().size()));
}

int TFormKassa::ReadSumma() const {
    return ReadAmountText(edtSumma->text(), TAmountField::Cashier);
}

// The sale reports success as an empty text, so the handlers can pass its result straight in and
// nothing pops up when all went well.
void TFormKassa::Warn(const QString& AText) {
    if (!AText.isEmpty()) {
        FWarn(AText);
    }
}

// The sale makes the selection first and the labels are read back from it. On an error the method
// leaves early, so the labels and the amount keep their former values.
void TFormKassa::btnProg1Click(int AProgram) {
    const QString error = FSale.SelectProgram(AProgram);
    if (!error.isEmpty()) {
        Warn(error);
        return;
    }
    LabelProgramSelected->setText(FSale.ProgramName());
    LabelPriceSelected->setText(FormatMoney(FSale.PriceSelected()));
    // The field gets the bare number, not the FormatMoney text of the label, because ReadSumma
    // parses this field again when a payment button is clicked.
    edtSumma->setText(QString::number(FSale.PriceSelected()));
}

// Runs on EntriesCleared, so the fields are reset whenever the sale asks for it and not just after
// the "Очистить" button.
void TFormKassa::ShowCleared() {
    LabelProgramSelected->setText(QStringLiteral("-"));
    LabelPriceSelected->setText(QStringLiteral("-"));
    edtSumma->setText(QStringLiteral("0"));
    edtAutoNumber->clear();
}

void TFormKassa::btnClearClick() {
    FSale.Clear();
}

void TFormKassa::btnSaveClick() {
    // sender() is null when the method is called directly rather than through a signal; such a
    // call goes on to the sale.
    if (sender() && sender()->property("tag").toInt() != 1) {
        return;
    }
    Warn(FSale.SaleCash(ReadSumma(), edtAutoNumber->text()));
}

void TFormKassa::btnBeznalClick() {
    Warn(FSale.StartBeznal(ReadSumma(), edtAutoNumber->text()));
}

void TFormKassa::btnCancelPaymentClick() {
    Warn(FSale.CancelBeznal());
}

void TFormKassa::Button10Click() {
    FTestMark = CurrentClock().NowValue();
    Logs().WriteTestLog(QStringLiteral("btn test down [7049]"));
}

// Locks the entry panels while a card payment is awaited, so amount, plate and program cannot be
// edited under it. PanelInfo is not among them, which keeps "ОТМЕНА" clickable.
void TFormKassa::ShowWait(bool AWaiting) {
    PanelInfo->setVisible(AWaiting);
    for (QWidget* panel : {PanelKeys, PanelPrograms, PanelAuto, PanelPay}) {
        panel->setEnabled(!AWaiting);
    }
}

void TFormKassa::Timer1Timer() {
    // Stopped during the tick so that a slow tick, or one that runs a nested event loop, is not
    // entered a second time. The next interval counts from the end of this one.
    Timer1.stop();
    FSale.Tick(edtAutoNumber->text());
    Timer1.start();
}
