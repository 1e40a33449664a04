#pragma once

#include "windows/cards/card_admin.h"
#include "windows/cards/card_list_model.h"

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class TDataBlock;
class TWindowMessages;
class TWindowMessageBoxes;

// The card list "RFID-карты": search and list the cards, and in the
// administrator mode add, change, top up, delete, export and import them and
// set the bonus of all bonus cards. A card read at the desk is shown here.
class TFormRFIDCards : public QWidget {
    Q_OBJECT

public:
    static constexpr int kClearIntervalMs = 3000;

    explicit TFormRFIDCards(TDataBlock& ADataBlock, QWidget* AParent = nullptr);
    ~TFormRFIDCards() override;

    // Where the boxes and file choices go (tests answer them).
    void SetMessages(TWindowMessages* AMessages);
    // Opens the history of a card (double click on a row).
    void SetCardInfoOpener(std::function<void(int ACardId, const QString& ANumber)> AOpener) {
        FOpenCardInfo = std::move(AOpener);
    }

    void RefreshData();
    // The key of the first row whose number equals `ACardNumber` (selected),
    // or 0.
    int FindCard(const QString& ACardNumber);
    // A card read at the desk.
    void ShowCard(const QString& ACardNumber);

    bool IsAdminMode() const { return FIsAdminMode; }
    int IdCard() const { return FIdCard; }
    const TCardListModel& Model() const { return FModel; }

    QLineEdit* editSearch = nullptr;
    QComboBox* cbKindFilter = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnShowAll = nullptr;
    QPushButton* btnAdminMode = nullptr;
    QTableView* gridCards = nullptr;
    QLineEdit* editNumber = nullptr;
    QLineEdit* editName = nullptr;
    QLineEdit* editSumma = nullptr;
    QLineEdit* editAdd = nullptr;
    QLineEdit* editSub = nullptr;
    QLineEdit* editEmail = nullptr;
    QLineEdit* editPhone = nullptr;
    QCheckBox* checkActive = nullptr;
    QComboBox* cbKind = nullptr;
    QSpinBox* spinBonus = nullptr;
    QLabel* labelBonus = nullptr;
    QWidget* PanelAction = nullptr;
    QPushButton* btnNew = nullptr;
    QPushButton* btnUpdate = nullptr;
    QPushButton* btnDelete = nullptr;
    QCheckBox* checkAutoAdd = nullptr;
    QLineEdit* editAutoSumma = nullptr;
    QWidget* PanelBonusAll = nullptr;
    QSpinBox* spinBonusAll = nullptr;
    QPushButton* btnSetBonusAll = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QLabel* PanelNotFound = nullptr;

private:
    void FormShow();
    void ShowAll();
    void Search();
    void SelectRow(int ARow);
    // Makes the row current and selected in the list and shows its card.
    void SelectGridRow(int ARow);
    // Leaves no row of the list current or selected.
    void ClearGridRow();
    void ClearFields();
    void btnAdminModeClick();
    void btnNewClick();
    void btnUpdateClick();
    void btnDeleteClick();
    void btnSetBonusAllClick();
    void checkAutoAddClick();
    void btnExportClick();
    void btnImportClick();
    void TimerClearTimer();
    void SetAdminMode(bool AOn);
    // The administrator check of export and import outside the mode.
    bool AdminAllowed();
    TCardFields Fields() const;
    void Show(const TCardActionResult& AResult);
    void PaintNumber(const QString& AColor);

    TDataBlock& FData;
    TCardAdmin FAdmin;
    TCardListModel FModel;
    std::unique_ptr<TWindowMessageBoxes> FBoxes;
    TWindowMessages* FMessages;
    std::function<void(int, const QString&)> FOpenCardInfo;
    QTimer FTimerClear;
    bool FIsUpdating = false;
    bool FIsAdminMode = false;
    int FIdCard = 0;
    QString FShownSumma;
    QString FLastSearch;
    int FLastKind = -1;
};
