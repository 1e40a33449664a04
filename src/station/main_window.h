#pragma once

#include "station/database_error_box.h"

#include <QMainWindow>
#include <memory>

class QLabel;
class QScrollArea;
class TFrameDevice;
class TPostTile;
class TDeskCard;
class TDeskReader;
class TStation;
class TUpdateChecker;

// The station's main window "Управление мойкой": the device panel with the
// tiles, the bottom bar with the version, the broadcast code and the desk
// reader, and the menu. It owns the station and shows what it holds.
class TFormMain : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kSidePanelWidth = 300;

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // Opens the database (the data module's opening sequence), then starts
    // the timers, so that nothing that needs the database runs before it.
    // `configNotes` (settings the configuration file could not give) go to
    // the debug log, which opens with the data module.
    void CreateDataModule(const QStringList& configNotes = {});

    TStation& Station() const { return *FStation; }
    const QList<TPostTile*>& PostTiles() const { return FPostTiles; }
    QWidget* DevicePanel() const { return PanelDevices; }
    TFrameDevice* CurrentDeviceFrame() const { return FCurrentDeviceFrame; }

    // Selects the wash post with that index (a click on its tile).
    void SelectDevice(int ANewDevId);
    QLabel* BroadcastLabel() const { return LabelBroadcast; }
    QLabel* RFIDStateLabel() const { return LabelRFIDState; }
    QLabel* RFIDCardLabel() const { return LabelRFIDCard; }

    // Menu actions.
    void menuItemExportFilesClick();
    void ActionFileExitExecute();
    void N3Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void CreatePostTiles();
    void CreateMenu();
    void CreateBottomBar();
    void CreateDeskReader();
    void FormClose();

    std::unique_ptr<TStation> FStation;
    TDatabaseErrorBox FMessages{this};
    QScrollArea* ScrollDevices = nullptr;
    QWidget* PanelDevices = nullptr;
    QList<TPostTile*> FPostTiles;
    TFrameDevice* FCurrentDeviceFrame = nullptr;
    int FCurrentDeviceId = -1;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelBroadcast = nullptr;
    QLabel* LabelRFIDState = nullptr;
    QLabel* LabelRFIDCard = nullptr;
    QWidget* PanelRFID = nullptr;
    TDeskReader* FDeskReader = nullptr;
    TDeskCard* FDeskCard = nullptr;
    TUpdateChecker* FUpdateChecker = nullptr;
    bool FClosed = false;
};
