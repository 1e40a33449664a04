/*
 * Runs the card window around one key, FIdCard, the card now shown in the fields. RefreshData
 * repeats the last search into FModel and reselects that key; SelectRow copies a row into the
 * fields; the buttons collect the fields through Fields, hand them to FAdmin and present its
 * result with Show. FIsUpdating mutes the list's row signal while code moves the selection.
 * Changes to cards need the administrator mode, which FData has to allow. ShowCard is the entry
 * for a card that was read: it looks the card up and, if set so, adds an unknown one.
 */
#include "windows/rfid_cards_window.h"

#include "data/config.h"
#include "data/database/data_block.h"
#include "data/money.h"
#include "windows/cards/csv_text.h"
#include "windows/window_messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString kCsvFilter = QStringLiteral("Файлы CSV (*.csv);;Все файлы (*.*)");
// Widths of the first ten model columns; RefreshData hides the columns from index 10 on.
constexpr int kWidths[] = {40, 110, 140, 60, 120, 120, 100, 50, 50, 70};

QString AmountText(int summa) {
    return FormatMoneyNumber(summa);
}

int Amount(const QLineEdit* edit) {
    return ReadAmountText(edit->text(), TAmountField::AmountEntry);
}

} // namespace

// FBoxes is declared before FMessages in the class, so it already exists when its pointer is taken
// here. Reordering those two members would break this.
TFormRFIDCards::TFormRFIDCards(TDataBlock& ADataBlock, QWidget* AParent)
    : QWidget(AParent, Qt::Window), FData(ADataBlock), FAdmin(ADataBlock),
      FBoxes(std::make_unique<TWindowMessageBoxes>(this)), FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("RFID-карты"));
    resize(1100, 640);

    editSearch = new QLineEdit(this);
    cbKindFilter = new QComboBox(this);
    // The order matters: Search subtracts 1 from the index, so these entries filter by -1, 0 and
    // 1.
    cbKindFilter->addItems(
        {QStringLiteral("Все"), QStringLiteral("Обычная"), QStringLiteral("Тех. обслуживание")});
    btnSearch = new QPushButton(QStringLiteral("Поиск"), this);
    btnShowAll = new QPushButton(QStringLiteral("Показать все"), this);
    btnAdminMode = new QPushButton(QStringLiteral("Режим администрирования"), this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Поиск:"), this));
    top->addWidget(editSearch, 1);
    top->addWidget(cbKindFilter);
    top->addWidget(btnSearch);
    top->addWidget(btnShowAll);
    top->addStretch();
    top->addWidget(btnAdminMode);

    gridCards = new QTableView(this);
    gridCards->setModel(&FModel);
    gridCards->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridCards->setSelectionMode(QAbstractItemView::SingleSelection);
    gridCards->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridCards->setSortingEnabled(true);
    gridCards->verticalHeader()->hide();

    editNumber = new QLineEdit(this);
    editName = new QLineEdit(this);
    editSumma = new QLineEdit(this);
    editAdd = new QLineEdit(this);
    editSub = new QLineEdit(this);
    editEmail = new QLineEdit(this);
    editPhone = new QLineEdit(this);
    checkActive = new QCheckBox(QStringLiteral("Активна:"), this);
    checkActive->setLayoutDirection(Qt::RightToLeft);
    cbKind = new QComboBox(this);
    // The use type is stored as item data, which SelectRow searches and Fields reads back, so
    // neither depends on the position in the box.
    for (int kind = cutClient; kind <= cutRobotBonus3; ++kind) {
        cbKind->addItem(TCardAdmin::UseTypeCaption(kind), kind);
    }
    spinBonus = new QSpinBox(this);
    spinBonus->setRange(0, 100);
    labelBonus = new QLabel(QStringLiteral("Бонус %:"), this);
    PanelNotFound = new QLabel(QStringLiteral("Карта не найдена"), this);
    PanelNotFound->setStyleSheet(QStringLiteral("QLabel { background: #FFFFBF; padding: 4px; }"));
    PanelNotFound->hide();

    auto* fields = new QGridLayout;
    int row = 0;
    // Places a caption and its field on the current grid row and moves on to the next; the rows
    // added directly below share the same counter.
    auto addRow = [&](const QString& caption, QWidget* widget) {
        fields->addWidget(new QLabel(caption, this), row, 0);
        fields->addWidget(widget, row++, 1);
    };
    addRow(QStringLiteral("Номер:"), editNumber);
    fields->addWidget(PanelNotFound, row++, 1);
    addRow(QStringLiteral("Имя:"), editName);
    addRow(QStringLiteral("Сумма:"), editSumma);
    addRow(QStringLiteral("Добавить:"), editAdd);
    addRow(QStringLiteral("Уменьшить:"), editSub);
    addRow(QStringLiteral("EMAIL:"), editEmail);
    addRow(QStringLiteral("ТЕЛЕФОН:"), editPhone);
    fields->addWidget(checkActive, row++, 0, 1, 2, Qt::AlignLeft);
    fields->addWidget(labelBonus, row, 0);
    fields->addWidget(spinBonus, row++, 1);
    fields->addWidget(cbKind, row++, 1);

    PanelAction = new QWidget(this);
    btnNew = new QPushButton(QStringLiteral("Новая"), PanelAction);
    btnUpdate = new QPushButton(QStringLiteral("Обновить"), PanelAction);
    btnDelete = new QPushButton(QStringLiteral("Удалить"), PanelAction);
    checkAutoAdd = new QCheckBox(QStringLiteral("  Автомат. добаление"), PanelAction);
    editAutoSumma = new QLineEdit(PanelAction);
    auto* action = new QGridLayout(PanelAction);
    action->setContentsMargins(0, 0, 0, 0);
    action->addWidget(btnNew, 0, 0);
    action->addWidget(btnUpdate, 0, 1);
    action->addWidget(btnDelete, 0, 2);
    action->addWidget(checkAutoAdd, 1, 0, 1, 2);
    action->addWidget(new QLabel(QStringLiteral("Начислять:"), PanelAction), 2, 0);
    action->addWidget(editAutoSumma, 2, 1, 1, 2);

    PanelBonusAll = new QWidget(this);
    spinBonusAll = new QSpinBox(PanelBonusAll);
    spinBonusAll->setRange(0, 100);
    btnSetBonusAll = new QPushButton(QStringLiteral("Установить"), PanelBonusAll);
    auto* bonusAll = new QHBoxLayout(PanelBonusAll);
    bonusAll->setContentsMargins(0, 0, 0, 0);
    bonusAll->addWidget(new QLabel(QStringLiteral("Бонус всех бонусных карт, %:"), PanelBonusAll));
    bonusAll->addWidget(spinBonusAll);
    bonusAll->addWidget(btnSetBonusAll);

    btnExport = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    btnImport = new QPushButton(QStringLiteral("Загрузить из файла"), this);
    auto* files = new QHBoxLayout;
    files->addWidget(btnExport);
    files->addWidget(btnImport);

    auto* side = new QVBoxLayout;
    side->addLayout(fields);
    side->addWidget(PanelAction);
    side->addWidget(PanelBonusAll);
    side->addStretch();
    side->addLayout(files);
    auto* middle = new QHBoxLayout;
    middle->addWidget(gridCards, 1);
    middle->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);

    // Starting a running timer restarts it, so a second card read within the interval gets its
    // full three seconds of highlight.
    FTimerClear.setSingleShot(true);
    FTimerClear.setInterval(kClearIntervalMs);
    connect(&FTimerClear, &QTimer::timeout, this, &TFormRFIDCards::TimerClearTimer);
    connect(btnSearch, &QPushButton::clicked, this, &TFormRFIDCards::Search);
    connect(editSearch, &QLineEdit::returnPressed, this, &TFormRFIDCards::Search);
    connect(btnShowAll, &QPushButton::clicked, this, &TFormRFIDCards::ShowAll);
    connect(btnAdminMode, &QPushButton::clicked, this, &TFormRFIDCards::btnAdminModeClick);
    connect(btnNew, &QPushButton::clicked, this, &TFormRFIDCards::btnNewClick);
    connect(btnUpdate, &QPushButton::clicked, this, &TFormRFIDCards::btnUpdateClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFormRFIDCards::btnDeleteClick);
    connect(btnSetBonusAll, &QPushButton::clicked, this, &TFormRFIDCards::btnSetBonusAllClick);
    connect(checkAutoAdd, &QCheckBox::clicked, this, &TFormRFIDCards::checkAutoAddClick);
    connect(btnExport, &QPushButton::clicked, this, &TFormRFIDCards::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TFormRFIDCards::btnImportClick);
    // Has to come after setModel, which gives the view a new selection model. The flag check keeps
    // selections made by code from loading a card through this path as well.
    connect(gridCards->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (!FIsUpdating && current.isValid()) {
                    SelectRow(current.row());
                }
            });
    // Without an opener set, a double click does nothing more than select the row.
    connect(gridCards, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && FOpenCardInfo) {
            const TRFIDCard& card = FModel.Card(index.row());
            FOpenCardInfo(card.DB_Id, FModel.Text(index.row(), TCardListModel::colNumber));
        }
    });
    // Comes last because it uses the widgets, the model and the global Config, and loads the list.
    FormShow();
}

// Defined here, where TWindowMessageBoxes is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
TFormRFIDCards::~TFormRFIDCards() = default;

// Null goes back to the window's own boxes. A passed object is not owned and must outlive its use
// here.
void TFormRFIDCards::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

// Clears FIdCard before the list is loaded, so that no card is reselected and the update button
// stays disabled.
void TFormRFIDCards::FormShow() {
    SetAdminMode(false);
    FIdCard = 0;
    const bool individual = Config->UseIndividualBonusRFID > 0;
    spinBonus->setVisible(individual);
    labelBonus->setVisible(individual);
    btnUpdate->setEnabled(false);
    ShowAll();
}

// Hides or shows the controls that belong to the mode. The button handlers check FIsAdminMode
// themselves, so hiding is not the only barrier. Only FormShow switches the mode off, and it runs
// in the constructor, so once granted the mode lasts as long as the window.
void TFormRFIDCards::SetAdminMode(bool AOn) {
    FIsAdminMode = AOn;
    cbKind->setVisible(AOn);
    PanelAction->setVisible(AOn);
    PanelBonusAll->setVisible(AOn);
}

// Resets both the visible filter and the remembered one, since RefreshData reads only the
// remembered one. FIdCard is kept, so the card shown before is selected again if it is listed.
void TFormRFIDCards::ShowAll() {
    editSearch->clear();
    cbKindFilter->setCurrentIndex(0);
    FLastSearch.clear();
    FLastKind = -1;
    RefreshData();
}

// The filter is remembered here, so a refresh after a change repeats the last search that was run
// and not text typed since.
void TFormRFIDCards::Search() {
    FLastSearch = editSearch->text().trimmed();
    FLastKind = cbKindFilter->currentIndex() - 1; // "Все" is -1
    RefreshData();
}

// Reloads the list and then selects FIdCard again. That reselection goes through SelectRow, so
// edits not yet saved in the fields are replaced by the card's values. If the card is not in the
// result, the fields and FIdCard stay as they are.
void TFormRFIDCards::RefreshData() {
    FIsUpdating = true;
    const std::optional<TArrRFIDCard> cards = FData.SearchRFIDCardsDB(FLastSearch, FLastKind);
    // A search that returns no value shows as an empty list.
    FModel.SetCards(cards.value_or(TArrRFIDCard{}), Config->UseIndividualBonusRFID > 0);
    const bool individual = Config->UseIndividualBonusRFID > 0;
    for (int column = 0; column < TCardListModel::kColumnCount; ++column) {
        const int width = column < 10 ? kWidths[column] : 0;
        // Column 9 appears only when individual bonuses are in use, like the bonus field beside
        // the list.
        gridCards->setColumnHidden(column, width == 0 || (column == 9 && !individual));
        if (width > 0) {
            // Never narrower than the column's heading.
            gridCards->setColumnWidth(
                column, std::max(width, gridCards->horizontalHeader()->sectionSizeHint(column)));
        }
    }
    FIsUpdating = false;
    // The card is found by key because its row number may differ after the reload.
    const int row = FIdCard > 0 ? FModel.RowOfKey(FIdCard) : -1;
    if (row >= 0) {
        SelectGridRow(row);
    }
}

// Looks only at the rows now in the model, so a card hidden by the current search is not found. On
// a hit SelectGridRow has also loaded the fields and set FIdCard.
int TFormRFIDCards::FindCard(const QString& ACardNumber) {
    const int row = FModel.RowOfNumber(ACardNumber);
    if (row < 0) {
        return 0;
    }
    SelectGridRow(row);
    return FModel.Card(row).DB_Id;
}

// The signal is muted and SelectRow called directly, so the card is loaded exactly once, even when
// the row was already current and no signal would come.
void TFormRFIDCards::SelectGridRow(int ARow) {
    // The row becomes the list's current cell too (on a shown column): the
    // list then keeps it when it gets the focus instead of making its first
    // row current, which would show that card in the fields.
    FIsUpdating = true;
    gridCards->setCurrentIndex(FModel.index(ARow, TCardListModel::colNumber));
    FIsUpdating = false;
    SelectRow(ARow);
}

// Touches the list only; the fields and FIdCard keep their values.
void TFormRFIDCards::ClearGridRow() {
    // A set (empty) current cell: the list does not make its first row
    // current when it gets the focus, which would show that card's fields.
    FIsUpdating = true;
    gridCards->setCurrentIndex(QModelIndex());
    gridCards->clearSelection();
    FIsUpdating = false;
}

// Loads a row into the fields and makes its card the target of update and delete. A row out of
// range changes nothing.
void TFormRFIDCards::SelectRow(int ARow) {
    if (ARow < 0 || ARow >= FModel.CardCount()) {
        return;
    }
    const TRFIDCard& card = FModel.Card(ARow);
    editNumber->setText(FModel.Text(ARow, TCardListModel::colNumber));
    editName->setText(card.Name);
    // Kept within the spin box's own range of 0 to 100.
    spinBonus->setValue(qBound(0, card.Bonus, 100));
    editEmail->setText(card.Email);
    editPhone->setText(card.Phone);
    // Remembers the sum as displayed, so btnUpdateClick can tell whether the user typed a
    // different one.
    FShownSumma = AmountText(card.Summa);
    editSumma->setText(FShownSumma);
    checkActive->setChecked(card.IsActive == 1);
    // findData gives -1 for a use type that is not in the box; the first entry is shown then.
    cbKind->setCurrentIndex(qMax(0, cbKind->findData(card.UseType)));
    editAdd->clear();
    editSub->clear();
    FIdCard = card.DB_Id;
    PaintNumber(QStringLiteral("white"));
    btnUpdate->setEnabled(true);
}

// Empties the fields and leaves "active" ticked. FShownSumma is emptied together with editSumma,
// so the blank sum does not count as typed.
void TFormRFIDCards::ClearFields() {
    for (QLineEdit* edit :
         {editNumber, editName, editSumma, editAdd, editSub, editEmail, editPhone}) {
        edit->clear();
    }
    FShownSumma.clear();
    spinBonus->setValue(0);
    checkActive->setChecked(true);
}

void TFormRFIDCards::PaintNumber(const QString& AColor) {
    editNumber->setStyleSheet(QStringLiteral("QLineEdit { background: %1; }").arg(AColor));
}

// Collects the fields as they stand, without checking them. Outside the administrator mode the
// kind box is hidden, so cutKeep is passed and not the box's value.
TCardFields TFormRFIDCards::Fields() const {
    TCardFields fields;
    fields.Number = editNumber->text();
    fields.Name = editName->text();
    fields.Email = editEmail->text();
    fields.Phone = editPhone->text();
    fields.Summa = Amount(editSumma);
    fields.IsActive = checkActive->isChecked() ? 1 : 0;
    fields.UseType = FIsAdminMode ? cbKind->currentData().toInt() : int(cutKeep);
    fields.Bonus = spinBonus->value();
    return fields;
}

// Presents the outcome of a card action in the box its kind asks for; None stays silent.
void TFormRFIDCards::Show(const TCardActionResult& AResult) {
    switch (AResult.Kind) {
    case TCardMessageKind::Information:
        FMessages->Information(AResult.Message);
        break;
    case TCardMessageKind::Warning:
        FMessages->Warning(AResult.Message);
        break;
    case TCardMessageKind::Error:
        FMessages->Error(AResult.Message);
        break;
    case TCardMessageKind::None:
        break;
    }
}

void TFormRFIDCards::btnAdminModeClick() {
    if (FData.IsActionAdminAllow()) {
        SetAdminMode(true);
    } else {
        FMessages->Error(QStringLiteral("Доступ запрещен!"));
    }
}

// The export and import buttons are visible outside the mode, so they ask here. A granted request
// also switches the mode on, which saves asking again for the next action.
bool TFormRFIDCards::AdminAllowed() {
    if (FIsAdminMode) {
        return true;
    }
    if (FData.IsActionAdminAllow()) {
        SetAdminMode(true);
        return true;
    }
    FMessages->Error(QStringLiteral("Доступ запрещен!"));
    return false;
}

void TFormRFIDCards::btnNewClick() {
    if (!FIsAdminMode) {
        return;
    }
    const TCardActionResult result = FAdmin.AddCard(Fields());
    if (result.Done) {
        // Set before the refresh, so that RefreshData selects the new card if the current search
        // lists it.
        FIdCard = result.CardId;
    }
    RefreshData();
    Show(result);
}

void TFormRFIDCards::btnUpdateClick() {
    if (!FIsAdminMode) {
        return;
    }
    // Compared as text and before RefreshData, which overwrites FShownSumma. If "500" was shown
    // and is still there, no sum is passed; if it now reads "700", the amount read from it is. The
    // add and subtract amounts are passed separately in either case.
    const bool summaTyped = editSumma->text() != FShownSumma;
    const TCardActionResult result =
        FAdmin.UpdateCard(FIdCard, Fields(), Amount(editAdd), Amount(editSub),
                          summaTyped ? std::optional<int>(Amount(editSumma)) : std::nullopt);
    Show(result);
    RefreshData();
}

void TFormRFIDCards::btnDeleteClick() {
    if (!FIsAdminMode) {
        return;
    }
    // Zero means that no card is selected.
    if (FIdCard < 1) {
        FMessages->Error(QStringLiteral("Не выбрана карта"));
        return;
    }
    if (!FMessages->Confirm(QStringLiteral("Вы хотите удалить выбранную карту?"))) {
        return;
    }
    const TCardActionResult result = FAdmin.DeleteCard(FIdCard);
    Show(result);
    if (result.Done) {
        // The key is dropped first, so the refresh does not look for the deleted card. The fields
        // are emptied and the update button disabled because nothing is selected any more.
        FIdCard = 0;
        RefreshData();
        ClearFields();
        btnUpdate->setEnabled(false);
    }
}

void TFormRFIDCards::btnSetBonusAllClick() {
    if (!FIsAdminMode) {
        return;
    }
    if (!FMessages->Confirm(
            QStringLiteral("Вы хотите изменить бонусы на ВСЕХ бонусных RFID-картах?\r\nОтменить "
                           "операцию будет невозможно!"))) {
        return;
    }
    const TCardActionResult result = FAdmin.SetBonusAll(spinBonusAll->value());
    // Rereads the cards, so the list and the selected card's bonus field show what is stored now.
    RefreshData();
    Show(result);
}

// While automatic adding is on, the manual fields and buttons are locked. Connected to clicked, so
// it runs on a user's click and not when code sets the box.
void TFormRFIDCards::checkAutoAddClick() {
    const bool on = checkAutoAdd->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{
             editNumber, editName, checkActive, editSumma, editAdd, editSub, editEmail, editPhone,
             btnNew, btnUpdate, btnDelete}) {
        widget->setEnabled(!on);
    }
    if (!on) {
        // The loop has just enabled the update button too; without a selected card it has to go
        // off again.
        btnUpdate->setEnabled(FIdCard > 0);
    }
}

// Shows a card by its number, or prepares the fields for an unknown one. An empty number is
// ignored, and the window does not even come to the front.
void TFormRFIDCards::ShowCard(const QString& ACardNumber) {
    if (ACardNumber.isEmpty()) {
        return;
    }
    show();
    raise();
    // Drops the filter before the lookup. FindCard sees only listed rows, so with a filter left
    // on, an existing card could be taken for unknown and go on to automatic adding.
    ShowAll();
    // On a miss this becomes 0, so no earlier card remains the target of update or delete.
    FIdCard = FindCard(ACardNumber);
    if (FIdCard > 0) {
        // SelectRow has just painted the number white, so the green has to come after FindCard.
        PaintNumber(QStringLiteral("rgb(215, 255, 215)"));
        PanelNotFound->hide();
        FTimerClear.start();
        return;
    }
    // ShowAll may have selected the previous card again and filled the fields with it; the
    // selection and the fields are replaced from here on.
    ClearGridRow();
    editNumber->setText(ACardNumber);
    PaintNumber(QStringLiteral("rgb(255, 255, 191)"));
    editName->clear();
    editEmail->clear();
    editPhone->clear();
    // Offers the configured sum for an unknown card and records it as the shown text, so it does
    // not count as typed.
    FShownSumma = AmountText(Config->RFIDCardSummaOnce);
    editSumma->setText(FShownSumma);
    checkActive->setChecked(true);
    btnUpdate->setEnabled(false);
    spinBonus->setValue(0);
    PanelNotFound->setText(QStringLiteral("Карта не найдена"));
    PanelNotFound->show();
    FTimerClear.start();
    // Automatic adding is an administrator's setting of this window.
    if (checkAutoAdd->isChecked() && FIsAdminMode) {
        // A result of 0 or less leaves the "not found" text in place. Otherwise the new key is
        // stored first, so RefreshData selects the card, loads its fields and enables the update
        // button. The timer started above hides the message in both cases.
        const int id = FAdmin.AutoAddCard(ACardNumber, Amount(editAutoSumma));
        if (id > 0) {
            FIdCard = id;
            PanelNotFound->setText(QStringLiteral("Карта добавлена"));
            RefreshData();
        }
    }
}

// Ends the highlight only; the card stays in the fields and FIdCard is unchanged.
void TFormRFIDCards::TimerClearTimer() {
    PanelNotFound->hide();
    PaintNumber(QStringLiteral("white"));
}

// Writes the rows held by the model, so after a search the file contains just the cards found.
void TFormRFIDCards::btnExportClick() {
    if (!AdminAllowed()) {
        return;
    }
    const QString path =
        FMessages->SaveFileName(QStringLiteral("Выберите файл для сохранения"), kCsvFilter);
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    // The write is tried only if the file opened, and errorString describes whichever step failed.
    // An existing file loses its old content on opening.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv_text::FileBytes(FModel.AllRows())) < 0) {
        FMessages->Error(QStringLiteral("Файл не сохранен: ") + file.errorString());
        return;
    }
    file.close();
    FMessages->Information(QStringLiteral("Файл сохранен"));
}

void TFormRFIDCards::btnImportClick() {
    if (!AdminAllowed()) {
        return;
    }
    const QString path =
        FMessages->OpenFileName(QStringLiteral("Выберите файл для импорта RFID-карт"), kCsvFilter);
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        FMessages->Error(QStringLiteral("Файл не открыт: ") + file.errorString());
        return;
    }
    // The plan is made before anything is imported, so its total can be put to the user first.
    const TCardImportPlan plan = TCardAdmin::PlanImport(csv_text::DecodeFile(file.readAll()));
    // Asks only when the plan has no error line and carries a nonzero total; other plans go
    // straight to Import, and Show presents the result. The 64-bit total is clamped for display
    // only: 3000000000 is passed to FormatMoney as 2147483647, and a negative total as 0.
    if (plan.ErrorLine == 0 && plan.BalanceTotal != 0 &&
        !FMessages->Confirm(
            QStringLiteral("Новые карты получат суммы из файла (всего ") +
            FormatMoney(int32_t(std::clamp<qint64>(plan.BalanceTotal, 0, INT32_MAX))) +
            QStringLiteral(") без проводок в журнале денег: это не оплата.\r\n"
                           "Продолжить импорт?"))) {
        return;
    }
    const TCardActionResult result = FAdmin.Import(plan);
    Show(result);
    RefreshData();
}
