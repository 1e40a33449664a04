/*
 * Shows a customer the sum, state and card balance of an exchange terminal in a frameless black
 * window that has no input handlers of its own. The constructor creates the labels and lays them
 * out for the primary screen; LoadPictures may add a background and a logo and then repeats the
 * layout, since a logo pushes the central column down. Once SetupDevice has supplied a device, a
 * half-second timer copies its values into the labels, and until then a tick changes nothing. The
 * device is held by plain pointer, so it must outlive the ticking window.
 */
#include "devices/exchange/ui/exch_window_wo_btn.h"

#include "data/money.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/exchange/ui/exch_window.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {

const QString kFixedLabel =
    QStringLiteral("color: #F8D927; background: transparent; font-size: 36px;");

// Compares first, so a refresh that finds the same text leaves the label untouched.
void SetText(QLabel* ALabel, const QString& AText) {
    if (ALabel->text() != AText) {
        ALabel->setText(AText);
    }
}

} // namespace

TFormExchWindowWOBtn::TFormExchWindowWOBtn(TExchTargetDirectory& ATargets, QWidget* AParent)
    : QWidget(AParent, Qt::FramelessWindowHint) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // primaryScreen() returns null when no screen is attached; 1024 x 768 then serves as the
    // layout size.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    iScreenWidth = size.width();
    iScreenHeight = size.height();
    Image1 = new QLabel(this);
    Image1->setScaledContents(true);
    Image1->hide();
    Image2 = new QLabel(this);
    Image2->hide();
    lblSummaCaption = new QLabel(QStringLiteral("Сумма"), this);
    lblSumma = new QLabel(QStringLiteral("0"), this);
    lblSumma->setStyleSheet(
        QStringLiteral("color: white; background: #005583; font: bold 133px Tahoma;"));
    lblSumma->setAlignment(Qt::AlignCenter);
    LabelRub = new QLabel(QStringLiteral("руб."), this);
    LabelSummaRFIDCaption = new QLabel(QStringLiteral("Всего на карте "), this);
    LabelSummaRFID = new QLabel(QStringLiteral("0 руб."), this);
    lblInfo = new QLabel(QStringLiteral("Состояние"), this);
    for (QLabel* label :
         {lblSummaCaption, LabelRub, LabelSummaRFIDCaption, LabelSummaRFID, lblInfo}) {
        label->setStyleSheet(kFixedLabel);
        label->setAlignment(Qt::AlignCenter);
    }
    const int posts = ATargets.PostCount();
    // Posts come first and dust targets fill what is left of the seven labels: with 5 posts and 4
    // dust targets, n is 7 and the last two dust targets get no label.
    const int n = qMin(posts + ATargets.DustCount(), kTargetLabels);
    for (int i = 0; i < n; ++i) {
        QString caption;
        // Dust targets are numbered from 20 in the directory: with 4 posts, i = 5 asks for 20 + 5
        // - 4 = 21. A null target still gets a label, with an empty caption.
        if (TExchHandOverTarget* target = ATargets.Target(i < posts ? i : 20 + i - posts)) {
            caption = target->TargetCaption();
        }
        auto* label = new QLabel(caption, this);
        label->setStyleSheet(
            QStringLiteral("color: white; background: transparent; font-size: 46px;"));
        label->setAlignment(i <= 3 ? Qt::AlignLeft : Qt::AlignRight);
        arrLabels[size_t(i)] = label;
    }
    lblPrompt = new QLabel(QStringLiteral("Приложите\r\nкарту клиента"), this);
    lblPrompt->setStyleSheet(
        QStringLiteral("color: white; background: transparent; font-size: 36px;"));
    lblPrompt->setAlignment(Qt::AlignRight);
    lblPrompt->hide();
    // The prompt takes slot 7, so the loop in SetupSizes places it at the bottom of the right
    // column. With fewer than seven targets the slots between stay null and are skipped there.
    arrLabels[kTargetLabels] = lblPrompt;
    SetupSizes(iScreenWidth, iScreenHeight);
    LabelSummaRFID->clear();
    LabelSummaRFID->hide();
    TimerRefresh.setInterval(kRefreshMs);
    connect(&TimerRefresh, &QTimer::timeout, this, &TFormExchWindowWOBtn::TimerRefreshTimer);
    TimerRefresh.start();
}

void TFormExchWindowWOBtn::SetupDevice(TFrameExtDevice* AFrm) {
    // Null is ignored: a device can be replaced but not detached.
    if (AFrm) {
        FExtDevFrame = AFrm;
    }
}

void TFormExchWindowWOBtn::LoadPictures(const QString& ABackground, const QString& ALogo) {
    QPixmap background;
    // A missing or unreadable picture clears UseBg, and the SetupSizes call below then hides
    // Image1 and leaves the black palette.
    UseBg = QFile::exists(ABackground) && background.load(ABackground);
    if (UseBg) {
        Image1->setPixmap(background);
    }
    QPixmap logo;
    if (QFile::exists(ALogo) && logo.load(ALogo)) {
        Image2->setPixmap(logo);
        Image2->setScaledContents(true);
        Image2->show();
    } else {
        Image2->hide();
    }
    SetupSizes(width(), height());
}

void TFormExchWindowWOBtn::SetupSizes(int AScreenWidth, int AScreenHeight) {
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
    int top = 20;
    // isVisibleTo ignores that the window itself may not be shown yet; isVisible would be false
    // then and the logo would get no room.
    if (Image2->isVisibleTo(this) && !Image2->pixmap().isNull()) {
        const QPixmap logo = Image2->pixmap();
        const int logoWidth = qMax(1, w - 80);
        // Keeps the proportions until the cap of a quarter of the height. An 800 x 200 logo in a
        // 1024 x 768 window gets width 944 and height 236, cut to 192; bottom() is 191, so the
        // column starts at 211.
        const int logoHeight = logo.width() > 0 ? logo.height() * logoWidth / logo.width() : 0;
        Image2->setGeometry(40, 0, logoWidth, qMin(logoHeight, h / 4));
        top = Image2->geometry().bottom() + 20;
    }
    // Each call moves the shared top below the label just placed, so the order of calls is the
    // order on screen.
    const auto centre = [&](QLabel* ALabel, int AGap) {
        ALabel->adjustSize();
        const int labelWidth = qMax(ALabel->width(), 200);
        ALabel->setGeometry((w - labelWidth) / 2, top, labelWidth, ALabel->height());
        top = ALabel->geometry().bottom() + AGap;
    };
    centre(lblSummaCaption, 20);
    centre(lblSumma, 20);
    centre(LabelRub, 50);
    centre(LabelSummaRFIDCaption, 20);
    LabelSummaRFID->setGeometry(0, top, w, 50);
    lblInfo->setGeometry(0, top + 50 + 50, w, 50);
    for (int i = 0; i <= kTargetLabels; ++i) {
        QLabel* label = arrLabels[size_t(i)];
        if (!label) {
            continue;
        }
        label->adjustSize();
        // Both columns use the same four rows. With h = 1000, labels 0 to 3 are centred at 200,
        // 400, 600 and 800, and so are labels 4 to 7.
        const int centreY = i <= 3 ? (h / 5) * (i + 1) : (h / 5) * (i - 3);
        const int left = i <= 3 ? 20 : w - 20 - label->width();
        label->move(left, centreY - label->height() / 2);
    }
}

void TFormExchWindowWOBtn::TimerRefreshTimer() {
    TimerRefresh.stop();
    if (FExtDevFrame) {
        const bool online = FExtDevFrame->IsOnline();
        if (online) {
            // The clamp keeps an unsigned sum above 0x7FFFFFFF from turning negative in the signed
            // field.
            Summa = qint32(qMin<quint32>(FExtDevFrame->Summa, 0x7FFFFFFF));
            SetText(lblSumma, QString::number(Summa));
            SetText(lblInfo, ExchCustomerStateText(FExtDevFrame->State, true));
        } else {
            Summa = 0;
            SetText(lblSumma, QStringLiteral("0"));
            SetText(lblInfo, QStringLiteral("---"));
        }
        lblPrompt->setVisible(online && (FExtDevFrame->State & TFrameExtDevice::kStateRFID) != 0);
        SetText(LabelSummaRFID, FormatMoney(qint32(FExtDevFrame->SummaCardShow)));
        LabelSummaRFID->show();
    }
    TimerRefresh.start();
}
