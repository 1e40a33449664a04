/*
 * Builds the operator's main window and connects its buttons to the station, its devices and the
 * database. FormCreate() makes the panels, a frame and tile per configured device, and the
 * workers; CreateDataModule() then opens the database and starts the station. Clicks that move
 * money pass an access check before they reach a device frame, whose answer comes back as text for
 * ShowOperatorMessage(). Station signals refresh the selected post's panel, and two timers poll
 * the server and e-mail counters. FormClose() runs the shutdown once, in a fixed order.
 */
#include "station/ui/main_window.h"

#include "bus/packet.h"
#include "data/clock.h"
#include "data/config.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/exchange/ui/exch_setup_dialog.h"
#include "devices/exchange/ui/exch_tile.h"
#include "devices/exchange/ui/exch_window.h"
#include "devices/exchange/ui/exch_window_wo_btn.h"
#include "devices/post/frame_device.h"
#include "devices/post/ui/form_dev_setup.h"
#include "devices/post/ui/form_statistic.h"
#include "devices/post/ui/post_tile.h"
#include "devices/vacuum/frame_dust_device.h"
#include "devices/vacuum/ui/dust_setup_dialog.h"
#include "devices/vacuum/ui/dust_tile.h"
#include "fiscal/fiscal_register.h"
#include "fiscal/ui/fr_window.h"
#include "services/connect_thread.h"
#include "services/email_state_text.h"
#include "services/server_state_text.h"
#include "services/server_thread.h"
#include "services/video_plates.h"
#include "services/video_timer.h"
#include "station/currency_sender.h"
#include "station/desk_card.h"
#include "station/desk_reader.h"
#include "station/log_export.h"
#include "station/post_cash.h"
#include "station/post_info_lines.h"
#include "station/station.h"
#include "station/tile_layout.h"
#include "station/ui/exch_hand_over_panel.h"
#include "station/ui/selected_post_panel.h"
#include "station/ui/station_card_windows.h"
#include "station/ui/video_panels.h"
#include "station/update_checker.h"
#include "windows/form_incassa.h"
#include "windows/form_setup.h"
#include "windows/form_smens.h"
#include "windows/kassa_sale.h"
#include "windows/kassa_window.h"
#include "windows/login_dialog.h"
#include "windows/money_dialog.h"
#include "windows/robot_tasks_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

// The station exists before FormCreate() runs, since the frames are added to it there. The size
// set here also decides the automatic layout: 1024 less 300 for the side panel leaves 724, and 724
// / 257 gives 2 tile columns.
TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent), FStation(std::make_unique<TStation>()) {
    setWindowTitle(QStringLiteral("Управление мойкой"));
    resize(1024, 700);
    FormCreate();
}

// Covers a window destroyed without a close event; after one, FClosed makes this call do nothing.
TFormMain::~TFormMain() {
    FormClose();
}

// Builds the window in an order the steps depend on. The bottom bar comes before the desk reader,
// which uses its RFID panel; the side panel comes before the post tiles, since CreatePostTiles()
// selects post 0 and fills that panel; the card windows come before the buttons and tiles that
// open them. The database is not open yet: that is left to CreateDataModule().
void TFormMain::FormCreate() {
    TFrameDevice::SetProgramStartTime(CurrentClock().NowValue());
    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    ScrollDevices = new QScrollArea(central);
    PanelDevices = new QWidget(ScrollDevices);
    ScrollDevices->setWidget(PanelDevices);
    centralLayout->addWidget(ScrollDevices, 1);
    setCentralWidget(central);
    CreateMenu();
    CreateBottomBar();
    CreateSidePanel();
    centralLayout->addWidget(FSidePanel);
    FCardWindows = new TStationCardWindows(*FStation, this);
    FCardWindows->KeepInSight(PanelDevices);
    CreateCardButtons();
    // Posts, then terminals, then vacuums: the later steps place their automatic tiles after those
    // already there and enlarge the panel they find.
    CreatePostTiles();
    CreateExchTiles();
    CreateDustTiles();
    connect(FStation.get(), &TStation::BroadcastCodeShown, this,
            [this](quint8 code) { LabelBroadcast->setText(bus::Hex2(code)); });
    // Follows the tile steps, so the device frames have been added to the station by now.
    FStation->CreateLinkThreads();
    CreateDeskReader();
    FStation->CreateServerLink();
    // Whether the link exists is asked when the station starts; with the link off the label stays
    // hidden and the timer is not started.
    connect(FStation.get(), &TStation::Started, this, [this] {
        if (FStation->ServerLink().Thread()) {
            LabelServerState->setText(ServerStateInitialText());
            LabelServerState->show();
            TimerConnect->start();
        }
    });
    // Workers created here, suspended, in this order as their parts arrive:
    // the fiscal register thread
    // (types 1 and 4), the e-mail thread (resumed at once) with its report
    // timer, the local HTTP server thread, the hand-over selection buttons,
    // the service thread, the video client thread with its timer and plate
    // panel, the backup tool thread.
    FStation->FindSpecialPosts();
    FStation->CreateHttpServer(TServerSettings::kPort);
    FStation->CreateFiscalRegister();
    CreateFiscalIndicator();
    // Created after the tiles, because its constructor makes one button per post and vacuum frame
    // the station holds at that moment.
    FExchPanel = new TExchHandOverPanel(*FStation, PanelDevices);
    connect(FExchPanel, &TExchHandOverPanel::Refused, this, &TFormMain::ShowOperatorMessage);
    connect(FStation.get(), &TStation::ExchOperatorMessage, this, [this](const QString& text) {
        // Shown after the bookkeeping that reported it has finished.
        QTimer::singleShot(0, this, [this, text] { ShowOperatorMessage(text); });
    });
}

// Creates a frame and a tile for each configured exchange terminal when exchange is in use. In
// automatic layout terminals continue after the posts: with 6 posts the first terminal has index
// 6, which in 2 columns is row 3, column 0. The panel can grow here but not shrink, as the search
// for the edges starts from its present size.
void TFormMain::CreateExchTiles() {
    const auto config = Config.Snapshot();
    if (config->UseExchange == 0) {
        return;
    }
    const int posts = static_cast<int>(config->DeviceData.size());
    const int count = static_cast<int>(config->ExchData.size());
    const int columns = tile_layout::Columns(width() - tile_layout::kSidePanelWidth);
    const bool autoPlace = config->AutoScreenPosition >= 1;
    int panelWidth = PanelDevices->width();
    int panelHeight = PanelDevices->height();
    for (int i = 0; i < count; ++i) {
        const TExchDeviceData& data = config->ExchData[static_cast<size_t>(i)];
        auto frame = std::make_unique<TFrameExtDevice>();
        // Taken before the move into the station, which leaves the unique pointer empty; the rest
        // of the loop works through this one.
        TFrameExtDevice* terminal = frame.get();
        terminal->SetId(i);
        terminal->SetDataSink(&FStation->ExchDatabase());
        terminal->SetTargets(&FStation->ExchTargets());
        terminal->Hooks = FStation->ExchHooks();
        // The two dialog hooks are set after the station's hooks are copied in, since that
        // assignment replaces the whole Hooks value.
        terminal->Hooks.ShowCardDialog = [this](TFrameExtDevice& AFrame, const TRFIDCard& ACard,
                                                bool ANewCard) {
            FCardWindows->ShowExchDialog(AFrame, ACard, ANewCard);
        };
        terminal->Hooks.IsCardDialogOpen = [this] { return FCardWindows->IsShown(); };
        FStation->AddFrame(std::move(frame));

        auto* tile = new TExchTile(*terminal, PanelDevices);
        const tile_layout::TTilePlace place =
            autoPlace ? tile_layout::AutoPlace(posts + i, columns)
                      : tile_layout::StoredPlace(data.ScreenRow, data.ScreenCol);
        tile->move(place.TopLeft);
        tile->show();
        panelWidth = std::max(panelWidth, place.TopLeft.x() + tile->width());
        panelHeight = std::max(panelHeight, place.TopLeft.y() + tile->height());
        connect(tile, &TExchTile::PayClicked, this, &TFormMain::ExchPayClick);
        connect(tile, &TExchTile::ReturnClicked, this, &TFormMain::ExchReturnClick);
        connect(tile, &TExchTile::PostTransferClicked, this,
                [this, tile](TFrameExtDevice* frame) { SendMoneyToPost(frame, tile->geometry()); });
        // ShowAdminMode(false) ran from CreateSidePanel() before this tile existed, so the tile is
        // given the current mode here.
        tile->SetAdminMode(FStation->AdminMode());
        connect(tile, &TExchTile::ReportClicked, this, [this](TFrameExtDevice* frame) {
            if (MoneyAccessAllowed()) {
                FCardWindows->OpenDeviceLog(frame->LogId);
            }
        });
        connect(tile, &TExchTile::CardNumberClicked, this, [this](TFrameExtDevice* frame) {
            // Zero means there is no card to show, and it is tested first so that the access check
            // is not run for nothing.
            if (frame->ProducedCardNumber != 0 && MoneyAccessAllowed()) {
                FCardWindows->ShowKnownCard(*frame, frame->ProducedCardNumber);
            }
        });
        FExchTiles.append(tile);
    }
    PanelDevices->resize(panelWidth, panelHeight);
    CreateExchWindow();
}

// Opens the separate exchange window for one terminal, with or without buttons. ExchNumber counts
// from 1: number 2 takes the tile at index 1, and a number outside the list gives a null terminal
// while the window still opens. It runs at the end of CreateExchTiles(), because it looks the
// terminal up among the tiles.
void TFormMain::CreateExchWindow() {
    const auto config = Config.Snapshot();
    if (config->UseExchWindow == 0) {
        return;
    }
    const int number = config->ExchNumber;
    TFrameExtDevice* terminal =
        number >= 1 && number <= FExchTiles.size() ? &FExchTiles[number - 1]->Frame() : nullptr;
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/");
    const QString background = folder + QStringLiteral("exch_window.jpg");
    const QString logo = folder + QStringLiteral("exch_window_logo.png");
    const auto place = [&](QWidget* window) {
        // Without this flag the widget, having the main window as its parent, would be drawn
        // inside it. Changing window flags hides a widget, so show() has to follow.
        window->setWindowFlag(Qt::Window);
        window->show();
        window->move(config->ExchWindowLeft, config->ExchWindowTop);
    };
    if (config->ExchWindowWOBtn != 0) {
        auto* window = new TFormExchWindowWOBtn(FStation->ExchTargets(), this);
        window->SetupDevice(terminal);
        window->LoadPictures(background, logo);
        place(window);
        window->SetupSizes(config->ExchWindowWidth, config->ExchWindowHeight);
        FExchWindowWOBtn = window;
        return;
    }
    FExchWindow = new TFormExchWindow(FStation->ExchTargets(), this);
    FExchWindow->SetupDevice(terminal);
    FExchWindow->LoadPictures(background, logo);
    place(FExchWindow);
    FExchWindow->SetupSizes(config->ExchWindowWidth, config->ExchWindowHeight);
}

// Pays money into a terminal from the desk: access check, amount dialog, then PayIn(). A cancelled
// dialog or an amount below 1 changes nothing.
void TFormMain::ExchPayClick(TFrameExtDevice* terminal) {
    if (!MoneyAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    int amount = 0;
    int payType = 0;
    QString cardNumber;
    if (FormMoney().Execute(amount, payType, cardNumber, static_cast<int>(terminal->Summa)) &&
        amount >= 1) {
        ShowOperatorMessage(terminal->PayIn(amount, payType));
    }
}

// Returns a terminal's balance to the client. While a transaction is running ReturnCash() is
// called straight away, with no balance check or question, and its answer is shown. Otherwise a
// balance below 1 ends the call silently, before the question would open.
void TFormMain::ExchReturnClick(TFrameExtDevice* terminal) {
    if (!MoneyAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if (terminal->IsTransactionRunning()) {
        ShowOperatorMessage(terminal->ReturnCash());
        return;
    }
    if (terminal->ReturnableSumma() < 1 ||
        !FOperatorMessages->Confirm(QStringLiteral("Вернуть клиенту остаток денег?"))) {
        return;
    }
    ShowOperatorMessage(terminal->ReturnCash());
}

void TFormMain::SendMoneyToPost(TFrameExtDevice* ADevice, const QRect& tileGeometry) {
    FExchPanel->SendMoneyToPost(ADevice, tileGeometry);
}

// Creates a frame and a tile for each configured wash post, sizes the panel to hold them and
// selects the first. With no posts configured it returns early, so nothing is selected and the
// panel keeps its size.
void TFormMain::CreatePostTiles() {
    const auto config = Config.Snapshot();
    const int count = static_cast<int>(config->DeviceData.size());
    if (count <= 0) {
        return;
    }
    // Must happen before the columns are counted: 1600 - 300 leaves 1300, and 1300 / 257 gives 5
    // columns instead of 2.
    if (count > tile_layout::kLargeStationPosts) {
        resize(tile_layout::kLargeWindowSize);
    }
    // The side panel of the selected post takes the right-hand part.
    const int columns = tile_layout::Columns(width() - tile_layout::kSidePanelWidth);
    const bool autoPlace = config->AutoScreenPosition >= 1;
    int panelWidth = 0;
    int panelHeight = 0;
    for (int i = 0; i < count; ++i) {
        const TDeviceData& data = config->DeviceData[static_cast<size_t>(i)];
        // A stored address of 0 means none was set, and the post's one-based number is used
        // instead: index 2 gets address 3.
        const auto address = static_cast<quint8>(data.NetAddr != 0 ? data.NetAddr : i + 1);
        auto frame = std::make_unique<TFrameDevice>(i, address);
        TFrameDevice* post = frame.get();
        post->SetDataSink(&FStation->PostDatabase());
        FStation->AddFrame(std::move(frame));

        auto* tile = new TPostTile(*post, PanelDevices);
        const tile_layout::TTilePlace place =
            autoPlace ? tile_layout::AutoPlace(i, columns)
                      : tile_layout::StoredPlace(data.ScreenRow, data.ScreenCol);
        tile->move(place.TopLeft);
        tile->show();
        // Tracks the furthest right and bottom tile edges, because the scroll area works from the
        // panel's size and would cut off tiles outside it.
        panelWidth = std::max(panelWidth, place.TopLeft.x() + tile->width());
        panelHeight = std::max(panelHeight, place.TopLeft.y() + tile->height());
        // Automatic places are written back one-based, the form StoredPlace() reads: row 0 is
        // stored as 1 and comes back as 0.
        if (autoPlace) {
            Config.Update([&](TConfigData& c) {
                c.DeviceData[static_cast<size_t>(i)].ScreenRow = place.Row + 1;
                c.DeviceData[static_cast<size_t>(i)].ScreenCol = place.Col + 1;
            });
        }
        connect(tile, &TPostTile::TileClicked, this, &TFormMain::SelectDevice);
        connect(tile, &TPostTile::ReportClicked, this, [this, post] {
            if (MoneyAccessAllowed()) {
                FCardWindows->OpenDeviceLog(post->LogId);
            }
        });
        tile->SetAdminMode(FStation->AdminMode());
        FPostTiles.append(tile);
    }
    PanelDevices->resize(panelWidth, panelHeight);
    SelectDevice(0);
}

// Creates the vacuum frames and tiles. Automatic places continue after posts and terminals: 6
// posts and 1 terminal make the starting index 7, so in 2 columns the first vacuum lands in row 3,
// column 1, at x 265 and y 408. With vacuums switched off the count is 0 and the panel keeps its
// size.
void TFormMain::CreateDustTiles() {
    const auto config = Config.Snapshot();
    const int count = config->UseDust != 0 ? static_cast<int>(config->DustData.size()) : 0;
    const int columns = tile_layout::Columns(width() - tile_layout::kSidePanelWidth);
    const bool autoPlace = config->AutoScreenPosition >= 1;
    const int before =
        static_cast<int>(FStation->DevFrames().size() + FStation->ExtDevFrames().size());
    int panelWidth = PanelDevices->width();
    int panelHeight = PanelDevices->height();
    for (int i = 0; i < count; ++i) {
        auto frame = std::make_unique<TFrameDustDevice>();
        TFrameDustDevice* dust = frame.get();
        dust->SetId(i);
        dust->SetDataSink(&FStation->DustDatabase());
        FStation->AddFrame(std::move(frame));

        auto* tile = new TDustTile(*dust, PanelDevices);
        const TDustDeviceData& data = config->DustData[static_cast<size_t>(i)];
        const tile_layout::TTilePlace place =
            autoPlace ? tile_layout::AutoPlace(before + i, columns)
                      : tile_layout::StoredPlace(data.ScreenRow, data.ScreenCol);
        tile->move(place.TopLeft);
        tile->show();
        panelWidth = std::max(panelWidth, place.TopLeft.x() + tile->width());
        panelHeight = std::max(panelHeight, place.TopLeft.y() + tile->height());
        if (autoPlace) {
            Config.Update([&](TConfigData& c) {
                c.DustData[static_cast<size_t>(i)].ScreenRow = place.Row + 1;
                c.DustData[static_cast<size_t>(i)].ScreenCol = place.Col + 1;
            });
        }
        connect(tile, &TDustTile::PayClicked, this, &TFormMain::DustPayClick);
        connect(tile, &TDustTile::ReturnClicked, this, &TFormMain::DustReturnClick);
        connect(tile, &TDustTile::ReportClicked, this, [this](TFrameDustDevice* frame) {
            if (MoneyAccessAllowed()) {
                FCardWindows->OpenDeviceLog(frame->LogId);
            }
        });
        connect(tile, &TDustTile::CardNumberClicked, this, [this](TFrameDustDevice* frame) {
            if (frame->ProducedCardNumber != 0 && MoneyAccessAllowed()) {
                FCardWindows->ShowKnownCard(*frame, frame->ProducedCardNumber);
            }
        });
        // Vacuum tiles listen to the station themselves, which is why ShowAdminMode() does not
        // loop over them.
        connect(FStation.get(), &TStation::AdminModeChanged, tile, &TDustTile::SetAdminMode);
        FDustTiles.append(tile);
    }
    PanelDevices->resize(panelWidth, panelHeight);
}

// Ignores a missing vacuum or one in its test state silently, before the access check. The dialog
// gets the current sum, and an amount below 1 is treated like a cancelled entry.
void TFormMain::DustPayClick(TFrameDustDevice* ADust) {
    if (!ADust || (ADust->State & TFrameDustDevice::kStateTest) != 0) {
        return;
    }
    if (!MoneyAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    int amount = 0;
    int payType = 0;
    QString cardNumber;
    if (FormMoney().Execute(amount, payType, cardNumber, ADust->Summa) && amount >= 1) {
        ShowOperatorMessage(ADust->PayCash(amount, payType));
    }
}

void TFormMain::DustReturnClick(TFrameDustDevice* ADust) {
    if (!ADust || (ADust->State & TFrameDustDevice::kStateTest) != 0) {
        return;
    }
    if (!MoneyAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    // The balance is read once, so the check and the payout use the same figure. With less than 1
    // to return, the question is not asked.
    const int rest = ADust->ReturnableSumma();
    if (rest < 1 || !FOperatorMessages->Confirm(QStringLiteral("Вернуть клиенту остаток денег?"))) {
        return;
    }
    ShowOperatorMessage(ADust->ReturnCash(rest));
}

// Makes another post the one that the side panel shows and its buttons act on, and tells the
// station through SetSelectedPost().
void TFormMain::SelectDevice(int ANewDevId) {
    // The page goes back to information while the old post is still current, so a page change
    // reported from here reaches the post being left and clears its IsService.
    FPostPanel->Pages->setCurrentIndex(TSelectedPostPanel::PageInfo);
    if (FCurrentDeviceFrame) {
        FCurrentDeviceFrame->SetSelected(false);
    }
    // The cast relies on CreatePostTiles() having added TFrameDevice objects as the post frames.
    auto* post = static_cast<TFrameDevice*>(FStation->GetDevFrame(ANewDevId));
    if (!post) {
        return;
    }
    FCurrentDeviceFrame = post;
    FCurrentDeviceId = ANewDevId;
    FStation->SetSelectedPost(post);
    post->SetSelected(true);
    FPostPanel->SetCountersShown(false);
    ShowSelectedInfo();
}

// Builds the right-hand panel and connects its signals to handlers that look at
// FCurrentDeviceFrame when they run, so no connection has to change when another post is selected.
void TFormMain::CreateSidePanel() {
    FSidePanel = new QWidget(this);
    FSidePanel->setFixedWidth(tile_layout::kSidePanelWidth);
    auto* layout = new QVBoxLayout(FSidePanel);
    layout->setContentsMargins(0, 0, 0, 0);
    FPostPanel = new TSelectedPostPanel(FSidePanel);
    FPostPanel->ButtonTest->setEnabled(Config->TestModeUseCards < 1);
    FPostPanel->Pages->setTabVisible(TSelectedPostPanel::PageDebug, Config->DebugInfo == 1);
    ListInfo = new QListWidget(FSidePanel);
    // About nine text lines at most; the remaining height goes to the post panel, which has the
    // stretch.
    ListInfo->setMaximumHeight(ListInfo->fontMetrics().height() * 9);
    btnService = new QPushButton(QStringLiteral("Сервис"), FSidePanel);
    btnSmens = new QPushButton(Config->TypeSmena == 1 ? QStringLiteral("Инкассация")
                                                      : QStringLiteral("Смены"),
                               FSidePanel);
    layout->addWidget(FPostPanel, 1);
    layout->addWidget(ListInfo);
    layout->addWidget(btnSmens);
    layout->addWidget(btnService);
    connect(btnSmens, &QPushButton::clicked, this, &TFormMain::btnSmensClick);

    connect(btnService, &QPushButton::clicked, this, &TFormMain::btnServiceClick);
    connect(FStation.get(), &TStation::AdminModeChanged, this, &TFormMain::ShowAdminMode);
    // Gives the service button its first colours; the tile lists are still empty at this point.
    ShowAdminMode(false);
    connect(FPostPanel, &TSelectedPostPanel::PayClicked, this, &TFormMain::btnDevPayClick);
    connect(FPostPanel, &TSelectedPostPanel::ReturnClicked, this, &TFormMain::btnDevReturnClick);
    connect(FPostPanel, &TSelectedPostPanel::PauseClicked, this, &TFormMain::btnPauseClick);
    connect(FPostPanel, &TSelectedPostPanel::TestClicked, this, &TFormMain::btnTestClick);
    connect(FPostPanel, &TSelectedPostPanel::SetupClicked, this, &TFormMain::btnSetupClick);
    connect(FPostPanel, &TSelectedPostPanel::StatisticClicked, this, &TFormMain::btnStatisticClick);
    // The command is 0x70 plus the program number: program 3 is sent as 0x73.
    connect(FPostPanel, &TSelectedPostPanel::ProgramClicked, this,
            [this](int program) { SendDeviceCommand(static_cast<quint8>(0x70 + program)); });
    // 0x82 brings the sum that is never cleared, 0x83 the one cleared at
    // each collection.
    connect(FPostPanel, &TSelectedPostPanel::AskNoneClearedClicked, this,
            [this] { SendDeviceCommand(0x82); });
    connect(FPostPanel, &TSelectedPostPanel::AskClearedClicked, this,
            [this] { SendDeviceCommand(0x83); });
    connect(FPostPanel, &TSelectedPostPanel::StatePanelClicked, this,
            &TFormMain::ToggleCountersPanel);
    // IsService follows the ports page: set while that page is shown, cleared on another one. The
    // frame's lock is held because other threads use the frame too.
    connect(FPostPanel, &TSelectedPostPanel::PageChanged, this, [this](int page) {
        if (FCurrentDeviceFrame) {
            std::lock_guard lock(FCurrentDeviceFrame->Mutex());
            FCurrentDeviceFrame->IsService = page == TSelectedPostPanel::PagePorts;
        }
    });
    connect(FStation.get(), &TStation::StateRefreshed, this, &TFormMain::ShowSelectedInfo);
    // Other frames report updates as well; those are skipped, since the panel shows just the
    // current post.
    connect(FStation.get(), &TStation::FrameUpdated, this, [this](TFrameTemplate* frame) {
        if (frame == FCurrentDeviceFrame) {
            ShowSelectedInfo();
        }
    });
}

// Shows or hides the counters. Opening them asks the post for both collection sums, while closing
// sends nothing. Each request needs a free transmit slot, and SendDeviceCommand() reports a full
// buffer itself.
void TFormMain::ToggleCountersPanel() {
    const bool show = !FPostPanel->CountersShown();
    FPostPanel->SetCountersShown(show);
    if (show && FCurrentDeviceFrame) {
        SendDeviceCommand(0x83);
        SendDeviceCommand(0x82);
    }
}

// Redraws the side panel from the current post. It runs on the station's refresh signals as well
// as after a selection or a payment, so it should stay cheap.
void TFormMain::ShowSelectedInfo() {
    if (!FCurrentDeviceFrame) {
        return;
    }
    FPostPanel->ShowView(DescribeSelectedPost(*FCurrentDeviceFrame, *Config.Snapshot()));
    const QStringList lines = PostInfoLines(*FCurrentDeviceFrame);
    QStringList shown;
    for (int i = 0; i < ListInfo->count(); ++i) {
        shown.append(ListInfo->item(i)->text());
    }
    // The list is refilled just when its text has changed: clear() would otherwise drop the scroll
    // position and selection on each refresh.
    if (shown != lines) {
        ListInfo->clear();
        ListInfo->addItems(lines);
    }
}

// Creates the amount dialog at first use and returns the same one for later payments to posts,
// terminals and vacuums.
TFormMoney& TFormMain::FormMoney() {
    if (!FFormMoney) {
        FFormMoney = new TFormMoney(this);
    }
    return *FFormMoney;
}

// Empty text means there is nothing to report, so the result of a payment call can be passed here
// unchecked.
void TFormMain::ShowOperatorMessage(const QString& text) {
    if (!text.isEmpty()) {
        FOperatorMessages->Error(text);
    }
}

// Decides on money actions and reports. With SetPasswordMoney below 1 it lets the click through;
// otherwise the database decides, and without an open one the answer is no.
bool TFormMain::MoneyAccessAllowed() {
    if (Config->SetPasswordMoney < 1) {
        return true;
    }
    TDataBlock* data = FStation->DataBlock();
    return data && data->IsActionAdminAllow();
}

// The open case, SetPasswordIncassa at 0, needs no database; the two right checks refuse while
// there is none.
bool TFormMain::SmensAccessAllowed() {
    TDataBlock* data = FStation->DataBlock();
    // With access flags in use the operator's right decides (the
    // administrator passes it too); a station without them asks for the
    // administrator only when "set_password_incassa" is on.
    if (Config->UseAccessFlags == 1) {
        return data && data->IsActionAccessAllow(4);
    }
    if (Config->SetPasswordIncassa == 0) {
        return true;
    }
    return data && data->IsActionAdminAllow();
}

// Opens the collection window or the shift window, depending on TypeSmena. Each is created at
// first use, and a later click brings the existing one to the front.
void TFormMain::btnSmensClick() {
    if (!SmensAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    QWidget* window = nullptr;
    if (Config->TypeSmena == 1) {
        if (!FFormIncassa) {
            FFormIncassa = new TFormIncassa(*FStation, this);
            FFormIncassa->SetReportHandlers([this] { FCardWindows->OpenShiftReport(); },
                                            [this] { FCardWindows->OpenReportYear(); });
        }
        window = FFormIncassa;
    } else {
        if (!FFormSmens) {
            FFormSmens = new TFormSmens(*FStation, this);
            // The shift window can be destroyed while the main window lives on; clearing the
            // pointer makes the next click create a new one instead of using a dangling pointer.
            connect(FFormSmens, &QObject::destroyed, this, [this] { FFormSmens = nullptr; });
        }
        window = FFormSmens;
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// Sends one command to the current post. A missing post or a full transmit buffer is reported here
// and gives false, so callers need no message of their own.
bool TFormMain::SendDeviceCommand(quint8 ACmd) {
    if (!FCurrentDeviceFrame) {
        FOperatorMessages->Error(QStringLiteral("Не выбран пост!"));
        return false;
    }
    if (!FCurrentDeviceFrame->HasFreeTxSlot()) {
        FOperatorMessages->Error(
            QStringLiteral("Не удалось отправить команду - буфер передатчика занят!"));
        return false;
    }
    FCurrentDeviceFrame->SendCommand(ACmd, 1);
    return true;
}

// Credits money to the current post: access check, test state, amount dialog, limit, then
// TPostCash. The panel is redrawn at the end even after a cancelled dialog or a refused amount.
void TFormMain::btnDevPayClick() {
    TFrameDevice* post = FCurrentDeviceFrame;
    if (!post) {
        return;
    }
    if (!MoneyAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if ((post->State & TFrameDevice::kStateTest) != 0) {
        return;
    }
    int amount = 0;
    int payType = 0;
    QString cardNumber;
    if (FormMoney().Execute(amount, payType, cardNumber, post->Summa) && amount >= 1) {
        // The limit applies to the new total and may be reached exactly: with 100 on the post and
        // a limit of 500, 400 is accepted and 401 refused.
        if (GetMaxSumma() < amount + post->Summa) {
            FOperatorMessages->Error(QStringLiteral("Общая сумма поста превышает допустимую!"));
        } else {
            ShowOperatorMessage(
                TPostCash(FStation->DataBlock(), &FStation->PostMoney().FiscalRegister())
                    .Credit(*post, amount));
        }
    }
    ShowSelectedInfo();
}

void TFormMain::btnDevReturnClick() {
    TFrameDevice* post = FCurrentDeviceFrame;
    if (!post) {
        return;
    }
    if (!MoneyAccessAllowed()) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if ((post->State & TFrameDevice::kStateTest) != 0) {
        return;
    }
    // Bonus money is not paid out: 300 on the post with 50 of bonus leaves 250, and more bonus
    // than sum gives 0. A payout also needs the post to be in state 5; otherwise the click is
    // ignored.
    const int rest = std::max(0, post->Summa - post->SummaBonus);
    if (post->State != 5 || rest < 1 ||
        !FOperatorMessages->Confirm(QStringLiteral("Вернуть клиенту остаток денег?"))) {
        return;
    }
    ShowOperatorMessage(TPostCash(FStation->DataBlock()).PayOut(*post, rest));
    ShowSelectedInfo();
}

// Drops the test flag first, then sends 0x70, the same code that program 0 would give.
void TFormMain::btnPauseClick() {
    if (!FCurrentDeviceFrame) {
        return;
    }
    FCurrentDeviceFrame->IsTest = false;
    SendDeviceCommand(0x70);
}

// Toggles administrator mode. Leaving it needs no right, entering it does; the button and the
// tiles follow through AdminModeChanged.
void TFormMain::btnServiceClick() {
    if (FStation->AdminMode()) {
        FStation->SetAdminMode(false);
        return;
    }
    TDataBlock* data = FStation->DataBlock();
    if (data && data->IsActionAdminAllow()) {
        FStation->SetAdminMode(true);
    }
}

// With SetPasswordSetup at 0 the post's setup opens without a check; with another value a database
// that is not open counts as a refusal.
void TFormMain::btnSetupClick() {
    TDataBlock* data = FStation->DataBlock();
    if (Config->SetPasswordSetup != 0 && !(data && data->IsActionAdminAllow())) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if (FCurrentDeviceFrame) {
        FormDevSetup().Execute(FCurrentDeviceFrame);
    }
}

void TFormMain::btnStatisticClick() {
    if (FCurrentDeviceFrame) {
        FormStatistic().Execute(FCurrentDeviceFrame);
    }
}

// Opens the setup of a post by index, without selecting it in the main window; the settings dialog
// comes here through its OpenPostSetup hook. False means there is no such post.
bool TFormMain::ExecuteDevSetup(int APostIndex) {
    auto* post = static_cast<TFrameDevice*>(FStation->GetDevFrame(APostIndex));
    if (!post) {
        return false;
    }
    FormDevSetup().Execute(post);
    return true;
}

// Builds the post setup dialog once and returns the same one afterwards. The list of posts is
// taken at that first call, so it has to come after CreatePostTiles(). The access functions fetch
// the data block when they are called, and refuse while there is none.
TFormDevSetup& TFormMain::FormDevSetup() {
    if (!FFormDevSetup) {
        QList<TFrameDevice*> posts;
        for (TFrameTemplate* frame : FStation->DevFrames()) {
            posts.append(static_cast<TFrameDevice*>(frame));
        }
        TSetupAccess access;
        access.IsAdminMode = [this] { return FStation->AdminMode(); };
        access.AdminAllow = [this] {
            TDataBlock* data = FStation->DataBlock();
            return data && data->IsActionAdminAllow();
        };
        access.SetAdminMode = [this](bool mode) { FStation->SetAdminMode(mode); };
        FFormDevSetup = new TFormDevSetup(posts, FStation.get(), access, this);
    }
    return *FFormDevSetup;
}

// Builds the statistics window once. It reaches the database through three functions that look up
// the data block on each call: without one, reading an option gives an empty string, and writing
// an option or checking the right gives false.
TFormStatistic& TFormMain::FormStatistic() {
    if (!FFormStatistic) {
        FFormStatistic = new TFormStatistic(
            [this](const QString& name) {
                TDataBlock* data = FStation->DataBlock();
                return data ? data->GetOption(name) : QString();
            },
            [this](const QString& name, const QString& value) {
                TDataBlock* data = FStation->DataBlock();
                return data && data->SetOption(name, value);
            },
            [this] {
                TDataBlock* data = FStation->DataBlock();
                return data && data->IsActionAdminTimeAllow();
            },
            this);
    }
    return *FFormStatistic;
}

// Passes administrator mode on to the post and terminal tiles, to the setup dialog if it has been
// created, and to the service button. CreateSidePanel() calls it before any tile exists, so it has
// to work with empty lists.
void TFormMain::ShowAdminMode(bool mode) {
    for (TPostTile* tile : std::as_const(FPostTiles)) {
        tile->SetAdminMode(mode);
    }
    for (TExchTile* tile : std::as_const(FExchTiles)) {
        tile->SetAdminMode(mode);
    }
    if (FFormDevSetup) {
        FFormDevSetup->SetAdminMode(mode);
    }
    // Red on yellow while the mode is on, light yellow on magenta while off.
    btnService->setStyleSheet(
        mode ? QStringLiteral("QPushButton { color: black; background: qlineargradient(x1:0, "
                              "y1:0, x2:0, y2:1, stop:0 #FF0000, stop:1 #FFFF00); }")
             : QStringLiteral("QPushButton { color: black; background: qlineargradient(x1:0, "
                              "y1:0, x2:0, y2:1, stop:0 #FDFFCA, stop:1 #FF0080); }"));
}

void TFormMain::btnTestClick() {
    if (!FCurrentDeviceFrame) {
        return;
    }
    // The flag is reversed first, so SetTestMode() receives the new value.
    FCurrentDeviceFrame->IsTest = !FCurrentDeviceFrame->IsTest;
    FCurrentDeviceFrame->SetTestMode(FCurrentDeviceFrame->IsTest);
}

void TFormMain::CreateMenu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    file->addAction(QStringLiteral("Настройки"), this, &TFormMain::ActionFileSetupExecute);
    file->addAction(QStringLiteral("Экспорт логов"), this, &TFormMain::menuItemExportFilesClick);
    file->addSeparator();
    file->addAction(QStringLiteral("Выход"), this, &TFormMain::ActionFileExitExecute);
    // Without UpdateURL N3Click() would have no address to ask, so the menu is left out then.
    if (!Config->UpdateURL.isEmpty()) {
        QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
        help->addAction(QStringLiteral("Проверить обновление"), this, &TFormMain::N3Click);
    }
}

// Runs the vacuum setup as a dialog on the stack. Once the settings dialog exists it becomes the
// parent, so that this dialog, opened from there, stays above it; the cast gives both branches a
// common type.
void TFormMain::ExecuteDustSetup() {
    TFormDustSetup dialog(
        [this](int AIndex) {
            return qobject_cast<TFrameDustDevice*>(FStation->GetDustDevFrame(AIndex));
        },
        FFormSetup ? static_cast<QWidget*>(FFormSetup) : this);
    dialog.SetAdminMode(FStation->AdminMode());
    dialog.Execute();
}

// The dialog asks for terminals by index; qobject_cast passes a null frame on as null.
bool TFormMain::ExecuteExchSetup() {
    TFormExchSetup dialog(
        [this](int AIndex) {
            return qobject_cast<TFrameExtDevice*>(FStation->GetExtDevFrame(AIndex));
        },
        this);
    dialog.SetAdminMode(FStation->AdminMode());
    return dialog.Execute();
}

void TFormMain::ActionFileSetupExecute() {
    TDataBlock* data = FStation->DataBlock();
    if (Config->SetPasswordSetup != 0 && !(data && data->IsActionAdminAllow())) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    // FormSetup() dereferences the data block, so without a database the click ends here.
    if (data) {
        ExecuteSetup(false);
    }
}

// Opens the same settings dialog with its users-only flag, from the button in the status bar. The
// database is checked because FormSetup() needs it.
void TFormMain::btnAccessClick() {
    if (FStation->DataBlock()) {
        ExecuteSetup(true);
    }
}

void TFormMain::ExecuteSetup(bool AUsersOnly) {
    FormSetup().Execute(AUsersOnly);
    // A post setup dialog opened from there was modal above it; it is closed
    // by now and opens without modality from the main window again.
    if (FFormDevSetup && !FFormDevSetup->isVisible()) {
        FFormDevSetup->setWindowModality(Qt::NonModal);
    }
}

// Creates the settings dialog at first use, with hooks through which it reaches the station and
// the other setup dialogs. The data block must not be null here; ActionFileSetupExecute() and
// btnAccessClick() check it before they call ExecuteSetup().
TFormSetup& TFormMain::FormSetup() {
    if (!FFormSetup) {
        TFormSetupHooks hooks;
        hooks.IsAdminMode = [this] { return FStation->AdminMode(); };
        hooks.AdminAllow = [this] {
            TDataBlock* data = FStation->DataBlock();
            return data && data->IsActionAdminAllow();
        };
        hooks.IsServiceMode = [this] {
            TDataBlock* data = FStation->DataBlock();
            return data && data->IsServiceMode();
        };
        hooks.SetAdminMode = [this](bool mode) { FStation->SetAdminMode(mode); };
        hooks.SendValuta = [this](int valuta, const QString& code) {
            SendValutaToDevices(*FStation, valuta, code);
        };
        hooks.SendValutaDotPos = [this](int dotPos) { SendValutaDotPosToPosts(*FStation, dotPos); };
        hooks.OpenPostSetup = [this](int index) {
            // Above the modal settings dialog while it is open from there.
            TFormDevSetup& setup = FormDevSetup();
            // Qt applies a changed modality when a window is next shown, so a dialog that is
            // already visible is left as it is.
            if (!setup.isVisible()) {
                setup.setWindowModality(Qt::ApplicationModal);
            }
            ExecuteDevSetup(index);
        };
        hooks.OpenExchSetup = [this] { ExecuteExchSetup(); };
        hooks.OpenDustSetup = [this] { ExecuteDustSetup(); };
        // The ports are listed anew on each call, so an adapter plugged in meanwhile shows up.
        hooks.PortNames = [] {
            QStringList names;
            for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
                names << port.portName();
            }
            return names;
        };
        FFormSetup = new TFormSetup(*FStation->DataBlock(), std::move(hooks), this);
    }
    return *FFormSetup;
}

// Creates the checker and its connection once; connecting on each click would open the message box
// several times for one answer.
void TFormMain::N3Click() {
    if (!FUpdateChecker) {
        FUpdateChecker = new TUpdateChecker(this);
        connect(FUpdateChecker, &TUpdateChecker::UpdateFound, this, [this](const QString& text) {
            QMessageBox::information(this, QStringLiteral("Информация"), text);
        });
    }
    FUpdateChecker->Check(QUrl(Config->UpdateURL));
}

// Puts the card and report buttons into the status bar. FCardWindows has to exist already, since
// it receives the card button's click directly.
void TFormMain::CreateCardButtons() {
    btnRFIDCards = new QPushButton(QStringLiteral("RFID-карты"), this);
    btnReport = new QPushButton(QStringLiteral("Отчет"), this);
    btnSumma = new QPushButton(QStringLiteral("Сумма"), this);
    for (QPushButton* button : {btnRFIDCards, btnReport, btnSumma}) {
        statusBar()->addWidget(button);
    }
    connect(btnRFIDCards, &QPushButton::clicked, FCardWindows, &TStationCardWindows::OpenCardList);
    // A refused check opens nothing.
    connect(btnReport, &QPushButton::clicked, this, [this] {
        if (MoneyAccessAllowed()) {
            FCardWindows->OpenShiftReport();
        }
    });
    connect(btnSumma, &QPushButton::clicked, this, [this] {
        if (MoneyAccessAllowed()) {
            FCardWindows->OpenMoneySumma();
        }
    });
}

// Fills the status bar and prepares the two state timers without starting them. TimerConnect is
// started when the station reports Started, TimerReport in CreateDataModule(), each if its worker
// exists. The labels they refresh start hidden.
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
    btnAccess = new QPushButton(QStringLiteral("Доступ"), this);
    statusBar()->addWidget(btnAccess);
    connect(btnAccess, &QPushButton::clicked, this, &TFormMain::btnAccessClick);
    LabelAdLink = new QLabel(this);
    LabelAdLink->setOpenExternalLinks(true);
    LabelAdLink->setTextFormat(Qt::RichText);
    LabelAdLink->hide();
    statusBar()->addPermanentWidget(LabelAdLink);
    LabelServerState = new QLabel(ServerStateInitialText(), this);
    LabelServerState->hide();
    statusBar()->addPermanentWidget(LabelServerState);
    TimerConnect = new QTimer(this);
    TimerConnect->setInterval(kConnectIntervalMs);
    connect(TimerConnect, &QTimer::timeout, this, &TFormMain::TimerConnectTimer);
    LabelReportState = new QLabel(this);
    LabelReportState->hide();
    statusBar()->addPermanentWidget(LabelReportState);
    TimerReport = new QTimer(this);
    TimerReport->setInterval(kReportIntervalMs);
    connect(TimerReport, &QTimer::timeout, this, &TFormMain::TimerReportTimer);
    statusBar()->addPermanentWidget(LabelBroadcast);
    statusBar()->addPermanentWidget(LabelVersion);
}

// Copies the link's counters and turns them into the label's text and hint. The pointer handed on
// refers to the local copy, and a null one tells the text functions that there is no link thread.
void TFormMain::TimerConnectTimer() {
    const TConnectThread* link = FStation->ServerLink().Thread();
    const std::optional<TServerLinkCounters> counters =
        link ? std::optional(link->Counters()) : std::nullopt;
    const TServerLinkCounters* shown = counters ? &*counters : nullptr;
    LabelServerState->setText(ServerStateText(shown));
    LabelServerState->setToolTip(ServerStateHint(shown));
}

// Works as TimerConnectTimer() does, for the e-mail thread; the label appears with the first tick,
// not when the timer is started.
void TFormMain::TimerReportTimer() {
    const TEmailThread* email = FStation->Housekeeping().EmailThread();
    const std::optional<TEmailCounters> counters =
        email ? std::optional(email->Counters()) : std::nullopt;
    const TEmailCounters* shown = counters ? &*counters : nullptr;
    LabelReportState->setText(EmailStateText(shown));
    LabelReportState->setToolTip(EmailStateHint(shown));
    LabelReportState->show();
}

// Sets up the card reader at the desk when both RFID settings are on, else hides its panel. A read
// card goes from TDeskReader to TDeskCard, which updates the label and asks FCardWindows to show
// the card.
void TFormMain::CreateDeskReader() {
    const auto config = Config.Snapshot();
    if (config->UseRFID < 1 || config->UseRFIDCom < 1) {
        PanelRFID->hide();
        return;
    }
    FDeskReader = new TDeskReader(config->RFIDType, this);
    FDeskCard = new TDeskCard(this);
    // Connected before the port opens, so the first card read already has a receiver.
    connect(FDeskReader, &TDeskReader::CardRead, FDeskCard, &TDeskCard::OnCardRead);
    connect(FDeskReader, &TDeskReader::BadFrame, FDeskCard, &TDeskCard::OnBadFrame);
    connect(FDeskCard, &TDeskCard::LabelChanged, LabelRFIDCard, &QLabel::setText);
    connect(FDeskCard, &TDeskCard::ShowCard, FCardWindows, &TStationCardWindows::ShowDeskCard);
    if (FDeskReader->Open(config->ComPortRFID, config->ComPortRFIDSpeed, config->ComPortRFIDParity,
                          config->ComPortRFIDStops)) {
        LabelRFIDState->setText(QStringLiteral("RFID-считыватель: готов"));
        LabelRFIDState->setStyleSheet(QStringLiteral("color: black"));
    } else {
        LabelRFIDState->setText(QStringLiteral("RFID-считыватель: ОШИБКА (E2001)"));
        LabelRFIDState->setStyleSheet(QStringLiteral("color: red"));
    }
    // Shown in both cases, so the operator also sees when the port did not open.
    PanelRFID->show();
}

void TFormMain::BringToFront() {
    if (isMinimized()) {
        // Clears just the minimized bit, so a maximized window comes back maximized.
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

// Second stage of start-up, after FormCreate(): opens the database and starts what needs it. False
// means the database did not open and the later steps were not run. The login prompt is attached
// before the windows that need access checks are set up. The station starts last, because the
// video thread and the server label wait for its Started signal.
bool TFormMain::CreateDataModule(const QStringList& configNotes, TDataBlock::TWaitFunction wait) {
    if (!FStation->OpenDatabase(FMessages, std::move(wait))) {
        return false;
    }
    if (FStation->Housekeeping().EmailThread()) {
        TimerReport->start();
    }
    FFormLogin = new TFormLogin(this);
    FStation->DataBlock()->SetLoginPrompt(FFormLogin);
    FCardWindows->Start();
    for (const QString& note : configNotes) {
        Logs().WriteDebugLog(note);
    }
    CreateVideo();
    // Comes after CreateVideo(), since it connects the cashier window to FVideoTimer.
    CreateKassa();
    FormShow();
    FStation->Start();
    return true;
}

// Adds the fiscal register's label to the status bar, showing no link until the first
// IndicatorChanged. Without a register the label is still made but stays hidden, and no signals
// are connected.
void TFormMain::CreateFiscalIndicator() {
    LabelFR = new QLabel(QStringLiteral("ФР"), this);
    LabelFR->setToolTip(QStringLiteral("Фискальный регистратор"));
    // QLabel has no double-click signal, so eventFilter() catches the event for it.
    LabelFR->installEventFilter(this);
    statusBar()->addPermanentWidget(LabelFR);
    TFiscalRegister* fiscal = FStation->FiscalRegister();
    if (!fiscal) {
        LabelFR->hide();
        return;
    }
    ShowFiscalIndicator(
        TFRIndicator{false, false, QStringLiteral("Нет связи"), QStringLiteral("Нет связи")});
    connect(fiscal, &TFiscalRegister::IndicatorChanged, this, &TFormMain::ShowFiscalIndicator);
    // Delivered after whoever printed has returned: the box never opens
    // inside a reply handler.
    connect(fiscal, &TFiscalRegister::ScreenReceipt, this, [this](const QString& AText) {
        QMessageBox::information(this, QStringLiteral("Информация"), AText);
    });
    // A failed receipt is shown in the status bar for 60000 ms, one minute, with no box to close.
    connect(fiscal, &TFiscalRegister::ReceiptFailed, this,
            [this](const QString& AText) { statusBar()->showMessage(AText, 60000); });
}

void TFormMain::ShowFiscalIndicator(const TFRIndicator& AIndicator) {
    // One space separates the prefix from the text: "Нет связи" becomes "ФР Нет связи", while a
    // text that already begins with a space gets no second one.
    LabelFR->setText(QStringLiteral("ФР") + (AIndicator.Text.startsWith(QLatin1Char(' '))
                                                 ? AIndicator.Text
                                                 : QStringLiteral(" ") + AIndicator.Text));
    LabelFR->setToolTip(AIndicator.Hint);
    LabelFR->setStyleSheet(AIndicator.Online ? QStringLiteral("color: darkgreen")
                                             : QStringLiteral("color: red"));
}

// Turns a double click on the fiscal label into ImageFRDblClick(). Returning true ends that event
// here; the others go on to the base class.
bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LabelFR && event->type() == QEvent::MouseButtonDblClick) {
        ImageFRDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// Opens the fiscal register's service panel. Administrator mode that is already on passes at once;
// otherwise the database has to grant the right. The panel is created on first use and kept.
void TFormMain::ImageFRDblClick() {
    TFiscalRegister* fiscal = FStation->FiscalRegister();
    if (!fiscal) {
        return;
    }
    // The service panel prints, cancels and closes shifts: administrator only.
    TDataBlock* data = FStation->DataBlock();
    if (!FStation->AdminMode() && !(data && data->IsActionAdminAllow())) {
        FOperatorMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if (!FFormFR) {
        FFormFR = new TFormFR(*fiscal, this);
    }
    FFormFR->show();
    FFormFR->raise();
    FFormFR->activateWindow();
}

// Creates the sale object, the cashier window and its button. It needs the open database, and the
// robot and barrier posts that FindSpecialPosts() looked for in FormCreate().
void TFormMain::CreateKassa() {
    FKassaSale = new TKassaSale(FStation->DataBlock(), ReceiptPrinter(), this);
    FKassaSale->SetRobotPost(FStation->RobotPost());
    FKassaSale->SetBarrierPost(FStation->BarrierPost());
    FKassaSale->SetPlateSource([] { return GetVideoAutoNumber(1); });
    FFormKassa = new TFormKassa(*FKassaSale, this);
    if (FVideoTimer) {
        // The weak pointer lets this function outlive the cashier window: once the window is gone
        // it returns 0.
        FVideoTimer->SetTestMarkSource(
            [kassa = QPointer<TFormKassa>(FFormKassa)] { return kassa ? kassa->TestMark() : 0; });
    }
    btnKassa = new QPushButton(QStringLiteral("Кассир"), this);
    statusBar()->addWidget(btnKassa);
    btnKassa->setVisible(Config->UseVideo > 0);
    connect(btnKassa, &QPushButton::clicked, this, [this] {
        if (FFormKassa->isMinimized()) {
            FFormKassa->showNormal();
        } else {
            FFormKassa->show();
        }
        FFormKassa->raise();
        FFormKassa->activateWindow();
    });
}

// Creates the robot button and, with video on, the video timer and its two panels. With video off
// the button is hidden and the function returns early, leaving FVideoTimer unset, which
// CreateKassa() and FormClose() check for.
void TFormMain::CreateVideo() {
    const auto config = Config.Snapshot();
    btnRobot = new QPushButton(QStringLiteral("Робот"), this);
    statusBar()->addWidget(btnRobot);
    btnRobot->setVisible(config->UseVideo > 0);
    connect(btnRobot, &QPushButton::clicked, this, &TFormMain::btnRobotClick);
    if (config->UseVideo <= 0) {
        return;
    }
    TVideoSettings settings;
    settings.VideoServiceUrl = config->VideoURL;
    settings.UserName = config->VideoAuthUser;
    settings.Password = config->VideoAuthPassword;
    settings.CameraIds = {config->VideoCamera1, config->VideoCamera2, config->VideoCamera3};
    settings.Timeout = config->VideoTimeout;
    FVideoTimer =
        new TVideoTimer(settings, &FStation->RobotLane(), FStation->DataBlock(), {}, this);
    PanelAutoNomers = new TPlatePanel(FSidePanel);
    // Inserting at the service button's index pushes that button down, so the plate panel appears
    // directly above it.
    if (auto* layout = qobject_cast<QVBoxLayout*>(FSidePanel->layout())) {
        layout->insertWidget(layout->indexOf(btnService), PanelAutoNomers);
    }
    PanelVideo = new TCameraPanel(this);
    statusBar()->addWidget(PanelVideo);
    connect(FVideoTimer, &TVideoTimer::ViewChanged, this, [this](const TVideoView& AView) {
        PanelAutoNomers->Show(AView);
        PanelVideo->Show(AView);
    });
    // The timer starts now, but its thread waits for the station's Started signal, as
    // FStation->Start() comes later in CreateDataModule().
    connect(FStation.get(), &TStation::Started, FVideoTimer, &TVideoTimer::StartThread);
    FVideoTimer->StartTimer();
}

// Null until btnRobotClick() has created the window.
TFormRobotTasks* TFormMain::FormRobotTasks() const {
    return FFormRobotTasks.data();
}

// Opens the robot task window, restoring it if it was minimized. It is created on first use, with
// hooks that lend it this window's access check, questions and messages.
void TFormMain::btnRobotClick() {
    if (!FFormRobotTasks) {
        TFormRobotTasks::THooks hooks;
        hooks.AccessAllowed = [this] { return MoneyAccessAllowed(); };
        hooks.Confirm = [this](const QString& AText) { return FOperatorMessages->Confirm(AText); };
        hooks.Message = [this](const QString& AText) { FOperatorMessages->Error(AText); };
        TStation* station = FStation.get();
        // Source 1 is the robot post and 2 the barrier post; another source, or a post that is
        // missing, gives -1.
        hooks.DevIdOfSource = [station](int ASrc) {
            const TFrameDevice* post = ASrc == 1   ? station->RobotPost()
                                       : ASrc == 2 ? station->BarrierPost()
                                                   : nullptr;
            return post ? post->Id : -1;
        };
        FFormRobotTasks = new TFormRobotTasks(FStation->DataBlock(), hooks, this);
    }
    if (FFormRobotTasks->isMinimized()) {
        FFormRobotTasks->showNormal();
    } else {
        FFormRobotTasks->show();
    }
    FFormRobotTasks->raise();
    FFormRobotTasks->activateWindow();
}

// Shows the link kept in the database in the status bar, or hides the label when there is no
// database or no link.
void TFormMain::FormShow() {
    TDataBlock* data = FStation->DataBlock();
    const QString link = data ? data->GetAdLinkDecripted() : QString();
    if (link.isEmpty()) {
        LabelAdLink->hide();
        return;
    }
    // The text goes into rich text: escaped, so it can only ever be a link.
    LabelAdLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(link.toHtmlEscaped()));
    LabelAdLink->show();
}

// Exports the logs and tells the operator the result. Without a ready folder it ends with no
// message; with an archive it offers to open the folder; otherwise it says that nothing was found.
void TFormMain::menuItemExportFilesClick() {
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

// Goes through close(), so that closeEvent() runs the shutdown just as it does for the window's
// own close button.
void TFormMain::ActionFileExitExecute() {
    close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

// Runs the shutdown once: closeEvent() and the destructor both call it, and FClosed is set before
// the work starts, so a call arriving meanwhile returns at once.
void TFormMain::FormClose() {
    if (FClosed) {
        return;
    }
    FClosed = true;
    // The card and report windows end their database reads first.
    FCardWindows->Shutdown();
    if (FVideoTimer) {
        // Stopped before the station, because it was given the station's robot lane and data
        // block.
        FVideoTimer->Stop();
    }
    // Link threads first, then the other workers as they join the station;
    // the data module writes its stop event last.
    FStation->Shutdown();
}
