#pragma once

#include "windows/program_settings.h"

#include <QDialog>
#include <QMap>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QVBoxLayout;
class TDataBlock;
class TOperatorAccounts;

// What the settings dialog needs of the station around it. Every entry is
// optional; a missing one does nothing (or answers "no").
struct TFormSetupHooks {
    // The main window's administrator mode.
    std::function<bool()> IsAdminMode;
    // The administrator check (asks for the password).
    std::function<bool()> AdminAllow;
    // Set by an administrator check passed with the second service code.
    std::function<bool()> IsServiceMode;
    // Switches the administrator mode of the main window and every tile.
    std::function<void(bool)> SetAdminMode;
    // Sends the currency to every wash post, exchange terminal and vacuum
    // post, and the decimal position to every wash post.
    std::function<void(int AValuta, const QString& AValutaCode)> SendValuta;
    std::function<void(int AValutaDotPos)> SendValutaDotPos;
    // Setup dialogs of one wash post (by index), of the exchange terminals and
    // of the vacuum posts.
    std::function<void(int APostIndex)> OpenPostSetup;
    std::function<void()> OpenExchSetup;
    std::function<void()> OpenDustSetup;
    // Names of the computer's serial ports.
    std::function<QStringList()> PortNames;
};

// The message boxes of the settings dialog; tests answer them.
class TSetupMessages {
public:
    virtual ~TSetupMessages() = default;
    virtual void Info(const QString& AText) = 0;
    // An error box with a single Cancel button.
    virtual void Error(const QString& AText) = 0;
    virtual void Warning(const QString& AText) = 0;
    // A warning with Yes and No; true for Yes.
    virtual bool Confirm(const QString& AText) = 0;
};

// "Настройка программы": a control for every setting of the configuration
// that an operator may change, on tabs, with the post address grid, the bonus
// tables, the administrator password and the operator accounts. Modal;
// created once and reused, each opening reloads every control.
class TFormSetup : public QDialog {
    Q_OBJECT

public:
    TFormSetup(TDataBlock& AData, TFormSetupHooks AHooks, QWidget* AParent = nullptr);
    ~TFormSetup() override;

    // Fills every control from Config and shows the dialog modally: all tabs,
    // or only "Пользователи" when `AUsersOnly`. True when closed with
    // "Сохранить".
    bool Execute(bool AUsersOnly);
    // What Execute does before showing the dialog.
    void Prepare(bool AUsersOnly);

    // Enables every setting (administrator mode) or makes them read-only, and
    // shows or hides the administrator's own controls.
    void SetAdminMode(bool AIsAdminMode);
    // Shows the advertising link group (service mode).
    void SetSuperAdminMode(bool AIsSuperAdminMode);
    // Fills the post address grid from the configuration.
    void UpdateNetAddrGrid();

    void SetMessages(TSetupMessages* AMessages) { FMessages = AMessages; }
    const TProgramSettings& Settings() const { return FSettings; }

    // The control of a setting (a QCheckBox, QLineEdit or QComboBox) and its
    // row, for the tests.
    QWidget* Control(const QString& AKey) const { return FControls.value(AKey); }
    bool IsRowShown(const QString& AKey) const;
    // The tab page a setting's control stands on.
    int TabIndex(TSetupTab ATab) const { return static_cast<int>(ATab); }

    QTabWidget* Pages = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnAdminMode = nullptr;
    QPushButton* btnSetValuta = nullptr;
    QPushButton* btnSetValutaDotPos = nullptr;
    QTableWidget* gridNetAddrs = nullptr;
    QTableWidget* gridBonusExch = nullptr;
    QTableWidget* gridBonusPost = nullptr;
    QPushButton* btnAddBonusExch = nullptr;
    QPushButton* btnDelBonusExch = nullptr;
    QPushButton* btnAddBonusPost = nullptr;
    QPushButton* btnDelBonusPost = nullptr;
    QTableWidget* gridRobotBonus = nullptr;
    QPushButton* btnExchSetup = nullptr;
    QPushButton* btnDustSetup = nullptr;
    // Administrator password.
    QGroupBox* GroupAdminPassword = nullptr;
    QLineEdit* EditOldPassword = nullptr;
    QLineEdit* EditNewPassword = nullptr;
    QLineEdit* EditNewPassword2 = nullptr;
    QPushButton* btnSetPassword = nullptr;
    // Operator accounts.
    QGroupBox* GroupUsers = nullptr;
    QTableWidget* gridUsers = nullptr;
    QLineEdit* EditUserName = nullptr;
    QLineEdit* EditUserPassword = nullptr;
    QTreeWidget* TreeAccess = nullptr;
    QPushButton* btnNewUser = nullptr;
    QPushButton* btnSaveUser = nullptr;
    QPushButton* btnDeleteUser = nullptr;
    // Advertising link (service mode).
    QGroupBox* GroupAdLink = nullptr;
    QLineEdit* EditAdLink = nullptr;
    QPushButton* btnCreateAdLink = nullptr;

    // Button handlers.
    void btnSaveClick();
    void btnAdminModeClick();
    void btnSetValutaClick();
    void btnSetValutaDotPosClick();
    void btnSetPasswordClick();
    void btnNewUserClick();
    void btnSaveUserClick();
    void btnDeleteUserClick();
    void btnCreateAdLinkClick();

private:
    struct TRow {
        QFormLayout* Form = nullptr;
        QWidget* Field = nullptr;
    };

    void BuildTabs();
    QFormLayout* Form(TSetupTab ATab, const QString& ABox);
    QWidget* MakeControl(const TProgramSetting& ASetting);
    void AddSpecialControls();
    void BuildPostGrid();
    QTableWidget* BuildBonusTable(const QString& ABox, QPushButton*& AAdd, QPushButton*& ADelete);
    void BuildRobotBonus();
    void BuildUsersTab();
    void BuildAdLink();

    void FillControls();
    void ReadControls();
    void FillBonusTable(QTableWidget* AGrid, const std::vector<TBonusTierRow>& ARows);
    void ReadBonusTable(QTableWidget* AGrid, std::vector<TBonusTierRow>& ARows) const;
    void AddBonusRow(QTableWidget* AGrid);
    void DeleteBonusRow(QTableWidget* AGrid);
    void FillUsers();
    void ShowSelectedUser();
    void ControlChanged(const QString& AKey);
    void UpdateDependent();
    void DevicesCountChanged();

    TDataBlock& FData;
    TFormSetupHooks FHooks;
    std::unique_ptr<TOperatorAccounts> FAccounts;
    std::unique_ptr<TSetupMessages> FMessageBoxes;
    TSetupMessages* FMessages = nullptr;
    TProgramSettings FSettings;
    QMap<QString, QWidget*> FControls;
    QMap<QString, QLabel*> FLabels;
    QMap<QString, TRow> FRows;
    QMap<QString, QFormLayout*> FForms;
    QList<QWidget*> FTabPages;
    QList<QWidget*> FAdminWidgets; // enabled only in administrator mode
    QStringList FPorts;
    bool Loading = false;
    bool FAdminMode = false;
    bool FUsersOnly = false;
};
