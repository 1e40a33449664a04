#pragma once

#include "data/database/data_block.h"
#include "station/ui/database_error_box.h"
#include "station/ui/operator_messages.h"

#include <QMainWindow>
#include <QPointer>
#include <memory>

class QLabel;
class QTimer;
class QListWidget;
class TSelectedPostPanel;
class QScrollArea;
class TFrameDevice;
class TPostTile;
class TDustTile;
class TFrameDustDevice;
class TExchTile;
class TFormExchWindow;
class TFormExchWindowWOBtn;
class TExchHandOverPanel;
class TFrameExtDevice;
class QPushButton;
class TDeskCard;
class TFormFR;
class TFormKassa;
class TFormLogin;
class TFormMoney;
class TKassaSale;
struct TFRIndicator;
class TDeskReader;
class TStation;
class TUpdateChecker;
class TFormDevSetup;
class TFormStatistic;
class TStationCardWindows;
class TFormSetup;
class TFormIncassa;
class TFormSmens;
class TFormRobotTasks;
class TVideoTimer;
class TPlatePanel;
class TCameraPanel;

// The station's main window "Управление мойкой": the device panel with the
// tiles, the bottom bar with the version, the broadcast code and the desk
// reader, and the menu. It owns the station and shows what it holds.
class TFormMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // A second start of the program brings this window to the front: a
    // minimised window is restored, a maximised one stays maximised.
    void BringToFront();

    // Opens the database (the data module's opening sequence), then starts
    // the timers, so that nothing that needs the database runs before it.
    // `configNotes` (settings the configuration file could not give) go to
    // the debug log, which opens with the data module.
    // `wait` replaces the pause between connection attempts (tests).
    // False when the data module could not be created: the program cannot
    // work and must end.
    bool CreateDataModule(const QStringList& configNotes = {}, TDataBlock::TWaitFunction wait = {});

    TStation& Station() const { return *FStation; }
    const QList<TPostTile*>& PostTiles() const { return FPostTiles; }
    const QList<TDustTile*>& DustTiles() const { return FDustTiles; }
    const QList<TExchTile*>& ExchTiles() const { return FExchTiles; }
    TExchHandOverPanel* ExchPanel() const { return FExchPanel; }
    TFormExchWindow* ExchWindow() const { return FExchWindow; }
    TFormExchWindowWOBtn* ExchWindowWOBtn() const { return FExchWindowWOBtn; }
    QWidget* DevicePanel() const { return PanelDevices; }
    TFrameDevice* CurrentDeviceFrame() const { return FCurrentDeviceFrame; }

    // Selects the wash post with that index (a click on its tile).
    void SelectDevice(int ANewDevId);

    // Sends a one-byte command to the selected post; false (with its
    // message) when no post is selected or its ring is full.
    bool SendDeviceCommand(quint8 ACmd);

    // Desk buttons of the selected post: credit cash, pay the rest back,
    // pause, test mode.
    void btnDevPayClick();
    void btnDevReturnClick();
    void btnPauseClick();
    void btnTestClick();
    // "Настройка оборудования": the setup dialog of the selected post, after
    // the administrator check when "set_password_setup" asks for it.
    void btnSetupClick();
    // "Статистика": the statistics window of the selected post.
    void btnStatisticClick();
    // Opens the setup dialog for the post with that index (no access check:
    // the caller has made it); false when there is no such post.
    bool ExecuteDevSetup(int APostIndex);
    // Created on first use and kept.
    TFormDevSetup& FormDevSetup();
    TFormStatistic& FormStatistic();
    // Tile buttons of an exchange terminal: operator pay and cash return,
    // and the hand-over panel for its sum.
    void ExchPayClick(TFrameExtDevice* terminal);
    void ExchReturnClick(TFrameExtDevice* terminal);
    void SendMoneyToPost(TFrameExtDevice* ADevice, const QRect& tileGeometry);
    // "Сервис": switches the administrator mode (on only after the check).
    void btnServiceClick();
    // Money buttons of a vacuum post's tile.
    void DustPayClick(TFrameDustDevice* ADust);
    void DustReturnClick(TFrameDustDevice* ADust);
    QPushButton* ServiceButton() const { return btnService; }
    // The card and report windows, and the buttons "RFID-карты", "Отчет"
    // and "Сумма" that open them.
    TStationCardWindows& CardWindows() const { return *FCardWindows; }
    QPushButton* CardsButton() const { return btnRFIDCards; }
    QPushButton* ReportButton() const { return btnReport; }
    QPushButton* SummaButton() const { return btnSumma; }
    // "Настройки": the program settings, after the administrator check when
    // "set_password_setup" asks for it.
    void ActionFileSetupExecute();
    // "Доступ": the program settings with only the users tab, no check.
    void btnAccessClick();
    QPushButton* AccessButton() const { return btnAccess; }
    // Created on first use (after the data module) and kept.
    TFormSetup& FormSetup();
    // Opens "Настройка разменных устройств" in the current administrator
    // mode, without a check (the caller has made it, as the program settings
    // do); true when it was closed with "Закрыть".
    bool ExecuteExchSetup();
    // "Настройка пылесосов / парогенераторов" (the caller made the access
    // check).
    void ExecuteDustSetup();
    // "Смены" / "Инкассация": after the access check, the cash collection
    // window ("type_smena" 1) or the shifts window.
    void btnSmensClick();
    QPushButton* SmensButton() const { return btnSmens; }
    // The cash collection window, created on first use and kept (its
    // collection goes on while it is hidden); none before.
    TFormIncassa* FormIncassa() const { return FFormIncassa; }
    TFormSmens* FormSmens() const { return FFormSmens; }

    // Where the operator's message boxes go (tests answer them).
    void SetOperatorMessages(TOperatorMessages* messages) { FOperatorMessages = messages; }
    TFormMoney& FormMoney();
    TSelectedPostPanel* PostPanel() const { return FPostPanel; }
    QListWidget* InfoList() const { return ListInfo; }
    QLabel* BroadcastLabel() const { return LabelBroadcast; }
    QLabel* RFIDStateLabel() const { return LabelRFIDState; }
    QLabel* RFIDCardLabel() const { return LabelRFIDCard; }
    QLabel* AdLinkLabel() const { return LabelAdLink; }
    // The fiscal register indicator "ФР" (hidden without a register).
    QLabel* FRLabel() const { return LabelFR; }
    // "Кассир": the cashier window (shown when the video service is used).
    QPushButton* KassaButton() const { return btnKassa; }
    TFormKassa* FormKassa() const { return FFormKassa; }
    // "Робот": the robot order window (shown when the video service is used).
    QPushButton* RobotButton() const { return btnRobot; }
    void btnRobotClick();
    TFormRobotTasks* FormRobotTasks() const;
    // The video timer and its panels (only with "use_video").
    TVideoTimer* VideoTimer() const { return FVideoTimer; }
    TPlatePanel* PlatePanel() const { return PanelAutoNomers; }
    TCameraPanel* CameraPanel() const { return PanelVideo; }
    // A double click on the indicator: the register's service window, for
    // the administrator.
    void ImageFRDblClick();
    QLabel* ServerStateLabel() const { return LabelServerState; }

    // Connect timer (every 30 s once the server link runs): the link's state
    // in the server state label.
    static constexpr int kConnectIntervalMs = 30000;
    void TimerConnectTimer();
    // Report timer (every 60 s while e-mail reports are on): the reports'
    // counters in their own state label.
    static constexpr int kReportIntervalMs = 60000;
    void TimerReportTimer();
    QLabel* ReportStateLabel() const { return LabelReportState; }

    // Menu actions.
    void menuItemExportFilesClick();
    void ActionFileExitExecute();
    void N3Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void CreatePostTiles();
    // Vacuum post tiles, placed after the tiles created before them.
    void CreateDustTiles();
    void CreateExchTiles();
    // The customer window beside a terminal ("use_exch_window").
    void CreateExchWindow();
    void CreateSidePanel();
    // The operator's access to cash operations ("set_password_money").
    bool MoneyAccessAllowed();
    // The operator's access to the cash collection and the shifts.
    bool SmensAccessAllowed();
    void ShowSelectedInfo();
    // A click on the state panel: the counters panel instead, asking the
    // post for both sums, or back.
    void ToggleCountersPanel();
    void ShowAdminMode(bool mode);
    void ExecuteSetup(bool AUsersOnly);
    void ShowOperatorMessage(const QString& text);
    void CreateMenu();
    void CreateBottomBar();
    void CreateDeskReader();
    void CreateCardButtons();
    void CreateFiscalIndicator();
    void ShowFiscalIndicator(const TFRIndicator& AIndicator);
    void CreateKassa();
    void CreateVideo();
    // Shows the advertising link of "data.txt" as a hyperlink, or hides it.
    void FormShow();
    void FormClose();

    std::unique_ptr<TStation> FStation;
    TDatabaseErrorBox FMessages{this};
    QScrollArea* ScrollDevices = nullptr;
    QWidget* PanelDevices = nullptr;
    QList<TPostTile*> FPostTiles;
    QList<TDustTile*> FDustTiles;
    QList<TExchTile*> FExchTiles;
    TExchHandOverPanel* FExchPanel = nullptr;
    TFormExchWindow* FExchWindow = nullptr;
    TFormExchWindowWOBtn* FExchWindowWOBtn = nullptr;
    TFrameDevice* FCurrentDeviceFrame = nullptr;
    int FCurrentDeviceId = -1;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelBroadcast = nullptr;
    QLabel* LabelAdLink = nullptr;
    QLabel* LabelRFIDState = nullptr;
    QLabel* LabelRFIDCard = nullptr;
    QLabel* LabelServerState = nullptr;
    QTimer* TimerConnect = nullptr;
    QLabel* LabelReportState = nullptr;
    QTimer* TimerReport = nullptr;
    QWidget* PanelRFID = nullptr;
    TDeskReader* FDeskReader = nullptr;
    TDeskCard* FDeskCard = nullptr;
    TUpdateChecker* FUpdateChecker = nullptr;
    TMessageBoxes FMessageBoxes{this};
    TOperatorMessages* FOperatorMessages = &FMessageBoxes;
    TFormMoney* FFormMoney = nullptr;
    TFormLogin* FFormLogin = nullptr;
    TFormDevSetup* FFormDevSetup = nullptr;
    TFormStatistic* FFormStatistic = nullptr;
    TStationCardWindows* FCardWindows = nullptr;
    QPushButton* btnRFIDCards = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnSumma = nullptr;
    TFormSetup* FFormSetup = nullptr;
    QPushButton* btnAccess = nullptr;
    QWidget* FSidePanel = nullptr;
    TSelectedPostPanel* FPostPanel = nullptr;
    QListWidget* ListInfo = nullptr;
    QPushButton* btnService = nullptr;
    QPushButton* btnSmens = nullptr;
    TFormIncassa* FFormIncassa = nullptr;
    TFormSmens* FFormSmens = nullptr;
    QLabel* LabelFR = nullptr;
    QPushButton* btnKassa = nullptr;
    TKassaSale* FKassaSale = nullptr;
    TFormKassa* FFormKassa = nullptr;
    TFormFR* FFormFR = nullptr;
    QPushButton* btnRobot = nullptr;
    QPointer<TFormRobotTasks> FFormRobotTasks;
    TVideoTimer* FVideoTimer = nullptr;
    TPlatePanel* PanelAutoNomers = nullptr;
    TCameraPanel* PanelVideo = nullptr;
    bool FClosed = false;
};
