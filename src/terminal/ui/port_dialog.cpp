/*
 * Builds the port settings dialog and moves values between its widgets and a TPortPrm. Load fills
 * the widgets, Refusal judges what they hold, and Store writes them back if nothing is refused. OK
 * runs the same check through accept(), so a refused choice shows a warning and the dialog stays
 * open. The widgets themselves are the only state, and closing the dialog copies nothing: the
 * caller has to call Store.
 */
#include "terminal/ui/port_dialog.h"

#include "terminal/core/port_list.h"
#include "terminal/core/port_prm.h"
#include "terminal/ui/messenger.h"
#include "terminal/ui/port_list_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The match is exact and case-sensitive, so a name differing in case is added as a second entry. A
// rate of 250000, missing from the 13 built in, is appended and selected at index 13 instead of
// being lost.
void SelectText(QComboBox* combo, const QString& text) {
    int index = combo->findText(text);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

} // namespace

TfrmCommSettings::TfrmCommSettings(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Выбор и настройка порта"));
    // The widgets are created without a parent; adding them to the layouts and tabs below puts
    // them under the dialog, which then deletes them.
    cmbName = new QComboBox;
    cmbName->setEditable(true);
    for (const TPortListEntry& entry : ListSerialPorts()) {
        cmbName->addItem(entry.Port);
    }
    cmbBaudRate = new QComboBox;
    for (const int rate :
         {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600}) {
        cmbBaudRate->addItem(QString::number(rate));
    }
    cmbByteSize = new QComboBox;
    for (int bits = 4; bits <= 8; ++bits) {
        cmbByteSize->addItem(QString::number(bits));
    }
    cmbParity = new QComboBox;
    // The order matters: Load and Store use the list index itself as the parity value, so "Чет" is
    // 2. The stop bits work the same way, with "1.5" stored as 1 and "2" as 2.
    cmbParity->addItems({QStringLiteral("Нет"), QStringLiteral("Нечет"), QStringLiteral("Чет"),
                         QStringLiteral("Маркер (1)"), QStringLiteral("Пробел (0)")});
    cmbStopBits = new QComboBox;
    cmbStopBits->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});
    cmbControl = new QComboBox;
    cmbControl->addItem(QStringLiteral("Нет"));
    cmbControl->setEnabled(false);
    auto* browse = new QToolButton;
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(QStringLiteral("Обзор последовательных портов компьютера"));
    connect(browse, &QToolButton::clicked, this, &TfrmCommSettings::btnBrowseClick);

    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(cmbName, 1);
    nameRow->addWidget(browse);
    form->addRow(QStringLiteral("Имя:"), nameRow);
    form->addRow(QStringLiteral("Скорость бит/c:"), cmbBaudRate);
    form->addRow(QStringLiteral("Биты данных:"), cmbByteSize);
    form->addRow(QStringLiteral("Четность:"), cmbParity);
    form->addRow(QStringLiteral("Стоповые биты:"), cmbStopBits);
    form->addRow(QStringLiteral("Управление потоком:"), cmbControl);

    auto* extra = new QWidget;
    auto* extraLayout = new QVBoxLayout(extra);
    auto* start = new QGroupBox(QStringLiteral(" Состояние при старте "));
    auto* startLayout = new QVBoxLayout(start);
    chbRTS = new QCheckBox(QStringLiteral("RTS"));
    chbDTR = new QCheckBox(QStringLiteral("DTR"));
    chbNoChange = new QCheckBox(QStringLiteral("Не менять"));
    startLayout->addWidget(chbRTS);
    startLayout->addWidget(chbDTR);
    startLayout->addWidget(chbNoChange);
    extraLayout->addWidget(start);
    extraLayout->addStretch();
    // Disabling leaves the check marks as they are, so Store still writes the RTS and DTR choices
    // while "Не менять" is on.
    connect(chbNoChange, &QCheckBox::toggled, this, [this](bool on) {
        chbRTS->setEnabled(!on);
        chbDTR->setEnabled(!on);
    });

    auto* tabs = new QTabWidget;
    tabs->addTab(page, QStringLiteral("Параметры порта"));
    tabs->addTab(extra, QStringLiteral("Дополнительно"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmCommSettings::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

void TfrmCommSettings::SelectName(const QString& name) {
    SelectText(cmbName, name);
}

// Call this before showing the dialog for an existing port; otherwise the rate and data bits stand
// at their first entries, 110 and 4.
void TfrmCommSettings::Load(const TPortPrm& prm) {
    SelectText(cmbName, prm.Name());
    SelectText(cmbBaudRate, QString::number(prm.BaudRate()));
    SelectText(cmbByteSize, QString::number(prm.ByteSize()));
    // An index outside the list leaves nothing selected. Refusal then reads -1 and passes it on as
    // 255.
    cmbParity->setCurrentIndex(prm.Parity());
    cmbStopBits->setCurrentIndex(prm.StopBits());
    chbRTS->setChecked(prm.RTS());
    chbDTR->setChecked(prm.DTR());
    chbNoChange->setChecked(prm.NoRTSDTR());
    // toggled fires only when the state changes, so loading false into an unchecked box would not
    // run the handler. Setting the enabled state here does not depend on that.
    chbRTS->setEnabled(!prm.NoRTSDTR());
    chbDTR->setEnabled(!prm.NoRTSDTR());
}

QString TfrmCommSettings::Refusal() const {
    bool rateOk = false;
    bool bitsOk = false;
    const uint rate = cmbBaudRate->currentText().trimmed().toUInt(&rateOk);
    const uint bits = cmbByteSize->currentText().trimmed().toUInt(&bitsOk);
    if (cmbName->currentText().trimmed().isEmpty()) {
        return QStringLiteral("Не задано имя порта.");
    }
    // The limit must be tested before the cast to quint8 below, which would wrap: 264 would turn
    // into 8 and pass as a valid size.
    if (!rateOk || !bitsOk || bits > 255) {
        return QStringLiteral("Скорость и биты данных должны быть целыми числами.");
    }
    return UnsupportedLineSettings(rate, static_cast<quint8>(bits),
                                   static_cast<quint8>(cmbStopBits->currentIndex()),
                                   static_cast<quint8>(cmbParity->currentIndex()));
}

bool TfrmCommSettings::Store(TPortPrm& prm) const {
    if (!Refusal().isEmpty()) {
        return false;
    }
    // Refusal has already parsed these same trimmed texts, so the conversions need no checks of
    // their own. Nothing is set before that test, so a refused call leaves prm untouched.
    prm.SetName(cmbName->currentText().trimmed());
    prm.SetBaudRate(cmbBaudRate->currentText().trimmed().toUInt());
    prm.SetByteSize(static_cast<quint8>(cmbByteSize->currentText().trimmed().toUInt()));
    prm.SetParity(static_cast<quint8>(cmbParity->currentIndex()));
    prm.SetStopBits(static_cast<quint8>(cmbStopBits->currentIndex()));
    prm.SetRTS(chbRTS->isChecked());
    prm.SetDTR(chbDTR->isChecked());
    prm.SetNoRTSDTR(chbNoChange->isChecked());
    return true;
}

void TfrmCommSettings::accept() {
    const QString refused = Refusal();
    if (!refused.isEmpty()) {
        Messenger().Message(this, TMessenger::Warning, refused);
        return;
    }
    QDialog::accept();
}

void TfrmCommSettings::btnBrowseClick() {
    // The name now in the box goes along as an extra path, so a port typed by hand is handed to
    // the listing too.
    TfrmGetPorts list({cmbName->currentText().trimmed()}, this);
    // OK in the list without a chosen row also returns Accepted, with an empty port; the current
    // name is then kept.
    if (list.exec() == QDialog::Accepted && !list.SelectedPort().isEmpty()) {
        SelectName(list.SelectedPort());
    }
}
