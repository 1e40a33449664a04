#pragma once

#include "devices/post/dev_setup.h"
#include "devices/post/ui/dialog_messages.h"

#include <QDialog>
#include <QMap>
#include <QTimer>
#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QGroupBox;
class QCheckBox;

// What the setup dialog needs of the station's administrator mode.
struct TSetupAccess {
    std::function<bool()> IsAdminMode;
    // The administrator check (asks for the password).
    std::function<bool()> AdminAllow;
    // Switches the station's administrator mode.
    std::function<void(bool)> SetAdminMode;
};

// "Настройка поста управления": the configuration of one wash post beside
// what the post reports, with the buttons that write it to the posts and
// the service operations. Not modal; created once and reused.
class TFormDevSetup : public QDialog {
    Q_OBJECT

public:
    static constexpr int kRefreshIntervalMs = 300;

    TFormDevSetup(QList<TFrameDevice*> APosts, const TFrameDirectory* ADirectory,
                  TSetupAccess AAccess, QWidget* AParent = nullptr);

    // Opens the dialog for a post; returns false at once (the dialog stays open).
    bool Execute(TFrameDevice* AFrDev);
    void SetAdminMode(bool AIsAdminMode);

    TDevSetup& Setup() { return FSetup; }
    void SetMessages(TDialogMessages* AMessages) { FMessages = AMessages; }
    // Where "sernumbers.csv" lies (the program's folder).
    void SetSerialNumbersFolder(const QString& AFolder) { FSerialFolder = AFolder; }
    QString SerialNumbersFile() const;

    // Widgets, for the tests.
    QWidget* Editor(const QString& AKey) const { return FEditors.value(AKey); }
    QLabel* ReportedLabel(const QString& AKey) const { return FReported.value(AKey); }
    // The "Уст." button of a group.
    QPushButton* GroupButton(const TSetupGroup& AGroup) const;
    QTabWidget* Pages = nullptr;
    QListWidget* ListPosts = nullptr;
    QPushButton* btnSetAll = nullptr;
    QPushButton* btnLoadAll = nullptr;
    QPushButton* btnCopyFromPost = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnSaveAll = nullptr;
    QPushButton* btnAdminMode = nullptr;
    QPushButton* btnSetTime = nullptr;
    QSpinBox* EditNewAddr = nullptr;
    QPushButton* btnSetNewAddr = nullptr;
    QPushButton* btnReset = nullptr;
    QLineEdit* EditMeasU = nullptr;
    QPushButton* btnMeasU = nullptr;
    QLabel* LabelMeasU = nullptr;
    QLabel* LabelSerialNumber = nullptr;
    QPushButton* btnAskSerial = nullptr;
    QLineEdit* EditSerialInfo = nullptr;
    QPushButton* btnAddSerial = nullptr;
    QPushButton* btnOpenSerialFile = nullptr;
    QLineEdit* EditPacket = nullptr;
    QPushButton* btnSendPacket = nullptr;
    QListWidget* ListPacketHistory = nullptr;
    QGroupBox* GroupAddress = nullptr;
    QGroupBox* GroupSerials = nullptr;

    // Button handlers.
    void btnSaveClick();
    void btnSaveAllClick();
    void btnSetAllClick();
    void btnLoadAllClick();
    void btnCopyFromPostClick();
    void btnAdminModeClick();
    void btnSetNewAddrClick();
    void btnResetClick();
    void btnMeasUClick();
    void btnAddSerialClick();
    void btnOpenSerialFileClick();
    void btnSendPacketClick();
    void TimerRefreshTimer();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* AEvent) override;

private:
    void BuildPages();
    QWidget* BuildPage(TSetupPage APage, int ASubPage = -1);
    QWidget* MakeEditor(const TSetupSetting& ASetting);
    QWidget* BuildControlPage();
    void AddServiceControls();
    void FillEditors();
    void ReadEditor(const TSetupSetting& ASetting);
    void ShowReported();
    void FillPostList();
    void GroupClick(const TSetupGroup& AGroup);
    void ShowSendResult(TDevSetup::TSendResult AResult, const QString& AError,
                        const QString& ASuccess = QStringLiteral("Данные переданы"));
    void ApplyVisibility();
    void UpdateBrightnessEditor();
    void SetRowVisible(const QString& AKey, bool AVisible);

    TDevSetup FSetup;
    TSetupAccess FAccess;
    TDialogMessageBoxes FMessageBoxes{this};
    TDialogMessages* FMessages = &FMessageBoxes;
    QString FSerialFolder;
    QTimer FTimerRefresh;
    bool FFilling = false;
    bool FAdminMode = false;
    QMap<QString, QWidget*> FEditors;
    QMap<QString, QLabel*> FReported;
    QMap<QString, QLabel*> FCaptionLabels;
    QList<std::pair<TSetupGroup, QPushButton*>> FGroupButtons;
    QList<QWidget*> FAdminOnly;
    QWidget* FPageStates = nullptr;
    QWidget* FPageStatesNew = nullptr;
    QWidget* FPageControl = nullptr;
};
