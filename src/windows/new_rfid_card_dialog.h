#pragma once

#include "data/date_time.h"
#include "data/rfid_card.h"
#include "windows/cards/card_admin.h"

#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TDataBlock;
class TFrameTemplate;
class TWindowMessages;
class TWindowMessageBoxes;

// True while the new-card dialog is open: the devices open no second one.
extern bool NewCardDialogOpen;

// The new-card dialog "Новая RFID-карта", opened by a device for a card it
// read (after its reply handling returned): registers a new card or tops up
// and completes a known one. Non-modal; created once and reused.
class TFormNewRFIDCard : public QDialog {
    Q_OBJECT

public:
    explicit TFormNewRFIDCard(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormNewRFIDCard() override;

    void SetMessages(TWindowMessages* AMessages);
    void SetCardInfoOpener(std::function<void(int ACardId, const QString& ANumber)> AOpener) {
        FOpenCardInfo = std::move(AOpener);
    }

    void ShowDialog(TFrameTemplate* ADevFrm, const TRFIDCard& ACardData, bool ANewCard,
                    bool APersonalDataOnly, bool ACanSumma, bool AAutoClose);

    QLabel* LabelTitle = nullptr;
    QLabel* LabelPost = nullptr;
    QLabel* LabelCard = nullptr;
    QLabel* LabelSumma = nullptr;
    QLineEdit* editName = nullptr;
    QLineEdit* editEmail = nullptr;
    QLineEdit* editPhone = nullptr;
    QLabel* LabelAdd = nullptr;
    QLineEdit* editAdd = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnInfo = nullptr;
    QPushButton* btnClose = nullptr;

signals:
    // A card was saved for the device that opened the dialog; `AAdded` when
    // a new card was registered (a wash post then acts on it again).
    void CardSaved(TFrameTemplate* ADevFrm, bool AAdded);

protected:
    void done(int AResult) override;

private:
    void btnSaveClick();
    void btnInfoClick();
    void TimerCloseTimer();
    QString CloseCaption() const;

    TDataBlock& FData;
    TCardAdmin FAdmin;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
    std::function<void(int, const QString&)> FOpenCardInfo;
    TFrameTemplate* FDevFrm = nullptr;
    TRFIDCard FCardData;
    bool FIsNewCard = false;
    bool FAutoClose = false;
    TDateTime FTimerCloseStart = 0;
    QTimer FTimerClose;
};
