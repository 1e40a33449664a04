/*
 * Builds and runs the modal setup dialog for a set of vacuum or steam posts. Execute loads the
 * configuration into the widgets through Prepare, SetDeviceCount and ShowDevice, then polls the
 * shown post on a timer while the dialog is open. ShownValues turns the widgets back into one
 * record, which the button handlers pass to FSetup with the ticked posts, and Report shows the
 * outcome. CurrentDeviceFrame links the selected post to its live frame; the refresh and the
 * address change use it under the frame's mutex.
 */
#include "devices/vacuum/ui/dust_setup_dialog.h"

#include "bus/packet.h"
#include "data/config.h"
#include "data/money.h"
#include "devices/vacuum/frame_dust_device.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

namespace {

// One timer tick sends one command, and two commands take turns, so each of them goes out every
// two ticks, that is every 2000 ms.
constexpr int kRefreshMs = 1000;
// Upper limit of the fields that ShownValues casts to quint16. Keeping the widgets within it means
// the casts cannot wrap; a larger limit such as 65536 would come back as 0.
constexpr int kMaxWord = 0xFFFF;

// Message box implementation of the questions interface. The dialog talks only to the TQuestions
// base, so the handlers do not depend on how a message is displayed or an answer obtained.
class TMessageBoxQuestions : public TFormDustSetup::TQuestions {
public:
    explicit TMessageBoxQuestions(QWidget* AParent) : FParent(AParent) {}
    void Warning(const QString& AText) override {
        QMessageBox::warning(FParent, QStringLiteral("Внимание"), AText);
    }
    void Information(const QString& AText) override {
        QMessageBox::information(FParent, QStringLiteral("Информация"), AText);
    }
    void Error(const QString& AText) override {
        QMessageBox::critical(FParent, QStringLiteral("Ошибка!"), AText);
    }
    bool Confirm(const QString& ATitle, const QString& AText) override {
        // Anything but an explicit Yes counts as a refusal, including closing the box, so callers
        // can act on true alone.
        return QMessageBox::question(FParent, ATitle, AText) == QMessageBox::Yes;
    }

private:
    // Not owned. It is the dialog that owns this object, so the pointer stays valid for as long as
    // the object is used.
    QWidget* FParent;
};

// The order of the entries matters: index 0 is off and index 1 is on, and ShownValues stores the
// index itself as the setting. Reordering them would invert every switch built here.
QComboBox* OnOff(QWidget* AParent) {
    auto* box = new QComboBox(AParent);
    box->addItems({QStringLiteral("Откл"), QStringLiteral("Вкл")});
    return box;
}

// AMax has to fit the type the value is later cast to: 255 for the quint8 settings, kMaxWord for
// the quint16 ones.
QSpinBox* Spin(QWidget* AParent, int AMax) {
    auto* spin = new QSpinBox(AParent);
    spin->setRange(0, AMax);
    return spin;
}

QString OnOffText(int AValue) {
    return AValue != 0 ? QStringLiteral("Вкл.") : QStringLiteral("Откл.");
}

// A reported value beside the configured one: black when equal, red otherwise.
QString Compared(const QString& AName, const QString& AText, bool AEqual) {
    // The result is HTML, so the target label must be in rich text mode. The value is escaped
    // because it may contain markup characters; AName is inserted as it is and must therefore be
    // plain label text.
    return AName + ": <span style='color:" + (AEqual ? "black" : "red") + "'>" +
           AText.toHtmlEscaped() + "</span>";
}

} // namespace

// Only builds and connects the widgets; no configuration is read here. Prepare fills them on each
// Execute, which lets one dialog object be opened repeatedly with current data.
TFormDustSetup::TFormDustSetup(TDustSetup::TFrameLookup ALookup, QWidget* AParent)
    : QDialog(AParent), FSetup(ALookup), FLookup(std::move(ALookup)),
      FBoxes(std::make_unique<TMessageBoxQuestions>(this)) {
    // FBoxes keeps the object alive, while FQuestions is the plain pointer that all handlers call
    // through.
    FQuestions = FBoxes.get();
    setWindowTitle(QStringLiteral("Настройка пылесосов / парогенераторов"));

    // Left column: count, addresses, the shown post, the write list, address.
    auto* left = new QVBoxLayout;
    auto* countRow = new QFormLayout;
    spnDevicesCount = Spin(this, kMaxDustCount);
    countRow->addRow(QStringLiteral("Количество устройств:"), spnDevicesCount);
    left->addLayout(countRow);
    left->addWidget(new QLabel(QStringLiteral("Настройки адресов:"), this));
    // Starts without rows; SetDeviceCount creates one for each device. Column 1 is the one
    // GridAddresses reads back.
    gridNetAddrs = new QTableWidget(0, 2, this);
    gridNetAddrs->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Адрес")});
    gridNetAddrs->verticalHeader()->hide();
    gridNetAddrs->horizontalHeader()->setStretchLastSection(true);
    gridNetAddrs->setColumnWidth(0, 40);
    gridNetAddrs->setMaximumHeight(130);
    left->addWidget(gridNetAddrs);
    auto* deviceRow = new QFormLayout;
    ComboBoxDevNumber = new QComboBox(this);
    deviceRow->addRow(QStringLiteral("Устройство:"), ComboBoxDevNumber);
    left->addLayout(deviceRow);
    FLabelWriteList = new QLabel(QStringLiteral("Выберите устройства\nдля записи:"), this);
    left->addWidget(FLabelWriteList);
    ListViewDevs = new QListWidget(this);
    ListViewDevs->setMaximumHeight(120);
    left->addWidget(ListViewDevs);
    auto* addrGroup = new QGroupBox(QStringLiteral(" Установить адрес "), this);
    auto* addrLayout = new QFormLayout(addrGroup);
    LabelCurrentAddr = new QLabel(addrGroup);
    // The group box must remain the direct parent of this field: SetAdminMode hides the whole
    // address block through parentWidget().
    SpinEditNewAddr = Spin(addrGroup, 255);
    btnSetAddr = new QPushButton(QStringLiteral("Уст."), addrGroup);
    addrLayout->addRow(QStringLiteral("Текущий адрес:"), LabelCurrentAddr);
    addrLayout->addRow(QStringLiteral("Новый адрес:"), SpinEditNewAddr);
    addrLayout->addRow(btnSetAddr);
    left->addWidget(addrGroup);
    left->addStretch(1);

    Pages = new QTabWidget(this);
    auto* pricesPage = new QWidget(Pages);
    auto* statesPage = new QWidget(Pages);
    BuildPricesPage(pricesPage);
    BuildStatesPage(statesPage);
    // The tab order is relied on elsewhere: Prepare opens tab 0, and ShowVersionLayout shows or
    // hides the states page as tab 1.
    Pages->addTab(pricesPage, QStringLiteral("Настройки и цены"));
    Pages->addTab(statesPage, QStringLiteral("Состояния"));

    auto* buttons = new QHBoxLayout;
    btnSetAll = new QPushButton(QStringLiteral("Установить все настройки"), this);
    btnSetTime = new QPushButton(QStringLiteral("Установить время"), this);
    btnSetAdText = new QPushButton(QStringLiteral("Установить текст"), this);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* button : {btnSetAll, btnSetTime, btnSetAdText}) {
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);

    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addWidget(Pages, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);

    // FLoading mutes this handler while Prepare sets the stored count, since Prepare calls
    // SetDeviceCount itself afterwards. A change made by the user rebuilds the device lists at
    // once.
    connect(spnDevicesCount, &QSpinBox::valueChanged, this, [this](int ACount) {
        if (!FLoading) {
            SetDeviceCount(ACount);
        }
    });
    // Connected after the pages are built, because ShowDevice writes to nearly all of their
    // widgets. Choosing another post reloads the fields from the configuration, so edits that were
    // not saved are replaced.
    connect(ComboBoxDevNumber, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { ShowDevice(AIndex); });
    connect(ComboBoxDusterType, &QComboBox::currentIndexChanged, this, [this] { ShowKindNames(); });
    connect(CheckBoxDustVersion1, &QCheckBox::toggled, this, [this] { ShowVersionLayout(); });
    // Index 0 is manual control, the one mode in which a brightness level can be entered.
    connect(RadioGroupDisplayControl, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { SpinEditDisplayBright->setEnabled(AIndex == 0); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Closing with this button also counts as Accepted, so a true result from Execute does not
    // tell whether anything was saved.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSetAll, &QPushButton::clicked, this, [this] { btnSetAllClick(); });
    connect(btnSetTime, &QPushButton::clicked, this, [this] { btnSetTimeClick(); });
    connect(btnSetAdText, &QPushButton::clicked, this, [this] { btnSetAdTextClick(); });
    connect(btnSetAddr, &QPushButton::clicked, this, [this] { btnSetAddrClick(); });
    // The timer is only configured here. Execute starts and stops it, so a hidden dialog sends
    // nothing to the devices.
    FTimerRefresh.setInterval(kRefreshMs);
    connect(&FTimerRefresh, &QTimer::timeout, this, &TFormDustSetup::TimerRefreshTimer);
}

TFormDustSetup::~TFormDustSetup() = default;

void TFormDustSetup::BuildPricesPage(QWidget* APage) {
    auto* grid = new QGridLayout(APage);
    auto* common = new QFormLayout;
    // Kept so that Prepare can hide the port row by its field, which removes the label and the
    // field together.
    FCommonForm = common;
    EditCaption = new QLineEdit(APage);
    EditCaption->setReadOnly(true);
    common->addRow(QStringLiteral("Название"), EditCaption);
    MemoAdText = new QPlainTextEdit(APage);
    MemoAdText->setMaximumHeight(50);
    common->addRow(QStringLiteral(" Рекламный текст "), MemoAdText);
    CheckBoxNotUse = new QCheckBox(QStringLiteral("Не использовать!"), APage);
    common->addRow(CheckBoxNotUse);
    // Creates a price field and adds its row to the common form. Decimals and range are left at
    // their defaults here, because they depend on the money unit that Prepare works out.
    const auto money = [&](const QString& ALabel) {
        auto* field = new QDoubleSpinBox(APage);
        common->addRow(ALabel, field);
        return field;
    };
    SpinEditMoneyPrice = money(QStringLiteral("Цена 1 монеты, руб."));
    SpinEditPaperPrice = money(QStringLiteral("Цена 1 купюры, руб."));
    SpinEditTicketPrice = money(QStringLiteral("Цена POS-терминал, руб."));
    ComboBoxDusterType = new QComboBox(APage);
    ComboBoxDusterType->addItems({QStringLiteral("Пылесос"), QStringLiteral("Парогенератор")});
    common->addRow(QStringLiteral("Тип устройства:"), ComboBoxDusterType);
    CheckBoxSpecRFID = new QCheckBox(QStringLiteral("Спец. обработка номера RFID-карты"), APage);
    common->addRow(CheckBoxSpecRFID);
    CheckBoxDustVersion1 = new QCheckBox(QStringLiteral("Пылесосы версии 1"), APage);
    common->addRow(CheckBoxDustVersion1);
    cmbComPort = new QComboBox(APage);
    // Editable so that a saved port name can be shown and kept even when that port is not among
    // those found on this machine. In a fixed list, setCurrentText would ignore a name it does not
    // contain.
    cmbComPort->setEditable(true);
    common->addRow(QStringLiteral("COM-порт"), cmbComPort);
    grid->addLayout(common, 0, 0, 3, 1);

    auto* oldGroup = new QGroupBox(QStringLiteral(" Время работы на 1 руб. , сек. "), APage);
    auto* oldLayout = new QFormLayout(oldGroup);
    SpinEditAirPrice = Spin(oldGroup, kMaxWord);
    SpinEditCreditTime = Spin(oldGroup, kMaxWord);
    RadioButtonOldPrice = new QRadioButton(QStringLiteral("Использовать"), oldGroup);
    oldLayout->addRow(QStringLiteral("Воздух"), SpinEditAirPrice);
    oldLayout->addRow(QStringLiteral("Пылесос"), SpinEditCreditTime);
    oldLayout->addRow(RadioButtonOldPrice);
    grid->addWidget(oldGroup, 0, 1);

    auto* newGroup = new QGroupBox(QStringLiteral("Стоимость работы 1 минуты, руб."), APage);
    auto* newLayout = new QFormLayout(newGroup);
    SpinEditAirNewPrice = new QDoubleSpinBox(newGroup);
    SpinEditDustNewPrice = new QDoubleSpinBox(newGroup);
    SpinEditMode3NewPrice = new QDoubleSpinBox(newGroup);
    RadioButtonNewPrice = new QRadioButton(QStringLiteral("Использовать"), newGroup);
    // Both labels start empty; ShowKindNames gives them their text according to the device type.
    FLabelAirNew = new QLabel(newGroup);
    FLabelDustNew = new QLabel(newGroup);
    newLayout->addRow(FLabelAirNew, SpinEditAirNewPrice);
    newLayout->addRow(FLabelDustNew, SpinEditDustNewPrice);
    newLayout->addRow(QStringLiteral("Режим 3"), SpinEditMode3NewPrice);
    newLayout->addRow(RadioButtonNewPrice);
    FPerMinuteGroup = newGroup;
    grid->addWidget(newGroup, 1, 1);

    auto* stateGroup = new QGroupBox(QStringLiteral(" Цены по состояниям "), APage);
    auto* stateLayout = new QFormLayout(stateGroup);
    for (int i = 1; i <= 7; ++i) {
        // The index equals the state number, so slot 0 gets no widget. Loops over this array have
        // to start at 1.
        SpinEditStatePrice[size_t(i)] = new QDoubleSpinBox(stateGroup);
        stateLayout->addRow("Состояние " + QString::number(i), SpinEditStatePrice[size_t(i)]);
    }
    FStatePriceGroup = stateGroup;
    grid->addWidget(stateGroup, 2, 1);

    auto* settings = new QFormLayout;
    RadioGroupDisplay = new QComboBox(APage);
    RadioGroupDisplay->addItems({QStringLiteral("Прямой"), QStringLiteral("Инверсный")});
    settings->addRow(QStringLiteral(" Тип дисплея "), RadioGroupDisplay);
    ComboBoxDisplayClock = OnOff(APage);
    ComboBoxDisplayTemper = OnOff(APage);
    ComboBoxPaperpriem = OnOff(APage);
    ComboBoxTicketpriem = OnOff(APage);
    ComboBoxMonetopriem = OnOff(APage);
    ComboBoxReturnBalance = OnOff(APage);
    settings->addRow(QStringLiteral("Кален. и часы на дисплее"), ComboBoxDisplayClock);
    settings->addRow(QStringLiteral("Температура на дисплее"), ComboBoxDisplayTemper);
    settings->addRow(QStringLiteral("Купюроприемник"), ComboBoxPaperpriem);
    settings->addRow(QStringLiteral("POS-терминал"), ComboBoxTicketpriem);
    settings->addRow(QStringLiteral("Монетоприемник"), ComboBoxMonetopriem);
    settings->addRow(QStringLiteral("Восстан.  баланса"), ComboBoxReturnBalance);
    RadioGroupDisplayControl = new QComboBox(APage);
    RadioGroupDisplayControl->addItems({QStringLiteral("Ручное"), QStringLiteral("Автомат.")});
    settings->addRow(QStringLiteral(" Управление яркостью дисплея "), RadioGroupDisplayControl);
    SpinEditDisplayBright = Spin(APage, 255);
    settings->addRow(QStringLiteral("Уровень яркости"), SpinEditDisplayBright);
    SpinEditWaitCredit = Spin(APage, 255);
    SpinEditFreePauseTime = Spin(APage, kMaxWord);
    SpinEditFreeCreditTime = Spin(APage, kMaxWord);
    settings->addRow(QStringLiteral("Задерж. кредита, сек"), SpinEditWaitCredit);
    settings->addRow(QStringLiteral("Вр. бсплт. паузы, сек"), SpinEditFreePauseTime);
    settings->addRow(QStringLiteral("Вр. бсплт. кредита, сек"), SpinEditFreeCreditTime);
    auto* position = new QHBoxLayout;
    SpinEditScreenRow = Spin(APage, 50);
    SpinEditScreenCol = Spin(APage, 50);
    position->addWidget(SpinEditScreenRow);
    position->addWidget(SpinEditScreenCol);
    settings->addRow(QStringLiteral("Положение на экране"), position);
    grid->addLayout(settings, 0, 2, 3, 1);

    LabelDevPrices = new QLabel(APage);
    LabelDevSettings = new QLabel(APage);
    // Both labels receive the coloured HTML made by Compared. Setting the format explicitly avoids
    // relying on Qt's guess whether a text is rich.
    LabelDevPrices->setTextFormat(Qt::RichText);
    LabelDevSettings->setTextFormat(Qt::RichText);
    LabelDevSettings->setWordWrap(true);
    grid->addWidget(LabelDevPrices, 3, 0);
    grid->addWidget(LabelDevSettings, 3, 1, 1, 2);

    // The two "Использовать" buttons exclude each other and grey out the
    // other group.
    connect(RadioButtonOldPrice, &QRadioButton::toggled, this, [this](bool AOld) {
        SpinEditAirPrice->setEnabled(AOld);
        SpinEditCreditTime->setEnabled(AOld);
        SpinEditAirNewPrice->setEnabled(!AOld);
        SpinEditDustNewPrice->setEnabled(!AOld);
        SpinEditMode3NewPrice->setEnabled(!AOld);
        // The two buttons sit in different group boxes, so Qt's own exclusivity does not link them
        // and each has to switch the other. This does not loop: setChecked with the state a button
        // already has emits no toggled signal.
        RadioButtonNewPrice->setChecked(!AOld);
    });
    connect(RadioButtonNewPrice, &QRadioButton::toggled, this,
            [this](bool ANew) { RadioButtonOldPrice->setChecked(!ANew); });
}

// Grid layout: columns 0 to 2 hold the label, the caption and its button, and columns 3 to 18 the
// sixteen port bits. Rows 0 and 1 are headings, so state 4, bit 5 lands in row 6, column 8.
void TFormDustSetup::BuildStatesPage(QWidget* APage) {
    auto* grid = new QGridLayout(APage);
    grid->addWidget(new QLabel(QStringLiteral("Настройка порта:"), APage), 0, 3, 1, 16);
    for (int bit = 0; bit < 16; ++bit) {
        grid->addWidget(new QLabel(QString::number(bit), APage), 1, 3 + bit, Qt::AlignHCenter);
    }
    for (int row = 0; row < kDustFunctionCount; ++row) {
        grid->addWidget(new QLabel("Состояние " + QString::number(row) + ":", APage), row + 2, 0);
        EditCaptions[size_t(row)] = new QLineEdit(APage);
        grid->addWidget(EditCaptions[size_t(row)], row + 2, 1);
        CaptionButtons[size_t(row)] = new QPushButton(QStringLiteral("Уст."), APage);
        grid->addWidget(CaptionButtons[size_t(row)], row + 2, 2);
        // The row is captured by value, so each button keeps its own state number after the loop
        // has moved on.
        connect(CaptionButtons[size_t(row)], &QPushButton::clicked, this,
                [this, row] { btnCaptionClick(row); });
        for (int bit = 0; bit < 16; ++bit) {
            auto* box = new QCheckBox(APage);
            PortBoxes[size_t(row)][size_t(bit)] = box;
            grid->addWidget(box, row + 2, 3 + bit, Qt::AlignHCenter);
        }
    }
    // The states fill rows 2 to kDustFunctionCount + 1, so this is the first free row. It takes up
    // the spare height and keeps the lines together at the top.
    grid->setRowStretch(kDustFunctionCount + 2, 1);
    // The page widget itself is stored: disabling it in SetAdminMode also disables every caption,
    // button and check box on it.
    FPortGrid = APage;
}

// Converts a field to whole stored money units. With tenths in use, 12.5 becomes 125. The product
// is rounded rather than cut, because a binary fraction may land just under the whole number and
// would lose one unit. Without tenths the field has no decimals, so the plain cast loses nothing.
qint32 TFormDustSetup::MoneyFromField(const QDoubleSpinBox* AField) const {
    return FOneDecimal ? qint32(std::nearbyint(AField->value() * 10)) : qint32(AField->value());
}

// Inverse of MoneyFromField: a stored 125 is shown as 12.5 with tenths and as 125 without.
// FOneDecimal must already be set, and the field's decimals must match it, or the spin box would
// round the value.
void TFormDustSetup::MoneyToField(QDoubleSpinBox* AField, qint32 AValue) const {
    AField->setValue(FOneDecimal ? AValue / 10.0 : AValue);
}

// Brings the whole dialog to its starting state. The order counts: the port list, the money unit
// and the field ranges have to be ready before SetDeviceCount, because that call already shows the
// first device in those fields.
void TFormDustSetup::Prepare() {
    FLoading = true;
    const auto config = Config.Snapshot();
    CurrentStep = 0;
    // Done before a device is shown, since clearing an editable list would also erase the port
    // name that ShowDevice puts there.
    cmbComPort->clear();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        cmbComPort->addItem(port.portName());
    }
    FCommonForm->setRowVisible(cmbComPort, config->UseManyComPorts > 0);
    // Finds the money unit by asking what 10 stored units are worth. If the answer is 1.0, one
    // unit is a tenth and the price fields need one decimal.
    FOneDecimal = qFuzzyCompare(MoneyToValue(10), 1.0);
    const int decimals = FOneDecimal ? 1 : 0;
    // The limit in displayed money whose stored form still fits 16 bits: with tenths it is 6553.5,
    // which MoneyFromField turns into 65535.
    const double top = FOneDecimal ? kMaxWord / 10.0 : kMaxWord;
    for (QDoubleSpinBox* field :
         {SpinEditMoneyPrice, SpinEditPaperPrice, SpinEditTicketPrice, SpinEditAirNewPrice,
          SpinEditDustNewPrice, SpinEditMode3NewPrice}) {
        // A new QDoubleSpinBox stops at 99.99, so without these two calls a higher stored price
        // would be clamped on loading and later saved with the clamped value.
        field->setDecimals(decimals);
        field->setRange(0, top);
    }
    for (int i = 1; i <= 7; ++i) {
        SpinEditStatePrice[size_t(i)]->setDecimals(decimals);
        SpinEditStatePrice[size_t(i)]->setRange(0, top);
    }
    CheckBoxDustVersion1->setChecked(config->DustVersion1 != 0);
    spnDevicesCount->setValue(config->DustCount);
    FLoading = false;
    // Called directly because valueChanged was muted above, and because it would not fire at all
    // when the dialog is reopened with the same count.
    SetDeviceCount(config->DustCount);
    // Also needed when the check box did not change, since toggled is then not emitted and the
    // layout would not be set.
    ShowVersionLayout();
    Pages->setCurrentIndex(0);
}

// exec() runs its own event loop, in which the refresh timer fires, so the call blocks until the
// dialog closes. The first poll comes one interval after the start. Returns false when the dialog
// is rejected, for example with Escape.
bool TFormDustSetup::Execute() {
    Prepare();
    FTimerRefresh.start();
    const bool ok = exec() == QDialog::Accepted;
    FTimerRefresh.stop();
    return ok;
}

// Administrators can edit the count, the type, the addresses, the port and the states page. For
// other users these are disabled, and the write list, the address block and the exclusion check
// box are hidden as well.
void TFormDustSetup::SetAdminMode(bool AIsAdminMode) {
    // The element type is written out because the list mixes different widget classes, from which
    // no common type could be deduced.
    for (QWidget* widget : std::initializer_list<QWidget*>{
             spnDevicesCount, ComboBoxDusterType, SpinEditScreenRow, SpinEditScreenCol,
             SpinEditNewAddr, btnSetAddr, cmbComPort, FPortGrid}) {
        widget->setEnabled(AIsAdminMode);
    }
    CheckBoxNotUse->setVisible(AIsAdminMode);
    ListViewDevs->setVisible(AIsAdminMode);
    FLabelWriteList->setVisible(AIsAdminMode);
    SpinEditNewAddr->parentWidget()->setVisible(AIsAdminMode);
}

// Rebuilds the address table, the device selector and the write list for ACount devices, then
// shows the first one. Addresses are taken from the configuration again, so values typed into the
// table and ticks in the write list do not survive a change of count.
void TFormDustSetup::SetDeviceCount(int ACount) {
    const auto config = Config.Snapshot();
    gridNetAddrs->setRowCount(ACount);
    ListViewDevs->clear();
    // Clearing the selector and adding its first entry both change the current index, which would
    // run ShowDevice while the lists are half built.
    ComboBoxDevNumber->blockSignals(true);
    ComboBoxDevNumber->clear();
    for (int i = 0; i < ACount; ++i) {
        // A device without a saved record gets a proposed address counted from 35. With two saved
        // records and a count of 4, rows 2 and 3 receive 37 and 38.
        const int addr =
            i < int(config->DustData.size()) ? config->DustData[size_t(i)].NetAddr : 35 + i;
        gridNetAddrs->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        gridNetAddrs->setItem(i, 1, new QTableWidgetItem(QString::number(addr)));
        const QString text = QString::number(i + 1) + " (0x" + bus::Hex2(quint8(addr)) + ")";
        ComboBoxDevNumber->addItem(QString::number(i + 1) + " устройство (0x" +
                                   bus::Hex2(quint8(addr)) + ")");
        // Passing the list to the constructor inserts the item and hands over ownership. Its row
        // equals the device index, which CheckedDevices relies on.
        auto* item = new QListWidgetItem(text, ListViewDevs);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ComboBoxDevNumber->blockSignals(false);
    ComboBoxDevNumber->setCurrentIndex(ACount > 0 ? 0 : -1);
    // Needed besides setCurrentIndex: the first addItem has already made entry 0 current while
    // signals were blocked, so setting it again emits nothing. With no devices, -1 clears the
    // current frame.
    ShowDevice(ACount > 0 ? 0 : -1);
}

// Loads one device's saved settings into the widgets and makes its frame the one that is polled.
// An index of -1 means that no device is selected.
void TFormDustSetup::ShowDevice(int AIndex) {
    const auto config = Config.Snapshot();
    // Set before the range check, so a device that has no saved record yet can still be polled if
    // the lookup finds a frame. Null makes the refresh do nothing and btnSetAddrClick refuse.
    CurrentDeviceFrame = AIndex >= 0 ? FLookup(AIndex) : nullptr;
    // Without a saved record the fields stay as they are, so a newly added device starts from the
    // values shown last.
    if (AIndex < 0 || AIndex >= int(config->DustData.size())) {
        return;
    }
    // Refers into the data held by config, so config has to stay in scope for as long as d is
    // used.
    const TDustDeviceData& d = config->DustData[size_t(AIndex)];
    const TDustSetupValues v = TDustSetup::LoadValues(d);
    EditCaption->setText(d.Title);
    MemoAdText->setPlainText(v.AdText);
    CheckBoxNotUse->setChecked(v.NotUse == 1);
    MoneyToField(SpinEditMoneyPrice, v.PriceMoney);
    MoneyToField(SpinEditPaperPrice, v.PricePaper);
    MoneyToField(SpinEditTicketPrice, v.PriceTicket);
    // This value and the next are seconds of work per rouble, not money, so they bypass
    // MoneyToField.
    SpinEditAirPrice->setValue(v.PriceAir);
    SpinEditCreditTime->setValue(v.CreditTime);
    MoneyToField(SpinEditAirNewPrice, v.PriceAirNew);
    MoneyToField(SpinEditDustNewPrice, v.PriceDustNew);
    MoneyToField(SpinEditMode3NewPrice, v.PriceMode3New);
    for (int i = 1; i <= 7; ++i) {
        MoneyToField(SpinEditStatePrice[size_t(i)], v.PriceState[size_t(i)]);
    }
    // The switch lists have two entries, so any nonzero stored value selects the second. A stored
    // 2 would be read back by ShownValues as 1.
    RadioGroupDisplay->setCurrentIndex(v.DisplayType != 0 ? 1 : 0);
    ComboBoxDisplayClock->setCurrentIndex(v.DisplayClock != 0 ? 1 : 0);
    ComboBoxDisplayTemper->setCurrentIndex(v.DisplayTemper != 0 ? 1 : 0);
    ComboBoxPaperpriem->setCurrentIndex(v.Paperpriem != 0 ? 1 : 0);
    ComboBoxTicketpriem->setCurrentIndex(v.Ticketpriem != 0 ? 1 : 0);
    ComboBoxMonetopriem->setCurrentIndex(v.Moneypriem != 0 ? 1 : 0);
    ComboBoxReturnBalance->setCurrentIndex(v.ReturnBalance != 0 ? 1 : 0);
    RadioGroupDisplayControl->setCurrentIndex(v.DisplayControl != 0 ? 1 : 0);
    SpinEditDisplayBright->setValue(v.DisplayBright);
    // Set explicitly because the handler on the control list runs only when its index changes, not
    // when two devices in a row use the same mode.
    SpinEditDisplayBright->setEnabled(v.DisplayControl == 0);
    SpinEditWaitCredit->setValue(v.WaitCredit);
    SpinEditFreePauseTime->setValue(v.FreePauseTime);
    SpinEditFreeCreditTime->setValue(v.FreeCreditTime);
    ComboBoxDusterType->setCurrentIndex(v.DustType == 1 ? 1 : 0);
    CheckBoxSpecRFID->setChecked(v.SpecRFID == 1);
    SpinEditScreenRow->setValue(v.ScreenRow);
    SpinEditScreenCol->setValue(v.ScreenCol);
    cmbComPort->setCurrentText(v.COMPortName);
    for (int row = 0; row < kDustFunctionCount; ++row) {
        EditCaptions[size_t(row)]->setText(v.Captions[size_t(row)]);
        for (int bit = 0; bit < 16; ++bit) {
            // Bit n of the mask drives box n: a mask of 5 is binary 101 and ticks boxes 0 and 2.
            PortBoxes[size_t(row)][size_t(bit)]->setChecked((v.PortBits[size_t(row)] >> bit) & 1);
        }
    }
    LabelCurrentAddr->setText(QString::number(d.NetAddr));
    SpinEditNewAddr->setValue(d.NetAddr);
    RadioButtonNewPrice->setChecked(true);
    // Called even if the type stayed the same: on the first load the list may already stand at
    // index 0, no signal comes, and the labels would remain empty.
    ShowKindNames();
}

void TFormDustSetup::ShowKindNames() {
    const bool steam = ComboBoxDusterType->currentIndex() == 1;
    FLabelAirNew->setText(steam ? QStringLiteral("Моющее средство") : QStringLiteral("Воздух"));
    FLabelDustNew->setText(steam ? QStringLiteral("Пар+пылесос") : QStringLiteral("Пылесос"));
}

// Version 1 devices get the per-minute prices, the others the state prices and the states page.
// Hidden fields keep their values, and ShownValues still reads them.
void TFormDustSetup::ShowVersionLayout() {
    const bool version1 = CheckBoxDustVersion1->isChecked();
    FPerMinuteGroup->setVisible(version1);
    FStatePriceGroup->setVisible(!version1);
    Pages->setTabVisible(1, !version1);
}

// Mirror of ShowDevice: collects every editable setting into one record without touching the
// configuration. A setting added to one of the two must be added to the other, or it will be lost
// between loading and saving.
TDustSetupValues TFormDustSetup::ShownValues() const {
    TDustSetupValues v;
    v.AdText = MemoAdText->toPlainText();
    v.NotUse = CheckBoxNotUse->isChecked() ? 1 : 0;
    v.PriceMoney = quint16(MoneyFromField(SpinEditMoneyPrice));
    v.PricePaper = quint16(MoneyFromField(SpinEditPaperPrice));
    v.PriceTicket = quint16(MoneyFromField(SpinEditTicketPrice));
    v.PriceAir = quint16(SpinEditAirPrice->value());
    v.CreditTime = quint16(SpinEditCreditTime->value());
    v.PriceAirNew = quint16(MoneyFromField(SpinEditAirNewPrice));
    v.PriceDustNew = quint16(MoneyFromField(SpinEditDustNewPrice));
    v.PriceMode3New = quint16(MoneyFromField(SpinEditMode3NewPrice));
    for (int i = 1; i <= 7; ++i) {
        v.PriceState[size_t(i)] = quint16(MoneyFromField(SpinEditStatePrice[size_t(i)]));
    }
    // The lists filled in BuildPricesPage have exactly two entries and start at the first, so the
    // index is 0 or 1 and fits the cast.
    v.DisplayType = quint8(RadioGroupDisplay->currentIndex());
    v.DisplayClock = quint8(ComboBoxDisplayClock->currentIndex());
    v.DisplayTemper = quint8(ComboBoxDisplayTemper->currentIndex());
    v.Paperpriem = quint8(ComboBoxPaperpriem->currentIndex());
    v.Ticketpriem = quint8(ComboBoxTicketpriem->currentIndex());
    v.Moneypriem = quint8(ComboBoxMonetopriem->currentIndex());
    v.ReturnBalance = quint8(ComboBoxReturnBalance->currentIndex());
    v.DisplayControl = quint8(RadioGroupDisplayControl->currentIndex());
    v.DisplayBright = quint8(SpinEditDisplayBright->value());
    v.WaitCredit = quint8(SpinEditWaitCredit->value());
    v.FreePauseTime = quint16(SpinEditFreePauseTime->value());
    v.FreeCreditTime = quint16(SpinEditFreeCreditTime->value());
    v.DustType = ComboBoxDusterType->currentIndex();
    v.SpecRFID = CheckBoxSpecRFID->isChecked() ? 1 : 0;
    v.ScreenRow = SpinEditScreenRow->value();
    v.ScreenCol = SpinEditScreenCol->value();
    for (int row = 0; row < kDustFunctionCount; ++row) {
        v.Captions[size_t(row)] = EditCaptions[size_t(row)]->text();
        // Rebuilt from zero for each state: with boxes 0 and 2 ticked, 1 | 4 gives 5. Sixteen
        // boxes keep the result between 0 and 65535.
        qint32 mask = 0;
        for (int bit = 0; bit < 16; ++bit) {
            if (PortBoxes[size_t(row)][size_t(bit)]->isChecked()) {
                mask |= 1 << bit;
            }
        }
        v.PortBits[size_t(row)] = mask;
    }
    v.COMPortName = cmbComPort->currentText();
    return v;
}

// Returns one address per table row, in device order. A missing cell or text that is not a decimal
// number gives 0, so "0x23" also becomes 0; the list keeps its length and its indexes still match
// the devices.
QList<int> TFormDustSetup::GridAddresses() const {
    QList<int> addresses;
    for (int row = 0; row < gridNetAddrs->rowCount(); ++row) {
        const QTableWidgetItem* item = gridNetAddrs->item(row, 1);
        addresses.append(item ? item->text().trimmed().toInt() : 0);
    }
    return addresses;
}

// Returns zero-based device indexes in ascending order, or an empty list when nothing is ticked.
QList<int> TFormDustSetup::CheckedDevices() const {
    QList<int> checked;
    for (int row = 0; row < ListViewDevs->count(); ++row) {
        if (ListViewDevs->item(row)->checkState() == Qt::Checked) {
            checked.append(row);
        }
    }
    return checked;
}

// Common ending of all write buttons. ANothing is the warning for an empty selection and AError
// the headline of a failure; the details in FSetup.LastError, if there are any, follow on a second
// line.
void TFormDustSetup::Report(TDustSetup::TWriteResult AResult, const QString& ANothing,
                            const QString& AError) {
    switch (AResult) {
    case TDustSetup::TWriteResult::NothingChecked:
        FQuestions->Warning(ANothing);
        break;
    case TDustSetup::TWriteResult::Written:
        FQuestions->Information(QStringLiteral("Данные переданы"));
        break;
    case TDustSetup::TWriteResult::Failed:
        FQuestions->Error(FSetup.LastError.isEmpty() ? AError : AError + "\n" + FSetup.LastError);
        break;
    }
}

// Saves the count, the addresses and the settings of the shown device. An empty string from Save
// means success; on an error the dialog stays open with the fields as entered. Saving does not
// send the data to the devices, which is why the closing question says so.
void TFormDustSetup::btnSaveClick() {
    const QString error =
        FSetup.Save(spnDevicesCount->value(), CheckBoxDustVersion1->isChecked(), GridAddresses(),
                    ComboBoxDevNumber->currentIndex(), ShownValues(), CheckedDevices());
    if (!error.isEmpty()) {
        FQuestions->Error(error);
        return;
    }
    if (FQuestions->Confirm(QStringLiteral("Данные сохранены, но не записаны в устройства!"),
                            QStringLiteral("Закрыть окно конфигурации?"))) {
        accept();
    }
}

// Hands over the single set of values on screen together with the ticked devices. The targets come
// from the write list, not from the device chosen in the selector.
void TFormDustSetup::btnSetAllClick() {
    Report(FSetup.WriteAll(CheckBoxDustVersion1->isChecked(), GridAddresses(), ShownValues(),
                           CheckedDevices()),
           QStringLiteral("Не выбраны посты для установки данных"),
           QStringLiteral("При установке новых даных возникла ошибка"));
}

// Writes the caption and the port mask of one state. ShownValues collects the whole form, which
// keeps the building of the mask in one place, and only entry ARow is used.
void TFormDustSetup::btnCaptionClick(int ARow) {
    const TDustSetupValues v = ShownValues();
    Report(FSetup.WriteCaption(ARow, v.Captions[size_t(ARow)], v.PortBits[size_t(ARow)],
                               CheckBoxDustVersion1->isChecked(), CheckedDevices()),
           QStringLiteral("Не выбраны устройства для установки данных"),
           QStringLiteral("При установке данных возникла ошибка"));
}

// Needs nothing from the form but the ticks.
void TFormDustSetup::btnSetTimeClick() {
    Report(FSetup.WriteTime(CheckedDevices()),
           QStringLiteral("Не выбраны устройства для установки данных"),
           QStringLiteral("При установке данных возникла ошибка"));
}

// Takes the text as it stands in the editor, whether or not it has been saved.
void TFormDustSetup::btnSetAdTextClick() {
    Report(FSetup.WriteAdText(MemoAdText->toPlainText(), CheckedDevices()),
           QStringLiteral("Не выбраны устройства для установки данных"),
           QStringLiteral("При установке данных возникла ошибка"));
}

// Changes the address of the device chosen in the selector; ticks in the write list play no part.
// The checks run before the question, so the user is asked to confirm only an address that
// CheckNewAddress had no objection to.
void TFormDustSetup::btnSetAddrClick() {
    const int index = ComboBoxDevNumber->currentIndex();
    if (!CurrentDeviceFrame || index < 0) {
        FQuestions->Warning(QStringLiteral("Не выбрано устройство!"));
        return;
    }
    const int newAddr = SpinEditNewAddr->value();
    const QString wrong = TDustSetup::CheckNewAddress(index, newAddr);
    if (!wrong.isEmpty()) {
        FQuestions->Warning(wrong);
        return;
    }
    if (FQuestions->Confirm(
            QStringLiteral("Подтверждение"),
            "Вы хотите установить новый сетевой адрес выбранному устройству?\nБыло [" +
                QString::number(CurrentDeviceFrame->NetAddr) + "] станет [" +
                QString::number(newAddr) + "]")) {
        // Locked only after the user has answered. The refresh timer keeps firing while the
        // question is open and takes this same mutex, so holding it during the question would
        // stall the window.
        std::lock_guard lock(CurrentDeviceFrame->Mutex());
        CurrentDeviceFrame->SendNewAddr(quint8(newAddr));
    }
}

// Redraws the comparison of reported and configured values, then sends the next poll command. The
// labels show what the frame held before this tick's command.
void TFormDustSetup::TimerRefreshTimer() {
    TFrameDustDevice* f = CurrentDeviceFrame;
    if (!f) {
        return;
    }
    // Held until the end of the function, so all values come from one consistent state of the
    // frame and the command is sent under the same lock.
    std::lock_guard lock(f->Mutex());
    const bool isNew = f->IsNewPrice();
    QStringList prices;
    // The raw numbers are compared, not the formatted texts, so the colour does not depend on how
    // FormatMoney rounds.
    prices << Compared(QStringLiteral("Монета"), FormatMoney(f->DevPriceMoney),
                       f->DevPriceMoney == f->ConfigPriceMoney)
           << Compared(QStringLiteral("Купюра"), FormatMoney(f->DevPricePaper),
                       f->DevPricePaper == f->ConfigPricePaper)
           << Compared(QStringLiteral("POS"), FormatMoney(f->DevPriceTicket),
                       f->DevPriceTicket == f->ConfigPriceTicket);
    for (int i = 1; i <= 7; ++i) {
        prices << Compared("Сост. " + QString::number(i), FormatMoney(f->DevPriceState[size_t(i)]),
                           f->DevPriceState[size_t(i)] == f->ConfigPriceState[size_t(i)]);
    }
    LabelDevPrices->setText(prices.join("<br>"));
    QStringList settings;
    // The frame decides which settings are listed: per-minute prices with the display and payment
    // options, or only the credit and air times with a dash for the rest.
    if (isNew) {
        settings << Compared(QStringLiteral("Воздух"), FormatMoney(f->DevPriceAirNew),
                             f->DevPriceAirNew == f->ConfigPriceAirNew)
                 << Compared(QStringLiteral("Пылесос"), FormatMoney(f->DevPriceDustNew),
                             f->DevPriceDustNew == f->ConfigPriceDustNew)
                 << Compared(QStringLiteral("Режим 3"), FormatMoney(f->DevPriceMode3New),
                             f->DevPriceMode3New == f->ConfigPriceMode3New)
                 << Compared(QStringLiteral("Дисплей"),
                             f->DevDisplayType != 0 ? QStringLiteral("Инверс")
                                                    : QStringLiteral("Прямой"),
                             f->DevDisplayType == f->ConfigDisplayType)
                 << Compared(QStringLiteral("Часы"), OnOffText(f->DevDisplayClock),
                             f->DevDisplayClock == f->ConfigDisplayClock)
                 << Compared(QStringLiteral("Температура"), OnOffText(f->DevDisplayTemper),
                             f->DevDisplayTemper == f->ConfigDisplayTemper)
                 << Compared(QStringLiteral("Купюры"), OnOffText(f->DevPaperpriem),
                             f->DevPaperpriem == f->ConfigPaperpriem)
                 << Compared(QStringLiteral("POS"), OnOffText(f->DevTicketpriem),
                             f->DevTicketpriem == f->ConfigTicketpriem)
                 << Compared(QStringLiteral("Монеты"), OnOffText(f->DevMoneypriem),
                             f->DevMoneypriem == f->ConfigMoneypriem)
                 << Compared(QStringLiteral("Баланс"), OnOffText(f->DevReturnBalance),
                             f->DevReturnBalance == f->ConfigReturnBalance)
                 << Compared(QStringLiteral("Яркость"),
                             f->DevDisplayControl != 0 ? QStringLiteral("Автомат.")
                                                       : QStringLiteral("Ручное") + QString(" ") +
                                                             QString::number(f->DevDisplayBright),
                             f->DevDisplayControl == f->ConfigDisplayControl)
                 << Compared(QStringLiteral("Кредит"), QString::number(f->DevFreeCreditTime),
                             f->DevFreeCreditTime == f->ConfigFreeCreditTime)
                 << Compared(QStringLiteral("Пауза"), QString::number(f->DevFreePauseTime),
                             f->DevFreePauseTime == f->ConfigFreePauseTime)
                 << Compared(QStringLiteral("Задержка"), QString::number(f->DevWaitCredit),
                             f->DevWaitCredit == f->ConfigWaitCredit);
    } else {
        settings << Compared(QStringLiteral("Время кредита"), QString::number(f->DevCreditTime),
                             f->DevCreditTime == f->ConfigCreditTime)
                 << Compared(QStringLiteral("Воздух"), QString::number(f->DevPriceAir),
                             f->DevPriceAir == f->ConfigPriceAir)
                 << QStringLiteral("Цены за минуту и дисплей: -");
    }
    LabelDevSettings->setText(settings.join(", "));
    // Alternates between 1 and 0. Prepare resets it to 0, so the first tick after opening sends
    // 0x62, the second 0x64, and so on in turn.
    CurrentStep = CurrentStep == 1 ? 0 : 1;
    f->SendCommand(CurrentStep == 1 ? 0x62 : 0x64, 0);
}
