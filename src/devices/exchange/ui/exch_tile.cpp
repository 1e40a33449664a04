/*
 * Puts one exchange terminal on screen as a fixed-size tile and turns the operator's clicks into
 * actions on it. Data flows one way: the frame signals StateShown, and Redraw copies the frame's
 * prepared View into the labels, the background colour and the button states. Clicks take two
 * routes: dispensing and card commands go straight to the frame, while payment, return, post
 * transfer, report and card number clicks leave as signals carrying the frame. The tile holds only
 * a reference to the frame, so the frame has to outlive it.
 */
#include "devices/exchange/ui/exch_tile.h"

#include "devices/exchange/frame_ext_device.h"
#include "devices/exchange/ui/exch_ports.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The font shrinks by two points but never below 6: 9 becomes 7, while 7 would give 5 and stays at
// 6.
QPushButton* SmallButton(const QString& AText, QWidget* AParent) {
    auto* button = new QPushButton(AText, AParent);
    QFont font = button->font();
    font.setPointSize(qMax(6, font.pointSize() - 2));
    button->setFont(font);
    button->setFixedHeight(20);
    return button;
}

// Only a changed text reaches the label, so frequent redraws leave the other labels alone.
void SetText(QLabel* ALabel, const QString& AText) {
    if (ALabel->text() != AText) {
        ALabel->setText(AText);
    }
}

// Red sits in the low byte and blue in the third, the reverse of the usual RGB order: 0x000000FF
// is pure red and 0x00FF0000 pure blue. The top byte is ignored.
QColor FromBgr(quint32 AValue) {
    return QColor(int(AValue & 0xFF), int(AValue >> 8 & 0xFF), int(AValue >> 16 & 0xFF));
}

} // namespace

TExchTile::TExchTile(TFrameExtDevice& AFrame, QWidget* AParent) : QFrame(AParent), FFrame(AFrame) {
    setFrameShape(QFrame::Box);
    // Without this the Window colour that Redraw sets would not be painted.
    setAutoFillBackground(true);
    setFixedSize(kTileWidth, kTileHeight);

    LabelName = new QLabel(this);
    QFont bold = LabelName->font();
    bold.setBold(true);
    LabelName->setFont(bold);
    LabelState = new QLabel(this);
    LabelCode = new QLabel(this);
    LabelSumma = new QLabel(this);
    QFont big = LabelSumma->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    LabelSumma->setFont(big);
    LabelAddr = new QLabel(this);
    LabelCardNumber = new QLabel(this);
    lblVal = new QLabel(this);
    const QString warning = QStringLiteral("color: red;");
    LabelAddMoneyHoper1 = new QLabel(QStringLiteral(" Добавьте жетоны  "), this);
    LabelAddMoneyHoper2 = new QLabel(QStringLiteral(" Добавьте монеты "), this);
    LabelAddMoneyHoper3 = new QLabel(QStringLiteral(" Добавьте карты "), this);
    for (QLabel* label : {LabelAddMoneyHoper1, LabelAddMoneyHoper2, LabelAddMoneyHoper3}) {
        label->setStyleSheet(warning);
        label->hide();
    }
    btnDevPay = SmallButton(QStringLiteral("Внесение денег"), this);
    btnDevReturn = SmallButton(QStringLiteral("Возврат денег"), this);
    btnDevTickets = SmallButton(QStringLiteral("Выдать жетоны"), this);
    btnDevMoney = SmallButton(QStringLiteral("Выдать монеты"), this);
    btnDevRFIDCard = SmallButton(QStringLiteral("Зачислить на RFID-карту"), this);
    btnDevCardOut = SmallButton(QStringLiteral("Выдать карту"), this);
    btnPostTransfer = SmallButton(QStringLiteral("Пост"), this);
    btnReport = SmallButton(QStringLiteral("Отчет"), this);
    CheckBoxNotUseDev = new QCheckBox(QStringLiteral("Откл."), this);
    CheckBoxNotUseDev->setChecked(FFrame.NotUse == 1);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(1);
    grid->addWidget(LabelName, 0, 0, 1, 2);
    grid->addWidget(LabelCode, 0, 2);
    grid->addWidget(CheckBoxNotUseDev, 0, 3);
    grid->addWidget(LabelSumma, 1, 0, 1, 2);
    grid->addWidget(LabelState, 1, 2, 1, 2);
    grid->addWidget(LabelCardNumber, 2, 0, 1, 2);
    grid->addWidget(LabelAddr, 2, 2, 1, 2);
    grid->addWidget(lblVal, 3, 0);
    grid->addWidget(LabelAddMoneyHoper1, 3, 1);
    grid->addWidget(LabelAddMoneyHoper2, 3, 2);
    grid->addWidget(LabelAddMoneyHoper3, 3, 3);
    grid->addWidget(btnDevPay, 4, 0, 1, 2);
    grid->addWidget(btnDevReturn, 4, 2, 1, 2);
    grid->addWidget(btnDevTickets, 5, 0, 1, 2);
    grid->addWidget(btnDevMoney, 5, 2, 1, 2);
    grid->addWidget(btnDevRFIDCard, 6, 0, 1, 2);
    grid->addWidget(btnPostTransfer, 6, 2);
    grid->addWidget(btnReport, 6, 3);
    grid->addWidget(btnDevCardOut, 3, 3);
    for (QLabel* label : {LabelAddMoneyHoper1, LabelAddMoneyHoper2, LabelAddMoneyHoper3, lblVal}) {
        QFont font = label->font();
        font.setPointSize(qMax(6, font.pointSize() - 2));
        label->setFont(font);
    }

    // These actions need more than the frame, so the tile only reports which terminal was meant
    // and the receiver does the rest.
    connect(btnDevPay, &QPushButton::clicked, this, [this] { emit PayClicked(&FFrame); });
    connect(btnDevReturn, &QPushButton::clicked, this, [this] { emit ReturnClicked(&FFrame); });
    connect(btnPostTransfer, &QPushButton::clicked, this,
            [this] { emit PostTransferClicked(&FFrame); });
    connect(btnReport, &QPushButton::clicked, this, [this] { emit ReportClicked(&FFrame); });
    // From here the buttons command the terminal directly, with no question to the operator and no
    // signal to the main window.
    connect(btnDevTickets, &QPushButton::clicked, this, [this] { FFrame.SendCommand(0x71, 0); });
    connect(btnDevMoney, &QPushButton::clicked, this, [this] { FFrame.SendCommand(0x72, 0); });
    connect(btnDevRFIDCard, &QPushButton::clicked, this, [this] { FFrame.SendCommand(0x73, 0); });
    connect(btnDevCardOut, &QPushButton::clicked, this, [this] { FFrame.SendCommand(0x74, 0); });
    // Unlike toggled, clicked does not fire on setChecked, so setting the box from code never
    // calls back into the frame.
    connect(CheckBoxNotUseDev, &QCheckBox::clicked, this,
            [this](bool AChecked) { FFrame.CheckBoxNotUseDevClick(AChecked); });
    connect(&FFrame, &TFrameExtDevice::StateShown, this, &TExchTile::Redraw);
    // A QLabel has no click signal, so mouse events on the name and card number are caught in
    // eventFilter.
    LabelName->installEventFilter(this);
    // The box stays locked until the owner grants admin mode.
    SetAdminMode(false);
    LabelCardNumber->setCursor(Qt::PointingHandCursor);
    LabelCardNumber->installEventFilter(this);
    // Fills the tile at once instead of leaving it blank until the first StateShown.
    Redraw();
}

void TExchTile::SetAdminMode(bool AIsAdminMode) {
    CheckBoxNotUseDev->setEnabled(AIsAdminMode);
}

// Returning true ends the handling of the event. The name reacts to a double click and the card
// number to a single press, with any mouse button; other events go on to the base class.
bool TExchTile::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == LabelName && AEvent->type() == QEvent::MouseButtonDblClick) {
        LabelNameDblClick();
        return true;
    }
    if (AWatched == LabelCardNumber && AEvent->type() == QEvent::MouseButtonPress) {
        emit CardNumberClicked(&FFrame);
        return true;
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

void TExchTile::LabelNameDblClick() {
    // The port window is created on first use, belongs to the tile and is reused; Start binds it
    // to the frame on each opening.
    if (!FPorts) {
        FPorts = new TFormExchPorts(this);
    }
    FPorts->Start(&FFrame);
}

void TExchTile::Redraw() {
    const TExchTileView& v = FFrame.View;
    SetText(LabelName, FFrame.Caption);
    SetText(LabelSumma, v.SummaText);
    SetText(LabelState, v.StateText);
    SetText(LabelCode, v.CodeText);
    SetText(LabelAddr, v.AddrText);
    SetText(lblVal, v.ValText);
    SetText(LabelCardNumber, v.CardText);
    LabelCardNumber->setVisible(v.CardVisible);
    // Works on a copy of the palette, so only the background role changes and the text colours
    // stay.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FromBgr(v.PanelColor));
    setPalette(palette);
    setToolTip(v.StatusHint);
    for (QPushButton* button :
         {btnDevPay, btnDevReturn, btnDevTickets, btnDevMoney, btnDevRFIDCard, btnPostTransfer}) {
        button->setVisible(v.ButtonsVisible);
    }
    // This set differs from the one above: payment, return and the RFID card button are hidden
    // with the others but not disabled here.
    for (QPushButton* button : {btnDevCardOut, btnDevTickets, btnDevMoney, btnPostTransfer}) {
        button->setEnabled(v.MoneyButtonsEnabled);
    }
    // Needs both flags: with ButtonsVisible set and CardOutVisible clear the button stays hidden.
    btnDevCardOut->setVisible(v.ButtonsVisible && v.CardOutVisible);
    LabelAddMoneyHoper1->setVisible(v.HoperWarnings[0]);
    LabelAddMoneyHoper2->setVisible(v.HoperWarnings[1]);
    LabelAddMoneyHoper3->setVisible(v.HoperWarnings[2]);
}
