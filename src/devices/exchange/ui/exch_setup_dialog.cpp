/*
 * Builds and runs the dialog that edits the settings of the exchange terminals and sends them to
 * the devices. Prepare loads the configuration and calls SetDeviceCount, which rebuilds the device
 * lists and passes the first device to ShowDevice; that fills the fields, and ShownValues reads
 * them back. The buttons hand these values and the ticked rows to FSetup, and the outcome reaches
 * the operator through FQuestions. While the dialog is visible, a timer redraws the live state of
 * CurrentDeviceFrame and queues one of six query steps per tick.
 */
#include "devices/exchange/ui/exch_setup_dialog.h"

#include "bus/packet.h"
#include "data/config.h"
#include "data/money.h"
#include "devices/exchange/frame_ext_device.h"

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
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Upper limit of the credit time and of the money fields; ShownValues narrows the credit time and
// the six prices to quint16, whose largest value this is.
constexpr int kMaxWord = 0xFFFF;
// One colour takes four bits, hence 16 choices; ShownValues also uses this as the multiplier that
// moves the upper colour into the high half of the byte.
constexpr int kColorCount = 16;

const QString kLampOn = QStringLiteral("background: lime; border: 1px solid gray;");
const QString kLampOff = QStringLiteral("background: #c0c0c0; border: 1px solid gray;");

// Message box implementation of the questions the dialog asks. The button handlers talk to the
// TQuestions interface only, so how a message is presented can change without touching them.
class TMessageBoxQuestions : public TFormExchSetup::TQuestions {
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
    // Escape or closing the box counts as a refusal, because only an explicit Yes gives true.
    bool Confirm(const QString& ATitle, const QString& AText) override {
        return QMessageBox::question(FParent, ATitle, AText) == QMessageBox::Yes;
    }

private:
    QWidget* FParent;
};

// The index of an item is the value that ShownValues stores, so the order of AItems is part of the
// data format: inserting an item in the middle would change the meaning of saved settings.
QComboBox* Choice(QWidget* AParent, const QStringList& AItems) {
    auto* box = new QComboBox(AParent);
    box->addItems(AItems);
    return box;
}

QComboBox* OnOff(QWidget* AParent) {
    return Choice(AParent, {QStringLiteral("Откл"), QStringLiteral("Вкл")});
}

QComboBox* Colors(QWidget* AParent) {
    QStringList items;
    for (int i = 0; i < kColorCount; ++i) {
        items << QString::number(i);
    }
    return Choice(AParent, items);
}

QSpinBox* Spin(QWidget* AParent, int AMin, int AMax) {
    auto* spin = new QSpinBox(AParent);
    spin->setRange(AMin, AMax);
    return spin;
}

// Gives one line of rich text, black when the terminal's value equals the expected one and red
// when it differs. Name and text are escaped because the label interprets HTML, and a "<" or "&"
// in them would otherwise be taken as markup.
QString Compared(const TExchReported& AValue) {
    return AValue.Name.toHtmlEscaped() +
           ": <span style='color:" + (AValue.Equal ? "black" : "red") + "'>" +
           AValue.Text.toHtmlEscaped() + "</span>";
}

// Folds a stored number onto a two-item box: 0 selects the first item, anything else the second. A
// stored 2 is therefore shown as item 1 and comes back from ShownValues as 1.
int Index01(int AValue) {
    return AValue != 0 ? 1 : 0;
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. FSetup must get the
// lookup before FLookup takes it over by move, so keep FSetup declared ahead of FLookup.
TFormExchSetup::TFormExchSetup(TExchSetup::TFrameLookup ALookup, QWidget* AParent)
    : QDialog(AParent), FSetup(ALookup), FLookup(std::move(ALookup)),
      FBoxes(std::make_unique<TMessageBoxQuestions>(this)) {
    // FQuestions only points at the object; FBoxes owns it and has to live as long as the pointer
    // is used.
    FQuestions = FBoxes.get();
    setWindowTitle(QStringLiteral("Настройка разменных устройств"));

    // Left column: count, addresses, the shown terminal, the write list.
    auto* left = new QVBoxLayout;
    auto* countRow = new QFormLayout;
    spnDevicesCount = Spin(this, 0, kMaxExchangeCount);
    countRow->addRow(QStringLiteral("Количество разменников:"), spnDevicesCount);
    left->addLayout(countRow);
    left->addWidget(new QLabel(QStringLiteral("Настройки адресов:"), this));
    gridNetAddrs = new QTableWidget(0, 2, this);
    gridNetAddrs->setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Адрес")});
    gridNetAddrs->verticalHeader()->hide();
    gridNetAddrs->horizontalHeader()->setStretchLastSection(true);
    gridNetAddrs->setColumnWidth(0, 40);
    gridNetAddrs->setMaximumHeight(150);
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
    left->addStretch(1);

    // The page builders create the widgets that the connections below refer to, so they have to
    // run first. Filling the combo boxes there also raises no handler, as nothing is connected
    // yet.
    Pages = new QTabWidget(this);
    Pages->addTab(BuildSettingsPage(), QStringLiteral("Настройки и цены"));
    Pages->addTab(BuildPortsPage(), QStringLiteral("Состояние портов и адрес"));
    Pages->addTab(BuildMDBPage(), QStringLiteral("MDB"));

    auto* buttons = new QHBoxLayout;
    btnSetAll = new QPushButton(QStringLiteral("Установить все настройки"), this);
    btnSetAdText = new QPushButton(QStringLiteral("Установить текст"), this);
    btnSetTime = new QPushButton(QStringLiteral("Установить время"), this);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* button : {btnSetAll, btnSetAdText, btnSetTime}) {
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

    // FLoading is set while Prepare puts the configured count into the field. Without the check,
    // that assignment would rebuild the lists from here before Prepare has cleared the address
    // grid.
    connect(spnDevicesCount, &QSpinBox::valueChanged, this, [this](int ACount) {
        if (!FLoading) {
            SetDeviceCount(ACount);
        }
    });
    connect(ComboBoxDevNumber, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { ShowDevice(AIndex); });
    // Brightness can be edited only under manual control, which is item 0.
    connect(RadioGroupDisplayControl, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { SpinEditDisplayBright->setEnabled(AIndex == 0); });
    connect(CheckBoxMDB, &QCheckBox::toggled, this, [this] { ShowMDBEnabled(); });
    // The deduction amount is offered only with the "+/-" buttons, item 1. Hiding the row through
    // the form layout takes its label away together with the field.
    connect(ComboBoxSelectSumma, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { FMDBForm->setRowVisible(SpinEditMDBSummaDec, AIndex == 1); });
    connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
    // Closing this way also ends with Accepted, so Execute cannot tell it from a confirmed save.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnSetAll, &QPushButton::clicked, this, [this] { btnSetAllClick(); });
    connect(btnSetAdText, &QPushButton::clicked, this, [this] { btnSetAdTextClick(); });
    connect(btnSetTime, &QPushButton::clicked, this, [this] { btnSetTimeClick(); });
    connect(btnSetAddr, &QPushButton::clicked, this, [this] { btnSetAddrClick(); });
    connect(btnSetMDB, &QPushButton::clicked, this, [this] { btnSetMDBClick(); });
    connect(btnSendDisplayType, &QPushButton::clicked, this, [this] { btnSendDisplayTypeClick(); });
    connect(btnMDBSetup, &QPushButton::clicked, this, [this] { btnMDBSetupClick(); });
    FTimerRefresh.setInterval(kRefreshMs);
    connect(&FTimerRefresh, &QTimer::timeout, this, &TFormExchSetup::TimerRefreshTimer);
}

TFormExchSetup::~TFormExchSetup() = default;

QWidget* TFormExchSetup::BuildSettingsPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);

    auto* common = new QFormLayout;
    // Kept so that Prepare can hide the whole port row later, label included.
    FSettingsForm = common;
    EditCaption = new QLineEdit(page);
    common->addRow(QStringLiteral("Название"), EditCaption);
    MemoAdText = new QPlainTextEdit(page);
    MemoAdText->setMaximumHeight(50);
    common->addRow(QStringLiteral(" Рекламный текст "), MemoAdText);
    CheckBoxNotUse = new QCheckBox(QStringLiteral("Не использовать!"), page);
    common->addRow(CheckBoxNotUse);
    SpinEditCreditTime = Spin(page, 0, kMaxWord);
    common->addRow(QStringLiteral("Время кредита, сек"), SpinEditCreditTime);
    CheckBoxSpecRFID = new QCheckBox(QStringLiteral("Спец. обработка номера RFID-карты"), page);
    common->addRow(CheckBoxSpecRFID);
    SpinEditScreenRow = Spin(page, 0, 100);
    SpinEditScreenCol = Spin(page, 0, 100);
    auto* place = new QHBoxLayout;
    place->addWidget(new QLabel(QStringLiteral("Строка"), page));
    place->addWidget(SpinEditScreenRow);
    place->addWidget(new QLabel(QStringLiteral("Колонка"), page));
    place->addWidget(SpinEditScreenCol);
    common->addRow(QStringLiteral(" Положение на экране "), place);
    cmbComPort = new QComboBox(page);
    // Editable, so that a configured port which the computer does not list at the moment can still
    // be shown, kept and typed in.
    cmbComPort->setEditable(true);
    common->addRow(QStringLiteral("СОМ-порт:"), cmbComPort);
    grid->addLayout(common, 0, 0);

    GroupPrices = new QGroupBox(page);
    auto* prices = new QFormLayout(GroupPrices);
    // Adds one labelled amount field to the group. Decimals and limits are left to Prepare,
    // because they depend on the currency format at the time the dialog opens.
    const auto price = [&](const QString& ALabel) {
        auto* field = new QDoubleSpinBox(GroupPrices);
        prices->addRow(ALabel, field);
        return field;
    };
    SpinEditMoney1HoperPrice = price(QStringLiteral("Хопер жетонов"));
    SpinEditMoney2HoperPrice = price(QStringLiteral("Хопер монет"));
    SpinEditMoney3HoperPrice = price(QStringLiteral("Хопер карт"));
    SpinEditTicketPrice = price(QStringLiteral("POS-терминал"));
    SpinEditPaperPrice = price(QStringLiteral("Купюроприемник"));
    SpinEditMoneyPrice = price(QStringLiteral("Монетоприемник"));
    grid->addWidget(GroupPrices, 1, 0);

    auto* display = new QFormLayout;
    RadioGroupDisplay = Choice(page, {QStringLiteral("Прямой"), QStringLiteral("Инверсный")});
    display->addRow(QStringLiteral(" Тип дисплея "), RadioGroupDisplay);
    ComboBoxDisplayClock = OnOff(page);
    display->addRow(QStringLiteral("Кален. и часы на дисплее"), ComboBoxDisplayClock);
    ComboBoxDisplayTemper = OnOff(page);
    display->addRow(QStringLiteral("Температура на дисплее"), ComboBoxDisplayTemper);
    ComboBoxPaperpriem = OnOff(page);
    display->addRow(QStringLiteral("Купюроприемник"), ComboBoxPaperpriem);
    ComboBoxTicketpriem = OnOff(page);
    display->addRow(QStringLiteral("POS-терминал"), ComboBoxTicketpriem);
    ComboBoxMonetopriem = OnOff(page);
    display->addRow(QStringLiteral("Монетоприемник"), ComboBoxMonetopriem);
    ComboBoxReturnBalance = OnOff(page);
    display->addRow(QStringLiteral("Восстан.  баланса"), ComboBoxReturnBalance);
    RadioGroupDisplayControl = Choice(page, {QStringLiteral("Ручное"), QStringLiteral("Автомат.")});
    display->addRow(QStringLiteral(" Тип управления "), RadioGroupDisplayControl);
    // The limit matches the quint8 into which ShownValues narrows the brightness.
    SpinEditDisplayBright = Spin(page, 0, 255);
    display->addRow(QStringLiteral("Уровень яркости"), SpinEditDisplayBright);
    cmbColorAdU = Colors(page);
    cmbColorAdD = Colors(page);
    auto* adColor = new QHBoxLayout;
    adColor->addWidget(cmbColorAdU);
    adColor->addWidget(cmbColorAdD);
    display->addRow(QStringLiteral("Цвет рекламного текста (верхняя/нижняя)"), adColor);
    cmbColorClockU = Colors(page);
    cmbColorClockD = Colors(page);
    auto* clockColor = new QHBoxLayout;
    clockColor->addWidget(cmbColorClockU);
    clockColor->addWidget(cmbColorClockD);
    display->addRow(QStringLiteral("Цвет часов (дата/время)"), clockColor);
    grid->addLayout(display, 0, 1, 2, 1);

    auto* reported = new QGroupBox(QStringLiteral("Значения разменника"), page);
    auto* reportedLayout = new QVBoxLayout(reported);
    LabelReported = new QLabel(reported);
    // Set explicitly because the refresh joins the lines with "<br>" and colours them with span
    // tags.
    LabelReported->setTextFormat(Qt::RichText);
    LabelReported->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    LabelReported->setMinimumWidth(220);
    reportedLayout->addWidget(LabelReported);
    grid->addWidget(reported, 0, 2, 2, 1);
    return page;
}

QWidget* TFormExchSetup::BuildPortsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* lamps = new QGridLayout;
    lamps->setSpacing(3);
    static const char* const kRows[] = {"Порт F", "Порт K", "Порт A", "Порт С"};
    for (int row = 0; row < 4; ++row) {
        lamps->addWidget(new QLabel(QString::fromUtf8(kRows[row]), page), row, 0);
        for (int bit = 0; bit < 8; ++bit) {
            auto* lamp = new QLabel(page);
            lamp->setFixedSize(14, 14);
            lamp->setStyleSheet(kLampOff);
            // The column runs against the bit number: bit 7 goes to column 1, right after the row
            // name, and bit 0 to column 8. A value of 0x81 thus lights the two outer lamps.
            lamps->addWidget(lamp, row, 8 - bit);
            Lamps[size_t(row)][size_t(bit)] = lamp;
        }
    }
    // The lamps stay next to their row names.
    lamps->setColumnStretch(9, 1);
    layout->addLayout(lamps);
    FAddrGroup = new QGroupBox(QStringLiteral(" Установить адрес "), page);
    auto* addr = new QFormLayout(FAddrGroup);
    LabelCurrentAddr = new QLabel(FAddrGroup);
    SpinEditNewAddr = Spin(FAddrGroup, 0, 255);
    btnSetAddr = new QPushButton(QStringLiteral("Уст."), FAddrGroup);
    addr->addRow(QStringLiteral("Текущий адрес:"), LabelCurrentAddr);
    addr->addRow(QStringLiteral("Новый адрес:"), SpinEditNewAddr);
    addr->addRow(btnSetAddr);
    layout->addWidget(FAddrGroup);
    layout->addStretch(1);
    return page;
}

QWidget* TFormExchSetup::BuildMDBPage() {
    auto* page = new QWidget(this);
    auto* columns = new QHBoxLayout(page);
    auto* form = new QFormLayout;
    // Kept for showing and hiding the row of the deduction amount.
    FMDBForm = form;
    CheckBoxMDB = new QCheckBox(QStringLiteral("Протокол MDB"), page);
    form->addRow(CheckBoxMDB);
    SpinEditMDBSumma = new QDoubleSpinBox(page);
    form->addRow(QStringLiteral("Сумма добавления по безналу"), SpinEditMDBSumma);
    SpinEditMDBSummaDec = new QDoubleSpinBox(page);
    form->addRow(QStringLiteral("Сумма вычета по безналу"), SpinEditMDBSummaDec);
    static const char* const kPulse[] = {"Отключить монетник (pulse)", "Отключить купюрник (pulse)",
                                         "Отключить POS-терминал (pulse)"};
    // The position of a box in this array is its bit number in ConfigMDBPulseOff: 0 for the coin
    // acceptor, 1 for the bill acceptor, 2 for the POS terminal. ShowDevice and ShownValues both
    // rely on that order.
    for (int i = 0; i < 3; ++i) {
        CheckBoxMDBPulseOff[size_t(i)] = new QCheckBox(QString::fromUtf8(kPulse[i]), page);
        form->addRow(CheckBoxMDBPulseOff[size_t(i)]);
    }
    ComboBoxSelectSumma =
        Choice(page, {QStringLiteral("Фиксир. сумма"), QStringLiteral("Кнопки +/-")});
    form->addRow(QStringLiteral("Выбор суммы"), ComboBoxSelectSumma);
    ComboBoxDisplayType =
        Choice(page, {QStringLiteral("Черно-белый"), QStringLiteral("Цветной"),
                      QStringLiteral("ЖК-монитор"), QStringLiteral("HMI-монитор")});
    btnSendDisplayType = new QPushButton(QStringLiteral("Уст."), page);
    auto* displayRow = new QHBoxLayout;
    displayRow->addWidget(ComboBoxDisplayType, 1);
    displayRow->addWidget(btnSendDisplayType);
    form->addRow(QStringLiteral("Вид дисплея"), displayRow);
    ComboBoxTimeType =
        Choice(page, {QStringLiteral("С компьютера"), QStringLiteral("Внутренние часы")});
    form->addRow(QStringLiteral("Реальное время"), ComboBoxTimeType);
    btnSetMDB = new QPushButton(QStringLiteral("Уст. все MDB"), page);
    form->addRow(btnSetMDB);
    columns->addLayout(form, 1);

    auto* state = new QVBoxLayout;
    LabelMDBPOS = new QLabel(page);
    LabelMDBKupur = new QLabel(page);
    LabelMDBRazmen = new QLabel(page);
    LabelMDBKupurCount = new QLabel(page);
    LabelMDBSetup = new QLabel(page);
    btnMDBSetup = new QPushButton(QStringLiteral("Ручн."), page);
    // Stays disabled until a timer tick finds the MDB parameters received; until then
    // FMDBSetupRequest has not been matched to the terminal's current mode.
    btnMDBSetup->setEnabled(false);
    for (QLabel* label : {LabelMDBPOS, LabelMDBKupur, LabelMDBRazmen, LabelMDBKupurCount}) {
        state->addWidget(label);
    }
    auto* setupRow = new QHBoxLayout;
    setupRow->addWidget(LabelMDBSetup, 1);
    setupRow->addWidget(btnMDBSetup);
    state->addLayout(setupRow);
    state->addStretch(1);
    columns->addLayout(state, 1);
    return page;
}

// Field amounts and stored integers are converted only by this method and its counterpart below,
// both with the same FOneDecimal. Prepare must have set that flag before either is used.
qint32 TFormExchSetup::MoneyFromField(const QDoubleSpinBox* AField) const {
    return TExchSetup::StoredMoney(AField->value(), FOneDecimal);
}

void TFormExchSetup::MoneyToField(QDoubleSpinBox* AField, qint32 AValue) const {
    AField->setValue(TExchSetup::ShownMoney(AValue, FOneDecimal));
}

// Brings the dialog to the state of the current configuration and can be repeated before every
// showing. The money format comes before SetDeviceCount, because that call ends in ShowDevice,
// which converts the amounts and puts them into fields that must already have their limits.
void TFormExchSetup::Prepare() {
    FLoading = true;
    const auto config = Config.Snapshot();
    CurrentStep = 0;
    cmbComPort->clear();
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        cmbComPort->addItem(port.portName());
    }
    // The port matters only when several COM ports are in use, so otherwise the row is hidden; its
    // value is still loaded and read back.
    FSettingsForm->setRowVisible(cmbComPort, config->UseManyComPorts > 0);
    FOneDecimal = TExchSetup::OneDecimal();
    for (QDoubleSpinBox* field : {SpinEditMoney1HoperPrice, SpinEditMoney2HoperPrice,
                                  SpinEditMoney3HoperPrice, SpinEditTicketPrice, SpinEditPaperPrice,
                                  SpinEditMoneyPrice, SpinEditMDBSumma, SpinEditMDBSummaDec}) {
        // Decimals go before the range because QDoubleSpinBox rounds its limits to the decimals in
        // force. With one decimal the top is 65535 / 10 = 6553.5; set while the field still had no
        // decimals, it would be rounded to a whole number.
        field->setDecimals(FOneDecimal ? 1 : 0);
        field->setRange(0, FOneDecimal ? kMaxWord / 10.0 : kMaxWord);
    }
    GroupPrices->setTitle(QStringLiteral("Цены, ") + GetCurrencyCode());
    // A count outside the supported range is pulled to the nearest limit, so -1 in the
    // configuration gives an empty list.
    const int count = std::clamp(config->ExchangeCount, 0, kMaxExchangeCount);
    spnDevicesCount->setValue(count);
    // Dropping the rows discards addresses typed during an earlier showing. SetDeviceCount prefers
    // addresses already in the grid, so with rows left over it would ignore the configuration.
    gridNetAddrs->setRowCount(0);
    FLoading = false;
    // Called directly, as the count field's handler was suppressed above and setValue would not
    // signal an unchanged count anyway.
    SetDeviceCount(count);
    // Applies the mode chosen earlier again, now that the lists and fields have been refilled.
    SetAdminMode(FAdminMode);
    Pages->setCurrentIndex(0);
}

// Runs the dialog modally. True means it ended through accept, which both the close button and a
// confirmed save do; Escape or the window's own close button gives false.
bool TFormExchSetup::Execute() {
    Prepare();
    return exec() == QDialog::Accepted;
}

void TFormExchSetup::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Polling is tied to visibility, so a hidden dialog queues no queries. The first tick comes
    // one interval after showing.
    FTimerRefresh.start();
}

void TFormExchSetup::hideEvent(QHideEvent* AEvent) {
    FTimerRefresh.stop();
    QDialog::hideEvent(AEvent);
}

// Without admin mode the listed fields are locked, and the write list and the address group are
// hidden. The mode is remembered, because ShowMDBEnabled and the timer consult it later.
void TFormExchSetup::SetAdminMode(bool AIsAdminMode) {
    FAdminMode = AIsAdminMode;
    for (QWidget* widget : std::initializer_list<QWidget*>{
             spnDevicesCount, gridNetAddrs, SpinEditScreenRow, SpinEditScreenCol, SpinEditNewAddr,
             btnSetAddr, cmbComPort, CheckBoxNotUse, SpinEditCreditTime, ComboBoxReturnBalance,
             ComboBoxTicketpriem, ComboBoxPaperpriem, EditCaption, CheckBoxMDB, ComboBoxDisplayType,
             ComboBoxTimeType}) {
        widget->setEnabled(AIsAdminMode);
    }
    ListViewDevs->setVisible(AIsAdminMode);
    FLabelWriteList->setVisible(AIsAdminMode);
    FAddrGroup->setVisible(AIsAdminMode);
    // The MDB fields depend on the check box as well as on the mode, so they are not in the list
    // above and are worked out separately.
    ShowMDBEnabled();
}

// Derives the state of the MDB fields from the two conditions together: admin mode and the
// protocol switched on. It has to be called after a change of either one.
void TFormExchSetup::ShowMDBEnabled() {
    const bool mdb = FAdminMode && CheckBoxMDB->isChecked();
    SpinEditMDBSumma->setEnabled(mdb);
    SpinEditMDBSummaDec->setEnabled(mdb);
    for (QCheckBox* box : CheckBoxMDBPulseOff) {
        box->setEnabled(mdb);
    }
    ComboBoxSelectSumma->setEnabled(mdb);
}

// Rebuilds the address grid, the device selector and the write list for ACount devices, then shows
// the first device. Ticks in the write list are lost, and edits in the fields of the device shown
// before are replaced by its configuration.
void TFormExchSetup::SetDeviceCount(int ACount) {
    const auto config = Config.Snapshot();
    // Taken before the grid is resized, since shrinking deletes rows. Going from 3 devices to 2
    // and back to 3 keeps the first two typed addresses, while the third is read again from the
    // configuration or, if it has no entry there, from the default.
    const QList<int> shown = GridAddresses();
    gridNetAddrs->setRowCount(ACount);
    ListViewDevs->clear();
    // Clearing the box and adding its first item both change the current index; unblocked, each
    // would call ShowDevice in the middle of the rebuild.
    ComboBoxDevNumber->blockSignals(true);
    ComboBoxDevNumber->clear();
    for (int i = 0; i < ACount; ++i) {
        // A row already shown keeps what the operator typed.
        const int addr = i < shown.size()                   ? shown[i]
                         : i < int(config->ExchData.size()) ? config->ExchData[size_t(i)].NetAddr
                                                            : TExchSetup::DefaultAddress(i);
        // The table takes ownership of the items and deletes those they replace.
        gridNetAddrs->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
        // Only the enabled flag is left, which makes the number column read-only while the address
        // next to it can still be edited.
        gridNetAddrs->item(i, 0)->setFlags(Qt::ItemIsEnabled);
        gridNetAddrs->setItem(i, 1, new QTableWidgetItem(QString::number(addr)));
        const QString hex = " (0x" + bus::Hex2(quint8(addr)) + ")";
        ComboBoxDevNumber->addItem(QString::number(i + 1) + " разменник" + hex);
        // The list passed to the constructor takes the item in and owns it. Its row equals the
        // device index, which CheckedDevices depends on.
        auto* item = new QListWidgetItem(QString::number(i + 1) + hex, ListViewDevs);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    ComboBoxDevNumber->blockSignals(false);
    // The blocked additions have normally made item 0 current already, so this raises no signal,
    // and the device has to be shown by the explicit call that follows.
    ComboBoxDevNumber->setCurrentIndex(ACount > 0 ? 0 : -1);
    ShowDevice(ACount > 0 ? 0 : -1);
}

// Loads one device into the fields. Index -1 means no device: the frame is null and the fields
// show defaults. A device beyond the end of the configuration also gets defaults, together with
// the default address for its index.
void TFormExchSetup::ShowDevice(int AIndex) {
    const auto config = Config.Snapshot();
    // The lookup may give null for a device; the address button and the timer check for that
    // before they use the frame.
    CurrentDeviceFrame = AIndex >= 0 ? FLookup(AIndex) : nullptr;
    TExchDeviceData d = DefaultExchDeviceData();
    if (AIndex >= 0 && AIndex < int(config->ExchData.size())) {
        d = config->ExchData[size_t(AIndex)];
    } else if (AIndex >= 0) {
        d.NetAddr = quint8(TExchSetup::DefaultAddress(AIndex));
    }
    EditCaption->setText(d.Title);
    MemoAdText->setPlainText(d.ConfigAdText);
    CheckBoxNotUse->setChecked(d.NotUse == 1);
    MoneyToField(SpinEditMoney1HoperPrice, d.ConfigPriceMoney1Hoper);
    MoneyToField(SpinEditMoney2HoperPrice, d.ConfigPriceMoney2Hoper);
    MoneyToField(SpinEditMoney3HoperPrice, d.ConfigPriceMoney3Hoper);
    MoneyToField(SpinEditTicketPrice, d.ConfigPriceTicket);
    MoneyToField(SpinEditPaperPrice, d.ConfigPricePaper);
    MoneyToField(SpinEditMoneyPrice, d.ConfigPriceMoney);
    SpinEditCreditTime->setValue(d.ConfigCreditTime);
    RadioGroupDisplay->setCurrentIndex(Index01(d.ConfigDisplayType));
    ComboBoxDisplayClock->setCurrentIndex(Index01(d.ConfigDisplayClock));
    ComboBoxDisplayTemper->setCurrentIndex(Index01(d.ConfigDisplayTemper));
    ComboBoxPaperpriem->setCurrentIndex(Index01(d.ConfigPaperpriem));
    ComboBoxTicketpriem->setCurrentIndex(Index01(d.ConfigTicketpriem));
    ComboBoxMonetopriem->setCurrentIndex(Index01(d.ConfigMoneypriem));
    ComboBoxReturnBalance->setCurrentIndex(Index01(d.ConfigReturnBalance));
    RadioGroupDisplayControl->setCurrentIndex(Index01(d.ConfigDisplayControl));
    SpinEditDisplayBright->setValue(d.ConfigDisplayBright);
    // Set here as well, because the handler of the control box runs only when its index changes.
    // Two devices in a row with the same control type would otherwise leave the state to chance.
    // The deduction row and the MDB fields below are updated directly for the same reason.
    SpinEditDisplayBright->setEnabled(d.ConfigDisplayControl == 0);
    // A colour code is one byte: upper colour in the high, lower in the low
    // four bits.
    cmbColorAdU->setCurrentIndex(d.ConfigAdColor >> 4 & 0x0F);
    // The low four bits. A code of 0x2F selects 2 for the upper colour and 15 for the lower, and
    // ShownValues puts it together again as 2 * 16 + 15 = 47, which is 0x2F.
    cmbColorAdD->setCurrentIndex(d.ConfigAdColor & 0x0F);
    cmbColorClockU->setCurrentIndex(d.ConfigClockColor >> 4 & 0x0F);
    cmbColorClockD->setCurrentIndex(d.ConfigClockColor & 0x0F);
    CheckBoxSpecRFID->setChecked(d.ConfigSpecRFID == 1);
    SpinEditScreenRow->setValue(d.ScreenRow);
    SpinEditScreenCol->setValue(d.ScreenCol);
    cmbComPort->setCurrentText(d.COMPortName);
    CheckBoxMDB->setChecked(d.ConfigMDB != 0);
    MoneyToField(SpinEditMDBSumma, d.ConfigMDBSumma);
    MoneyToField(SpinEditMDBSummaDec, d.ConfigMDBSummaDec);
    for (int bit = 0; bit < 3; ++bit) {
        // The shift binds tighter than the mask, so this tests one bit at a time. A stored 5,
        // binary 101, ticks boxes 0 and 2 and leaves box 1 clear.
        CheckBoxMDBPulseOff[size_t(bit)]->setChecked((d.ConfigMDBPulseOff >> bit & 1) != 0);
    }
    ComboBoxSelectSumma->setCurrentIndex(Index01(d.ConfigMDBSelectSumma));
    FMDBForm->setRowVisible(SpinEditMDBSummaDec, d.ConfigMDBSelectSumma != 0);
    // The box has four items, so a stored type outside 0..3 is shown as the nearest one instead of
    // leaving the box without a selection.
    ComboBoxDisplayType->setCurrentIndex(std::clamp(d.ConfigScreenType, 0, 3));
    ComboBoxTimeType->setCurrentIndex(Index01(d.ConfigTimeType));
    // The address the running frame uses takes precedence over the configured one, which serves
    // only when there is no frame.
    const int addr = CurrentDeviceFrame ? CurrentDeviceFrame->NetAddr : d.NetAddr;
    LabelCurrentAddr->setText(QString::number(addr));
    SpinEditNewAddr->setValue(addr);
    ShowMDBEnabled();
}

// Collects the fields into a fresh record, the reverse of ShowDevice. NetAddr is not filled in:
// addresses come from the grid through GridAddresses, so callers must not take one from here.
TExchDeviceData TFormExchSetup::ShownValues() const {
    TExchDeviceData v;
    v.Title = EditCaption->text();
    v.ConfigAdText = MemoAdText->toPlainText();
    v.NotUse = CheckBoxNotUse->isChecked() ? 1 : 0;
    v.ConfigPriceMoney1Hoper = quint16(MoneyFromField(SpinEditMoney1HoperPrice));
    v.ConfigPriceMoney2Hoper = quint16(MoneyFromField(SpinEditMoney2HoperPrice));
    v.ConfigPriceMoney3Hoper = quint16(MoneyFromField(SpinEditMoney3HoperPrice));
    v.ConfigPriceTicket = quint16(MoneyFromField(SpinEditTicketPrice));
    v.ConfigPricePaper = quint16(MoneyFromField(SpinEditPaperPrice));
    v.ConfigPriceMoney = quint16(MoneyFromField(SpinEditMoneyPrice));
    v.ConfigCreditTime = quint16(SpinEditCreditTime->value());
    v.ConfigDisplayType = quint8(RadioGroupDisplay->currentIndex());
    v.ConfigDisplayClock = quint8(ComboBoxDisplayClock->currentIndex());
    v.ConfigDisplayTemper = quint8(ComboBoxDisplayTemper->currentIndex());
    v.ConfigPaperpriem = quint8(ComboBoxPaperpriem->currentIndex());
    v.ConfigTicketpriem = quint8(ComboBoxTicketpriem->currentIndex());
    v.ConfigMoneypriem = quint8(ComboBoxMonetopriem->currentIndex());
    v.ConfigReturnBalance = quint8(ComboBoxReturnBalance->currentIndex());
    v.ConfigDisplayControl = quint8(RadioGroupDisplayControl->currentIndex());
    v.ConfigDisplayBright = quint8(SpinEditDisplayBright->value());
    // Upper colour times 16 plus the lower one; with both indexes in 0..15 the result stays within
    // 0..255.
    v.ConfigAdColor = cmbColorAdU->currentIndex() * kColorCount + cmbColorAdD->currentIndex();
    v.ConfigClockColor =
        cmbColorClockU->currentIndex() * kColorCount + cmbColorClockD->currentIndex();
    v.ConfigSpecRFID = CheckBoxSpecRFID->isChecked() ? 1 : 0;
    v.ScreenRow = SpinEditScreenRow->value();
    v.ScreenCol = SpinEditScreenCol->value();
    v.COMPortName = cmbComPort->currentText();
    v.ConfigMDB = CheckBoxMDB->isChecked() ? 1 : 0;
    v.ConfigMDBSumma = MoneyFromField(SpinEditMDBSumma);
    v.ConfigMDBSummaDec = MoneyFromField(SpinEditMDBSummaDec);
    // The mask is built up from zero, one bit per ticked box: boxes 0 and 2 give 1 + 4 = 5.
    v.ConfigMDBPulseOff = 0;
    for (int bit = 0; bit < 3; ++bit) {
        if (CheckBoxMDBPulseOff[size_t(bit)]->isChecked()) {
            v.ConfigMDBPulseOff |= 1 << bit;
        }
    }
    v.ConfigMDBSelectSumma = ComboBoxSelectSumma->currentIndex();
    v.ConfigScreenType = ComboBoxDisplayType->currentIndex();
    v.ConfigTimeType = ComboBoxTimeType->currentIndex();
    return v;
}

// Returns one address per row, so an index in the result is a device index. The range is not
// checked here.
QList<int> TFormExchSetup::GridAddresses() const {
    QList<int> addresses;
    for (int row = 0; row < gridNetAddrs->rowCount(); ++row) {
        const QTableWidgetItem* item = gridNetAddrs->item(row, 1);
        // An empty cell or text that is not a whole number becomes 0, because toInt gives 0 on
        // failure; "12a" is therefore read as 0, not as 12. Spaces around the number are accepted.
        addresses.append(item ? item->text().trimmed().toInt() : 0);
    }
    return addresses;
}

// Gives the zero-based device indexes of the ticked rows, in ascending order; the row labels shown
// to the operator start from 1.
QList<int> TFormExchSetup::CheckedDevices() const {
    QList<int> checked;
    for (int row = 0; row < ListViewDevs->count(); ++row) {
        if (ListViewDevs->item(row)->checkState() == Qt::Checked) {
            checked.append(row);
        }
    }
    return checked;
}

// Common ending of the write buttons. The write has already run while the arguments were being
// evaluated, so FSetup's result text belongs to AResult here; keep other FSetup calls from coming
// in between.
void TFormExchSetup::Report(TExchSetup::TWriteResult AResult, const QString& ANothing,
                            const QString& AError) {
    const QString details = FSetup.ResultText();
    switch (AResult) {
    case TExchSetup::TWriteResult::NothingChecked:
        FQuestions->Warning(ANothing);
        break;
    case TExchSetup::TWriteResult::Written:
        FQuestions->Information(QStringLiteral("Данные переданы") +
                                (details.isEmpty() ? QString() : "\n" + details));
        break;
    case TExchSetup::TWriteResult::Failed:
        FQuestions->Error(AError + (details.isEmpty() ? QString() : "\n" + details));
        break;
    }
}

void TFormExchSetup::btnSaveClick() {
    // An empty string means the save succeeded. On an error the dialog stays open with everything
    // the operator has entered.
    const QString error =
        FSetup.Save(spnDevicesCount->value(), GridAddresses(), ComboBoxDevNumber->currentIndex(),
                    ShownValues(), CheckedDevices());
    if (!error.isEmpty()) {
        FQuestions->Error(error);
        return;
    }
    // Saving changes only the configuration, which the question points out. Answering No keeps the
    // dialog open so that the settings can be written to the devices next.
    if (FQuestions->Confirm(QStringLiteral("Данные сохранены, но не записаны в устройства!"),
                            QStringLiteral("Закрыть окно конфигурации?"))) {
        accept();
    }
}

void TFormExchSetup::btnSetAllClick() {
    Report(FSetup.WriteAll(GridAddresses(), ShownValues(), CheckedDevices()),
           QStringLiteral("Не выбраны посты для установки данных"),
           QStringLiteral("При установке новых даных возникла ошибка"));
}

// Asks first, and words the outcome itself instead of using Report: on success the data has only
// been placed in a buffer and is still to be transmitted, so "Данные переданы" would claim too
// much.
void TFormExchSetup::btnSetMDBClick() {
    if (!FQuestions->Confirm(QStringLiteral("Подтверждение"),
                             QStringLiteral("Вы хотите загрузить конфигурационные данные MDB?"))) {
        return;
    }
    const TExchSetup::TWriteResult result = FSetup.WriteMDB(ShownValues(), CheckedDevices());
    if (result == TExchSetup::TWriteResult::Failed) {
        FQuestions->Error(QStringLiteral("При установке данных возникла ошибка\n") +
                          FSetup.ResultText());
        return;
    }
    if (result == TExchSetup::TWriteResult::NothingChecked) {
        FQuestions->Warning(QStringLiteral("Не выбраны устройства для установки данных"));
        return;
    }
    FQuestions->Information(
        QStringLiteral("Данные записаны в буфер и будут в скором времени переданы"));
}

void TFormExchSetup::btnSendDisplayTypeClick() {
    Report(FSetup.WriteScreenType(ShownValues(), CheckedDevices()),
           QStringLiteral("Не выбраны устройства для установки данных"),
           QStringLiteral("При установке данных возникла ошибка"));
}

void TFormExchSetup::btnSetAdTextClick() {
    // Takes the text straight from the field, so the rest of the settings need not be collected
    // for this write.
    Report(FSetup.WriteAdText(MemoAdText->toPlainText(), CheckedDevices()),
           QStringLiteral("Не выбраны устройства для установки данных"),
           QStringLiteral("При установке данных возникла ошибка"));
}

void TFormExchSetup::btnSetTimeClick() {
    Report(FSetup.WriteTime(CheckedDevices()),
           QStringLiteral("Не выбраны устройства для установки данных"),
           QStringLiteral("При установке данных возникла ошибка"));
}

// Changes the address of the device shown, not of the ticked ones. The new address is checked
// first, and nothing is sent until the operator has confirmed the old and new values.
void TFormExchSetup::btnSetAddrClick() {
    const int index = ComboBoxDevNumber->currentIndex();
    if (!CurrentDeviceFrame || index < 0) {
        FQuestions->Warning(QStringLiteral("Не выбрано устройство!"));
        return;
    }
    const int newAddr = SpinEditNewAddr->value();
    // An empty string means the address is acceptable; otherwise it holds the reason to show.
    const QString wrong = TExchSetup::CheckNewAddress(index, newAddr);
    if (!wrong.isEmpty()) {
        FQuestions->Warning(wrong);
        return;
    }
    if (FQuestions->Confirm(
            QStringLiteral("Подтверждение"),
            "Вы хотите установить новый сетевой адрес выбранному устройству?\nБыло [" +
                QString::number(CurrentDeviceFrame->NetAddr) + "] станет [" +
                QString::number(newAddr) + "]")) {
        // The lock is taken only after the question is answered, so the frame's mutex is not held
        // while a message box waits for the operator.
        std::lock_guard lock(CurrentDeviceFrame->Mutex());
        CurrentDeviceFrame->SendNewAddr(quint8(newAddr));
    }
}

// Sends the request that the last timer tick prepared, so that it agrees with the caption the
// button had when it was pressed.
void TFormExchSetup::btnMDBSetupClick() {
    if (CurrentDeviceFrame) {
        std::lock_guard lock(CurrentDeviceFrame->Mutex());
        CurrentDeviceFrame->SendMDBSetup(FMDBSetupRequest, 1);
    }
}

// Redraws everything that comes from the live frame, then queues the next query. Without a frame
// it does nothing, and the step counter stays where it is.
void TFormExchSetup::TimerRefreshTimer() {
    TFrameExtDevice* f = CurrentDeviceFrame;
    if (!f) {
        return;
    }
    {
        // All frame fields are read under one lock, so the labels and lamps of a tick describe the
        // same moment. The lock ends with this block, before QueueStep is called.
        std::lock_guard lock(f->Mutex());
        QStringList lines;
        for (const TExchReported& value : TExchSetup::ReportedValues(*f)) {
            lines << Compared(value);
        }
        LabelReported->setText(lines.join("<br>"));
        for (int row = 0; row < 4; ++row) {
            for (int bit = 0; bit < 8; ++bit) {
                const bool on = (f->Ports[size_t(row)] >> bit & 1) != 0;
                Lamps[size_t(row)][size_t(bit)]->setStyleSheet(on ? kLampOn : kLampOff);
            }
        }
        // Builds the line for one reader, green when it is active and gray when not. It is shared
        // so that the POS terminal and the bill acceptor are presented alike.
        const auto reader = [](const QString& AName, bool AActive, int AMux, int ADot) {
            return "<span style='color:" + QString(AActive ? "green" : "gray") + "'>" + AName +
                   " Множитель: " + QString::number(AMux) +
                   " Дес. точка: " + QString::number(ADot) + "</span>";
        };
        LabelMDBPOS->setText(
            reader(QStringLiteral("POS-терминал."), f->IsMDBPOSActive, f->MDBPOSMux, f->MDBPOSDot));
        LabelMDBKupur->setText(reader(QStringLiteral("Купюроприемник."), f->IsMDBKupurActive,
                                      f->MDBKupurMux, f->MDBKupurDot));
        // The number of bills available for change is shown only for acceptor type 2.
        LabelMDBRazmen->setVisible(f->DevMDBKupurType == 2);
        LabelMDBRazmen->setText(QStringLiteral("Количество купюр для сдачи: ") +
                                QString::number(f->DevMDBKupurRazmenCount));
        LabelMDBKupurCount->setText(QStringLiteral("Количество купюр: ") +
                                    QString::number(f->DevMDBKupurCount));
        // While the terminal sets its readers up by itself the button asks
        // for the automatic setup, otherwise for the manual one.
        const bool automatic = f->DevMDBSetup == 0;
        // 0 is shown as automatic and 1 as manual; for any other value the mode is shown as
        // dashes.
        LabelMDBSetup->setText(QStringLiteral("Настройка MDB: ") +
                               (automatic             ? QStringLiteral("автомат.")
                                : f->DevMDBSetup == 1 ? QStringLiteral("ручн.")
                                                      : QStringLiteral("---")));
        btnMDBSetup->setText(automatic ? QStringLiteral("Автомат.") : QStringLiteral("Ручн."));
        // Stored together with the caption, for btnMDBSetupClick to send. A setup value other than
        // 0 gives request 0.
        FMDBSetupRequest = automatic ? 1 : 0;
        // Decided anew at each tick, so a change of admin mode or of the reception state reaches
        // the button at the next refresh at the latest.
        btnMDBSetup->setEnabled(FAdminMode && f->MDBParamsRx == 3);
    }
    // Advances before queueing: after Prepare has set 0, the ticks queue steps 1, 2, 3, 4, 5, 0
    // and then start over. Spreading the queries this way puts one step per tick in the queue, and
    // a full round takes six ticks. Choosing another device does not restart the round.
    CurrentStep = (CurrentStep + 1) % 6;
    TExchSetup::QueueStep(*f, CurrentStep);
}
