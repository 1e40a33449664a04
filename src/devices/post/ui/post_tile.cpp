/*
 * Builds and runs the tile of one wash post, keeping a reference to its TFrameDevice rather than a
 * copy of its state. Clicks either change the frame directly or leave as signals carrying the
 * post's Id. Redraw asks DescribePostTile for a view of the frame at the current time and copies
 * that view into the widgets; it runs at construction, after the switch, alarm and test handlers,
 * and whenever the frame emits StateShown. The frame must therefore outlive the use of the tile.
 */
#include "devices/post/ui/post_tile.h"

#include "data/clock.h"
#include "data/config.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_tile_model.h"
#include "devices/post/ui/post_icons.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* MakeIcon(QWidget* AParent, TPostIcon AIcon) {
    auto* label = new QLabel(AParent);
    label->setPixmap(PostIcon(AIcon));
    return label;
}

// Types 1 to 3 have their own picture; any other value, such as 0 or 4, falls back to
// PaymentOther.
TPostIcon PaymentIcon(int AType) {
    switch (AType) {
    case 1:
        return TPostIcon::Payment1;
    case 2:
        return TPostIcon::Payment2;
    case 3:
        return TPostIcon::Payment3;
    default:
        return TPostIcon::PaymentOther;
    }
}

} // namespace

TPostTile::TPostTile(TFrameDevice& AFrame, QWidget* AParent) : QFrame(AParent), FFrame(AFrame) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    // Tiles stand in a grid of 258 x 136 pixel cells.
    setFixedSize(kTileWidth, kTileHeight);
    // The question is held as a callable, so LabelNameDblClick does not depend on the input
    // dialog. The answer is written only on OK; an empty text confirmed with OK still counts as an
    // answer and clears the stored plate.
    FAskPlate = [this](QString* APlate) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, "Госномер авто", "Введите номер авто",
                                                   QLineEdit::Normal, FFrame.AutoNumberManual, &ok);
        if (ok) {
            *APlate = text;
        }
        return ok;
    };

    LabelName = new TElidedLabel(this);
    QFont bold = LabelName->font();
    bold.setBold(true);
    LabelName->setFont(bold);
    LabelState = new TElidedLabel(this);
    LabelSumma = new TElidedLabel(this);
    QFont big = LabelSumma->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    LabelSumma->setFont(big);
    LabelBonus = new TElidedLabel(this);
    LabelAddr = new TElidedLabel(this);
    LabelCard = new TElidedLabel(this);
    LabelRobot = new TElidedLabel(this);
    LabelMDBNoKupurRazmen = new TElidedLabel("Нет размена", this);
    LabelRashod = new TElidedLabel(this);
    LabelPress = new TElidedLabel(this);
    LabelWaterTemper = new TElidedLabel(this);
    LabelAirTemper = new TElidedLabel(this);
    IconEngine = MakeIcon(this, TPostIcon::Engine);
    IconWinter = MakeIcon(this, TPostIcon::Winter);
    IconWater = MakeIcon(this, TPostIcon::Water);
    IconTest = MakeIcon(this, TPostIcon::Test);
    IconError = MakeIcon(this, TPostIcon::NoError);
    IconPayment = MakeIcon(this, TPostIcon::PaymentOther);
    CheckBoxNotUseDev = new QCheckBox("Откл.", this);
    ButtonPay = new QPushButton("Оплата", this);
    ButtonReturn = new QPushButton("Возврат", this);
    ButtonAlarm = new QPushButton("Тревога", this);
    ButtonAlarm->setCheckable(true);
    ButtonTest = new QPushButton("Тест", this);
    ButtonTest->setCheckable(true);
    ButtonReport = new QPushButton("Отчет", this);
    // The alarm button is shown only where the station asks for it
    // ("show_button_trevoga").
    ButtonAlarm->setVisible(Config->ShowButtonTrevoga != 0);

    // Rows, top to bottom: name and switch; address and state icons; state;
    // amount beside its notes; the sensors over the whole width; the
    // buttons. Every text is cut with a tooltip where it
    // cannot fit.
    auto* top = new QHBoxLayout;
    top->addWidget(LabelName, 1);
    top->addWidget(CheckBoxNotUseDev);
    auto* addrRow = new QHBoxLayout;
    addrRow->addWidget(LabelAddr, 1);
    // Icons that Redraw hides take no room in the row, so the ones left close up on the right.
    for (QLabel* icon : {IconPayment, IconEngine, IconWinter, IconWater, IconTest, IconError}) {
        addrRow->addWidget(icon);
    }
    // The amount shares its row with the bonus and the short notes (card,
    // robot, no change), so the tile keeps room for its sensors.
    auto* summaRow = new QHBoxLayout;
    summaRow->setSpacing(6);
    summaRow->addWidget(LabelSumma);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(0);
    for (QLabel* note : {LabelBonus, LabelCard, LabelRobot, LabelMDBNoKupurRazmen}) {
        notes->addWidget(note);
    }
    // The stretch gives the notes the width that the amount leaves over.
    summaRow->addLayout(notes, 1);
    auto* sensors = new QGridLayout;
    sensors->setHorizontalSpacing(6);
    sensors->setVerticalSpacing(0);
    sensors->addWidget(LabelRashod, 0, 0);
    sensors->addWidget(LabelPress, 0, 1);
    sensors->addWidget(LabelWaterTemper, 1, 0);
    sensors->addWidget(LabelAirTemper, 1, 1);
    // Equal stretch keeps both sensor columns the same width, whatever the length of their texts.
    sensors->setColumnStretch(0, 1);
    sensors->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    // Five buttons share the width only with the alarm button: their texts
    // then take a point less so that each stays whole.
    const bool fiveButtons = !ButtonAlarm->isHidden();
    for (QPushButton* button : {ButtonPay, ButtonReturn, ButtonAlarm, ButtonTest, ButtonReport}) {
        // With no minimum width and the Ignored policy the layout disregards the width each text
        // would ask for, so the visible buttons share the row evenly instead of overrunning the
        // fixed tile.
        button->setMinimumWidth(0);
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        if (fiveButtons) {
            QFont small = button->font();
            small.setPointSizeF(small.pointSizeF() - 1);
            button->setFont(small);
        }
        buttons->addWidget(button);
    }
    buttons->setSpacing(fiveButtons ? 1 : 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addLayout(addrRow);
    layout->addWidget(LabelState);
    layout->addLayout(summaRow);
    // The stretch takes up the height freed by hidden notes, so the sensors and buttons stay at
    // the bottom of the tile.
    layout->addStretch(1);
    layout->addLayout(sensors);
    layout->addLayout(buttons);

    // The two labels have no click handlers here, so their mouse events are caught in eventFilter.
    LabelName->installEventFilter(this);
    LabelAddr->installEventFilter(this);
    // The clicked signal comes only from the user. Redraw calls setChecked, which would fire
    // toggled and send the state back to the frame.
    connect(CheckBoxNotUseDev, &QCheckBox::clicked, this, [this] { CheckBoxNotUseDevClick(); });
    // The switch starts locked, and stays so until SetAdminMode(true) is called.
    SetAdminMode(false);
    connect(ButtonPay, &QPushButton::clicked, this, [this] { emit PayClicked(FFrame.Id); });
    connect(ButtonReturn, &QPushButton::clicked, this, [this] { emit ReturnClicked(FFrame.Id); });
    connect(ButtonAlarm, &QPushButton::clicked, this, [this] { ButtonAlarmClick(); });
    connect(ButtonTest, &QPushButton::clicked, this, [this] { ButtonTestClick(); });
    connect(ButtonReport, &QPushButton::clicked, this, [this] { emit ReportClicked(FFrame.Id); });
    connect(&FFrame, &TFrameDevice::StateShown, this, &TPostTile::Redraw);
    Redraw();
}

void TPostTile::SetAdminMode(bool AIsAdminMode) {
    CheckBoxNotUseDev->setEnabled(AIsAdminMode);
}

void TPostTile::CheckBoxNotUseDevClick() {
    // The frame gets the wanted state first; Redraw then reads the result back, so the box ends up
    // showing what the frame holds.
    FFrame.CheckBoxNotUseDevClick(CheckBoxNotUseDev->isChecked());
    Redraw();
}

void TPostTile::LabelNameDblClick() {
    QString plate;
    // A cancelled question or an empty FAskPlate leaves the stored plate as it was.
    if (FAskPlate && FAskPlate(&plate)) {
        FFrame.AutoNumberManual = plate;
    }
}

void TPostTile::LabelAddrClick() {
    FFrame.RequestIdentification();
}

void TPostTile::ButtonAlarmClick() {
    // The click has already flipped the checkable button, but Redraw sets it again from the view,
    // so it follows the frame's alarm state and not the number of clicks.
    FFrame.SetAlarm();
    Redraw();
}

void TPostTile::ButtonTestClick() {
    // The new mode is the opposite of the frame's own IsTest, not the button's checked state, so
    // the two cannot drift apart.
    FFrame.SetTestMode(!FFrame.IsTest);
    Redraw();
}

// Returning true ends the handling of the event: a press on the address requests identification
// without also emitting TileClicked. A single press on the name is not taken here and goes on as
// usual.
bool TPostTile::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == LabelName && AEvent->type() == QEvent::MouseButtonDblClick) {
        LabelNameDblClick();
        return true;
    }
    if (AWatched == LabelAddr && AEvent->type() == QEvent::MouseButtonPress) {
        LabelAddrClick();
        return true;
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

void TPostTile::mousePressEvent(QMouseEvent* AEvent) {
    // The mouse button is not examined, so a right click on the tile reports it as well as a left
    // one.
    emit TileClicked(FFrame.Id);
    QFrame::mousePressEvent(AEvent);
}

void TPostTile::Redraw() {
    // One view serves the whole redraw, so all texts, colours and icons describe the same moment.
    const TPostTileView view = DescribePostTile(FFrame, CurrentClock().NowValue());
    LabelName->setText(view.Caption);
    CheckBoxNotUseDev->setChecked(view.SwitchedOff);
    // The switched-off notice takes the place of the state text, whatever the post itself reports.
    LabelState->setText(view.SwitchedOff ? QString("ОТКЛЮЧЕН В ПРОГРАММЕ") : view.StateText);
    LabelSumma->setText(view.SummaText);
    LabelBonus->setText(view.BonusText);
    LabelAddr->setText(view.AddrText);
    LabelAddr->SetHint(view.AddrHint);
    // Only the Window colour is changed in a copy of the current palette, so the other colours
    // stay; it shows because the constructor turned on background filling.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window,
                     QColor(view.Background.R, view.Background.G, view.Background.B));
    setPalette(palette);
    // Selection is marked by a thicker frame; the tile's size is fixed, so its neighbours do not
    // move.
    setLineWidth(view.Selected ? 3 : 1);

    for (QWidget* widget :
         std::initializer_list<QWidget*>{LabelRashod, LabelPress, LabelWaterTemper, LabelAirTemper,
                                         IconEngine, IconTest, IconError, IconPayment}) {
        // Sensor readings and these icons are shown only while the post is online. The winter and
        // water icons are left out because they need a further condition below.
        widget->setVisible(view.Online);
    }
    // Both payment buttons appear and vanish together, yet each is enabled by its own flag.
    ButtonPay->setVisible(view.PayVisible);
    ButtonReturn->setVisible(view.PayVisible);
    ButtonPay->setEnabled(view.PayEnabled);
    ButtonReturn->setEnabled(view.ReturnEnabled);
    ButtonAlarm->setChecked(view.Alarm);
    ButtonTest->setChecked(view.TestMode);
    LabelRashod->setText(view.RashodText);
    LabelPress->setText(view.PressText);
    LabelWaterTemper->setText(view.WaterTemperText);
    LabelAirTemper->setText(view.AirTemperText);
    IconEngine->setToolTip(view.EngineHint);
    // A disabled label draws its pixmap greyed, which shows the engine as off without a second
    // picture.
    IconEngine->setEnabled(view.EngineOn);
    IconWinter->setVisible(view.Online && view.WinterMode);
    IconWater->setVisible(view.Online && view.WaterRunning);
    IconTest->setToolTip(view.TestHint);
    IconTest->setEnabled(view.TestIcon);
    IconError->setPixmap(PostIcon(view.HasError ? TPostIcon::Error : TPostIcon::NoError));
    IconError->setToolTip(view.ErrorHint);
    IconPayment->setPixmap(PostIcon(PaymentIcon(view.PaymentIcon)));
    LabelMDBNoKupurRazmen->setVisible(view.NoChangeNote);
    LabelCard->setVisible(view.CardVisible);
    LabelCard->setText(view.CardText);
    // Unlike the card note above, the robot note also needs the post to be online.
    LabelRobot->setVisible(view.Online && view.RobotVisible);
    LabelRobot->setText(view.RobotText);
}
