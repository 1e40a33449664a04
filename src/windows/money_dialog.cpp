/*
 * Lets the operator type a cash amount on a keypad and caps it at what the post may still take.
 * Execute works out the limit, resets the field and runs the dialog. PressEnter stores the parsed
 * amount in iPaySumma and closes the dialog only when the amount is within the limit; Execute then
 * copies it to the caller.
 */
#include "windows/money_dialog.h"

#include "data/money.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Light pink of an amount that was cut down to the limit.
const QColor kOverLimitColour(255, 191, 223);

} // namespace

TFormMoney::TFormMoney(QWidget* parent)
    : QDialog(parent), edtSumma(new QLineEdit(this)),
      LabelMaxSumma(new QLabel(QStringLiteral("0 руб."), this)) {
    setWindowTitle(QStringLiteral("Ввод суммы"));
    setModal(true);

    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Сумма:"), page), 0, 0);
    grid->addWidget(edtSumma, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Макс. сумма:"), page), 1, 0);
    grid->addWidget(LabelMaxSumma, 1, 1, 1, 2);

    const QStringList keys = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ","};
    for (int i = 0; i < keys.size(); ++i) {
        auto* button = new QPushButton(keys[i], page);
        // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would
        // take the Enter key. Switched off here, Enter stays with "Ввод".
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, key = keys[i]] { PressKey(key); });
        // "0" (i = 9) lands in row 5, column 0 and "," in column 1, so the back key fits in column
        // 2.
        grid->addWidget(button, 2 + i / 3, i % 3);
    }
    auto* back = new QPushButton(QStringLiteral("←"), page);
    auto* clear = new QPushButton(QStringLiteral("C"), page);
    auto* enter = new QPushButton(QStringLiteral("Ввод"), page);
    back->setAutoDefault(false);
    clear->setAutoDefault(false);
    enter->setDefault(true);
    connect(back, &QPushButton::clicked, this, &TFormMoney::PressBack);
    connect(clear, &QPushButton::clicked, this, &TFormMoney::PressClear);
    connect(enter, &QPushButton::clicked, this, &TFormMoney::PressEnter);
    grid->addWidget(back, 5, 2);
    grid->addWidget(clear, 6, 0);
    grid->addWidget(enter, 6, 1, 1, 2);

    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, QStringLiteral("Наличные"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(close);
}

bool TFormMoney::Execute(int& ASumma, int& APayType, QString& /*ACardNumber*/, int ASummaNow) {
    edtSumma->clear();
    // An empty palette removes the pink that an earlier call may have left.
    edtSumma->setPalette(QPalette());
    iPaySumma = 0;
    // The limit is what remains for this post: with a maximum of 1000 and 300 already there, it is
    // 700.
    iSummaLimit = GetMaxSumma() - ASummaNow;
    LabelMaxSumma->setText(FormatMoney(iSummaLimit));
    edtSumma->setFocus();
    // A confirmed amount of zero counts as a cancel, so the caller's variables stay untouched.
    if (exec() != QDialog::Accepted || iPaySumma <= 0) {
        return false;
    }
    ASumma = iPaySumma;
    APayType = iPayType;
    return true;
}

void TFormMoney::PressKey(const QString& caption) {
    edtSumma->setText(edtSumma->text() + caption);
    edtSumma->setCursorPosition(static_cast<int>(edtSumma->text().size()));
}

void TFormMoney::PressBack() {
    QString text = edtSumma->text();
    text.chop(1);
    edtSumma->setText(text);
}

void TFormMoney::PressClear() {
    edtSumma->clear();
}

void TFormMoney::PressEnter() {
    iPayType = 1;
    iPaySumma = ReadAmountText(edtSumma->text(), TAmountField::AmountEntry);
    // With a limit of 700, an entry of 900 turns into "700" on pink and the dialog stays open. The
    // next Enter parses the field again, so the 900 still held in iPaySumma is overwritten before
    // it can be accepted.
    if (iPaySumma > iSummaLimit) {
        // Too much: offer the limit instead and let the operator confirm again.
        edtSumma->setText(QString::number(iSummaLimit));
        QPalette palette = edtSumma->palette();
        palette.setColor(QPalette::Base, kOverLimitColour);
        edtSumma->setPalette(palette);
        return;
    }
    accept();
}
