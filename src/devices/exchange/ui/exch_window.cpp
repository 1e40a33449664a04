/*
 * Shows the customer the sum, state and card balance of one exchange terminal and lets them send
 * the sum to a post, a vacuum cleaner or a card. The constructor builds the widgets and one button
 * per target, SetupSizes places them, and a timer then polls the bound frame; until SetupDevice
 * binds one, the action buttons stay disabled. A hand-over goes through the selection panel:
 * cxButtonPost opens it, cxButtonDevClick stores the target's tag in SelectedDeviceIndex, and
 * btnSelectClick passes that tag to the frame. The card buttons skip the panel and send their
 * command at once.
 */
#include "devices/exchange/ui/exch_window.h"

#include "data/config.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/exchange/frame_ext_device.h"

#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Shared by the panel, its title, the right button column and btnCancel, so they move together
// when it changes.
constexpr int kPanelWidth = 584;
const QString kBigButton =
    QStringLiteral("QPushButton { color: white; background: #005583; font-size: 20px; }"
                   "QPushButton:pressed { background: yellow; color: black; }"
                   "QPushButton:disabled { color: #a0a0a0; }");

// Called on each tick, so a label is touched only when its text differs.
void SetText(QLabel* ALabel, const QString& AText) {
    if (ALabel->text() != AText) {
        ALabel->setText(AText);
    }
}

} // namespace

// The terminal's state for the customer: the first matching bit wins.
QString ExchCustomerStateText(qint32 AState, bool APromptTwoLines) {
    // The order of the tests is the priority: a state with both the ready and the coins bit gives
    // "Готов".
    if (AState & TFrameExtDevice::kStateReady) {
        return QStringLiteral("Готов");
    }
    if (AState & TFrameExtDevice::kStateCardOut) {
        return QStringLiteral("Выдача карты");
    }
    if (AState & TFrameExtDevice::kStateTokens) {
        return QStringLiteral("Выдача жетонов");
    }
    if (AState & TFrameExtDevice::kStateCoins) {
        return QStringLiteral("Монеты");
    }
    if (AState & TFrameExtDevice::kStateRFID) {
        return APromptTwoLines ? QStringLiteral("Поднесите\r\nRFID-карту")
                               : QStringLiteral("Поднесите RFID-карту");
    }
    // Reached when none of the tested bits is set, for example with a state of 0.
    return QStringLiteral("...");
}

// The target directory is kept by reference and must outlive the window. Its counts are read once
// here, so targets added later get no button.
TFormExchWindow::TFormExchWindow(TExchTargetDirectory& ATargets, QWidget* AParent)
    : QWidget(AParent, Qt::FramelessWindowHint), FTargets(ATargets) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x36, 0xC9, 0xA5));
    setPalette(palette);
    Image1 = new QLabel(this);
    Image1->setScaledContents(true);
    Image1->hide();
    Image2 = new QLabel(this);
    Image2->hide();
    lblSumma = new QLabel(QStringLiteral("0"), this);
    lblSumma->setAlignment(Qt::AlignCenter);
    lblSumma->setFrameShape(QFrame::Panel);
    lblSumma->setFrameShadow(QFrame::Sunken);
    lblSumma->setStyleSheet(
        QStringLiteral("color: white; background: #005583; font: bold 160px Tahoma;"));
    lblSummaCaption = new QLabel(QStringLiteral("Сумма"), this);
    LabelRub = new QLabel(QStringLiteral("руб."), this);
    LabelSummaRFID = new QLabel(this);
    LabelSummaRFID->hide();
    lblInfo = new QLabel(QStringLiteral("Состояние"), this);
    for (QLabel* label : {lblSummaCaption, LabelRub, LabelSummaRFID, lblInfo}) {
        label->setStyleSheet(QStringLiteral("font-size: 28px;"));
        label->setAlignment(Qt::AlignCenter);
    }
    cxButtonPost = new QPushButton(QStringLiteral("Зачислить\r\nна пост"), this);
    cxButtonRFID = new QPushButton(QStringLiteral("Зачислить\r\nна карту"), this);
    cxButtonOutRFID = new QPushButton(QStringLiteral("Выдать\r\nкарту"), this);
    for (QPushButton* button : {cxButtonPost, cxButtonRFID, cxButtonOutRFID}) {
        button->setStyleSheet(kBigButton);
        // Disabled until a tick finds the terminal online with a sum above zero.
        button->setEnabled(false);
    }

    const int posts = FTargets.PostCount();
    const int dust = FTargets.DustCount();
    const int n = posts + dust;
    // Rounding up gives the left column the odd button: 5 targets make h = 3, so indexes 0 to 2 go
    // left and 3 and 4 go right.
    const int h = (n + 1) / 2;
    PanelSelectDevice = new QFrame(this);
    PanelSelectDevice->setFrameShape(QFrame::Box);
    PanelSelectDevice->setAutoFillBackground(true);
    // Seven targets fill four rows, the last ending at 60 + 3 * 100 + 80 = 440, exactly where the
    // bottom buttons of the 500 high panel begin. From eight targets on the panel is taller.
    PanelSelectDevice->resize(kPanelWidth, n < 8 ? 500 : 640);
    auto* title = new QLabel(QStringLiteral("Выберите пост"), PanelSelectDevice);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; background: purple; font-size: 20px;"));
    title->setGeometry(0, 0, kPanelWidth, 40);
    for (int i = 0; i < n; ++i) {
        const bool isPost = i < posts;
        auto* button =
            new QPushButton(isPost ? QStringLiteral("Пост ") + QString::number(i + 1)
                                   : QStringLiteral("Пылесос ") + QString::number(i - posts + 1),
                            PanelSelectDevice);
        button->setCheckable(true);
        // The tag is what the directory and the hand-over receive, not the button's position.
        // Posts use their index and vacuum cleaners start at 20: with 3 posts, i = 4 is the second
        // vacuum cleaner and gets 21. The two ranges stay apart as long as there are no more than
        // 20 posts.
        button->setProperty("tag", isPost ? i : 20 + (i - posts));
        QFont font = button->font();
        font.setPointSize(14);
        button->setFont(font);
        const int left = i < h ? 40 : kPanelWidth - 160 - 40;
        const int row = i < h ? i : i - h;
        button->setGeometry(left, 60 + row * 100, 160, 80);
        connect(button, &QPushButton::clicked, this, [this, button] { cxButtonDevClick(button); });
        btns.append(button);
    }
    btnSelect = new QPushButton(QStringLiteral("ЗАЧИСЛИТЬ"), PanelSelectDevice);
    btnSelect->setStyleSheet(QStringLiteral("background: lime; font-size: 18px;"));
    btnSelect->setGeometry(40, PanelSelectDevice->height() - 60, 200, 50);
    btnCancel = new QPushButton(QStringLiteral("ОТМЕНА"), PanelSelectDevice);
    btnCancel->setStyleSheet(QStringLiteral("background: yellow; font-size: 18px;"));
    btnCancel->setGeometry(kPanelWidth - 240, PanelSelectDevice->height() - 60, 200, 50);
    PanelSelectDevice->hide();

    connect(cxButtonRFID, &QPushButton::clicked, this, [this] {
        if (FExtDevFrame) {
            FExtDevFrame->SendCommand(0x73, 0);
        }
    });
    connect(cxButtonOutRFID, &QPushButton::clicked, this, [this] {
        if (FExtDevFrame) {
            FExtDevFrame->SendCommand(0x74, 0);
        }
    });
    connect(cxButtonPost, &QPushButton::clicked, this, [this] {
        // Each opening starts without a choice, so a target from an earlier hand-over can't be
        // confirmed by accident.
        SelectedDeviceIndex = -1;
        for (QPushButton* button : btns) {
            button->setChecked(false);
        }
        PanelSelectDevice->show();
        // The panel overlaps the other widgets and has to be brought to the front.
        PanelSelectDevice->raise();
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        SelectedDeviceIndex = -1;
        PanelSelectDevice->hide();
    });
    connect(btnSelect, &QPushButton::clicked, this, &TFormExchWindow::btnSelectClick);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    // Must come after all widgets are created, since it places every one of them except the
    // panel's children.
    SetupSizes(size.width(), size.height());
    TimerRefresh.setInterval(kRefreshMs);
    connect(&TimerRefresh, &QTimer::timeout, this, &TFormExchWindow::TimerRefreshTimer);
    TimerRefresh.start();
}

// Passing null keeps the earlier binding. The window does not own the frame and reads it on each
// tick, so the frame must stay valid while the timer runs. The new terminal shows up at the next
// tick.
void TFormExchWindow::SetupDevice(TFrameExtDevice* AFrm) {
    if (AFrm) {
        FExtDevFrame = AFrm;
    }
}

// UseBg and the logo's visibility have to be settled before SetupSizes runs, because the layout
// depends on both. A file that exists but can't be loaded counts as missing.
void TFormExchWindow::LoadPictures(const QString& ABackground, const QString& ALogo) {
    QPixmap background;
    UseBg = QFile::exists(ABackground) && background.load(ABackground);
    if (UseBg) {
        Image1->setPixmap(background);
    }
    QPixmap logo;
    if (QFile::exists(ALogo) && logo.load(ALogo)) {
        Image2->setPixmap(logo);
        Image2->show();
    } else {
        Image2->hide();
    }
    SetupSizes(width(), height());
}

// Lays the window out from top to bottom: the logo's lower edge sets the place of the sum, and the
// sum sets the place of its captions and the two lines below. The action buttons depend on the
// screen size alone.
void TFormExchWindow::SetupSizes(int AScreenWidth, int AScreenHeight) {
    const int w = AScreenWidth;
    const int h = AScreenHeight;
    resize(w, h);
    if (UseBg) {
        Image1->setGeometry(0, 0, w, h);
        Image1->show();
        Image1->lower();
    } else {
        Image1->setGeometry(0, 0, 1, 1);
        Image1->hide();
    }
    int logoBottom = 0;
    // isVisibleTo also holds while the window itself is not shown yet; isVisible would be false
    // then and the logo would get no place.
    if (Image2->isVisibleTo(this) && !Image2->pixmap().isNull()) {
        const QPixmap logo = Image2->pixmap();
        const int logoWidth = qMax(1, w - 80);
        // Keeps the proportions at full width, then the height is capped at a quarter of the
        // screen. At 1024 x 768 a 400 x 100 logo becomes 944 wide and 236 high, and the cap cuts
        // that to 192, squeezing the picture.
        const int logoHeight = logo.width() > 0 ? logo.height() * logoWidth / logo.width() : 0;
        Image2->setScaledContents(true);
        Image2->setGeometry(40, 0, logoWidth, qMin(logoHeight, h / 4));
        logoBottom = Image2->geometry().bottom();
    }
    // At 1024 x 768 the buttons are 256 x 96 with left edges at 64, 384 and 704, which leaves
    // equal gaps and margins of 64; their top is at 576 + 40 = 616.
    const int buttonWidth = qRound(w / 4.0);
    const int buttonHeight = qRound(h / 8.0);
    const int buttonTop = qRound(6.0 * h / 8.0) + 40;
    cxButtonPost->setGeometry(qRound(w / 16.0), buttonTop, buttonWidth, buttonHeight);
    cxButtonRFID->setGeometry(qRound(3.0 * w / 8.0), buttonTop, buttonWidth, buttonHeight);
    cxButtonOutRFID->setGeometry(qRound(5.5 * w / 8.0), buttonTop, buttonWidth, buttonHeight);
    // The visibility settings are read only here, so a changed configuration shows after the next
    // call of SetupSizes.
    const auto config = Config.Snapshot();
    cxButtonPost->setVisible(config->ShowBtnPost == 1);
    cxButtonRFID->setVisible(config->ShowBtnCard == 1);
    cxButtonOutRFID->setVisible(config->ShowBtnCardOut == 1);
    lblSumma->adjustSize();
    // The field follows its text but is never narrower than 300, so a short sum such as "0" keeps
    // a full-sized box.
    const int summaWidth = qMax(lblSumma->width(), 300);
    lblSumma->setGeometry((w - summaWidth) / 2, logoBottom + 20, summaWidth, 200);
    lblSummaCaption->adjustSize();
    LabelRub->adjustSize();
    lblSummaCaption->move(lblSumma->x() - 300 + 60, logoBottom + 80);
    LabelRub->move(lblSumma->geometry().right() + 40, logoBottom + 80);
    LabelSummaRFID->setGeometry(w / 5, lblSumma->geometry().bottom() + 30, 3 * (w / 5), 40);
    lblInfo->setGeometry(w / 5, lblSumma->geometry().bottom() + 80, 3 * (w / 5), 40);
    PanelSelectDevice->move((w - PanelSelectDevice->width()) / 2,
                            (h - PanelSelectDevice->height()) / 2);
}

void TFormExchWindow::TimerRefreshTimer() {
    // Stopped for the length of the tick and started again at the end, so the full interval passes
    // between the end of one refresh and the next.
    TimerRefresh.stop();
    // The fiscal register does not block the buttons until its link exists.
    bool blocked = FExtDevFrame == nullptr;
    bool online = false;
    if (FExtDevFrame) {
        online = FExtDevFrame->IsOnline();
        if (online) {
            // The frame's sum is clamped to the largest qint32: 3000000000 becomes 2147483647.
            // Unclamped it would turn negative and fail the Summa > 0 test below.
            Summa = qint32(qMin<quint32>(FExtDevFrame->Summa, 0x7FFFFFFF));
            SetText(lblSumma, QString::number(Summa));
            SetText(lblInfo, ExchCustomerStateText(FExtDevFrame->State, false));
        } else {
            // An offline terminal counts as an empty one, so no old sum remains on screen.
            Summa = 0;
            SetText(lblSumma, QStringLiteral("0"));
            SetText(lblInfo, QStringLiteral("---"));
        }
        // Refreshed offline too, unlike the sum and the state.
        SetText(LabelSummaRFID, QStringLiteral("Всего на карте: ") +
                                    FormatMoney(qint32(FExtDevFrame->SummaCardShow)));
        LabelSummaRFID->show();
    }
    // All three conditions are needed: an online terminal with a sum of 0 still leaves the buttons
    // disabled.
    const bool enabled = !blocked && Summa > 0 && online;
    for (QPushButton* button : {cxButtonRFID, cxButtonPost, cxButtonOutRFID}) {
        button->setEnabled(enabled);
    }
    TimerRefresh.start();
}

void TFormExchWindow::cxButtonDevClick(QPushButton* AButton) {
    // Qt has already toggled the clicked button by now, so all are cleared and only an accepted
    // target is checked again below.
    for (QPushButton* button : btns) {
        button->setChecked(false);
    }
    const int tag = AButton->property("tag").toInt();
    TExchHandOverTarget* target = FTargets.Target(tag);
    if (!target) {
        return;
    }
    // An offline target can't be chosen, and clicking it also drops an earlier choice.
    if (!target->IsOnline()) {
        SelectedDeviceIndex = -1;
        return;
    }
    SelectedDeviceIndex = tag;
    AButton->setChecked(true);
}

void TFormExchWindow::btnSelectClick() {
    // Logs the sum from the last tick, which can differ from the sum the terminal holds at the
    // moment of the hand-over.
    Logs().WriteLinkLog(QStringLiteral("btnSelectClick: ") + QString::number(Summa));
    if (SelectedDeviceIndex < 0) {
        return; // the panel stays open until a target is chosen
    }
    if (FExtDevFrame) {
        // The terminal's sum at this moment goes, and the target is checked
        // again by the hand-over itself.
        const QString refusal = FExtDevFrame->StartHandOver(
            SelectedDeviceIndex, TFrameExtDevice::THandOverOrigin::Window);
        // A non-empty answer is the reason for a refusal. It goes to the log only, and the panel
        // closes in either case.
        if (!refusal.isEmpty()) {
            Logs().WriteLinkLog(QStringLiteral("btnSelectClick: ") + refusal);
        }
    }
    PanelSelectDevice->hide();
}
