#pragma once

#include "devices/exchange/exch_setup.h"

#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

// "Настройка разменных устройств": the records of the exchange terminals,
// what the shown terminal reports beside what is configured, its port bits,
// and the writes of settings, prices, texts, the clock, the MDB settings and
// a new bus address to the terminals.
class TFormExchSetup : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 1000;

    // Where the dialog asks the operator (tests answer without a screen).
    class TQuestions {
    public:
        virtual ~TQuestions() = default;
        virtual void Warning(const QString& AText) = 0;
        virtual void Information(const QString& AText) = 0;
        virtual void Error(const QString& AText) = 0;
        virtual bool Confirm(const QString& ATitle, const QString& AText) = 0;
    };

    explicit TFormExchSetup(TExchSetup::TFrameLookup ALookup, QWidget* AParent = nullptr);
    ~TFormExchSetup() override;

    void SetQuestions(TQuestions* AQuestions) { FQuestions = AQuestions; }

    // Fills the dialog from the configuration and shows it modally; true
    // when closed with "Закрыть". The refresh runs while the dialog is shown.
    bool Execute();
    // Fills the dialog from the configuration (what `Execute` does first).
    void Prepare();
    void SetAdminMode(bool AIsAdminMode);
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
    QDoubleSpinBox* SpinEditMoney1HoperPrice = nullptr;
    QDoubleSpinBox* SpinEditMoney2HoperPrice = nullptr;
    QDoubleSpinBox* SpinEditMoney3HoperPrice = nullptr;
    QDoubleSpinBox* SpinEditTicketPrice = nullptr;
    QDoubleSpinBox* SpinEditPaperPrice = nullptr;
    QDoubleSpinBox* SpinEditMoneyPrice = nullptr;
    QSpinBox* SpinEditCreditTime = nullptr;
    QComboBox* RadioGroupDisplay = nullptr;
    QComboBox* ComboBoxDisplayClock = nullptr;
    QComboBox* ComboBoxDisplayTemper = nullptr;
    QComboBox* ComboBoxPaperpriem = nullptr;
    QComboBox* ComboBoxTicketpriem = nullptr;
    QComboBox* ComboBoxMonetopriem = nullptr;
    QComboBox* ComboBoxReturnBalance = nullptr;
    QComboBox* RadioGroupDisplayControl = nullptr;
    QSpinBox* SpinEditDisplayBright = nullptr;
    QComboBox* cmbColorAdU = nullptr;
    QComboBox* cmbColorAdD = nullptr;
    QComboBox* cmbColorClockU = nullptr;
    QComboBox* cmbColorClockD = nullptr;
    QCheckBox* CheckBoxSpecRFID = nullptr;
    QSpinBox* SpinEditScreenRow = nullptr;
    QSpinBox* SpinEditScreenCol = nullptr;
    QComboBox* cmbComPort = nullptr;
    QCheckBox* CheckBoxMDB = nullptr;
    QDoubleSpinBox* SpinEditMDBSumma = nullptr;
    QDoubleSpinBox* SpinEditMDBSummaDec = nullptr;
    std::array<QCheckBox*, 3> CheckBoxMDBPulseOff{};
    QComboBox* ComboBoxSelectSumma = nullptr;
    QComboBox* ComboBoxDisplayType = nullptr;
    QComboBox* ComboBoxTimeType = nullptr;
    QGroupBox* GroupPrices = nullptr;
    // Rows "Порт F", "Порт K", "Порт A", "Порт С"; bits 0..7.
    std::array<std::array<QLabel*, 8>, 4> Lamps{};
    QLabel* LabelReported = nullptr;
    QLabel* LabelMDBPOS = nullptr;
    QLabel* LabelMDBKupur = nullptr;
    QLabel* LabelMDBKupurCount = nullptr;
    QLabel* LabelMDBRazmen = nullptr;
    QLabel* LabelMDBSetup = nullptr;
    QPushButton* btnMDBSetup = nullptr;
    QPushButton* btnSendDisplayType = nullptr;
    QPushButton* btnSetMDB = nullptr;
    QPushButton* btnSetAddr = nullptr;
    QPushButton* btnSetAll = nullptr;
    QPushButton* btnSetAdText = nullptr;
    QPushButton* btnSetTime = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    QTabWidget* Pages = nullptr;
    TFrameExtDevice* CurrentDeviceFrame = nullptr;
    int CurrentStep = 0;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;

private:
    QWidget* BuildSettingsPage();
    QWidget* BuildPortsPage();
    QWidget* BuildMDBPage();
    void SetDeviceCount(int ACount);
    void ShowDevice(int AIndex);
    void ShowMDBEnabled();
    TExchDeviceData ShownValues() const;
    QList<int> GridAddresses() const;
    QList<int> CheckedDevices() const;
    void Report(TExchSetup::TWriteResult AResult, const QString& ANothing, const QString& AError);
    qint32 MoneyFromField(const QDoubleSpinBox* AField) const;
    void MoneyToField(QDoubleSpinBox* AField, qint32 AValue) const;

    void btnSaveClick();
    void btnSetAllClick();
    void btnSetMDBClick();
    void btnSendDisplayTypeClick();
    void btnSetAdTextClick();
    void btnSetTimeClick();
    void btnSetAddrClick();
    void btnMDBSetupClick();

    TExchSetup FSetup;
    TExchSetup::TFrameLookup FLookup;
    std::unique_ptr<TQuestions> FBoxes;
    TQuestions* FQuestions = nullptr;
    QTimer FTimerRefresh;
    bool FOneDecimal = false;
    bool FAdminMode = false;
    bool FLoading = false;
    // The MDB setup the button asks for (1 automatic, 0 manual).
    quint8 FMDBSetupRequest = 0;
    QFormLayout* FSettingsForm = nullptr;
    QFormLayout* FMDBForm = nullptr;
    QLabel* FLabelWriteList = nullptr;
    QGroupBox* FAddrGroup = nullptr;
};
