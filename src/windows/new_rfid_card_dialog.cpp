/*
 * Runs the dialog in which an operator registers a card read by a device, tops up a known card or
 * completes its personal data. ShowDialog loads the state of one card, sets the global
 * NewCardDialogOpen flag and may start a countdown that closes the window. Saving hands the fields
 * to the card admin, closes the dialog, and only then reports a refusal or emits CardSaved. The
 * accept and reject paths end in done, which stops the countdown and clears the flag.
 */
#include "windows/new_rfid_card_dialog.h"

#include "bus/frame_template.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/money.h"
#include "windows/window_messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

bool NewCardDialogOpen = false;

// Builds the widgets and connections once; texts, visibility and the timer start belong to
// ShowDialog, because the same dialog serves card after card.
TFormNewRFIDCard::TFormNewRFIDCard(TDataBlock& ADataBlock, QWidget* AParent)
    : QDialog(AParent), FData(ADataBlock), FAdmin(ADataBlock),
      FBoxes(std::make_unique<TWindowMessageBoxes>(this)), FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("Новая RFID-карта"));
    setModal(false);
    LabelTitle = new QLabel(this);
    LabelTitle->setAlignment(Qt::AlignCenter);
    LabelTitle->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    LabelPost = new QLabel(this);
    LabelCard = new QLabel(this);
    LabelSumma = new QLabel(this);
    editName = new QLineEdit(this);
    editEmail = new QLineEdit(this);
    editPhone = new QLineEdit(this);
    LabelAdd = new QLabel(QStringLiteral("Добавить сумму:"), this);
    editAdd = new QLineEdit(this);
    btnSave = new QPushButton(QStringLiteral("Добавить"), this);
    btnInfo = new QPushButton(QStringLiteral("Инфо"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);

    auto* grid = new QGridLayout;
    int row = 0;
    auto add = [&](const QString& caption, QWidget* widget) {
        grid->addWidget(new QLabel(caption, this), row, 0);
        grid->addWidget(widget, row++, 1);
    };
    add(QStringLiteral("Номер поста:"), LabelPost);
    add(QStringLiteral("Номер карты:"), LabelCard);
    add(QStringLiteral("Сумма на карте:"), LabelSumma);
    add(QStringLiteral("Имя:"), editName);
    add(QStringLiteral("EMAIL:"), editEmail);
    add(QStringLiteral("ТЕЛЕФОН:"), editPhone);
    // Added by hand instead of through the helper, since the label must stay reachable: ShowDialog
    // hides it together with the field.
    grid->addWidget(LabelAdd, row, 0);
    grid->addWidget(editAdd, row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addWidget(btnInfo);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelTitle);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    FTimerClose.setInterval(1000);
    connect(&FTimerClose, &QTimer::timeout, this, &TFormNewRFIDCard::TimerCloseTimer);
    connect(btnSave, &QPushButton::clicked, this, &TFormNewRFIDCard::btnSaveClick);
    connect(btnInfo, &QPushButton::clicked, this, &TFormNewRFIDCard::btnInfoClick);
    connect(btnClose, &QPushButton::clicked, this, [this] {
        FTimerClose.stop();
        reject();
    });
}

// Destroying a visible dialog does not pass through done, so the flag has to be cleared here.
// After a normal close done has already done it.
TFormNewRFIDCard::~TFormNewRFIDCard() {
    if (isVisible()) {
        NewCardDialogOpen = false;
    }
}

void TFormNewRFIDCard::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

// Clock values are in days, hence the factor to seconds. With a wait of 30 and 4.7 seconds gone,
// floor gives 4 and the button shows 26; past the limit it stays at 0.
QString TFormNewRFIDCard::CloseCaption() const {
    if (!FAutoClose) {
        return QStringLiteral("Закрыть");
    }
    const qint64 elapsed = qint64(
        std::floor((CurrentClock().NowValue() - FTimerCloseStart) * date_time::kSecondsPerDay));
    return QStringLiteral("Закрыть (") +
           QString::number(qMax<qint64>(0, Config->TimeWaitAddNewCard - elapsed)) +
           QLatin1Char(')');
}

// Takes over one card and shows the dialog. A null device changes nothing.
void TFormNewRFIDCard::ShowDialog(TFrameTemplate* ADevFrm, const TRFIDCard& ACardData,
                                  bool ANewCard, bool APersonalDataOnly, bool ACanSumma,
                                  bool AAutoClose) {
    if (!ADevFrm) {
        return;
    }
    FAutoClose = AAutoClose;
    FTimerCloseStart = CurrentClock().NowValue();
    // CloseCaption reads FAutoClose and FTimerCloseStart, so both must be set before this line.
    btnClose->setText(CloseCaption());
    btnInfo->setVisible(ACardData.DB_Id != 0);
    FDevFrm = ADevFrm;
    FCardData = ACardData;
    FIsNewCard = ANewCard;
    NewCardDialogOpen = true;
    // Device ids count from 0, while the operator sees posts from 1: id 0 is post 1.
    LabelPost->setText(QString::number(ADevFrm->Id + 1));
    LabelCard->setText(QString::number(ACardData.Number));
    LabelSumma->setText(FormatMoney(ACardData.Summa));
    editAdd->setText(QStringLiteral("0"));
    if (APersonalDataOnly) {
        editName->setText(ACardData.Name);
        editEmail->setText(ACardData.Email);
        editPhone->setText(ACardData.Phone);
        LabelTitle->setText(QStringLiteral("Персональные данные держателя карты"));
        LabelAdd->hide();
        editAdd->hide();
        btnSave->setText(QStringLiteral("Сохранить"));
    } else {
        if (ANewCard) {
            // The dialog is reused, so the fields may still hold the previous card's owner.
            editName->clear();
            editEmail->clear();
            editPhone->clear();
            LabelTitle->setText(
                QStringLiteral("Найдена новая карта!\r\nЕсли нужно ее начать использовать,\r\n"
                               "укажите необходимые данные\r\nи нажмите кнопку \"Добавить\"."));
        } else {
            editName->setText(ACardData.Name);
            editEmail->setText(ACardData.Email);
            editPhone->setText(ACardData.Phone);
            LabelTitle->setText(QStringLiteral("Пополнение счета карты"));
        }
        LabelAdd->setVisible(ACanSumma);
        editAdd->setVisible(ACanSumma);
        btnSave->setText(QStringLiteral("Добавить"));
    }
    if (AAutoClose) {
        FTimerClose.start();
    }
    show();
    raise();
}

void TFormNewRFIDCard::TimerCloseTimer() {
    btnClose->setText(CloseCaption());
    const double elapsed =
        (CurrentClock().NowValue() - FTimerCloseStart) * date_time::kSecondsPerDay;
    // The comparison is strict: with a limit of 30 the button can show 0 at exactly 30 seconds,
    // and the dialog closes on a later tick.
    if (elapsed > Config->TimeWaitAddNewCard) {
        FTimerClose.stop();
        reject();
    }
}

// Opening the card data ends the countdown, so the dialog does not vanish meanwhile. Without an
// opener nothing else happens.
void TFormNewRFIDCard::btnInfoClick() {
    FTimerClose.stop();
    if (FOpenCardInfo) {
        FOpenCardInfo(FCardData.DB_Id, QString::number(FCardData.Number));
    }
}

void TFormNewRFIDCard::btnSaveClick() {
    FTimerClose.stop();
    // Visibility must be read before accept, which hides the field too. A hidden field counts as
    // 0, whatever text it holds.
    const int added =
        editAdd->isVisible() ? ReadAmountText(editAdd->text(), TAmountField::AmountEntry) : 0;
    const TCardActionResult result = FAdmin.SaveCardDialog(
        FCardData, FIsNewCard, editName->text(), editEmail->text(), editPhone->text(), added);
    // Taken before accept, so that a ShowDialog for another card during the closing or the message
    // cannot change what CardSaved reports.
    TFrameTemplate* device = FDevFrm;
    const bool registered = result.Done && FIsNewCard;
    // The dialog closes in every case; a refused input is said after.
    accept();
    if (result.Kind == TCardMessageKind::Warning) {
        FMessages->Warning(result.Message);
    } else if (result.Kind == TCardMessageKind::Error) {
        FMessages->Error(result.Message);
    }
    if (result.Done) {
        emit CardSaved(device, registered);
    }
}

void TFormNewRFIDCard::done(int AResult) {
    FTimerClose.stop();
    NewCardDialogOpen = false;
    QDialog::done(AResult);
}
