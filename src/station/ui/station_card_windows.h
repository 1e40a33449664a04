#pragma once

#include "devices/post/post_money_seams.h"
#include "windows/rfid_cards_window.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class TDataBlock;
class TFrameTemplate;
class TFrameDevice;
class TFormCardInfo;
class TFormMoneyLogSingle;
class TFormMoneySumma;
class TFormNewRFIDCard;
class TFormReport;
class TFormReportYear;
class TStation;

// The station's card and report windows: the new-card dialog the devices
// open (always after their reply handling returned: the request is queued
// to the main thread), the card list, the card history and the money
// reports, each created once and kept (the card list is destroyed when it
// closes).
class TStationCardWindows : public QObject, public TPostNewCardDialog {
    Q_OBJECT

public:
    TStationCardWindows(TStation& AStation, QWidget* AParent);
    ~TStationCardWindows() override;

    // The card list opens beside this area (the device tiles) where the
    // screen has room, otherwise in its lower right corner.
    void KeepInSight(QWidget* AArea) { FKeepInSight = AArea; }

    // Until this is called (the database is open) every window stays shut.
    void Start();
    // Before the station closes: the windows go (a report still reading is
    // stopped and waited for) and the posts no longer reach the dialog.
    void Shutdown();

    // The devices' side: true while the dialog is open or about to open.
    bool IsShown() const override;
    // A card a wash post read twice: the dialog for a new card, counting
    // down to its close.
    void ShowDialog(TFrameDevice& APost, const TRFIDCard& ACard) override;
    // An exchange terminal's unknown card (`ANewCard`) or a known card.
    void ShowExchDialog(TFrameTemplate& AFrame, const TRFIDCard& ACard, bool ANewCard);
    // A click on a device's card number: the known card's holder data.
    void ShowKnownCard(TFrameTemplate& AFrame, quint32 ACardNumber);

    void OpenCardList();
    void ShowDeskCard(const QString& ACardNumber);
    void OpenCardInfo(int ACardId, const QString& ACardNumber);
    void OpenShiftReport();
    void OpenMoneySumma();
    void OpenReportYear();
    void OpenDeviceLog(int ALedgerId);

    TFormNewRFIDCard* NewCardDialog() const { return FNewCard; }
    TFormRFIDCards* CardList() const { return FCardList; }
    TFormCardInfo* CardInfo() const { return FCardInfo; }
    TFormMoneySumma* MoneySumma() const { return FMoneySumma; }
    TFormReportYear* ReportYear() const { return FReportYear; }
    TFormReport* ShiftReport() const { return FReport; }
    TFormMoneyLogSingle* DeviceLog() const { return FDeviceLog; }

private:
    void Queue(std::function<void()> AOpen);
    void CardSaved(TFrameTemplate* AFrame, bool AAdded);

    TStation& FStation;
    QWidget* FParent;
    QPointer<QWidget> FKeepInSight;
    TDataBlock* FData = nullptr;
    bool FQueued = false;
    TFormNewRFIDCard* FNewCard = nullptr;
    TFormCardInfo* FCardInfo = nullptr;
    QPointer<TFormRFIDCards> FCardList;
    TFormMoneySumma* FMoneySumma = nullptr;
    TFormReportYear* FReportYear = nullptr;
    TFormReport* FReport = nullptr;
    TFormMoneyLogSingle* FDeviceLog = nullptr;
};
