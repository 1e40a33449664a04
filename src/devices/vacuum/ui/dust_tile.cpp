/*
 * Draws one post as a fixed-size tile and passes the operator's clicks on. The constructor builds
 * and wires the widgets once; after that Redraw copies the frame's fields into them each time the
 * frame emits StateShown. Stop, air and dust clicks call the frame directly, while report,
 * payment, return and card clicks leave as signals that carry the frame's address. The frame is
 * held by reference and must outlive the tile, and Redraw reads it under the frame's own mutex.
 */
#include "devices/vacuum/ui/dust_tile.h"

#include "bus/packet.h"
#include "devices/post/ui/post_icons.h"
#include "devices/vacuum/frame_dust_device.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kOffline(0xF5, 0xF5, 0xF5);
const QColor kOnline(0xD5, 0xFF, 0xD5);
const QColor kBorder(0xDB, 0xDB, 0xDB);
const QColor kSelectedBorder(0x00, 0xEC, 0xEC);

// A zero minimum width and the Ignored policy let the layout squeeze a button below the width of
// its text. The function row needs this: four buttons share 256 pixels less margins and spacing,
// about 60 pixels each.
QPushButton* MakeButton(const QString& AText, const QString& AHint, QWidget* AParent) {
    auto* button = new QPushButton(AText, AParent);
    button->setToolTip(AHint);
    button->setMinimumWidth(0);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

} // namespace

TDustTile::TDustTile(TFrameDustDevice& AFrame, QWidget* AParent) : QFrame(AParent), FFrame(AFrame) {
    setObjectName(AFrame.objectName());
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setFixedSize(kTileWidth, kTileHeight);

    LabelName = new QLabel(this);
    QFont bold = LabelName->font();
    bold.setBold(true);
    LabelName->setFont(bold);
    LabelSumma = new QLabel(this);
    QFont big = LabelSumma->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    LabelSumma->setFont(big);
    LabelState = new QLabel(this);
    LabelCardNumber = new QLabel(QStringLiteral("RFID:"), this);
    LabelCardNumber->setCursor(Qt::PointingHandCursor);
    LabelCode = new QLabel(QStringLiteral("--"), this);
    LabelAddr = new QLabel(QStringLiteral("0x00"), this);
    ImageDevError = new QLabel(this);
    ImageDevError->setToolTip(QStringLiteral("Состояние устройства"));
    ImageTestMode = new QLabel(this);
    ImageTestMode->setPixmap(PostIcon(TPostIcon::Test));
    ImageTestMode->setToolTip(QStringLiteral("режим ТЕСТ"));
    CheckBoxNotUseDev = new QCheckBox(QStringLiteral("Откл."), this);
    CheckBoxNotUseDev->hide();

    btnDevStop = MakeButton(QStringLiteral("СТОП"), QStringLiteral("Стоп"), this);
    btnDevAir = MakeButton(QStringLiteral("В"), QStringLiteral("Воздух"), this);
    btnDevDust = MakeButton(QStringLiteral("П"), QStringLiteral("Пылесос"), this);
    btnReport = MakeButton(QStringLiteral("Отчет"), QStringLiteral("Отчет"), this);
    btnDevPay = MakeButton(QStringLiteral("Оплата"), QStringLiteral("Внесение денег"), this);
    btnDevReturn = MakeButton(QStringLiteral("Возврат"), QStringLiteral("Возврат денег"), this);
    btnDevPay->setEnabled(false);
    // The kind is read once, so a later change of ConfigDustType does not relabel an existing
    // tile. Only the caption and hint differ; the click goes to btnDevAirClick either way.
    if (AFrame.ConfigDustType == 1) {
        btnDevAir->setText(QStringLiteral("МС"));
        btnDevAir->setToolTip(QStringLiteral("Моющее средство"));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(LabelName, 1);
    top->addWidget(CheckBoxNotUseDev);
    top->addWidget(ImageTestMode);
    top->addWidget(ImageDevError);
    auto* middle = new QGridLayout;
    middle->addWidget(LabelState, 0, 0);
    middle->addWidget(LabelCode, 0, 1, Qt::AlignRight);
    middle->addWidget(LabelSumma, 1, 0);
    middle->addWidget(LabelAddr, 1, 1, Qt::AlignRight);
    middle->setColumnStretch(0, 1);
    auto* functions = new QHBoxLayout;
    functions->setSpacing(2);
    for (QPushButton* button : {btnDevStop, btnDevAir, btnDevDust, btnReport}) {
        functions->addWidget(button);
    }
    auto* money = new QHBoxLayout;
    money->setSpacing(2);
    money->addWidget(btnDevPay);
    money->addWidget(btnDevReturn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(1);
    layout->addLayout(top);
    layout->addLayout(middle);
    layout->addWidget(LabelCardNumber);
    layout->addStretch(1);
    layout->addLayout(functions);
    layout->addLayout(money);

    // QLabel has no clicked signal, so presses on the card number are caught in eventFilter.
    LabelCardNumber->installEventFilter(this);
    connect(btnDevStop, &QPushButton::clicked, this, [this] { FFrame.btnDevStopClick(); });
    connect(btnDevAir, &QPushButton::clicked, this, [this] { FFrame.btnDevAirClick(); });
    connect(btnDevDust, &QPushButton::clicked, this, [this] { FFrame.btnDevDustClick(); });
    connect(btnReport, &QPushButton::clicked, this, [this] { emit ReportClicked(&FFrame); });
    connect(btnDevPay, &QPushButton::clicked, this, [this] { emit PayClicked(&FFrame); });
    connect(btnDevReturn, &QPushButton::clicked, this, [this] { emit ReturnClicked(&FFrame); });
    // Uses clicked and not toggled: clicked comes only from the operator, so the setChecked call
    // in Redraw does not return here as a command. The Redraw that follows sets the box back to
    // what FFrame.NotUse says after the click.
    connect(CheckBoxNotUseDev, &QCheckBox::clicked, this, [this](bool AChecked) {
        FFrame.CheckBoxNotUseDevClick(AChecked);
        Redraw();
    });
    // A StateShown emitted on the tile's own thread runs Redraw inside the emitter's call, and one
    // from another thread is queued. In the first case the emitter must not hold the frame's
    // mutex, unless that mutex is recursive, because Redraw locks it.
    connect(&FFrame, &TFrameDustDevice::StateShown, this, &TDustTile::Redraw);
    Redraw();
}

void TDustTile::SetAdminMode(bool AAdminMode) {
    // Kept as well as applied, because Redraw sets the box's visibility from it on every refresh.
    FAdminMode = AAdminMode;
    CheckBoxNotUseDev->setVisible(AAdminMode);
}

bool TDustTile::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Any mouse button counts. Returning true ends the event here, so the label itself never sees
    // the press.
    if (AWatched == LabelCardNumber && AEvent->type() == QEvent::MouseButtonPress) {
        emit CardNumberClicked(&FFrame);
        return true;
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

void TDustTile::Redraw() {
    // Held to the end of the method, so that texts, flags and amounts belong to one state of the
    // frame as long as its writers take the same mutex.
    std::lock_guard lock(FFrame.Mutex());
    const bool online = FFrame.State != 0;
    LabelName->setText(FFrame.Caption);
    if (LabelState->text() != FFrame.StateText) {
        LabelState->setText(FFrame.StateText);
    }
    if (LabelSumma->text() != FFrame.SummaText) {
        LabelSumma->setText(FFrame.SummaText);
    }
    // An online, selected post gets background #d5ffd5 and a 3px border in #00ecec. The TDustTile
    // selector keeps the border off the child labels. Setting a style sheet makes Qt restyle the
    // tile and its children, so it is done only when the string has changed.
    const QString style =
        QStringLiteral("TDustTile { background-color: %1; border: %2px solid %3; }")
            .arg((online ? kOnline : kOffline).name())
            .arg(FFrame.IsSelected ? 3 : 1)
            .arg((FFrame.IsSelected ? kSelectedBorder : kBorder).name());
    if (styleSheet() != style) {
        setStyleSheet(style);
    }

    ImageDevError->setVisible(online);
    ImageDevError->setPixmap(PostIcon(online ? TPostIcon::Online : TPostIcon::NoLink));
    ImageDevError->setToolTip(online ? QStringLiteral("Ошибок нет") : QStringLiteral("Нет связи"));
    ImageTestMode->setVisible(online && FFrame.IsTest);
    // btnReport is left out on purpose of this list: a report stays available for a post without a
    // link.
    for (QPushButton* button : {btnDevPay, btnDevReturn, btnDevStop, btnDevDust, btnDevAir}) {
        button->setVisible(online);
    }
    // Without money on the post there is nothing to stop or run, so the three function buttons are
    // disabled at zero. btnDevReturn is only shown or hidden here, never disabled.
    const bool hasMoney = FFrame.Summa != 0;
    btnDevStop->setEnabled(hasMoney);
    btnDevAir->setEnabled(hasMoney);
    btnDevDust->setEnabled(hasMoney);
    btnDevPay->setEnabled(online && !FFrame.IsTest);
    LabelCardNumber->setVisible(online && FFrame.CardShown);
    LabelCardNumber->setText(FFrame.CardText);
    CheckBoxNotUseDev->setChecked(FFrame.NotUse == 1);
    CheckBoxNotUseDev->setVisible(FAdminMode);
    LabelCode->setText(bus::Hex2(FFrame.StateCodeMaster));
    LabelAddr->setText("0x" + bus::Hex2(FFrame.NetAddr) + " верс. " +
                       QString::number(FFrame.DevVersion.load()));
}
