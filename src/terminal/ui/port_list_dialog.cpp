/*
 * Shows the serial ports in a three-column tree and keeps the one the user picks. The constructor
 * and the refresh button share btnRefreshClick, which lists and probes the ports and rebuilds the
 * rows. The rows hold the only copy of that result, so accept() reads the port and its status back
 * from the cell texts.
 */
#include "terminal/ui/port_list_dialog.h"

#include "terminal/ui/messenger.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// accept() compares the status cell with this text, so rows must be filled from the same constant.
const QString kBusy = QStringLiteral("занят");
const QString kFree = QStringLiteral("доступен");

} // namespace

TfrmGetPorts::TfrmGetPorts(const QStringList& extraPaths, QWidget* parent)
    : QDialog(parent), FExtraPaths(extraPaths) {
    setWindowTitle(QStringLiteral("Последовательные порты компьютера"));
    FList = new QTreeWidget;
    FList->setRootIsDecorated(false);
    FList->setHeaderLabels(
        {QStringLiteral("Порт"), QStringLiteral("Название"), QStringLiteral("Статус")});
    // The signal's arguments are dropped; accept() uses the current row, which the click has
    // already set.
    connect(FList, &QTreeWidget::itemDoubleClicked, this, &TfrmGetPorts::accept);

    auto* buttons = new QDialogButtonBox;
    // ActionRole emits neither accepted nor rejected, so refreshing leaves the dialog open.
    QPushButton* refresh =
        buttons->addButton(QStringLiteral("Обновить"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(refresh, &QPushButton::clicked, this, &TfrmGetPorts::btnRefreshClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmGetPorts::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FList);
    layout->addWidget(buttons);
    resize(460, 300);
    btnRefreshClick();
}

void TfrmGetPorts::btnRefreshClick() {
    QList<TPortListEntry> ports = ListSerialPorts(FExtraPaths);
    ProbePorts(ports);
    // This deletes the old items, so a refresh also drops the user's choice.
    FList->clear();
    for (const TPortListEntry& entry : ports) {
        auto* item =
            new QTreeWidgetItem(FList, {entry.Port, entry.Name, entry.Busy ? kBusy : kFree});
        item->setIcon(2, style()->standardIcon(entry.Busy ? QStyle::SP_DialogCancelButton
                                                          : QStyle::SP_DialogApplyButton));
    }
}

int TfrmGetPorts::PortCount() const {
    return FList->topLevelItemCount();
}

// The row must be from 0 to PortCount() - 1: outside that, topLevelItem returns null and is
// dereferenced here.
QString TfrmGetPorts::PortStatus(int row) const {
    return FList->topLevelItem(row)->text(2);
}

void TfrmGetPorts::SelectRow(int row) {
    FList->setCurrentItem(FList->topLevelItem(row));
}

// A busy port brings a warning but is still taken. With no current row the dialog closes as
// accepted and FSelected keeps its earlier value.
void TfrmGetPorts::accept() {
    const QTreeWidgetItem* item = FList->currentItem();
    if (item != nullptr) {
        if (item->text(2) == kBusy) {
            Messenger().Message(
                this, TMessenger::Warning,
                QStringLiteral("Выбран порт, который используется другим приложением!"));
        }
        FSelected = item->text(0);
    }
    QDialog::accept();
}
