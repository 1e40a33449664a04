/*
 * Joins the widgets of a settings dialog to a TDustSetup member, whose types the private helpers
 * work with. ShownValues returns the widget contents as one TDustSetupValues, GridAddresses and
 * CheckedDevices return lists of integers, and Report takes the result of a write with the texts
 * to show for it. Messages and confirmations go through TQuestions, which can be replaced from
 * outside. The widget pointers are public and start as null, so they may be used only once they
 * have been assigned.
 */
#pragma once

#include "devices/vacuum/dust_setup.h"

#include <QDialog>
#include <QTimer>
#include <array>

// Forward declarations are enough because the widgets are held and passed by pointer only; code
// that touches their members has to include the Qt headers itself.
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

// "Настройка пылесосов / парогенераторов": the records of the vacuum posts,
// what the shown post reports beside what is configured, and the writes of
// prices, settings, captions, ports, the advertising text, the clock and a
// new bus address to the posts.
class TFormDustSetup : public QDialog {
    Q_OBJECT

public:
    // Where the dialog asks the operator (tests answer without a screen).
    class TQuestions {
    public:
        // Virtual because FBoxes owns an implementation through this base type; deleting a derived
        // object without it would be undefined behaviour.
        virtual ~TQuestions() = default;
        virtual void Warning(const QString& AText) = 0;
        virtual void Information(const QString& AText) = 0;
        virtual void Error(const QString& AText) = 0;
        virtual bool Confirm(const QString& ATitle, const QString& AText) = 0;
    };

    TFormDustSetup(TDustSetup::TFrameLookup ALookup, QWidget* AParent = nullptr);
    ~TFormDustSetup() override;

    // Only the bare pointer is kept and ownership stays with the caller, so the object must live
    // as long as the dialog may still ask something.
    void SetQuestions(TQuestions* AQuestions) { FQuestions = AQuestions; }

    // Fills the dialog from the configuration, starts the refresh and shows
    // it modally; true when closed with "Закрыть".
    bool Execute();
    // Fills the dialog from the configuration (what `Execute` does first).
    void Prepare();
    void SetAdminMode(bool AIsAdminMode);

    // Button handlers.
    void btnSaveClick();
    void btnSetAllClick();
    void btnSetTimeClick();
    void btnSetAdTextClick();
    void btnSetAddrClick();
    void btnCaptionClick(int ARow);
    // One tick of the refresh timer.
    void TimerRefreshTimer();

    QSpinBox* spnDevicesCount = nullptr;
    QTableWidget* gridNetAddrs = nullptr;
    QComboBox* ComboBoxDevNumber = nullptr;
    QListWidget* ListViewDevs = nullptr;
    QLabel* LabelCurrentAddr = nullptr;
    QSpinBox* SpinEditNewAddr = nullptr;
    QLineEdit* EditCaption = nullptr;
    QPlainTextEdit* MemoAdText = nullptr;
    QCheckBox* CheckBoxNotUse = nullptr;
    QDoubleSpinBox* SpinEditMoneyPrice = nullptr;
    QDoubleSpinBox* SpinEditPaperPrice = nullptr;
    QDoubleSpinBox* SpinEditTicketPrice = nullptr;
    QSpinBox* SpinEditAirPrice = nullptr;
    QSpinBox* SpinEditCreditTime = nullptr;
    QRadioButton* RadioButtonOldPrice = nullptr;
    QDoubleSpinBox* SpinEditAirNewPrice = nullptr;
    QDoubleSpinBox* SpinEditDustNewPrice = nullptr;
    QDoubleSpinBox* SpinEditMode3NewPrice = nullptr;
    QRadioButton* RadioButtonNewPrice = nullptr;
    // Eight slots for seven prices, so that an index equals the state number. The empty braces
    // start every slot as null, so a loop should begin at 1 or test slot 0 before use.
    std::array<QDoubleSpinBox*, 8> SpinEditStatePrice{}; // 1..7
    QComboBox* RadioGroupDisplay = nullptr;
    QComboBox* ComboBoxDisplayClock = nullptr;
    QComboBox* ComboBoxDisplayTemper = nullptr;
    QComboBox* ComboBoxPaperpriem = nullptr;
    QComboBox* ComboBoxTicketpriem = nullptr;
    QComboBox* ComboBoxMonetopriem = nullptr;
    QComboBox* ComboBoxReturnBalance = nullptr;
    QComboBox* RadioGroupDisplayControl = nullptr;
    QSpinBox* SpinEditDisplayBright = nullptr;
    QSpinBox* SpinEditWaitCredit = nullptr;
    QSpinBox* SpinEditFreePauseTime = nullptr;
    QSpinBox* SpinEditFreeCreditTime = nullptr;
    QComboBox* ComboBoxDusterType = nullptr;
    QCheckBox* CheckBoxSpecRFID = nullptr;
    QSpinBox* SpinEditScreenRow = nullptr;
    QSpinBox* SpinEditScreenCol = nullptr;
    QComboBox* cmbComPort = nullptr;
    QCheckBox* CheckBoxDustVersion1 = nullptr;
    // EditCaptions, PortBoxes and CaptionButtons share the same outer size, so one index from 0 to
    // kDustFunctionCount - 1 is in range for all three.
    std::array<QLineEdit*, kDustFunctionCount> EditCaptions{};
    std::array<std::array<QCheckBox*, 16>, kDustFunctionCount> PortBoxes{};
    std::array<QPushButton*, kDustFunctionCount> CaptionButtons{};
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnSetAll = nullptr;
    QPushButton* btnSetTime = nullptr;
    QPushButton* btnSetAdText = nullptr;
    QPushButton* btnSetAddr = nullptr;
    // What the shown post reports.
    QLabel* LabelDevPrices = nullptr;
    QLabel* LabelDevSettings = nullptr;
    QTabWidget* Pages = nullptr;
    TFrameDustDevice* CurrentDeviceFrame = nullptr;
    int CurrentStep = 0;

private:
    void BuildPricesPage(QWidget* APage);
    void BuildStatesPage(QWidget* APage);
    void SetDeviceCount(int ACount);
    void ShowDevice(int AIndex);
    void ShowKindNames();
    void ShowVersionLayout();
    TDustSetupValues ShownValues() const;
    QList<int> GridAddresses() const;
    QList<int> CheckedDevices() const;
    void Report(TDustSetup::TWriteResult AResult, const QString& ANothing, const QString& AError);
    // A spin box holds a double and the callers a qint32, so this pair is the crossing point in
    // both directions. The scale must stay the same in both, or an amount would change each time
    // it is loaded and saved.
    qint32 MoneyFromField(const QDoubleSpinBox* AField) const;
    void MoneyToField(QDoubleSpinBox* AField, qint32 AValue) const;

    TDustSetup FSetup;
    TDustSetup::TFrameLookup FLookup;
    TQuestions* FQuestions = nullptr;
    // The owning counterpart of FQuestions: an object held here dies with the dialog.
    std::unique_ptr<TQuestions> FBoxes;
    // Declared after FSetup, FLookup and FBoxes, so it is destroyed before them and cannot tick
    // once they are gone.
    QTimer FTimerRefresh;
    bool FOneDecimal = false;
    bool FLoading = false;
    QLabel* FLabelAirNew = nullptr;
    QLabel* FLabelDustNew = nullptr;
    QWidget* FPerMinuteGroup = nullptr;
    QWidget* FStatePriceGroup = nullptr;
    QWidget* FPortGrid = nullptr;
    QLabel* FLabelWriteList = nullptr;
    QFormLayout* FCommonForm = nullptr;
};
