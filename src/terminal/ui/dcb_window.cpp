/*
 * Shows a block of text lines read-only in a fixed-width font. SetInfo replaces the whole text, so
 * a caller refreshes the dump by passing all its lines again, and Text gives back what is
 * displayed.
 */
#include "terminal/ui/dcb_window.h"

#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmDCB::TfrmDCB(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("DCB структура"));
    FMemo = new QPlainTextEdit;
    FMemo->setReadOnly(true);
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* font = new QPushButton(QStringLiteral("Шрифт"));
    connect(font, &QPushButton::clicked, this, &TfrmDCB::btnFontClick);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(font);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FMemo);
    layout->addLayout(buttons);
    resize(420, 560);
}

void TfrmDCB::SetInfo(const QStringList& lines) {
    FMemo->setPlainText(lines.join(QLatin1Char('\n')));
}

QString TfrmDCB::Text() const {
    return FMemo->toPlainText();
}

void TfrmDCB::btnFontClick() {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, FMemo->font(), this);
    // After a cancel ok is false and the view keeps the font it had.
    if (ok) {
        FMemo->setFont(font);
    }
}
