/*
 * Builds and runs the modal settings dialog. The pages are generated from the table
 * ProgramSettings(), one control per setting, and special blocks for posts, bonuses, users and the
 * ad link are added by hand. Prepare loads a configuration snapshot into FSettings and fills the
 * controls from it. Each later edit goes through ControlChanged, which reads all controls back
 * into FSettings and then refreshes whatever depends on them. Saving writes FSettings to the
 * configuration file, while the currency, password and user buttons act at once. The Loading flag
 * keeps programmatic filling from being taken for operator input.
 */
#include "windows/form_setup.h"

#include "data/config.h"
#include "data/database/data_block.h"
#include "windows/admin_password.h"
#include "windows/operator_accounts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The default way to talk to the operator: modal boxes over the dialog. The dialog calls them
// through the TSetupMessages interface, so its handlers do not depend on QMessageBox.
class TSetupMessageBoxes : public TSetupMessages {
public:
    explicit TSetupMessageBoxes(QWidget* AParent) : FParent(AParent) {}

    void Info(const QString& AText) override {
        QMessageBox::information(FParent, QStringLiteral("Информация"), AText);
    }
    void Error(const QString& AText) override {
        QMessageBox::critical(FParent, QStringLiteral("Ошибка!"), AText, QMessageBox::Cancel);
    }
    void Warning(const QString& AText) override {
        QMessageBox::warning(FParent, QStringLiteral("Внимание!"), AText);
    }
    // Just an explicit Yes gives true; closing the box or pressing Escape counts as a refusal.
    bool Confirm(const QString& AText) override {
        return QMessageBox::warning(FParent, QStringLiteral("Внимание!"), AText,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

private:
    // Not owned: it is the dialog, which itself holds this object.
    QWidget* FParent;
};

// The position in this list is the bonus type stored in TBonusTierRow: 0 is "%", 1 is "Нет
// бонуса". Reordering the captions would change the meaning of saved rows.
const QStringList& BonusTypes() {
    static const QStringList types = {QStringLiteral("%"), QStringLiteral("Нет бонуса")};
    return types;
}

// A cell that was never given an item yields an empty string, so callers need no null check.
QString CellText(const QTableWidget* AGrid, int ARow, int AColumn) {
    const QTableWidgetItem* item = AGrid->item(ARow, AColumn);
    return item ? item->text().trimmed() : QString();
}

// Besides blocking the editor, the cleared flag is a mark: ReadControls looks at it to tell a
// displayed common port from a post's own port.
QTableWidgetItem* ReadOnlyItem(const QString& AText) {
    auto* item = new QTableWidgetItem(AText);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The order must match the header labels set in BuildPostGrid.
enum TPostGridColumn { colNumber, colAddress, colPort, colSetup };

} // namespace

// The dialog is only built here; it holds no values until Prepare runs. FMessages takes its
// pointer from FMessageBoxes, so the members must be declared in that order.
TFormSetup::TFormSetup(TDataBlock& AData, TFormSetupHooks AHooks, QWidget* AParent)
    : QDialog(AParent), FData(AData), FHooks(std::move(AHooks)),
      FAccounts(std::make_unique<TOperatorAccounts>(AData)),
      FMessageBoxes(std::make_unique<TSetupMessageBoxes>(this)), FMessages(FMessageBoxes.get()) {
    setWindowTitle(QStringLiteral("Настройка программы"));
    setModal(true);
    resize(1150, 700);
    auto* layout = new QVBoxLayout(this);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages, 1);
    auto* buttons = new QHBoxLayout();
    btnAdminMode = new QPushButton(QStringLiteral("Режим администрирования"), this);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    buttons->addWidget(btnAdminMode);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    // Runs before the connections below, but nothing can fire yet; AddSpecialControls, called at
    // its end, relies on the controls made from the table.
    BuildTabs();
    connect(btnAdminMode, &QPushButton::clicked, this, &TFormSetup::btnAdminModeClick);
    connect(btnSave, &QPushButton::clicked, this, &TFormSetup::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Buttons in a QDialog are auto-default, so Enter in a text field could press them. Switching
    // this off keeps Enter from saving or closing by accident.
    btnSave->setDefault(false);
    btnSave->setAutoDefault(false);
    btnClose->setAutoDefault(false);
}

// Defined here, where TOperatorAccounts is a complete type, as deleting it through the smart
// pointer requires.
TFormSetup::~TFormSetup() = default;

// Works in three passes: a scrollable page with an unnamed top form per tab, then a row for each
// table setting, then the hand-made blocks. The later passes look up forms and rows registered by
// the earlier ones.
void TFormSetup::BuildTabs() {
    for (int i = 0; i < kSetupTabCount; ++i) {
        auto* scroll = new QScrollArea(Pages);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        auto* page = new QWidget(scroll);
        auto* layout = new QVBoxLayout(page);
        auto* top = new QFormLayout();
        layout->addLayout(top);
        // The key is the tab number, a slash and the box title. With no title, tab 2 gives "2/",
        // so Form(tab, QString()) finds this top form instead of creating a group box.
        FForms.insert(QString::number(i) + QLatin1Char('/'), top);
        scroll->setWidget(page);
        // Tabs are added in enum order, so a TSetupTab value serves both as the tab index and as
        // the index in FTabPages.
        Pages->addTab(scroll, SetupTabCaption(static_cast<TSetupTab>(i)));
        FTabPages.append(page);
    }
    // Table order decides the order of rows, and a group box appears on its page when its first
    // setting is met.
    for (const TProgramSetting& s : ProgramSettings()) {
        QFormLayout* form = Form(s.Tab, s.Box);
        QWidget* control = MakeControl(s);
        FControls.insert(s.Key, control);
        QWidget* field = control;
        // A setting with a hint or with its own "Уст." button needs more than one widget in its
        // row, so the control is wrapped in a container. FControls keeps the control itself, FRows
        // the container.
        if (s.Key == QStringLiteral("valuta") || s.Key == QStringLiteral("valuta_dot_pos") ||
            !s.Hint.isEmpty()) {
            field = new QWidget(form->parentWidget());
            auto* column = new QVBoxLayout(field);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(1);
            auto* line = new QHBoxLayout();
            line->addWidget(control, 1);
            if (s.Key == QStringLiteral("valuta")) {
                btnSetValuta = new QPushButton(QStringLiteral("Уст."), field);
                line->addWidget(btnSetValuta);
            } else if (s.Key == QStringLiteral("valuta_dot_pos")) {
                btnSetValutaDotPos = new QPushButton(QStringLiteral("Уст."), field);
                line->addWidget(btnSetValutaDotPos);
            }
            column->addLayout(line);
            if (!s.Hint.isEmpty()) {
                auto* hint = new QLabel(s.Hint, field);
                hint->setWordWrap(true);
                hint->setStyleSheet(QStringLiteral("color: #555555; font-size: small"));
                column->addWidget(hint);
            }
        }
        // A check box carries its caption itself, so it takes the whole row and gets no entry in
        // FLabels.
        if (s.Kind == TSettingKind::Switch) {
            form->addRow(field);
        } else {
            auto* label = new QLabel(s.Caption, form->parentWidget());
            FLabels.insert(s.Key, label);
            form->addRow(label, field);
        }
        // The form hides a row by the widget that occupies it, so this must be the outer field,
        // not the bare control inside it.
        FRows.insert(s.Key, TRow{form, field});
    }
    // The stretch pushes the rows to the top of a tall page. BuildAdLink counts on it being the
    // last item of its page.
    for (QWidget* page : std::as_const(FTabPages)) {
        static_cast<QVBoxLayout*>(page->layout())->addStretch(1);
    }
    AddSpecialControls();
}

// Finds the form of a box on a tab, creating the group box at the end of the page on first use.
// Settings and special controls that name the same title therefore share one box.
QFormLayout* TFormSetup::Form(TSetupTab ATab, const QString& ABox) {
    const QString key = QString::number(static_cast<int>(ATab)) + QLatin1Char('/') + ABox;
    if (QFormLayout* form = FForms.value(key)) {
        return form;
    }
    QWidget* page = FTabPages.at(static_cast<int>(ATab));
    auto* box = new QGroupBox(QLatin1Char(' ') + ABox + QLatin1Char(' '), page);
    auto* form = new QFormLayout(box);
    static_cast<QVBoxLayout*>(page->layout())->addWidget(box);
    FForms.insert(key, form);
    return form;
}

// Creates the editor that suits the setting's kind and wires its change signal to ControlChanged.
// FillControls and ReadControls later recognise the kind by the widget class, and a port by its
// combo box being editable.
QWidget* TFormSetup::MakeControl(const TProgramSetting& ASetting) {
    // Copied so that the lambdas own their key and do not hold a reference to the argument.
    const QString key = ASetting.Key;
    switch (ASetting.Kind) {
    case TSettingKind::Switch: {
        auto* box = new QCheckBox(ASetting.Caption, this);
        connect(box, &QCheckBox::toggled, this, [this, key] { ControlChanged(key); });
        return box;
    }
    case TSettingKind::Choice: {
        auto* combo = new QComboBox(this);
        connect(combo, &QComboBox::currentIndexChanged, this, [this, key] { ControlChanged(key); });
        return combo;
    }
    case TSettingKind::Port: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        // A typed port name is used as the current text without being added to the list when Enter
        // is pressed.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Follows the text rather than the index, because a port typed by hand changes no index.
        connect(combo, &QComboBox::currentTextChanged, this, [this, key] { ControlChanged(key); });
        return combo;
    }
    case TSettingKind::Number:
    case TSettingKind::Money:
    case TSettingKind::Text:
    case TSettingKind::Secret: {
        auto* edit = new QLineEdit(this);
        if (ASetting.Kind == TSettingKind::Secret) {
            edit->setEchoMode(QLineEdit::Password);
        }
        if (ASetting.Kind == TSettingKind::Number) {
            // The tooltip merely tells the range; the field itself accepts other text.
            edit->setToolTip(QStringLiteral("от %1 до %2").arg(ASetting.Min).arg(ASetting.Max));
        }
        connect(edit, &QLineEdit::textChanged, this, [this, key] { ControlChanged(key); });
        return edit;
    }
    }
    // Reached only for a kind outside the cases above.
    return nullptr;
}

// Must follow the table pass of BuildTabs: it needs the devices_count row, and the two "Уст."
// buttons exist only if the table contains valuta and valuta_dot_pos.
void TFormSetup::AddSpecialControls() {
    BuildPostGrid();
    gridBonusExch =
        BuildBonusTable(QStringLiteral("Бонусы разменников"), btnAddBonusExch, btnDelBonusExch);
    gridBonusPost =
        BuildBonusTable(QStringLiteral("Бонусы постов"), btnAddBonusPost, btnDelBonusPost);
    BuildRobotBonus();
    BuildUsersTab();
    QFormLayout* exch = Form(TSetupTab::Equipment, QStringLiteral("Разменники"));
    btnExchSetup = new QPushButton(QStringLiteral("Настройка разменников"), this);
    exch->addRow(btnExchSetup);
    connect(btnExchSetup, &QPushButton::clicked, this, [this] {
        if (FHooks.OpenExchSetup) {
            FHooks.OpenExchSetup();
        }
    });
    QFormLayout* dust = Form(TSetupTab::Equipment, QStringLiteral("Пылесосы / парогенераторы"));
    btnDustSetup = new QPushButton(QStringLiteral("Настройка пылесосов / парогенераторов"), this);
    dust->addRow(btnDustSetup);
    connect(btnDustSetup, &QPushButton::clicked, this, [this] {
        if (FHooks.OpenDustSetup) {
            FHooks.OpenDustSetup();
        }
    });
    BuildAdLink();
    // These buttons are not in FControls, so UpdateDependent does not reach them; SetAdminMode
    // switches them through this list.
    FAdminWidgets << btnSetValuta << btnSetValutaDotPos;
    connect(btnSetValuta, &QPushButton::clicked, this, &TFormSetup::btnSetValutaClick);
    connect(btnSetValutaDotPos, &QPushButton::clicked, this, &TFormSetup::btnSetValutaDotPosClick);
}

// Puts the table of post addresses into the unnamed form of the Posts tab. The rows are filled
// later by UpdateNetAddrGrid.
void TFormSetup::BuildPostGrid() {
    QFormLayout* form = Form(TSetupTab::Posts, QString());
    gridNetAddrs = new QTableWidget(0, 4, this);
    gridNetAddrs->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Адрес"), QStringLiteral("COM-порт"), QString()});
    gridNetAddrs->verticalHeader()->hide();
    gridNetAddrs->horizontalHeader()->setSectionResizeMode(colPort, QHeaderView::Stretch);
    gridNetAddrs->setMinimumHeight(160);
    // Right after the number of posts.
    int row = 0;
    QFormLayout::ItemRole role;
    // Looks the row up instead of assuming a number: with devices_count in row 0, the caption goes
    // to row 1 and the grid to row 2. The setting has to stay in this same form for the lookup to
    // work.
    form->getWidgetPosition(FRows.value(QStringLiteral("devices_count")).Field, &row, &role);
    form->insertRow(row + 1, new QLabel(QStringLiteral("Настройки постов:"), this));
    form->insertRow(row + 2, gridNetAddrs);
}

// Makes one bonus table with its two buttons. The buttons are returned through the reference
// arguments because UpdateDependent enables them together with the grid.
QTableWidget* TFormSetup::BuildBonusTable(const QString& ABox, QPushButton*& AAdd,
                                          QPushButton*& ADelete) {
    QFormLayout* form = Form(TSetupTab::Cards, ABox);
    auto* grid = new QTableWidget(0, 4, this);
    grid->setHorizontalHeaderLabels({QStringLiteral("Мин"), QStringLiteral("Макс"),
                                     QStringLiteral("Бонус"), QStringLiteral("Тип")});
    grid->verticalHeader()->hide();
    grid->setMinimumHeight(110);
    AAdd = new QPushButton(QStringLiteral("Добавить"), this);
    ADelete = new QPushButton(QStringLiteral("Удалить"), this);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(AAdd);
    buttons->addWidget(ADelete);
    buttons->addStretch(1);
    form->addRow(grid);
    form->addRow(buttons);
    // The grid pointer is captured by value, so the same two handlers serve both tables without
    // mixing their rows.
    connect(AAdd, &QPushButton::clicked, this, [this, grid] { AddBonusRow(grid); });
    connect(ADelete, &QPushButton::clicked, this, [this, grid] { DeleteBonusRow(grid); });
    return grid;
}

// A fixed grid, so it has no add or delete buttons. The captions count from 1 and the cells from
// 0: "Карты 1 уровня", "Программа 2" is cell (0, 1).
void TFormSetup::BuildRobotBonus() {
    QFormLayout* form = Form(TSetupTab::Cards, QStringLiteral("Бонусы на роботе"));
    gridRobotBonus = new QTableWidget(kRobotBonusLevels, kRobotBonusValues, this);
    QStringList levels;
    for (int i = 1; i <= kRobotBonusLevels; ++i) {
        levels << QStringLiteral("Карты %1 уровня").arg(i);
    }
    QStringList programs;
    for (int j = 1; j <= kRobotBonusValues; ++j) {
        programs << QStringLiteral("Программа %1").arg(j);
    }
    gridRobotBonus->setVerticalHeaderLabels(levels);
    gridRobotBonus->setHorizontalHeaderLabels(programs);
    gridRobotBonus->setMinimumHeight(120);
    form->addRow(gridRobotBonus);
}

// Builds the administrator password box and the account editor. The list on the left selects an
// account in FAccounts, and the fields on the right show and edit that account.
void TFormSetup::BuildUsersTab() {
    QWidget* page = FTabPages.at(static_cast<int>(TSetupTab::Users));
    auto* layout = static_cast<QVBoxLayout*>(page->layout());

    GroupAdminPassword = new QGroupBox(QStringLiteral(" Пароль администратора "), page);
    auto* password = new QFormLayout(GroupAdminPassword);
    EditOldPassword = new QLineEdit(GroupAdminPassword);
    EditNewPassword = new QLineEdit(GroupAdminPassword);
    EditNewPassword2 = new QLineEdit(GroupAdminPassword);
    for (QLineEdit* edit : {EditOldPassword, EditNewPassword, EditNewPassword2}) {
        edit->setEchoMode(QLineEdit::Password);
    }
    btnSetPassword = new QPushButton(QStringLiteral("Записать"), GroupAdminPassword);
    password->addRow(QStringLiteral("Старый пароль:"), EditOldPassword);
    password->addRow(QStringLiteral("Новый пароль:"), EditNewPassword);
    password->addRow(QStringLiteral("Повторите новый пароль:"), EditNewPassword2);
    password->addRow(btnSetPassword);
    connect(btnSetPassword, &QPushButton::clicked, this, &TFormSetup::btnSetPasswordClick);

    GroupUsers = new QGroupBox(QStringLiteral(" Пользователи "), page);
    auto* users = new QGridLayout(GroupUsers);
    gridUsers = new QTableWidget(0, 3, GroupUsers);
    gridUsers->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Имя"), QStringLiteral("Доступ")});
    gridUsers->verticalHeader()->hide();
    gridUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridUsers->setSelectionMode(QAbstractItemView::SingleSelection);
    gridUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridUsers->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    gridUsers->setColumnWidth(0, 32);
    gridUsers->setMinimumHeight(140);
    EditUserName = new QLineEdit(GroupUsers);
    EditUserPassword = new QLineEdit(GroupUsers);
    EditUserPassword->setEchoMode(QLineEdit::Password);
    TreeAccess = new QTreeWidget(GroupUsers);
    TreeAccess->setHeaderHidden(true);
    TreeAccess->setRootIsDecorated(false);
    // The position of a node is its bit number in AccessFlags: the first caption is bit 0, the
    // third is bit 2, or 4. FillUsers, ShowSelectedUser and btnSaveUserClick all rely on this
    // order.
    for (const QString& caption : AccessFlagCaptions()) {
        auto* node = new QTreeWidgetItem(TreeAccess, {caption});
        node->setFlags(node->flags() | Qt::ItemIsUserCheckable);
        node->setCheckState(0, Qt::Unchecked);
    }
    btnNewUser = new QPushButton(QStringLiteral("Новый"), GroupUsers);
    btnSaveUser = new QPushButton(QStringLiteral("Добавить"), GroupUsers);
    btnDeleteUser = new QPushButton(QStringLiteral("Удалить"), GroupUsers);
    auto* fields = new QFormLayout();
    fields->addRow(QStringLiteral("Имя:"), EditUserName);
    fields->addRow(QStringLiteral("Пароль:"), EditUserPassword);
    fields->addRow(QStringLiteral("Доступ:"), TreeAccess);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(btnNewUser);
    buttons->addWidget(btnSaveUser);
    buttons->addWidget(btnDeleteUser);
    users->addWidget(gridUsers, 0, 0, 2, 1);
    users->addLayout(fields, 0, 1);
    users->addLayout(buttons, 1, 1);
    connect(btnNewUser, &QPushButton::clicked, this, &TFormSetup::btnNewUserClick);
    connect(btnSaveUser, &QPushButton::clicked, this, &TFormSetup::btnSaveUserClick);
    connect(btnDeleteUser, &QPushButton::clicked, this, &TFormSetup::btnDeleteUserClick);
    // FillUsers reselects the current row itself, and the Loading check stops that from coming
    // back here as a click.
    connect(gridUsers, &QTableWidget::itemSelectionChanged, this, [this] {
        if (Loading) {
            return;
        }
        const QList<QTableWidgetItem*> selected = gridUsers->selectedItems();
        // Clearing the selection also raises the signal; ignoring the empty case leaves FAccounts
        // and the fields as the caller set them.
        if (!selected.isEmpty()) {
            FAccounts->Select(selected.first()->row());
            ShowSelectedUser();
        }
    });

    // Above the protection switches of the table.
    layout->insertWidget(0, GroupAdminPassword);
    // Position 1 keeps the accounts directly below the password box just inserted at the top.
    layout->insertWidget(1, GroupUsers);
}

// The block starts hidden; SetSuperAdminMode alone decides when it is seen.
void TFormSetup::BuildAdLink() {
    QWidget* page = FTabPages.at(static_cast<int>(TSetupTab::Special));
    GroupAdLink = new QGroupBox(QStringLiteral(" Создание рекламной ссылки "), page);
    auto* line = new QHBoxLayout(GroupAdLink);
    EditAdLink = new QLineEdit(GroupAdLink);
    btnCreateAdLink = new QPushButton(QStringLiteral("Создать файл"), GroupAdLink);
    line->addWidget(EditAdLink, 1);
    line->addWidget(btnCreateAdLink);
    auto* layout = static_cast<QVBoxLayout*>(page->layout());
    // The last item of this page is the stretch from BuildTabs, so count() - 1 puts the box above
    // it and below the settings.
    layout->insertWidget(layout->count() - 1, GroupAdLink);
    GroupAdLink->hide();
    connect(btnCreateAdLink, &QPushButton::clicked, this, &TFormSetup::btnCreateAdLinkClick);
}

// True only after a successful save, since btnSaveClick is where accept() is called. False does
// not mean that nothing changed: the currency buttons update Config as soon as they are confirmed.
bool TFormSetup::Execute(bool AUsersOnly) {
    Prepare(AUsersOnly);
    return exec() == QDialog::Accepted;
}

// Resets the whole dialog for a new showing, so edits abandoned last time do not reappear. With
// AUsersOnly just the Users tab is offered.
void TFormSetup::Prepare(bool AUsersOnly) {
    // Filling controls raises their change signals. Without the flag, ControlChanged would read
    // half-filled controls back over the values just loaded.
    Loading = true;
    FUsersOnly = AUsersOnly;
    // Asked anew each time, so the list follows ports that appear or vanish. With no hook the list
    // is empty, and a port can still be typed.
    FPorts = FHooks.PortNames ? FHooks.PortNames() : QStringList();
    FSettings.Load(*Config.Snapshot());
    FillControls();
    FAccounts->Refresh();
    // Starts with no account selected, so the editor opens ready to add a new one.
    FAccounts->New();
    // FillUsers lowers Loading when it ends, so FillControls has to be finished before this call.
    FillUsers();
    ShowSelectedUser();
    for (QLineEdit* edit : {EditOldPassword, EditNewPassword, EditNewPassword2}) {
        edit->clear();
    }
    EditAdLink->clear();
    for (int i = 0; i < kSetupTabCount; ++i) {
        // The Captions tab stays hidden in either mode.
        Pages->setTabVisible(i, i != static_cast<int>(TSetupTab::Captions) &&
                                    (!AUsersOnly || i == static_cast<int>(TSetupTab::Users)));
    }
    Pages->setCurrentIndex(AUsersOnly ? static_cast<int>(TSetupTab::Users) : 0);
    Loading = false;
    const bool adminMode = FHooks.IsAdminMode && FHooks.IsAdminMode();
    // Must come after the tab loop, because it sets the visibility of the Backup tab again
    // according to the mode.
    SetAdminMode(adminMode);
    // Service mode counts only on top of administrator mode; a hook that is not set is taken as
    // "no".
    SetSuperAdminMode(adminMode && FHooks.IsServiceMode && FHooks.IsServiceMode());
}

// Copies FSettings into the controls, the reverse of ReadControls. Call it with Loading raised.
void TFormSetup::FillControls() {
    for (const TProgramSetting& s : ProgramSettings()) {
        const QString value = FSettings.Value(s.Key);
        QWidget* control = FControls.value(s.Key);
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            box->setChecked(value == QStringLiteral("1"));
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // Removes the entries of the previous showing; otherwise they would pile up.
            combo->clear();
            if (combo->isEditable()) {
                combo->addItems(FPorts);
                // Set after the items, since adding them to an empty combo box selects the first
                // one. A saved port missing from the list is still shown this way.
                combo->setEditText(value);
            } else {
                combo->addItems(FSettings.Choices(s.Key));
                // A choice is stored as its index in text form: "3" selects the fourth entry. An
                // empty value selects nothing and is read back as empty, so an unset choice stays
                // unset.
                combo->setCurrentIndex(value.isEmpty() ? -1 : value.toInt());
            }
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(value);
            if (s.Kind == TSettingKind::Secret) {
                // The placeholder is visible while the field is empty, and tells the operator
                // whether a secret exists and what leaving the field empty means.
                edit->setPlaceholderText(FSettings.HasStoredSecret(s.Key)
                                             ? QStringLiteral("задан; пусто — не менять")
                                             : QStringLiteral("не задан"));
            }
        }
    }
    // Uses the switch and the common port from FSettings, which Load has already set.
    UpdateNetAddrGrid();
    FillBonusTable(gridBonusExch, FSettings.BonusExch());
    FillBonusTable(gridBonusPost, FSettings.BonusPost());
    for (int i = 0; i < kRobotBonusLevels; ++i) {
        for (int j = 0; j < kRobotBonusValues; ++j) {
            gridRobotBonus->setItem(i, j, new QTableWidgetItem(FSettings.RobotBonus(i, j)));
        }
    }
}

// Redraws the post table from FSettings. Cell edits not yet taken over by ReadControls would be
// lost, which is why ControlChanged reads first.
void TFormSetup::UpdateNetAddrGrid() {
    const bool manyPorts = FSettings.IsOn(QStringLiteral("use_many_com_ports"));
    const QString commonPort = FSettings.Value(QStringLiteral("com_port"));
    const std::vector<TPostAddressRow>& rows = FSettings.PostRows();
    // Shrinking drops the surplus rows with their buttons; the rows that remain keep theirs.
    gridNetAddrs->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const TPostAddressRow& row = rows[static_cast<size_t>(i)];
        gridNetAddrs->setItem(i, colNumber, ReadOnlyItem(QString::number(i + 1)));
        gridNetAddrs->setItem(i, colAddress, new QTableWidgetItem(row.Address));
        // With separate ports each cell is editable and shows the post's own port. Otherwise every
        // row repeats the common port read-only, and the post's own value stays untouched in
        // FSettings.
        gridNetAddrs->setItem(
            i, colPort, manyPorts ? new QTableWidgetItem(row.Port) : ReadOnlyItem(commonPort));
        // An existing button is reused, so repeated redraws do not replace it or connect it twice.
        auto* setup = qobject_cast<QPushButton*>(gridNetAddrs->cellWidget(i, colSetup));
        if (!setup) {
            setup = new QPushButton(QStringLiteral("Настроить"), gridNetAddrs);
            setup->setFlat(true);
            setup->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline"));
            gridNetAddrs->setCellWidget(i, colSetup, setup);
            // The hook gets the zero-based index: the row numbered 1 opens post 0. Rows are added
            // and removed only at the end, so the captured index stays right.
            connect(setup, &QPushButton::clicked, this, [this, i] {
                if (FHooks.OpenPostSetup) {
                    FHooks.OpenPostSetup(i);
                }
            });
        }
    }
}

// Rebuilds the table from the stored tiers and leaves at least one row to type into.
void TFormSetup::FillBonusTable(QTableWidget* AGrid, const std::vector<TBonusTierRow>& ARows) {
    AGrid->setRowCount(0);
    for (const TBonusTierRow& row : ARows) {
        const int r = AGrid->rowCount();
        AGrid->insertRow(r);
        AGrid->setItem(r, 0, new QTableWidgetItem(row.Min));
        AGrid->setItem(r, 1, new QTableWidgetItem(row.Max));
        AGrid->setItem(r, 2, new QTableWidgetItem(row.Value));
        auto* type = new QComboBox(AGrid);
        type->addItems(BonusTypes());
        // Any type other than 0 is shown as "Нет бонуса" and will be read back as 1.
        type->setCurrentIndex(row.Type == 0 ? 0 : 1);
        AGrid->setCellWidget(r, 3, type);
    }
    if (AGrid->rowCount() == 0) {
        AddBonusRow(AGrid);
    }
}

// Takes the rows as they stand, without checking numbers. The blank row of an empty table is
// therefore also passed on, as a tier with empty texts.
void TFormSetup::ReadBonusTable(QTableWidget* AGrid, std::vector<TBonusTierRow>& ARows) const {
    ARows.clear();
    for (int r = 0; r < AGrid->rowCount(); ++r) {
        const auto* type = qobject_cast<QComboBox*>(AGrid->cellWidget(r, 3));
        ARows.push_back({CellText(AGrid, r, 0), CellText(AGrid, r, 1), CellText(AGrid, r, 2),
                         type && type->currentIndex() == 1 ? 1 : 0});
    }
}

// Appends a blank row with type "%", the first entry of the list. Pressing the button repeatedly
// on a table whose single row is blank adds nothing; the type is not considered there.
void TFormSetup::AddBonusRow(QTableWidget* AGrid) {
    if (AGrid->rowCount() == 1 && CellText(AGrid, 0, 0).isEmpty() &&
        CellText(AGrid, 0, 1).isEmpty() && CellText(AGrid, 0, 2).isEmpty()) {
        return; // the only row is still empty
    }
    const int r = AGrid->rowCount();
    AGrid->insertRow(r);
    for (int c = 0; c < 3; ++c) {
        AGrid->setItem(r, c, new QTableWidgetItem());
    }
    auto* type = new QComboBox(AGrid);
    type->addItems(BonusTypes());
    AGrid->setCellWidget(r, 3, type);
}

// Removes the current row, but the last remaining one is emptied instead, so that the table keeps
// a line to type into.
void TFormSetup::DeleteBonusRow(QTableWidget* AGrid) {
    if (AGrid->rowCount() <= 1) {
        // The row count in the condition covers a table with no rows at all, where there is
        // nothing to clear.
        for (int c = 0; c < 3 && AGrid->rowCount() == 1; ++c) {
            AGrid->setItem(0, c, new QTableWidgetItem());
        }
        if (auto* type = qobject_cast<QComboBox*>(AGrid->cellWidget(0, 3))) {
            type->setCurrentIndex(0);
        }
        return;
    }
    const int row = AGrid->currentRow();
    // currentRow() is -1 while no cell is current, and then nothing is deleted.
    if (row >= 0) {
        AGrid->removeRow(row);
    }
}

// Takes over every control, not just the changed one, so that FSettings is complete for the checks
// and for saving. Hidden and disabled controls are read too.
void TFormSetup::ReadControls() {
    for (const TProgramSetting& s : ProgramSettings()) {
        QWidget* control = FControls.value(s.Key);
        QString value;
        if (auto* box = qobject_cast<QCheckBox*>(control)) {
            value = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            value = combo->isEditable()
                        ? combo->currentText().trimmed()
                        : (combo->currentIndex() < 0 ? QString()
                                                     : QString::number(combo->currentIndex()));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            // A secret is kept exactly as typed, because spaces at its ends may belong to it;
            // other texts are trimmed.
            value = s.Kind == TSettingKind::Secret ? edit->text() : edit->text().trimmed();
        }
        FSettings.SetValue(s.Key, value);
    }
    const bool manyPorts = FSettings.IsOn(QStringLiteral("use_many_com_ports"));
    // The grid and the stored rows may differ in number until UpdateNetAddrGrid has run; the
    // smaller count keeps both indices valid.
    const int rows =
        std::min<int>(gridNetAddrs->rowCount(), static_cast<int>(FSettings.PostRows().size()));
    for (int i = 0; i < rows; ++i) {
        // Starts from the stored row, so a port that is not read below keeps its value.
        TPostAddressRow row = FSettings.PostRows()[static_cast<size_t>(i)];
        row.Address = CellText(gridNetAddrs, i, colAddress);
        const QTableWidgetItem* port = gridNetAddrs->item(i, colPort);
        // When separate ports have just been switched on, the grid still shows the common port in
        // read-only cells. The flag check keeps that text from overwriting each post's own port
        // before the redraw.
        if (manyPorts && port && (port->flags() & Qt::ItemIsEditable)) {
            row.Port = port->text().trimmed();
        }
        FSettings.SetPostRow(i, row);
    }
    // BonusExch() and BonusPost() give access to the stored vectors, which are cleared and
    // refilled in place.
    ReadBonusTable(gridBonusExch, FSettings.BonusExch());
    ReadBonusTable(gridBonusPost, FSettings.BonusPost());
    for (int i = 0; i < kRobotBonusLevels; ++i) {
        for (int j = 0; j < kRobotBonusValues; ++j) {
            FSettings.SetRobotBonus(i, j, CellText(gridRobotBonus, i, j));
        }
    }
}

// The single entry point for edits of table settings. The order matters: FSettings is brought up
// to date first, then the post table, then visibility and enabling, which depend on the new
// values.
void TFormSetup::ControlChanged(const QString& AKey) {
    if (Loading) {
        return;
    }
    ReadControls();
    // The new state is already stored, so the warning appears when the switch is turned on and not
    // when it is turned off.
    if (AKey == QStringLiteral("use_company_card_service") &&
        FSettings.IsOn(QStringLiteral("use_company_card_service"))) {
        FMessages->Warning(QStringLiteral("Внимание! Включение этой функции повлечет изменение "
                                          "баланса ВСЕХ FRID-карт без возможности "
                                          "восстановленния!"));
    }
    if (AKey == QStringLiteral("devices_count")) {
        DevicesCountChanged();
    }
    // The first key changes whether the port cells are editable, the second changes the text
    // repeated in them.
    if (AKey == QStringLiteral("use_many_com_ports") || AKey == QStringLiteral("com_port")) {
        UpdateNetAddrGrid();
    }
    UpdateDependent();
}

// Runs at each keystroke. Replacing 5 by 12 may pass through an empty text, which is not a number;
// the table then stays as it is until a number appears.
void TFormSetup::DevicesCountChanged() {
    bool ok = false;
    const int count = FSettings.Value(QStringLiteral("devices_count")).toInt(&ok);
    if (ok) {
        FSettings.SetDevicesCount(count);
        UpdateNetAddrGrid();
    }
}

// Recomputes which rows are visible, their captions and what is enabled, from FSettings and
// FAdminMode. It changes no values, so it can be called after any change of either.
void TFormSetup::UpdateDependent() {
    // A setting is usable when its switch and all switches above that one are on: if A depends on
    // B and B on C, both B and C must be on. The chain must not form a loop, or the recursion
    // would not end. The named std::function type is what lets the lambda call itself.
    const std::function<bool(const QString&)> switchedOn = [&](const QString& key) -> bool {
        if (key.isEmpty()) {
            return true;
        }
        const TProgramSetting* s = FindProgramSetting(key);
        return FSettings.IsOn(key) && (!s || switchedOn(s->EnabledBy));
    };
    for (const TProgramSetting& s : ProgramSettings()) {
        const TRow row = FRows.value(s.Key);
        // The whole row disappears, label included. An administrator still does not see settings
        // that IsVisible rules out.
        row.Form->setRowVisible(row.Field, (FAdminMode || !s.AdminOnly) && FSettings.IsVisible(s));
        if (QLabel* label = FLabels.value(s.Key)) {
            label->setText(FSettings.Caption(s));
        }
        // Outside administrator mode the settings can be looked at but not changed.
        FControls.value(s.Key)->setEnabled(FAdminMode && switchedOn(s.EnabledBy));
    }
    gridBonusExch->setEnabled(FAdminMode && switchedOn(QStringLiteral("use_exch_bonus")));
    btnAddBonusExch->setEnabled(gridBonusExch->isEnabled());
    btnDelBonusExch->setEnabled(gridBonusExch->isEnabled());
    gridBonusPost->setEnabled(FAdminMode && switchedOn(QStringLiteral("use_post_bonus")));
    btnAddBonusPost->setEnabled(gridBonusPost->isEnabled());
    btnDelBonusPost->setEnabled(gridBonusPost->isEnabled());
    gridRobotBonus->setEnabled(FAdminMode && switchedOn(QStringLiteral("use_bonus_robot")));
    // The rights can be ticked only while the program uses them at all.
    TreeAccess->setEnabled(FAdminMode && switchedOn(QStringLiteral("use_access_flags")));
}

// Tells whether the form shows the row, whichever tab is open. An unknown key gives false.
bool TFormSetup::IsRowShown(const QString& AKey) const {
    const TRow row = FRows.value(AKey);
    if (!row.Form) {
        return false;
    }
    int index = -1;
    QFormLayout::ItemRole role;
    row.Form->getWidgetPosition(row.Field, &index, &role);
    return index >= 0 && row.Form->isRowVisible(index);
}

// Applies the mode to this dialog only; telling the rest of the program is left to
// btnAdminModeClick. The password box is not touched, so it remains available without the mode.
void TFormSetup::SetAdminMode(bool AIsAdminMode) {
    // Set first, since UpdateDependent at the end reads it.
    FAdminMode = AIsAdminMode;
    // In a users-only showing the Backup tab stays hidden even for an administrator.
    Pages->setTabVisible(static_cast<int>(TSetupTab::Backup), AIsAdminMode && !FUsersOnly);
    GroupUsers->setVisible(AIsAdminMode);
    // The "Настроить" links stay usable: the post dialog has its own mode.
    gridNetAddrs->setEditTriggers(AIsAdminMode ? QAbstractItemView::DoubleClicked |
                                                     QAbstractItemView::EditKeyPressed |
                                                     QAbstractItemView::AnyKeyPressed
                                               : QAbstractItemView::NoEditTriggers);
    for (QWidget* widget : std::as_const(FAdminWidgets)) {
        widget->setEnabled(AIsAdminMode);
    }
    UpdateDependent();
}

void TFormSetup::SetSuperAdminMode(bool AIsSuperAdminMode) {
    GroupAdLink->setVisible(AIsSuperAdminMode);
}

// Toggles the mode. Leaving it needs no permission, entering it goes through the AdminAllow hook.
void TFormSetup::btnAdminModeClick() {
    if (FAdminMode) {
        if (FHooks.SetAdminMode) {
            FHooks.SetAdminMode(false);
        }
        SetAdminMode(false);
        // The ad link block must go together with administrator mode, as SetAdminMode does not
        // hide it.
        SetSuperAdminMode(false);
        return;
    }
    // A hook that is not set refuses, so the mode cannot be entered without a check.
    if (!(FHooks.AdminAllow && FHooks.AdminAllow())) {
        FMessages->Error(QStringLiteral("Доступ запрещен!"));
        return;
    }
    if (FHooks.SetAdminMode) {
        FHooks.SetAdminMode(true);
    }
    SetAdminMode(true);
    // Service mode is queried after the program has been told of the new mode.
    SetSuperAdminMode(FHooks.IsServiceMode && FHooks.IsServiceMode());
}

// Saves all settings to the file. If they are refused or cannot be written, the dialog stays open
// with the operator's input intact.
void TFormSetup::btnSaveClick() {
    ReadControls();
    QString problems;
    // The two parts are joined as they are, so a directory in XMLConfigFilePath has to bring its
    // own trailing separator.
    const QString path = Config->XMLConfigFilePath + Config->XMLConfigFileName;
    switch (FSettings.Save(path, &problems)) {
    case TProgramSettings::TSaveResult::Refused:
        FMessages->Error(QStringLiteral("Настройки не сохранены.\n") + problems);
        return;
    case TProgramSettings::TSaveResult::WriteFailed:
        FMessages->Error(QStringLiteral("Не удалось записать файл настроек ") + path);
        return;
    case TProgramSettings::TSaveResult::Saved:
        break;
    }
    FMessages->Info(
        QStringLiteral("Конфигурация сохранена.\r\nНеобходимо перезапустить программу!"));
    accept();
}

// Applies the chosen currency at once, without saving the settings file here: updates Config, then
// passes the result to the SendValuta hook.
void TFormSetup::btnSetValutaClick() {
    ReadControls();
    const QString code = FSettings.Value(QStringLiteral("valuta_code"));
    const TProgramSetting* codeSetting = FindProgramSetting(QStringLiteral("valuta_code"));
    const QString codeProblem = codeSetting->Check(code);
    const QString index = FSettings.Value(QStringLiteral("valuta"));
    // No currency is selected, so there is nothing to set.
    if (index.isEmpty()) {
        return;
    }
    const int valuta = index.toInt();
    // Only choices 8 and 9 use the code typed by the operator. With choice 3 a wrong code neither
    // blocks the change nor is stored.
    if ((valuta == 8 || valuta == 9) && !codeProblem.isEmpty()) {
        FMessages->Error(QStringLiteral("Код своей валюты: ") + codeProblem);
        return;
    }
    if (!FMessages->Confirm(QStringLiteral("Вы уверены, что хотите изменить валюту!"))) {
        return;
    }
    Config.Update([&](TConfigData& c) {
        c.Valuta = valuta;
        if (valuta == 8 || valuta == 9) {
            c.ValutaCode = code;
        }
    });
    if (FHooks.SendValuta) {
        // Sends what Config now holds, not the controls: for choices other than 8 and 9 that is
        // the code that was there before.
        const auto config = Config.Snapshot();
        FHooks.SendValuta(config->Valuta, config->ValutaCode);
    }
}

// Applies the decimal point position at once, like the currency above.
void TFormSetup::btnSetValutaDotPosClick() {
    ReadControls();
    bool ok = false;
    const int dotPos = FSettings.Value(QStringLiteral("valuta_dot_pos")).toInt(&ok);
    const TProgramSetting* setting = FindProgramSetting(QStringLiteral("valuta_dot_pos"));
    // Both limits are allowed values. An empty field or text such as "2a" fails the conversion and
    // gets the same message.
    if (!ok || dotPos < setting->Min || dotPos > setting->Max) {
        FMessages->Error(QStringLiteral("Позиция точки валюты: нужно целое число от %1 до %2")
                             .arg(setting->Min)
                             .arg(setting->Max));
        return;
    }
    if (!FMessages->Confirm(
            QStringLiteral("Вы уверены, что хотите изменить позицию десятичной точки валюты!"))) {
        return;
    }
    Config.Update([dotPos](TConfigData& c) { c.ValutaDotPos = dotPos; });
    if (FHooks.SendValutaDotPos) {
        FHooks.SendValutaDotPos(dotPos);
    }
}

// All checks of the three entries are left to TAdminPassword. After a refusal the fields keep
// their text, so the operator can correct it.
void TFormSetup::btnSetPasswordClick() {
    const TAdminPassword::TResult result = TAdminPassword(FData).Change(
        EditOldPassword->text(), EditNewPassword->text(), EditNewPassword2->text());
    if (!result.Changed) {
        FMessages->Error(result.Message);
        return;
    }
    for (QLineEdit* edit : {EditOldPassword, EditNewPassword, EditNewPassword2}) {
        edit->clear();
    }
    // The change went through FData and not through FAccounts, so the account list is read again
    // before it is shown.
    FAccounts->Refresh();
    FillUsers();
    FMessages->Info(result.Message);
}

// Redraws the account list and restores the selection held by FAccounts. It lowers Loading at the
// end whatever it was before, so a caller must not count on the flag surviving this call.
void TFormSetup::FillUsers() {
    Loading = true;
    const QStringList rights = AccessFlagCaptions();
    const QList<TUser>& users = FAccounts->Users();
    gridUsers->clearSelection();
    gridUsers->setRowCount(static_cast<int>(users.size()));
    for (int i = 0; i < users.size(); ++i) {
        const TUser& user = users[i];
        QStringList held;
        for (int bit = 0; bit < rights.size(); ++bit) {
            // Each set bit adds the caption of the same number: flags 5 (bits 0 and 2) list the
            // first and third rights.
            if ((user.AccessFlags & (1 << bit)) != 0) {
                held << rights[bit];
            }
        }
        // An administrator is described by role, and the individual flags are not listed.
        const QString access = user.Role == kRoleAdministrator ? QStringLiteral("Администратор")
                                                               : held.join(QStringLiteral(", "));
        gridUsers->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        gridUsers->setItem(i, 1, new QTableWidgetItem(user.Name));
        gridUsers->setItem(i, 2, new QTableWidgetItem(access));
    }
    const int selected = FAccounts->SelectedRow();
    // A negative row means that no account is selected, as when a new one is being entered.
    if (selected >= 0) {
        gridUsers->selectRow(selected);
    }
    Loading = false;
}

// Fills the editor from the selected account, or blanks it for a new one. The button caption
// follows the same choice: update or add.
void TFormSetup::ShowSelectedUser() {
    const TUser* user = FAccounts->Selected();
    EditUserName->setText(user ? user->Name : QString());
    // The password of an account is never displayed, and one typed for another account must not be
    // carried over.
    EditUserPassword->clear();
    const int flags = user ? user->AccessFlags : 0;
    for (int i = 0; i < TreeAccess->topLevelItemCount(); ++i) {
        TreeAccess->topLevelItem(i)->setCheckState(0, (flags & (1 << i)) != 0 ? Qt::Checked
                                                                              : Qt::Unchecked);
    }
    btnSaveUser->setText(user ? QStringLiteral("Обновить") : QStringLiteral("Добавить"));
}

// The selection in FAccounts is dropped first, so the fields are blanked by ShowSelectedUser.
void TFormSetup::btnNewUserClick() {
    FAccounts->New();
    gridUsers->clearSelection();
    ShowSelectedUser();
}

// Adds or updates an account, depending on what FAccounts has selected. An empty answer from Save
// means success.
void TFormSetup::btnSaveUserClick() {
    int flags = 0;
    for (int i = 0; i < TreeAccess->topLevelItemCount(); ++i) {
        if (TreeAccess->topLevelItem(i)->checkState(0) == Qt::Checked) {
            // Ticking the first and the fourth right gives 1 + 8 = 9.
            flags |= 1 << i;
        }
    }
    const QString refused = FAccounts->Save(EditUserName->text(), EditUserPassword->text(), flags);
    if (!refused.isEmpty()) {
        FMessages->Error(refused);
    }
    // Done after a refusal too: the list and the fields then return to the state held by
    // FAccounts, and the typed text is replaced.
    FillUsers();
    ShowSelectedUser();
}

// Deletes the account selected in FAccounts without asking first; a non-empty answer is the reason
// for refusing. The view is refreshed in both cases.
void TFormSetup::btnDeleteUserClick() {
    const QString refused = FAccounts->Delete();
    if (!refused.isEmpty()) {
        FMessages->Error(refused);
    }
    FillUsers();
    ShowSelectedUser();
}

// A negative result means failure and is reported; success gives no message.
void TFormSetup::btnCreateAdLinkClick() {
    if (FData.SetAdLinkEncripted(EditAdLink->text().trimmed()) < 0) {
        FMessages->Error(QStringLiteral("Не удалось записать файл рекламной ссылки!"));
    }
}
