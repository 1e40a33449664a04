/*
 * Lets the operator pick a wash or vacuum post and credit an exchange terminal's money to it. The
 * constructor builds one checkable button per target; SendMoneyToPost() remembers the terminal and
 * opens the panel, cxButtonDevClick() records an online target, and btnSelectClick() starts the
 * terminal's hand-over. The terminal is forgotten after a hand-over or a cancel, while the chosen
 * tag stays.
 */
#include "station/ui/exch_hand_over_panel.h"

#include "devices/exchange/frame_ext_device.h"
#include "station/station.h"
#include "station/tile_layout.h"

#include <QLabel>
#include <QPushButton>

namespace {

constexpr int kPanelWidth = 584;
constexpr int kTitleHeight = 40;
constexpr int kBottomButtonsHeight = 60;

} // namespace

TExchHandOverPanel::TExchHandOverPanel(TStation& AStation, QWidget* AParent)
    : QFrame(AParent), FStation(AStation) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* title = new QLabel(QStringLiteral("Выберите пост"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; background: purple; font-weight: bold;"));
    title->setGeometry(0, 0, kPanelWidth, kTitleHeight);
    const tile_layout::TSelectPanel layout = tile_layout::SelectionPanel(
        int(AStation.DevFrames().size()), int(AStation.DustDevFrames().size()), kPanelWidth);
    for (const tile_layout::TSelectButton& place : layout.Buttons) {
        auto* button = new QPushButton(place.Caption, this);
        button->setCheckable(true);
        button->setProperty("tag", place.Tag);
        // SelectionPanel() counts from its own top, so the buttons move down by the title's
        // height.
        button->setGeometry(place.Geometry.translated(0, kTitleHeight));
        connect(button, &QPushButton::clicked, this, [this, button] { cxButtonDevClick(button); });
        btnsDev.append(button);
    }
    const int height = layout.Height + kTitleHeight + kBottomButtonsHeight;
    btnSelect = new QPushButton(QStringLiteral("ЗАЧИСЛИТЬ"), this);
    btnSelect->setStyleSheet(QStringLiteral("background: lime;"));
    btnSelect->setGeometry(40, height - 50, 200, 40);
    btnCancel = new QPushButton(QStringLiteral("ОТМЕНА"), this);
    btnCancel->setStyleSheet(QStringLiteral("background: yellow;"));
    btnCancel->setGeometry(kPanelWidth - 240, height - 50, 200, 40);
    connect(btnSelect, &QPushButton::clicked, this, &TExchHandOverPanel::btnSelectClick);
    connect(btnCancel, &QPushButton::clicked, this, &TExchHandOverPanel::btnCancelClick);
    resize(kPanelWidth, height);
    hide();
}

void TExchHandOverPanel::SendMoneyToPost(TFrameExtDevice* ADevice, const QRect& ATileGeometry) {
    FCurrentFrameExtDevice = ADevice;
    const int parentWidth = parentWidget() ? parentWidget()->width() : 0;
    int left = ATileGeometry.left() + 40;
    // Opens further left when the right edge would pass the parent's: a tile at 600 in a parent
    // 1000 wide gives 640 + 584 > 1000, so left becomes 600 - 584 + 216 = 232.
    if (left + width() > parentWidth) {
        left = ATileGeometry.left() - width() + 216;
    }
    move(qMax(0, left), 50);
    show();
    raise();
}

bool TExchHandOverPanel::TargetOnline(int ATag) const {
    // A tag of 22 asks for vacuum frame 2, a tag of 3 for wash post frame 3.
    TFrameTemplate* frame =
        ATag >= 20 ? FStation.GetDustDevFrame(ATag - 20) : FStation.GetDevFrame(ATag);
    if (!frame) {
        return false;
    }
    std::lock_guard lock(frame->Mutex());
    return frame->IsOnline();
}

void TExchHandOverPanel::cxButtonDevClick(QPushButton* AButton) {
    for (QPushButton* button : btnsDev) {
        button->setChecked(false);
    }
    const int tag = AButton->property("tag").toInt();
    // An offline target leaves nothing selected: -1 makes btnSelectClick() return at once.
    if (!TargetOnline(tag)) {
        FSelectedDeviceIndex = -1;
        return;
    }
    FSelectedDeviceIndex = tag;
    AButton->setChecked(true);
}

void TExchHandOverPanel::btnSelectClick() {
    if (FSelectedDeviceIndex < 0 || !FCurrentFrameExtDevice) {
        return;
    }
    // The target is checked again now, and the terminal hands over what it
    // holds at this moment.
    const QString refusal = FCurrentFrameExtDevice->StartHandOver(
        FSelectedDeviceIndex, TFrameExtDevice::THandOverOrigin::Desk);
    // Cleared whether or not the hand-over was accepted, so another try has to start from
    // SendMoneyToPost().
    FCurrentFrameExtDevice = nullptr;
    hide();
    if (!refusal.isEmpty()) {
        emit Refused(refusal);
    }
}

void TExchHandOverPanel::btnCancelClick() {
    FCurrentFrameExtDevice = nullptr;
    hide();
}
