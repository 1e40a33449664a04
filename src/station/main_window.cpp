/*
 * Builds the main window around the station it owns and ties station, tiles, desk reader and menu
 * together. The constructor creates the widgets, the wash posts and the link threads;
 * CreateDataModule then opens the database and starts the station. Card reads travel from the desk
 * reader through the desk card to the label by signals. Closing the window and destroying it both
 * end in FormClose, which shuts the station down once.
 */
#include "station/main_window.h"

#include "data/config.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"
#include "devices/post/ui/post_tile.h"
#include "station/desk_card.h"
#include "station/desk_reader.h"
#include "station/log_export.h"
#include "station/station.h"
#include "station/tile_layout.h"
#include "station/update_checker.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <QUrl>

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent), FStation(std::make_unique<TStation>()) {
    setWindowTitle(QStringLiteral("Управление мойкой"));
    // The size must be set before FormCreate, because CreatePostTiles derives the number of tile
    // columns from the window's width.
    resize(1024, 700);
    FormCreate();
}

TFormMain::~TFormMain() {
    // Covers a window destroyed without being closed, for instance after a failed start. The
    // station and the other members still exist while this body runs.
    FormClose();
}

void TFormMain::FormCreate() {
    ScrollDevices = new QScrollArea(this);
    PanelDevices = new QWidget(ScrollDevices);
    ScrollDevices->setWidget(PanelDevices);
    setCentralWidget(ScrollDevices);
    CreateMenu();
    // The bottom bar comes before the broadcast connection and CreateDeskReader, which use its
    // labels and its RFID panel.
    CreateBottomBar();
    CreatePostTiles();
    connect(FStation.get(), &TStation::BroadcastCodeShown, this, [this](quint8 code) {
        // Two upper-case hexadecimal digits: code 10 is shown as "0A".
        LabelBroadcast->setText(QString::number(code, 16).toUpper().rightJustified(2, '0'));
    });
    // Exchange terminal and vacuum post tiles join the device panel here,
    // after the posts and before the link threads are grouped by port.
    FStation->CreateLinkThreads();
    CreateDeskReader();
}

void TFormMain::CreatePostTiles() {
    const auto config = Config.Snapshot();
    const int count = static_cast<int>(config->DeviceData.size());
    if (count <= 0) {
        return;
    }
    // The window grows before the columns are counted, so that a large station uses the new width.
    // At the initial 1024 pixels, 724 remain for the tiles.
    if (count > tile_layout::kLargeStationPosts) {
        resize(tile_layout::kLargeWindowSize);
    }
    // The side panel of the selected post takes the right-hand part.
    const int columns = tile_layout::Columns(width() - kSidePanelWidth);
    const bool autoPlace = config->AutoScreenPosition >= 1;
    int panelWidth = 0;
    int panelHeight = 0;
    for (int i = 0; i < count; ++i) {
        const TDeviceData& data = config->DeviceData[static_cast<size_t>(i)];
        // Address 0 in the configuration stands for "not set" and gives way to the post's position
        // counted from 1: the post with index 4 gets address 5.
        const auto address = static_cast<quint8>(data.NetAddr != 0 ? data.NetAddr : i + 1);
        auto frame = std::make_unique<TFrameDevice>(i, address);
        // The plain pointer is taken before the move, since the station owns the frame afterwards.
        // The tile refers to the same post and belongs to the device panel.
        TFrameDevice* post = frame.get();
        FStation->AddFrame(std::move(frame));

        auto* tile = new TPostTile(*post, PanelDevices);
        const tile_layout::TTilePlace place =
            autoPlace ? tile_layout::AutoPlace(i, columns)
                      : tile_layout::StoredPlace(data.ScreenRow, data.ScreenCol);
        tile->move(place.TopLeft);
        tile->show();
        // Tracks the farthest right and bottom edges: a tile at x = 200 that is 150 wide needs a
        // panel of 350. The scroll area does not resize its widget by itself, so without the final
        // resize it could not scroll to all tiles.
        panelWidth = std::max(panelWidth, place.TopLeft.x() + tile->width());
        panelHeight = std::max(panelHeight, place.TopLeft.y() + tile->height());
        if (autoPlace) {
            Config.Update([&](TConfigData& c) {
                // Automatic places are written back to the configuration counted from 1: row 0,
                // column 2 is stored as 1 and 3.
                c.DeviceData[static_cast<size_t>(i)].ScreenRow = place.Row + 1;
                c.DeviceData[static_cast<size_t>(i)].ScreenCol = place.Col + 1;
            });
        }
        connect(tile, &TPostTile::TileClicked, this, &TFormMain::SelectDevice);
        FPostTiles.append(tile);
    }
    PanelDevices->resize(panelWidth, panelHeight);
    SelectDevice(0);
}

void TFormMain::SelectDevice(int ANewDevId) {
    if (FCurrentDeviceFrame) {
        FCurrentDeviceFrame->SetSelected(false);
    }
    // The static cast relies on wash posts being added as TFrameDevice in CreatePostTiles. A null
    // frame stays null through the cast and is caught below.
    auto* post = static_cast<TFrameDevice*>(FStation->GetDevFrame(ANewDevId));
    if (!post) {
        return;
    }
    FCurrentDeviceFrame = post;
    FCurrentDeviceId = ANewDevId;
    post->SetSelected(true);
}

void TFormMain::CreateMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(QStringLiteral("Экспорт логов"), this, &TFormMain::menuItemExportFilesClick);
    file->addSeparator();
    file->addAction(QStringLiteral("Выход"), this, &TFormMain::ActionFileExitExecute);
    // Without an update address the menu item does not exist, so N3Click can use the address
    // without checking it.
    if (!Config->UpdateURL.isEmpty()) {
        QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
        help->addAction(QStringLiteral("Проверить обновление"), this, &TFormMain::N3Click);
    }
}

void TFormMain::N3Click() {
    // The checker is created and connected on the first click and then reused; connecting on each
    // click would show the same result several times.
    if (!FUpdateChecker) {
        FUpdateChecker = new TUpdateChecker(this);
        connect(FUpdateChecker, &TUpdateChecker::UpdateFound, this, [this](const QString& text) {
            QMessageBox::information(this, QStringLiteral("Информация"), text);
        });
    }
    FUpdateChecker->Check(QUrl(Config->UpdateURL));
}

void TFormMain::CreateBottomBar() {
    LabelVersion = new QLabel(VersionLabelText(), this);
    LabelBroadcast = new QLabel(QStringLiteral("--"), this);
    LabelBroadcast->setToolTip(QStringLiteral("Код широковещательного опроса"));
    PanelRFID = new QWidget(this);
    auto* rfidLayout = new QHBoxLayout(PanelRFID);
    rfidLayout->setContentsMargins(0, 0, 0, 0);
    LabelRFIDState = new QLabel(PanelRFID);
    LabelRFIDCard = new QLabel(QStringLiteral("RFID-карта: "), PanelRFID);
    LabelRFIDCard->hide();
    rfidLayout->addWidget(LabelRFIDState);
    rfidLayout->addWidget(LabelRFIDCard);
    statusBar()->addWidget(PanelRFID);
    statusBar()->addPermanentWidget(LabelBroadcast);
    statusBar()->addPermanentWidget(LabelVersion);
}

void TFormMain::CreateDeskReader() {
    const auto config = Config.Snapshot();
    // Both settings must be at least 1. Otherwise no reader or card object is created and both
    // pointers stay null.
    if (config->UseRFID < 1 || config->UseRFIDCom < 1) {
        PanelRFID->hide();
        return;
    }
    FDeskReader = new TDeskReader(config->RFIDType, this);
    FDeskCard = new TDeskCard(this);
    connect(FDeskReader, &TDeskReader::CardRead, FDeskCard, &TDeskCard::OnCardRead);
    connect(FDeskReader, &TDeskReader::BadFrame, FDeskCard, &TDeskCard::OnBadFrame);
    connect(FDeskCard, &TDeskCard::LabelChanged, LabelRFIDCard, &QLabel::setText);
    // A port that fails to open leaves the window usable: the reader object remains, and the panel
    // shows the error in red.
    if (FDeskReader->Open(config->ComPortRFID, config->ComPortRFIDSpeed, config->ComPortRFIDParity,
                          config->ComPortRFIDStops)) {
        LabelRFIDState->setText(QStringLiteral("RFID-считыватель: готов"));
        LabelRFIDState->setStyleSheet(QStringLiteral("color: black"));
    } else {
        LabelRFIDState->setText(QStringLiteral("RFID-считыватель: ОШИБКА (E2001)"));
        LabelRFIDState->setStyleSheet(QStringLiteral("color: red"));
    }
    PanelRFID->show();
}

// Call it once the constructor has built the posts and link threads. Database errors are shown
// through FMessages, the window's own message box.
void TFormMain::CreateDataModule(const QStringList& configNotes) {
    FStation->OpenDatabase(FMessages);
    for (const QString& note : configNotes) {
        Logs().WriteDebugLog(note);
    }
    FStation->Start();
}

void TFormMain::menuItemExportFilesClick() {
    // The export runs on the window's thread, so the window does not react until the archive is
    // finished.
    const TLogExportResult result = ExportLogs(Config->DataFilePath);
    if (!result.FolderReady) {
        return;
    }
    if (result.HasArchive()) {
        const auto answer =
            QMessageBox::information(this, QStringLiteral("Информация"), LogExportQuestion(result),
                                     QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(result.ExportFolder));
        }
    } else {
        QMessageBox::information(this, QStringLiteral("Информация"),
                                 QStringLiteral("Информация для отправки не найдена!"));
    }
}

void TFormMain::ActionFileExitExecute() {
    // Goes through closeEvent, so the menu item and the window's close button shut the station
    // down in the same way.
    close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TFormMain::FormClose() {
    if (FClosed) {
        return;
    }
    // Set before Shutdown, so a second call, from the destructor or while the shutdown is still
    // running, returns at once.
    FClosed = true;
    // Link threads first, then the other workers as they join the station;
    // the data module writes its stop event last.
    FStation->Shutdown();
}
