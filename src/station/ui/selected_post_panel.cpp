/*
 * Builds the side panel for the selected post and repaints it from a ready-made TSelectedPostView.
 * The constructor creates the widgets and connects the buttons; ShowView then copies the view into
 * them, writing a value only where it differs from what the widget already holds. Nothing is
 * decided here: clicks leave as signals, and the receiver acts on them and calls back. A click on
 * the state area, for example, only emits StatePanelClicked, and the page turns when
 * SetCountersShown is called. Pin shapes and debug rows are the exception to the up-front
 * building, as they are added when a view first needs them.
 */
#include "station/ui/selected_post_panel.h"

#include "devices/post/ui/post_icons.h"
#include "station/tile_layout.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 20;
constexpr int kPinSize = 14;
constexpr int kPinsPerRow = 8;
// Which picture an icon label shows now (-1: none yet).
constexpr const char* kPictureProperty = "picture";

// Maps a picture index of the view to a pixmap. The engine, water and test pairs share one icon
// each and differ only in the last argument. An index outside the list, such as -1, gives a null
// pixmap, which leaves the label empty.
QPixmap DevicePicture(int AIndex) {
    switch (AIndex) {
    case kPictureErrors:
        return PostIcon(TPostIcon::Error, kIconSize);
    case kPictureNoErrors:
        return PostIcon(TPostIcon::NoError, kIconSize);
    case kPictureErrorsUnknown:
        return PostIcon(TPostIcon::Unknown, kIconSize);
    case kPictureNoLink:
        return PostIcon(TPostIcon::NoLink, kIconSize);
    case kPictureOnline:
        return PostIcon(TPostIcon::Online, kIconSize);
    case kPictureEngineOn:
        return PostIcon(TPostIcon::Engine, kIconSize);
    case kPictureEngineOff:
        return PostIcon(TPostIcon::Engine, kIconSize, true);
    case kPicturePayment1:
        return PostIcon(TPostIcon::Payment1, kIconSize);
    case kPicturePaymentOther:
        return PostIcon(TPostIcon::PaymentOther, kIconSize);
    case kPicturePayment2:
        return PostIcon(TPostIcon::Payment2, kIconSize);
    case kPicturePayment3:
        return PostIcon(TPostIcon::Payment3, kIconSize);
    case kPictureWinter:
        return PostIcon(TPostIcon::Winter, kIconSize);
    case kPictureWaterFlowing:
        return PostIcon(TPostIcon::Water, kIconSize);
    case kPictureNoWaterFlow:
        return PostIcon(TPostIcon::Water, kIconSize, true);
    case kPictureTestOn:
        return PostIcon(TPostIcon::Test, kIconSize);
    case kPictureTestOff:
        return PostIcon(TPostIcon::Test, kIconSize, true);
    default:
        return {};
    }
}

// This helper and the ones below compare before they write, so a repeated view with the same
// values leaves the widgets untouched.
void SetText(QLabel* ALabel, const QString& AText) {
    if (ALabel->text() != AText) {
        ALabel->setText(AText);
    }
}

void SetToolTip(QWidget* AWidget, const QString& AText) {
    if (AWidget->toolTip() != AText) {
        AWidget->setToolTip(AText);
    }
}

void SetVisible(QWidget* AWidget, bool AVisible) {
    // isVisibleTo asks whether the widget would show if its parent did. Plain isVisible is false
    // for everything on a tab that is not current, so the comparison would see a difference there
    // on every view.
    if (AWidget->isVisibleTo(AWidget->parentWidget()) != AVisible) {
        AWidget->setVisible(AVisible);
    }
}

void SetColor(QLabel* ALabel, quint32 ARgb) {
    // The view gives colours as 0xRRGGBB; the OR sets the alpha byte, so 0xFF0000 becomes
    // 0xFFFF0000, opaque red.
    const QColor AColor(QRgb(0xFF000000 | ARgb));
    if (ALabel->palette().color(QPalette::WindowText) != AColor) {
        QPalette palette = ALabel->palette();
        palette.setColor(QPalette::WindowText, AColor);
        ALabel->setPalette(palette);
    }
}

void ShowButton(QPushButton* AButton, const TPanelButton& AView) {
    if (AButton->isEnabled() != AView.Enabled) {
        AButton->setEnabled(AView.Enabled);
    }
    // A click toggles a checkable button at once, before the post has answered; the next view puts
    // it back to the state in AView.Checked. setChecked emits toggled but not clicked, so showing
    // a state sends no click signal.
    if (AButton->isCheckable() && AButton->isChecked() != AView.Checked) {
        AButton->setChecked(AView.Checked);
    }
}

QLabel* NewIcon(QWidget* AParent) {
    auto* icon = new QLabel(AParent);
    icon->setFixedSize(kIconSize, kIconSize);
    // Marks the label as having no picture yet. A missing property would read as 0, and ShowIcon
    // would then take picture 0 as already shown and never draw it.
    icon->setProperty(kPictureProperty, -1);
    return icon;
}

} // namespace

// The labels stay empty until the first ShowView. Every widget has a parent inside this panel, so
// Qt deletes them with it.
TSelectedPostPanel::TSelectedPostPanel(QWidget* AParent) : QWidget(AParent) {
    setFixedWidth(tile_layout::kSidePanelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    PanelPost = new QFrame(this);
    auto* post = new QVBoxLayout(PanelPost);
    LabelName = new QLabel(PanelPost);
    QFont bold = LabelName->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    LabelName->setFont(bold);
    LabelSumma = new QLabel(PanelPost);
    LabelSumma->setFont(bold);
    LabelBonus = new QLabel(PanelPost);
    post->addWidget(LabelName);
    post->addWidget(LabelSumma);
    post->addWidget(LabelBonus);

    StateCounters = new QStackedWidget(PanelPost);
    PanelState = new QWidget(StateCounters);
    auto* state = new QVBoxLayout(PanelState);
    state->setContentsMargins(0, 0, 0, 0);
    LabelProgram = new QLabel(PanelState);
    state->addWidget(LabelProgram);
    auto* icons = new QHBoxLayout;
    // The list holds pointers to the members, so one loop both fills them and sets the order of
    // the icons from left to right.
    for (QLabel** icon :
         {&IconLink, &IconEngine, &IconErrors, &IconPayment, &IconWater, &IconWinter, &IconTest}) {
        *icon = NewIcon(PanelState);
        icons->addWidget(*icon);
    }
    icons->addStretch();
    state->addLayout(icons);

    PanelCounters = new QWidget(StateCounters);
    auto* counters = new QGridLayout(PanelCounters);
    counters->setContentsMargins(0, 0, 0, 0);
    LabelNoneCleared = new QLabel(PanelCounters);
    LabelCleared = new QLabel(PanelCounters);
    ButtonAskNoneCleared = new QPushButton("?", PanelCounters);
    ButtonAskCleared = new QPushButton("?", PanelCounters);
    for (QPushButton* ask : {ButtonAskNoneCleared, ButtonAskCleared}) {
        ask->setFixedWidth(28);
    }
    counters->addWidget(LabelNoneCleared, 0, 0);
    counters->addWidget(ButtonAskNoneCleared, 0, 1);
    counters->addWidget(LabelCleared, 1, 0);
    counters->addWidget(ButtonAskCleared, 1, 1);
    // The first page added to a stack becomes its current one, so the panel starts with the state
    // and not the counters.
    StateCounters->addWidget(PanelState);
    StateCounters->addWidget(PanelCounters);
    // The labels on these pages ignore mouse presses, which then travel up to the page, so a click
    // on a text or an icon reaches the filter as well.
    PanelState->installEventFilter(this);
    PanelCounters->installEventFilter(this);
    post->addWidget(StateCounters);
    layout->addWidget(PanelPost);

    ButtonPause = new QPushButton("Пауза", this);
    ButtonPay = new QPushButton("Внесение денег", this);
    ButtonReturn = new QPushButton("Возврат денег", this);
    ButtonTest = new QPushButton("Тест", this);
    ButtonTest->setCheckable(true);
    ButtonSetup = new QPushButton("Настройка оборудования", this);
    for (QPushButton* button : {ButtonPause, ButtonPay, ButtonReturn, ButtonTest, ButtonSetup}) {
        layout->addWidget(button);
    }

    Pages = new QTabWidget(this);
    Pages->addTab(CreateInfoPage(), "Инфо");
    Pages->addTab(CreateServicePage(), "Сервис");
    ListStatistics = new QListWidget(Pages);
    Pages->addTab(ListStatistics, "Протокол");
    Pages->addTab(CreatePortsPage(), "Порты");
    ListDebug = new QTreeWidget(Pages);
    ListDebug->setColumnCount(2);
    ListDebug->setHeaderLabels({"Dec", "Hex"});
    ListDebug->setRootIsDecorated(false);
    Pages->addTab(ListDebug, "Доп. инфо");
    // The stretch factor gives the tabs the height that the post frame and the buttons leave over.
    layout->addWidget(Pages, 1);

    connect(ButtonPay, &QPushButton::clicked, this, &TSelectedPostPanel::PayClicked);
    connect(ButtonReturn, &QPushButton::clicked, this, &TSelectedPostPanel::ReturnClicked);
    connect(ButtonPause, &QPushButton::clicked, this, &TSelectedPostPanel::PauseClicked);
    connect(ButtonTest, &QPushButton::clicked, this, &TSelectedPostPanel::TestClicked);
    connect(ButtonSetup, &QPushButton::clicked, this, &TSelectedPostPanel::SetupClicked);
    connect(ButtonAskNoneCleared, &QPushButton::clicked, this,
            &TSelectedPostPanel::AskNoneClearedClicked);
    connect(ButtonAskCleared, &QPushButton::clicked, this, &TSelectedPostPanel::AskClearedClicked);
    // Connected after the tabs are added, because adding the first one already emits
    // currentChanged.
    connect(Pages, &QTabWidget::currentChanged, this, &TSelectedPostPanel::PageChanged);
    // Needs the buttons made by CreateServicePage, so it must stay after the pages. Programs are
    // numbered from 1: the button at index 0 emits ProgramClicked(1).
    for (int i = 0; i < TSelectedPostView::kProgramButtons; ++i) {
        connect(ProgramButtons[size_t(i)], &QPushButton::clicked, this,
                [this, i] { emit ProgramClicked(i + 1); });
    }
}

QWidget* TSelectedPostPanel::CreateInfoPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    for (QLabel** label : {&LabelPressure, &LabelWaterTemperature, &LabelWaterFlow}) {
        *label = new QLabel(page);
        layout->addWidget(*label);
    }
    for (QLabel*& pump : LabelPumps) {
        pump = new QLabel(page);
        layout->addWidget(pump);
    }
    for (QLabel** label : {&LabelError, &LabelMaster, &LabelSlave, &LabelMotoHours}) {
        *label = new QLabel(page);
        layout->addWidget(*label);
    }
    layout->addStretch();
    ButtonStatistic = new QPushButton("Статистика", page);
    layout->addWidget(ButtonStatistic);
    connect(ButtonStatistic, &QPushButton::clicked, this, &TSelectedPostPanel::StatisticClicked);
    return page;
}

// The program buttons start disabled and without captions; ShowView fills in both.
QWidget* TSelectedPostPanel::CreateServicePage() {
    auto* page = new QWidget(this);
    auto* layout = new QGridLayout(page);
    for (int i = 0; i < TSelectedPostView::kProgramButtons; ++i) {
        auto* button = new QPushButton(page);
        button->setEnabled(false);
        // Two buttons to a row: index 5 goes to row 2, column 1.
        layout->addWidget(button, i / 2, i % 2);
        ProgramButtons[size_t(i)] = button;
    }
    // With an even number of buttons this is the first row below them; it takes the spare height
    // and keeps the buttons together at the top.
    layout->setRowStretch(TSelectedPostView::kProgramButtons / 2, 1);
    return page;
}

// Leaves the pin grid empty, since the number of pins is known only from a view; ShowPins fills
// it.
QWidget* TSelectedPostPanel::CreatePortsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* groups = new QHBoxLayout;
    for (QLabel*& group : LabelPinGroups) {
        group = new QLabel(page);
        groups->addWidget(group);
    }
    layout->addLayout(groups);
    FPinGrid = new QGridLayout;
    FPinGrid->setSpacing(2);
    // Joining the page's layout is what gives the grid a parent widget, which ShowPins uses as the
    // parent of the shapes.
    layout->addLayout(FPinGrid);
    layout->addStretch();
    return page;
}

// Turns a press of any mouse button on either page into StatePanelClicked and consumes it; other
// events go on as usual.
bool TSelectedPostPanel::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if ((AWatched == PanelState || AWatched == PanelCounters) &&
        AEvent->type() == QEvent::MouseButtonPress) {
        emit StatePanelClicked();
        return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

void TSelectedPostPanel::SetCountersShown(bool AShown) {
    StateCounters->setCurrentWidget(AShown ? PanelCounters : PanelState);
}

bool TSelectedPostPanel::CountersShown() const {
    return StateCounters->currentWidget() == PanelCounters;
}

// The picture index kept on the label stands in for comparing pixmaps, so a new one is made only
// when the index changes. The hint and the visibility are checked each time, as they can change
// while the picture stays.
void TSelectedPostPanel::ShowIcon(QLabel* AIcon, const TPanelIcon& AView) {
    if (AIcon->property(kPictureProperty).toInt() != AView.Picture) {
        AIcon->setProperty(kPictureProperty, AView.Picture);
        AIcon->setPixmap(DevicePicture(AView.Picture));
    }
    SetToolTip(AIcon, AView.Hint);
    SetVisible(AIcon, AView.Visible);
}

// Shapes and pins are matched by position alone, so later views must list the pins in the same
// order as the first.
void TSelectedPostPanel::ShowPins(const TSelectedPostView& AView) {
    for (size_t i = 0; i < LabelPinGroups.size(); ++i) {
        SetText(LabelPinGroups[i], AView.PinGroups[i]);
    }
    // The shapes are made with the first view, in the order of its pin list.
    while (PinShapes.size() < AView.Pins.size()) {
        const int index = int(PinShapes.size());
        auto* shape = new QFrame(FPinGrid->parentWidget());
        shape->setFixedSize(kPinSize, kPinSize);
        shape->setFrameShape(QFrame::Box);
        // Without this the frame would not paint its own background, and the pin colour set below
        // as the Window role would not be seen.
        shape->setAutoFillBackground(true);
        // Eight shapes to a row: index 10 goes to row 1, column 2.
        FPinGrid->addWidget(shape, index / kPinsPerRow, index % kPinsPerRow);
        PinShapes.push_back(shape);
    }
    for (size_t i = 0; i < AView.Pins.size(); ++i) {
        QFrame* shape = PinShapes[i];
        const TPinView& pin = AView.Pins[i];
        SetToolTip(shape, pin.Hint);
        SetVisible(shape, pin.Visible);
        const QColor color(QRgb(0xFF000000 | pin.Rgb()));
        if (shape->palette().color(QPalette::Window) != color) {
            QPalette palette = shape->palette();
            palette.setColor(QPalette::Window, color);
            shape->setPalette(palette);
        }
    }
}

void TSelectedPostPanel::ShowDebug(const TSelectedPostView& AView) {
    // A view without debug data leaves the rows as they were last shown.
    if (!AView.DebugShown) {
        return;
    }
    while (ListDebug->topLevelItemCount() < int(AView.DebugRows.size())) {
        // The constructor appends the item to the tree, which owns it; this raises the count and
        // ends the loop.
        new QTreeWidgetItem(ListDebug);
    }
    for (size_t i = 0; i < AView.DebugRows.size(); ++i) {
        QTreeWidgetItem* item = ListDebug->topLevelItem(int(i));
        if (item->text(0) != AView.DebugRows[i].Decimal) {
            item->setText(0, AView.DebugRows[i].Decimal);
        }
        if (item->text(1) != AView.DebugRows[i].Hex) {
            item->setText(1, AView.DebugRows[i].Hex);
        }
    }
}

// Can be called as often as a new view is ready. The view must hold a text for each pump label,
// pin group and program button, as the loops run over the widgets and index the view.
void TSelectedPostPanel::ShowView(const TSelectedPostView& AView) {
    const QFrame::Shape border = AView.Bordered ? QFrame::Box : QFrame::NoFrame;
    if (PanelPost->frameShape() != border) {
        PanelPost->setFrameShape(border);
    }
    SetText(LabelName, AView.Name);
    SetText(LabelSumma, AView.Money);
    SetText(LabelBonus, AView.Bonus);
    SetText(LabelProgram, AView.Program);
    SetText(LabelNoneCleared, AView.NoneClearedSumma);
    SetText(LabelCleared, AView.ClearedSumma);
    SetColor(LabelNoneCleared, AView.NoneClearedColor);
    SetColor(LabelCleared, AView.ClearedColor);

    SetText(LabelPressure, AView.Pressure);
    SetText(LabelWaterTemperature, AView.WaterTemperature);
    SetText(LabelWaterFlow, AView.WaterFlow);
    for (size_t i = 0; i < LabelPumps.size(); ++i) {
        SetText(LabelPumps[i], AView.Pumps[i]);
    }
    // Indexes 3 and 4 are the fourth and fifth pumps, shown or hidden together; their texts are
    // set either way.
    SetVisible(LabelPumps[3], AView.ExtraPumpsShown);
    SetVisible(LabelPumps[4], AView.ExtraPumpsShown);
    SetText(LabelError, AView.Error);
    SetText(LabelMaster, AView.MasterState);
    SetText(LabelSlave, AView.SlaveState);
    SetText(LabelMotoHours, AView.MotoHours);

    ShowIcon(IconEngine, AView.Engine);
    ShowIcon(IconErrors, AView.Errors);
    ShowIcon(IconLink, AView.Link);
    ShowIcon(IconPayment, AView.Payment);
    ShowIcon(IconWater, AView.Water);
    ShowIcon(IconWinter, AView.Winter);
    ShowIcon(IconTest, AView.Test);

    ShowButton(ButtonPay, AView.Pay);
    ShowButton(ButtonReturn, AView.Return);
    ShowButton(ButtonPause, AView.Pause);
    ShowButton(ButtonTest, AView.TestMode);
    ShowButton(ButtonSetup, AView.Setup);
    ShowButton(ButtonAskNoneCleared, AView.AskCounters);
    ShowButton(ButtonAskCleared, AView.AskCounters);
    for (size_t i = 0; i < ProgramButtons.size(); ++i) {
        // One state enables or disables all the program buttons together; only the captions are
        // individual.
        ShowButton(ProgramButtons[i], AView.Programs);
        if (ProgramButtons[i]->text() != AView.ProgramCaptions[i]) {
            ProgramButtons[i]->setText(AView.ProgramCaptions[i]);
        }
    }

    // The list is read back and compared as a whole, because refilling it drops the operator's
    // selection; it is rebuilt only when a line has changed.
    QStringList shown;
    for (int i = 0; i < ListStatistics->count(); ++i) {
        shown << ListStatistics->item(i)->text();
    }
    if (shown != AView.Statistics) {
        ListStatistics->clear();
        ListStatistics->addItems(AView.Statistics);
    }

    ShowPins(AView);
    ShowDebug(AView);
}
