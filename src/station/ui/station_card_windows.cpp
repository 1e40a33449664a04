/*
 * Opens the card and report windows over one database block. Start fetches the block and builds
 * the new-card dialog and the card history; the other windows are created on first use, and
 * Shutdown deletes whatever exists. While the block pointer is null nothing opens. Device requests
 * go through Queue, which opens the dialog from the event loop if it is still free; when a new
 * card is saved there for a wash post, CardSaved hands control back to that post's payments.
 */
#include "station/ui/station_card_windows.h"

#include "data/database/data_block.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"
#include "station/post_money.h"
#include "station/station.h"
#include "windows/card_info_window.h"
#include "windows/money_log_single_window.h"
#include "windows/money_summa_window.h"
#include "windows/new_rfid_card_dialog.h"
#include "windows/report_window.h"
#include "windows/report_year_window.h"
#include "windows/rfid_cards_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Room kept for the window frame of the system's window manager.
constexpr int kFrameMargin = 8;
constexpr int kTitleBarHeight = 32;
// Narrower than this, a window beside the tiles would not be of use.
constexpr int kMinWidthBeside = 640;

// Places a new window at the bottom of the screen the main window is on:
// right of `AKeepInSight` (the device tiles) where the screen has room for
// it, otherwise in the lower right corner.
void PlaceBeside(QWidget* AWindow, const QWidget* AMainWindow, const QWidget* AKeepInSight) {
    const QScreen* screen = AMainWindow && AMainWindow->screen() ? AMainWindow->screen()
                                                                 : QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->availableGeometry();
    QSize size = AWindow->size().boundedTo(area.size() -
                                           QSize(2 * kFrameMargin, kTitleBarHeight + kFrameMargin));
    // The right edge of a QRect is inclusive, hence the + 1. With a screen area 1920 wide starting
    // at 0 and a window 1000 wide, left is 1920 - 1000 - 16 = 904.
    int left = area.right() + 1 - size.width() - 2 * kFrameMargin;
    if (AKeepInSight) {
        const int clear = AKeepInSight->mapToGlobal(QPoint(AKeepInSight->width(), 0)).x();
        const int room = area.right() + 1 - clear - 2 * kFrameMargin;
        // The window moves only if the corner position would cover the tiles. Tiles ending at 1100
        // leave 1920 - 1100 - 16 = 804, so it starts at 1100 and narrows to 804; tiles ending at
        // 1400 leave 504, below the minimum, and the corner is kept.
        if (clear > left && room >= kMinWidthBeside) {
            size.setWidth(std::min(size.width(), room));
            left = clear;
        }
    }
    AWindow->resize(size);
    // move() places the outer frame while resize() sets the inner size, so the title bar and
    // margin are taken off as well to keep the bottom edge on the screen.
    AWindow->move(left, area.bottom() + 1 - size.height() - kTitleBarHeight - kFrameMargin);
}

} // namespace

TStationCardWindows::TStationCardWindows(TStation& AStation, QWidget* AParent)
    : QObject(AParent), FStation(AStation), FParent(AParent) {}

TStationCardWindows::~TStationCardWindows() = default;

void TStationCardWindows::Shutdown() {
    if (!FData) {
        return;
    }
    // The posts let go of the dialog before it is deleted, so none of them keeps a pointer to it.
    FStation.PostMoney().SetNewCardDialog(nullptr);
    delete FCardList.data();
    delete FMoneySumma;
    delete FReportYear;
    delete FDeviceLog;
    delete FReport;
    delete FNewCard;
    delete FCardInfo;
    // These plain pointers must be cleared by hand, whereas FCardList is a QPointer and clears
    // itself. A queued request that runs later finds FNewCard null and opens nothing.
    FMoneySumma = nullptr;
    FReportYear = nullptr;
    FDeviceLog = nullptr;
    FReport = nullptr;
    FNewCard = nullptr;
    FCardInfo = nullptr;
    FData = nullptr;
}

void TStationCardWindows::Start() {
    FData = FStation.DataBlock();
    if (!FData) {
        return;
    }
    FNewCard = new TFormNewRFIDCard(*FData, FParent);
    FCardInfo = new TFormCardInfo(*FData, FParent);
    FNewCard->SetCardInfoOpener(
        [this](int ACardId, const QString& ANumber) { OpenCardInfo(ACardId, ANumber); });
    connect(FNewCard, &TFormNewRFIDCard::CardSaved, this, &TStationCardWindows::CardSaved);
    // Registered last, when the dialog and its connections are ready for the first request.
    FStation.PostMoney().SetNewCardDialog(this);
}

// A queued request already counts as shown, so a second one arriving before the event loop runs is
// seen as busy.
bool TStationCardWindows::IsShown() const {
    return NewCardDialogOpen || FQueued;
}

void TStationCardWindows::Queue(std::function<void()> AOpen) {
    FQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, open = std::move(AOpen)] {
            // Cleared before opening, so from here on IsShown depends on the dialog's own flag.
            // The test is repeated because Shutdown or another opening may have come between
            // queuing and running.
            FQueued = false;
            if (FNewCard && !NewCardDialogOpen) {
                open();
            }
        },
        Qt::QueuedConnection);
}

void TStationCardWindows::ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) {
    // The card is copied into the queued call but the frame is held by pointer, so the frame must
    // live until that call has run.
    TFrameTemplate* frame = &APost;
    Queue([this, frame, ACard] { FNewCard->ShowDialog(frame, ACard, true, false, true, true); });
}

void TStationCardWindows::ShowExchDialog(TFrameTemplate& AFrame, const TRFIDCard& ACard,
                                         bool ANewCard) {
    if (!FNewCard || IsShown()) {
        return;
    }
    TFrameTemplate* frame = &AFrame;
    Queue([this, frame, ACard, ANewCard] {
        FNewCard->ShowDialog(frame, ACard, ANewCard, false, false, false);
    });
}

void TStationCardWindows::ShowKnownCard(TFrameTemplate& AFrame, quint32 ACardNumber) {
    if (!FData || !FNewCard || ACardNumber == 0 || IsShown()) {
        return;
    }
    TRFIDCard card;
    // A number that is not in the database, or a card that is not active, opens nothing.
    if (FData->FindRFIDCardByNumber(QString::number(ACardNumber), card) == 0 ||
        card.IsActive <= 0) {
        return;
    }
    // Opened directly and not through Queue, because this starts from a click and not from a
    // device's reply handling.
    FNewCard->ShowDialog(&AFrame, card, false, false, false, false);
}

void TStationCardWindows::CardSaved(TFrameTemplate* AFrame, bool AAdded) {
    auto* post = qobject_cast<TFrameDevice*>(AFrame);
    // The cast also gives null for a frame that is not a wash post, such as an exchange terminal,
    // so only a newly added card of a post goes on.
    if (!AAdded || !post) {
        return;
    }
    // The post acts on the card it read now that the card is known.
    if (TPostPayments* payments = FStation.PostMoney().Payments(post->Id)) {
        payments->ProduceRFIDCard(false);
    }
}

void TStationCardWindows::OpenCardList() {
    if (!FData) {
        return;
    }
    // Closing the list destroys it and empties the QPointer, so the next call builds a new one. A
    // list that is still open keeps the place the user gave it and is only raised.
    if (!FCardList) {
        FCardList = new TFormRFIDCards(*FData, FParent);
        FCardList->setAttribute(Qt::WA_DeleteOnClose);
        FCardList->SetCardInfoOpener(
            [this](int ACardId, const QString& ANumber) { OpenCardInfo(ACardId, ANumber); });
        PlaceBeside(FCardList, FParent, FKeepInSight);
    }
    FCardList->show();
    FCardList->raise();
    FCardList->activateWindow();
}

void TStationCardWindows::ShowDeskCard(const QString& ACardNumber) {
    OpenCardList();
    // OpenCardList creates nothing before Start, so the pointer has to be tested again.
    if (FCardList) {
        FCardList->ShowCard(ACardNumber);
    }
}

void TStationCardWindows::OpenCardInfo(int ACardId, const QString& ACardNumber) {
    if (FCardInfo) {
        FCardInfo->Execute(ACardId, ACardNumber);
    }
}

void TStationCardWindows::OpenShiftReport() {
    if (!FData) {
        return;
    }
    if (!FReport) {
        FReport = new TFormReport(*FData, FParent);
        // Connected only on creation; connecting at each opening would open the year report
        // several times per click.
        connect(FReport, &TFormReport::YearReportClicked, this,
                &TStationCardWindows::OpenReportYear);
    }
    FReport->Execute();
}

void TStationCardWindows::OpenMoneySumma() {
    if (!FData) {
        return;
    }
    if (!FMoneySumma) {
        FMoneySumma = new TFormMoneySumma(*FData, FParent);
    }
    FMoneySumma->Execute();
}

void TStationCardWindows::OpenReportYear() {
    if (!FData) {
        return;
    }
    if (!FReportYear) {
        FReportYear = new TFormReportYear(*FData, FParent);
    }
    FReportYear->Execute();
}

void TStationCardWindows::OpenDeviceLog(int ALedgerId) {
    if (!FData) {
        return;
    }
    if (!FDeviceLog) {
        FDeviceLog = new TFormMoneyLogSingle(*FData, FParent);
    }
    FDeviceLog->Execute(ALedgerId);
}
