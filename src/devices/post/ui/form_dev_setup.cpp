/*
 * Builds the post setup window from the settings table and moves values between its editors, the
 * edit copy in FSetup and the posts. The constructor creates the widgets once; Execute opens a
 * post, fills the editors and starts the refresh timer. From then on a change in an editor goes
 * through ReadEditor into FSetup.Edit, and the buttons hand that copy to FSetup to be saved or
 * sent. The timer shows what the post reports beside the editors. Administrator mode decides what
 * is visible and enabled, and closeEvent ends the session by stopping the timer and letting go of
 * the post.
 */
#include "devices/post/ui/form_dev_setup.h"

#include "bus/packet.h"
#include "data/config.h"
#include "data/money.h"
#include "data/text_logs.h"
#include "devices/post/frame_device.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

namespace {

using K = TSetupGroupKind;

// The text is chosen before the result is known: GroupClick passes it to ShowSendResult, which
// shows it only when sending failed.
QString GroupError(K AKind) {
    switch (AKind) {
    case K::Prices:
        return QStringLiteral("При установке новых цен возникла ошибка");
    case K::Bonus:
    case K::Settings:
    case K::Pump1:
    case K::Pump2:
    case K::Pump3:
        return QStringLiteral("При установке новых данных возникла ошибка");
    default:
        return QStringLiteral("При установке данных возникла ошибка");
    }
}

QString GroupButtonText(K AKind) {
    switch (AKind) {
    case K::Prices:
        return QStringLiteral("Уст. все цены");
    case K::MDB:
        return QStringLiteral("Уст. все MDB");
    case K::AdText:
        return QStringLiteral("Установить текст");
    case K::NamesColors:
    case K::StateNew:
        return QStringLiteral("Установить");
    default:
        return QStringLiteral("Уст.");
    }
}

// The first and last programs have names of their own, the ones between show their number in two
// digits: program 3 gives "03".
QString StateNewTabName(int AProgram) {
    if (AProgram == 0) {
        return QStringLiteral("Пауза");
    }
    if (AProgram == kPostProgramCount - 1) {
        return QStringLiteral("Тест");
    }
    return QStringLiteral("%1").arg(AProgram, 2, 10, QLatin1Char('0'));
}

} // namespace

// The timer is only prepared here. Without an open post there is nothing to refresh, so Execute
// starts it. The window is not modal, so the program behind it stays usable.
TFormDevSetup::TFormDevSetup(QList<TFrameDevice*> APosts, const TFrameDirectory* ADirectory,
                             TSetupAccess AAccess, QWidget* AParent)
    : QDialog(AParent), FSetup(std::move(APosts), ADirectory), FAccess(std::move(AAccess)) {
    setWindowTitle(QStringLiteral("Настройка поста управления"));
    setModal(false);
    resize(980, 720);
    FTimerRefresh.setInterval(kRefreshIntervalMs);
    connect(&FTimerRefresh, &QTimer::timeout, this, &TFormDevSetup::TimerRefreshTimer);
    // The list shows texts made from the posts, so a changed address needs a new list.
    connect(&FSetup, &TDevSetup::AddressChanged, this, [this](int, quint8) { FillPostList(); });
    BuildPages();
}

// A folder set in FSerialFolder takes precedence over the program folder. Adding a number and
// opening the file both take the path from here, so they work on the same file.
QString TFormDevSetup::SerialNumbersFile() const {
    const QString folder = FSerialFolder.isEmpty() ? Config->ProgramPath : FSerialFolder;
    return QDir(folder).filePath(QStringLiteral("sernumbers.csv"));
}

// Returns null when the group has no button of its own in the table pages.
QPushButton* TFormDevSetup::GroupButton(const TSetupGroup& AGroup) const {
    for (const auto& [group, button] : FGroupButtons) {
        if (group == AGroup) {
            return button;
        }
    }
    return nullptr;
}

// Makes the editor for one setting and registers it under the setting's key, by which the rest of
// the form finds it. The handlers keep a reference to ASetting, so the settings table must outlive
// the form and must not move its entries.
QWidget* TFormDevSetup::MakeEditor(const TSetupSetting& ASetting) {
    QWidget* editor = nullptr;
    switch (ASetting.Kind) {
    case TSetupKind::Number: {
        auto* spin = new QSpinBox;
        // The range is set before the signal is connected. A minimum above zero moves the value at
        // once, and that must not reach ReadEditor as an edit.
        spin->setRange(ASetting.Min, ASetting.Max);
        connect(spin, &QSpinBox::valueChanged, this, [this, &ASetting] { ReadEditor(ASetting); });
        editor = spin;
        break;
    }
    case TSetupKind::Money: {
        // No range here: decimals, limits and step depend on the money format, which Execute reads
        // after opening the post.
        auto* spin = new QDoubleSpinBox;
        connect(spin, &QDoubleSpinBox::valueChanged, this,
                [this, &ASetting] { ReadEditor(ASetting); });
        editor = spin;
        break;
    }
    case TSetupKind::Choice: {
        auto* combo = new QComboBox;
        // The first item added becomes the current one, so the items go in before the signal is
        // connected.
        combo->addItems(ASetting.Choices);
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, &ASetting] { ReadEditor(ASetting); });
        editor = combo;
        break;
    }
    case TSetupKind::Text: {
        auto* line = new QLineEdit;
        connect(line, &QLineEdit::textChanged, this, [this, &ASetting] { ReadEditor(ASetting); });
        editor = line;
        break;
    }
    }
    editor->setObjectName(ASetting.Key);
    editor->setMinimumWidth(ASetting.Kind == TSetupKind::Text ? 320 : 200);
    FEditors.insert(ASetting.Key, editor);
    // ApplyVisibility enables and disables the widgets in this list together with administrator
    // mode.
    if (ASetting.AdminOnly) {
        FAdminOnly.append(editor);
    }
    return editor;
}

// Lays out the settings of one page in table order, in a scroll area. The columns of a box are
// caption, editor, reported value, group button and, in column 4, the single button that
// AddServiceControls may add later.
QWidget* TFormDevSetup::BuildPage(TSetupPage APage, int ASubPage) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    QGroupBox* box = nullptr;
    QGridLayout* grid = nullptr;
    int row = 0;
    QString boxTitle;
    const auto& table = DevSetupSettings();
    for (size_t i = 0; i < table.size(); ++i) {
        const TSetupSetting& s = table[i];
        if (s.Page != APage || s.SubPage != ASubPage) {
            continue;
        }
        // A box lasts while neighbouring settings of the page share its title: titles A, A, B, A
        // give three boxes. The test for a missing box covers a first setting whose title is
        // empty.
        if (!box || s.Box != boxTitle) {
            boxTitle = s.Box;
            box = new QGroupBox(s.Box);
            grid = new QGridLayout(box);
            // Editors keep their width; the space is left at the right.
            grid->setColumnStretch(5, 1);
            layout->addWidget(box);
            row = 0;
        }
        auto* caption = new QLabel(s.Caption);
        FCaptionLabels.insert(s.Key, caption);
        grid->addWidget(caption, row, 0);
        grid->addWidget(MakeEditor(s), row, 1);
        // Settings that the post does not report get no label, so ReportedLabel finds nothing for
        // them and its callers must check for null.
        if (s.Reported) {
            auto* reported = new QLabel;
            reported->setMinimumWidth(110);
            FReported.insert(s.Key, reported);
            grid->addWidget(reported, row, 2);
        }
        // The group's button stands on the row of its last setting.
        const bool lastOfGroup =
            i + 1 == table.size() || !(table[i + 1].Group == s.Group) || table[i + 1].Box != s.Box;
        // Only the next table entry is compared, so settings of one group must stand next to each
        // other to share a button. With groups A, A, B in one box, the buttons come on the second
        // and third rows.
        if (s.Group.Kind != K::None && lastOfGroup) {
            auto* button = new QPushButton(GroupButtonText(s.Group.Kind));
            // The handler takes its own copy of the group, unlike the editors, which refer to the
            // table entry.
            const TSetupGroup group = s.Group;
            connect(button, &QPushButton::clicked, this, [this, group] { GroupClick(group); });
            FGroupButtons.append({group, button});
            grid->addWidget(button, row, 3);
        }
        ++row;
    }
    // AddServiceControls counts on this stretch being the last item of the layout.
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    return scroll;
}

// Builds the whole window once. The order matters: the pages create the editors, and the service
// controls and the connections at the end look those editors up by key.
void TFormDevSetup::BuildPages() {
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    // The common settings stand above the tabs, so they stay in view whichever tab is open.
    QWidget* common = BuildPage(TSetupPage::Common);
    common->setMaximumHeight(110);
    top->addWidget(common, 1);
    auto* postsBox = new QWidget;
    auto* postsLayout = new QVBoxLayout(postsBox);
    postsLayout->setContentsMargins(0, 0, 0, 0);
    postsLayout->addWidget(new QLabel(QStringLiteral("Выберите посты для записи:")));
    ListPosts = new QListWidget;
    ListPosts->setMaximumHeight(86);
    postsLayout->addWidget(ListPosts);
    top->addWidget(postsBox, 1);
    layout->addLayout(top);
    // The ticks live in FSetup.Ticked by post id, not in the list, so they survive when
    // FillPostList makes the items anew.
    connect(ListPosts, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
        const int id = AItem->data(Qt::UserRole).toInt();
        if (AItem->checkState() == Qt::Checked) {
            FSetup.Ticked.insert(id);
        } else {
            FSetup.Ticked.remove(id);
        }
    });
    FAdminOnly.append(postsBox);

    Pages = new QTabWidget;
    // AddServiceControls finds the second and third tabs by their index, so a tab inserted or
    // moved here must be followed there.
    Pages->addTab(BuildPage(TSetupPage::Prices), "Цены " + GetCurrencyCode());
    Pages->addTab(BuildPage(TSetupPage::Settings), QStringLiteral("Настройки"));
    Pages->addTab(BuildPage(TSetupPage::Extra), QStringLiteral("Доп.настройки"));
    FPageStates = BuildPage(TSetupPage::States);
    Pages->addTab(FPageStates, QStringLiteral("Состояния"));
    Pages->addTab(BuildPage(TSetupPage::MDB), QStringLiteral("MDB"));
    auto* statesNew = new QTabWidget;
    // One inner tab for each program; the program number serves as the subpage in the settings
    // table.
    for (int n = 0; n < kPostProgramCount; ++n) {
        statesNew->addTab(BuildPage(TSetupPage::StatesNew, n), StateNewTabName(n));
    }
    FPageStatesNew = statesNew;
    Pages->addTab(FPageStatesNew, QStringLiteral("Настройка состояний"));
    Pages->addTab(BuildPage(TSetupPage::Names), QStringLiteral("Названия и цвета"));
    FPageControl = BuildControlPage();
    Pages->addTab(FPageControl, QStringLiteral("Управление"));
    layout->addWidget(Pages, 1);
    // Called only after the pages exist, because it places its controls beside their editors and
    // in their layouts.
    AddServiceControls();

    auto* buttons = new QHBoxLayout;
    btnSetAll = new QPushButton(QStringLiteral("Установить все настройки"));
    btnLoadAll = new QPushButton(QStringLiteral("Загрузить во все посты"));
    btnCopyFromPost = new QPushButton(QStringLiteral("Скопировать из поста"));
    btnSetTime = new QPushButton(QStringLiteral("Установить время"));
    btnAdminMode = new QPushButton(QStringLiteral("Режим администрирования"));
    btnSave = new QPushButton(QStringLiteral("Сохранить"));
    btnSaveAll = new QPushButton(QStringLiteral("Сохранить во ВСЕ"));
    auto* btnClose = new QPushButton(QStringLiteral("Закрыть"));
    for (QPushButton* button : {btnSetAll, btnLoadAll, btnCopyFromPost, btnSetTime, btnAdminMode,
                                btnSave, btnSaveAll, btnClose}) {
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    FAdminOnly.append(btnCopyFromPost);
    connect(btnSetAll, &QPushButton::clicked, this, &TFormDevSetup::btnSetAllClick);
    connect(btnLoadAll, &QPushButton::clicked, this, &TFormDevSetup::btnLoadAllClick);
    connect(btnCopyFromPost, &QPushButton::clicked, this, &TFormDevSetup::btnCopyFromPostClick);
    connect(btnSetTime, &QPushButton::clicked, this, [this] { GroupClick({K::Clock}); });
    connect(btnAdminMode, &QPushButton::clicked, this, &TFormDevSetup::btnAdminModeClick);
    connect(btnSave, &QPushButton::clicked, this, &TFormDevSetup::btnSaveClick);
    connect(btnSaveAll, &QPushButton::clicked, this, &TFormDevSetup::btnSaveAllClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // These choices affect other rows. ReadEditor was connected first, in MakeEditor, and slots
    // run in the order of connection, so UpdateBrightnessEditor already sees the new choice in
    // FSetup.Edit.
    for (const char* key : {"ConfigDisplayControl", "ConfigScreenType"}) {
        if (auto* combo = qobject_cast<QComboBox*>(Editor(key))) {
            connect(combo, &QComboBox::currentIndexChanged, this,
                    &TFormDevSetup::UpdateBrightnessEditor);
        }
    }
}

void TFormDevSetup::AddServiceControls() {
    // Single-post buttons beside their settings.
    const auto addButton = [this](const QString& AKey, const QString& AText,
                                  const std::function<bool()>& ASend) {
        // The editor became a child of its group box when it was added to the grid, so the
        // parent's layout is that grid. A key without an editor simply gets no button.
        QWidget* editor = Editor(AKey);
        auto* grid =
            editor ? qobject_cast<QGridLayout*>(editor->parentWidget()->layout()) : nullptr;
        if (!grid) {
            return;
        }
        int row = 0;
        int column = 0;
        int span = 0;
        // Only the row is of use; both spans go to the same variable because neither is needed.
        grid->getItemPosition(grid->indexOf(editor), &row, &column, &span, &span);
        auto* button = new QPushButton(AText);
        button->setObjectName("btn" + AKey);
        grid->addWidget(button, row, 4);
        // ASend is copied into the handler, as the reference ends with this call. It runs at the
        // click, so it sends what FSetup.Edit holds then, not what it held when the window was
        // built.
        connect(button, &QPushButton::clicked, this, [this, ASend] {
            if (ASend()) {
                FMessages->Info(QStringLiteral("Данные переданы"));
            }
        });
    };
    for (const char* key :
         {"ConfigPriceMoney", "ConfigPricePaper", "ConfigPriceTicket", "ConfigPriceTime"}) {
        const QString name = QString::fromLatin1(key);
        addButton(name, QStringLiteral("Уст."),
                  [this, name] { return FSetup.SendSinglePrice(name); });
    }
    addButton("ConfigSlaveSpeed", QStringLiteral("Уст."),
              [this] { return FSetup.SendSlaveSpeed(FSetup.Edit.ConfigSlaveSpeed); });
    addButton("ConfigInvertorSpeed", QStringLiteral("Уст."),
              [this] { return FSetup.SendInvertorSpeed(FSetup.Edit.ConfigInvertorSpeed); });
    addButton("ConfigScreenType", QStringLiteral("Уст."),
              [this] { return FSetup.SendScreenType(); });
    addButton("ConfigMDB", QStringLiteral("Автомат."), [this] { return FSetup.SendMDBSetup(); });

    // Supply voltage calibration on the settings page.
    auto* measBox = new QGroupBox(QStringLiteral(" Калибровка напряжения питания "));
    auto* measGrid = new QGridLayout(measBox);
    EditMeasU = new QLineEdit;
    btnMeasU = new QPushButton(QStringLiteral("Калибровать"));
    LabelMeasU = new QLabel;
    measGrid->addWidget(new QLabel(QStringLiteral("Измеренное напряжение, В")), 0, 0);
    measGrid->addWidget(EditMeasU, 0, 1);
    measGrid->addWidget(LabelMeasU, 0, 2);
    measGrid->addWidget(btnMeasU, 0, 3);
    connect(btnMeasU, &QPushButton::clicked, this, &TFormDevSetup::btnMeasUClick);

    // New address and serial numbers on the extra page.
    GroupAddress = new QGroupBox(QStringLiteral(" Установить адрес "));
    auto* addrGrid = new QGridLayout(GroupAddress);
    EditNewAddr = new QSpinBox;
    // An address is one byte. CheckNewAddress decides at the click whether the chosen value may be
    // used.
    EditNewAddr->setRange(0, 255);
    btnSetNewAddr = new QPushButton(QStringLiteral("Установить"));
    addrGrid->addWidget(new QLabel(QStringLiteral("Новый адрес")), 0, 0);
    addrGrid->addWidget(EditNewAddr, 0, 1);
    addrGrid->addWidget(btnSetNewAddr, 0, 2);
    connect(btnSetNewAddr, &QPushButton::clicked, this, &TFormDevSetup::btnSetNewAddrClick);

    GroupSerials = new QGroupBox(QStringLiteral(" Серийные номера "));
    auto* serialGrid = new QGridLayout(GroupSerials);
    LabelSerialNumber = new QLabel;
    btnAskSerial = new QPushButton(QStringLiteral("Запросить"));
    EditSerialInfo = new QLineEdit;
    btnAddSerial = new QPushButton(QStringLiteral("Добавить"));
    btnOpenSerialFile = new QPushButton(QStringLiteral("Открыть файл"));
    serialGrid->addWidget(LabelSerialNumber, 0, 0, 1, 2);
    serialGrid->addWidget(btnAskSerial, 0, 2);
    serialGrid->addWidget(new QLabel(QStringLiteral("Доп. информация:")), 1, 0);
    serialGrid->addWidget(EditSerialInfo, 1, 1);
    serialGrid->addWidget(btnAddSerial, 1, 2);
    serialGrid->addWidget(btnOpenSerialFile, 2, 2);
    connect(btnAskSerial, &QPushButton::clicked, this, [this] { FSetup.RequestSerialNumber(); });
    connect(btnAddSerial, &QPushButton::clicked, this, &TFormDevSetup::btnAddSerialClick);
    connect(btnOpenSerialFile, &QPushButton::clicked, this, &TFormDevSetup::btnOpenSerialFileClick);

    // Works only for tabs made by BuildPage, where the tab is a scroll area and the widget inside
    // it owns the layout. The tab with the programs and the control page are built differently.
    const auto pageLayout = [this](int AIndex) {
        auto* scroll = qobject_cast<QScrollArea*>(Pages->widget(AIndex));
        return qobject_cast<QVBoxLayout*>(scroll->widget()->layout());
    };
    // In front of the closing stretch.
    QVBoxLayout* settings = pageLayout(1);
    // With two boxes and the stretch the count is 3, so the new box goes in at index 2, behind the
    // boxes and before the stretch.
    settings->insertWidget(settings->count() - 1, measBox);
    QVBoxLayout* extra = pageLayout(2);
    extra->insertWidget(extra->count() - 1, GroupAddress);
    extra->insertWidget(extra->count() - 1, GroupSerials);
}

QWidget* TFormDevSetup::BuildControlPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("Пакет для отправки:")));
    EditPacket = new QLineEdit;
    line->addWidget(EditPacket, 1);
    btnSendPacket = new QPushButton(QStringLiteral("Отправить"));
    line->addWidget(btnSendPacket);
    layout->addLayout(line);
    ListPacketHistory = new QListWidget;
    layout->addWidget(ListPacketHistory, 1);
    btnReset = new QPushButton(QStringLiteral("Сброс поста"));
    layout->addWidget(btnReset, 0, Qt::AlignLeft);
    connect(btnSendPacket, &QPushButton::clicked, this, &TFormDevSetup::btnSendPacketClick);
    connect(EditPacket, &QLineEdit::returnPressed, this, &TFormDevSetup::btnSendPacketClick);
    // A double click only puts the old packet back into the line, where it can be changed before
    // it is sent.
    connect(ListPacketHistory, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* AItem) { EditPacket->setText(AItem->text()); });
    connect(btnReset, &QPushButton::clicked, this, &TFormDevSetup::btnResetClick);
    return page;
}

// Opens the form for a post and returns at once, without waiting for the window to close; the
// false result says nothing about what the operator did. It also prepares the form again after an
// earlier close, which stopped the timer and dropped the post.
bool TFormDevSetup::Execute(TFrameDevice* AFrDev) {
    FSetup.Open(AFrDev);
    // Asked after Open, since the money format has to be that of the setup now being edited.
    const bool oneDecimal = FSetup.OneDecimal();
    for (const TSetupSetting& s : DevSetupSettings()) {
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(Editor(s.Key))) {
            // The decimals come first because the spin box rounds its limits to them. With one
            // decimal a table maximum of 125 becomes 12.5, which a box without decimals would
            // round to a whole number.
            spin->setDecimals(oneDecimal ? 1 : 0);
            spin->setRange(0, oneDecimal ? s.Max / 10.0 : s.Max);
            spin->setSingleStep(oneDecimal ? 0.1 : 1);
        }
    }
    FillEditors();
    FillPostList();
    EditNewAddr->setValue(AFrDev ? AFrDev->NetAddr : 0);
    FTimerRefresh.start();
    // A missing IsAdminMode callback means ordinary mode. The call also sets which rows and tabs
    // are visible for this post.
    SetAdminMode(FAccess.IsAdminMode && FAccess.IsAdminMode());
    // Cleared after the editors are set up, so that opening the form does not count as an edit
    // when it is closed.
    FSetup.IsDataChanged = false;
    Pages->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
    return false;
}

// Copies FSetup.Edit into the editors. Setting a value fires the same signals as typing does;
// FFilling makes ReadEditor ignore them, so filling neither writes back nor marks the data as
// changed.
void TFormDevSetup::FillEditors() {
    FFilling = true;
    const bool oneDecimal = FSetup.OneDecimal();
    for (const TSetupSetting& s : DevSetupSettings()) {
        QWidget* editor = Editor(s.Key);
        if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
            spin->setValue(s.Get(FSetup.Edit));
        } else if (auto* money = qobject_cast<QDoubleSpinBox*>(editor)) {
            const int value = s.Get(FSetup.Edit);
            // Money is kept as a whole number, in tenths when one decimal is used: 125 is shown as
            // 12.5, otherwise as 125.
            money->setValue(oneDecimal ? value / 10.0 : value);
        } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            const int value = s.Get(FSetup.Edit);
            // Without ChoiceValues the stored value is the index itself. With values 1, 2, 4 a
            // stored 4 selects index 2, while a stored 3 is not found and leaves the box with no
            // selection.
            const int index = s.ChoiceValues.isEmpty() ? value : int(s.ChoiceValues.indexOf(value));
            combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(s.GetText(FSetup.Edit));
        }
    }
    FFilling = false;
    // Called directly because a box whose index did not change sends no signal, though the
    // dependent rows may still be in the state of the previous post.
    UpdateBrightnessEditor();
}

// Copies one editor into FSetup.Edit, the reverse of FillEditors, and marks the data as changed.
// The mark stays even if the operator types the old value back.
void TFormDevSetup::ReadEditor(const TSetupSetting& ASetting) {
    if (FFilling) {
        return;
    }
    QWidget* editor = Editor(ASetting.Key);
    if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
        ASetting.Set(FSetup.Edit, spin->value());
    } else if (auto* money = qobject_cast<QDoubleSpinBox*>(editor)) {
        const double value = money->value();
        // Rounded, not cut: a decimal fraction times ten can end just below the whole number, and
        // 12.3 must be stored as 123, not 122.
        ASetting.Set(FSetup.Edit, int(std::lround(FSetup.OneDecimal() ? value * 10.0 : value)));
    } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        const int index = combo->currentIndex();
        // No selection means that the stored value is not among the choices. It is kept as it is,
        // and the data is not marked as changed.
        if (index < 0) {
            return;
        }
        ASetting.Set(FSetup.Edit,
                     ASetting.ChoiceValues.isEmpty() ? index : ASetting.ChoiceValues.value(index));
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        ASetting.SetText(FSetup.Edit, line->text());
    }
    FSetup.IsDataChanged = true;
}

void TFormDevSetup::UpdateBrightnessEditor() {
    // The level is the operator's only with manual brightness control.
    if (QWidget* level = Editor("ConfigDisplayBright")) {
        level->setEnabled(FSetup.Edit.ConfigDisplayControl == 0);
    }
    // The display type matters only for the black-and-white display.
    SetRowVisible("ConfigDisplayType", FSetup.Edit.ConfigScreenType == 3);
}

// Hides or shows the caption, editor and reported value of a setting. Its row stays in the grid,
// and buttons on that row are not touched.
void TFormDevSetup::SetRowVisible(const QString& AKey, bool AVisible) {
    for (QWidget* widget : {Editor(AKey), static_cast<QWidget*>(FCaptionLabels.value(AKey)),
                            static_cast<QWidget*>(ReportedLabel(AKey))}) {
        if (widget) {
            widget->setVisible(AVisible);
        }
    }
}

void TFormDevSetup::FillPostList() {
    // Without the blocker, storing the id in a fresh item would fire itemChanged while the item is
    // still unticked. The handler would then remove the id from Ticked before the tick is read
    // below.
    const QSignalBlocker block(ListPosts);
    ListPosts->clear();
    for (const TFrameDevice* post : FSetup.Posts()) {
        auto* item = new QListWidgetItem(TDevSetup::PostListText(*post), ListPosts);
        item->setData(Qt::UserRole, post->Id);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(FSetup.Ticked.contains(post->Id) ? Qt::Checked : Qt::Unchecked);
    }
}

// Shows what the post last reported, in red where it does not match the setting.
void TFormDevSetup::ShowReported() {
    TFrameDevice* post = FSetup.CurrentDeviceFrame;
    if (!post) {
        return;
    }
    const bool oneDecimal = FSetup.OneDecimal();
    // The reported data is read under the post's lock, which is held to the end of the method so
    // that the labels come from one consistent state.
    std::lock_guard lock(post->Mutex());
    for (const TSetupSetting& s : DevSetupSettings()) {
        QLabel* label = ReportedLabel(s.Key);
        if (!label) {
            continue;
        }
        const TReportedValue value = ReportedSetupValue(s, post->DeviceConfig, *post, oneDecimal);
        label->setText(value.Text);
        label->setStyleSheet(value.Matches ? QStringLiteral("color: black;")
                                           : QStringLiteral("color: red;"));
    }
    // The voltage is kept in hundredths: 2405 is shown as 24.05.
    LabelMeasU->setText(QString::number(post->DevMeasU / 100.0, 'f', 2) + " В");
    LabelSerialNumber->setText(post->SerialNumberString + " " + post->SerialVersionString);
}

void TFormDevSetup::TimerRefreshTimer() {
    if (!FSetup.CurrentDeviceFrame) {
        return;
    }
    // The tick comes first, so the labels show the state after it.
    FSetup.RefreshTick();
    ShowReported();
}

// The form and FSetup each keep the mode, so both are set here. FAdminMode must be set before
// ApplyVisibility, which reads it.
void TFormDevSetup::SetAdminMode(bool AIsAdminMode) {
    FAdminMode = AIsAdminMode;
    FSetup.SetAdminMode(AIsAdminMode);
    ApplyVisibility();
}

void TFormDevSetup::ApplyVisibility() {
    const bool admin = FAdminMode;
    for (QWidget* widget : std::as_const(FAdminOnly)) {
        widget->setEnabled(admin);
    }
    // Hides the whole box around the list, together with its heading.
    ListPosts->parentWidget()->setVisible(admin);
    SetRowVisible("Title", admin);
    SetRowVisible("NotUse", admin);
    SetRowVisible("COMPortName", admin && Config->UseManyComPorts >= 1);
    GroupAddress->setVisible(admin);
    GroupSerials->setVisible(admin);
    const TFrameDevice* post = FSetup.CurrentDeviceFrame;
    // Only one of the two state tabs is shown to an administrator, by the board version; with no
    // post open it is the older one. This is decided when the mode is set, not at each refresh.
    const bool newBoard = post && post->DevBoardVersion.load() == 5;
    Pages->setTabVisible(Pages->indexOf(FPageStates), admin && !newBoard);
    Pages->setTabVisible(Pages->indexOf(FPageStatesNew), admin && newBoard);
    Pages->setTabVisible(Pages->indexOf(FPageControl), admin);
    // Comes last, because the loop above may have enabled the brightness level, which must stay
    // off unless brightness is controlled by hand.
    UpdateBrightnessEditor();
}

void TFormDevSetup::ShowSendResult(TDevSetup::TSendResult AResult, const QString& AError,
                                   const QString& ASuccess) {
    switch (AResult) {
    case TDevSetup::TSendResult::NoPosts:
        FMessages->Error(QStringLiteral("Не выбраны посты для установки данных"));
        break;
    case TDevSetup::TSendResult::Sent:
        FMessages->Info(ASuccess);
        break;
    case TDevSetup::TSendResult::Failed:
        FMessages->Error(AError);
        break;
    }
}

// Serves the group buttons of the pages and the button that sets the time. The values come from
// FSetup.Edit, so they can be sent before they are saved.
void TFormDevSetup::GroupClick(const TSetupGroup& AGroup) {
    if (AGroup.Kind == K::StateNew) {
        // A program of the new board goes to the edited post alone.
        if (FSetup.SendStateNew(AGroup.Program)) {
            FMessages->Info(QStringLiteral("Данные переданы"));
        }
        return;
    }
    // MDB data is sent only after a confirmation; a refusal leaves a trace in the link log.
    if (AGroup.Kind == K::MDB &&
        !FMessages->Confirm(QStringLiteral("Вы хотите загрузить конфигурационные данные MDB?"))) {
        Logs().WriteLinkLog("btnSetAllMDBClick");
        Logs().WriteLinkLog("btnSetAllMDBClick NOT");
        return;
    }
    const TDevSetup::TSendResult result = FSetup.SetGroup(AGroup);
    ShowSendResult(result, GroupError(AGroup.Kind),
                   AGroup.Kind == K::MDB
                       ? QStringLiteral("Данные записаны в буфер и будут в скором времени переданы")
                       : QStringLiteral("Данные переданы"));
}

// Saves the settings without sending them to the posts, which is why the question reminds the
// operator of it. The window stays open on a write error or on the answer No.
void TFormDevSetup::btnSaveClick() {
    if (!FSetup.Save()) {
        FMessages->Error(QStringLiteral("Ошибка записи файла настроек"));
        return;
    }
    FillPostList();
    if (FMessages->Confirm(
            QStringLiteral("Данные сохранены, но не записаны в устройства!\r\nЗакрыть окно "
                           "конфигурации?"))) {
        // The result is set before closing. closeEvent does not call the base class, which would
        // reject the dialog, so Accepted remains.
        setResult(QDialog::Accepted);
        close();
    }
}

void TFormDevSetup::btnSaveAllClick() {
    if (!FSetup.SaveToAll()) {
        FMessages->Error(QStringLiteral("Ошибка записи файла настроек"));
        return;
    }
    FillPostList();
    if (FMessages->Confirm(
            QStringLiteral("Данные сохранены, но не записаны в устройства!\r\nЗакрыть окно "
                           "конфигурации?"))) {
        setResult(QDialog::Accepted);
        close();
    }
}

void TFormDevSetup::btnSetAllClick() {
    ShowSendResult(FSetup.SetAllSettings(),
                   QStringLiteral("При установки новых даных возникла ошибка"));
}

void TFormDevSetup::btnLoadAllClick() {
    if (!FMessages->Confirm(
            QStringLiteral("Вы хотите загрузить ВСЕ конфигурационные данные во ВСЕ устройства?"))) {
        return;
    }
    ShowSendResult(FSetup.LoadAllPosts(),
                   QStringLiteral("При установки новых даных возникла ошибка"),
                   QStringLiteral("Данные записаны в буфер и будут в скором времени переданы"));
}

void TFormDevSetup::btnCopyFromPostClick() {
    // The mode is checked here as well, not only through the disabled button.
    if (!FAdminMode ||
        !FMessages->Confirm(QStringLiteral("Вы хотите скопировать данные из поста?"))) {
        return;
    }
    FSetup.CopyFromPost();
    // Nothing links the editors to a changed edit copy by itself, so they are filled again.
    FillEditors();
}

// Administrator mode is granted only by AdminAllow; a missing callback counts as a refusal.
// SetAdminMode in FAccess passes the mode on outside the form and may be left out.
void TFormDevSetup::btnAdminModeClick() {
    if (!FAccess.AdminAllow || !FAccess.AdminAllow()) {
        FMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if (FAccess.SetAdminMode) {
        FAccess.SetAdminMode(true);
    }
    SetAdminMode(true);
}

void TFormDevSetup::btnSetNewAddrClick() {
    const int newAddr = EditNewAddr->value();
    const QString error = FSetup.CheckNewAddress(newAddr);
    if (!error.isEmpty()) {
        FMessages->Error(error);
        return;
    }
    // Read before sending, so that the question can show both addresses. The line needs an open
    // post and relies on CheckNewAddress to return an error when there is none.
    const int oldAddr = FSetup.CurrentDeviceFrame->NetAddr;
    if (!FMessages->Confirm("Вы хотите установить новый сетевой адрес выбранному "
                            "устройству?\r\nБыло [" +
                            QString::number(oldAddr) + "] станет [" + QString::number(newAddr) +
                            "]")) {
        return;
    }
    FMessages->Info(FSetup.SendNewAddress(newAddr));
}

void TFormDevSetup::btnResetClick() {
    Logs().WriteLinkLog("btnResetClick ");
    if (!FSetup.CurrentDeviceFrame) {
        FMessages->Error(QStringLiteral("Не выбран пост!"));
        return;
    }
    if (!FAdminMode) {
        FMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if (!FMessages->Confirm(QStringLiteral("Вы хотите отправить команду сброса?"))) {
        return;
    }
    // An empty text means success, which is not reported; only an error brings up a message.
    const QString error = FSetup.SendReset();
    if (!error.isEmpty()) {
        FMessages->Error(error);
    }
}

void TFormDevSetup::btnMeasUClick() {
    const QString result = FSetup.CalibrateSupplyVoltage(EditMeasU->text());
    // Success is recognised by its exact text, so this string must stay the same as the one
    // CalibrateSupplyVoltage returns.
    if (result == QStringLiteral("Данные переданы")) {
        FMessages->Info(result);
    } else {
        FMessages->Error(result);
    }
}

void TFormDevSetup::btnAddSerialClick() {
    FMessages->Info(FSetup.AddSerialNumber(SerialNumbersFile(), EditSerialInfo->text()));
}

void TFormDevSetup::btnOpenSerialFileClick() {
    const QString file = SerialNumbersFile();
    // Nothing happens while the file does not exist yet. An existing one opens in the program the
    // system has assigned to it.
    if (QFile::exists(file)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    }
}

void TFormDevSetup::btnSendPacketClick() {
    const QString text = EditPacket->text().trimmed();
    const QString error = FSetup.SendRawPacket(text);
    if (!error.isEmpty()) {
        FMessages->Error(error);
        return;
    }
    const QStringList values = text.split(' ', Qt::SkipEmptyParts);
    // Only packets that were sent and hold at least two values are remembered, newest on top: "05
    // 01" is kept, "05" is not. Repeated packets are listed again.
    if (values.size() >= 2) {
        ListPacketHistory->insertItem(0, text);
    }
}

// The single way out of the window, reached by the close button, Escape and the closing after a
// save. Unsaved changes bring up the question first.
void TFormDevSetup::closeEvent(QCloseEvent* AEvent) {
    if (FSetup.IsDataChanged) {
        switch (FMessages->Ask(
            QStringLiteral("Данные изменены, но не сохранены!\r\nСохранить обновленные данные?"))) {
        case TDialogMessages::TAnswer::Yes:
            FSetup.Save();
            break;
        case TDialogMessages::TAnswer::No:
            FSetup.IsDataChanged = false;
            break;
        case TDialogMessages::TAnswer::Cancel:
            // The window stays open with its post and timer untouched, so work goes on as before.
            AEvent->ignore();
            return;
        }
    }
    FTimerRefresh.stop();
    // With the post dropped, a late timer tick does nothing; Execute opens a post again.
    FSetup.CurrentDeviceFrame = nullptr;
    AEvent->accept();
}

// This does not loop, because closeEvent here accepts the event itself instead of calling the base
// version, which would call reject again.
void TFormDevSetup::reject() {
    // Escape closes like the close button: with the unsaved-changes question.
    close();
}
