/*
 * Shows one card's current data and its logged operations in a modal dialog, and exports the table
 * as CSV. Load reads the card by key and its log by number, lets card_history::Build turn the log
 * entries into rows, and puts them in FModel, which the grid displays. The save button reads back
 * from that same model, so the file holds what the table shows. Execute is Load followed by the
 * modal loop.
 */
#include "windows/card_info_window.h"

#include "data/database/data_block.h"
#include "data/money.h"
#include "windows/cards/card_history.h"
#include "windows/cards/csv_text.h"
#include "windows/window_messages.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

// FBoxes is declared before FMessages in the class, and members are initialised in that order, so
// FBoxes.get() is already valid when FMessages takes it. Swapping the two declarations would break
// this. The widgets are owned by the dialog through Qt parenting, while FModel is a member that
// the view only refers to.
TFormCardInfo::TFormCardInfo(TDataBlock& ADataBlock, QWidget* AParent)
    : QDialog(AParent), FData(ADataBlock), FBoxes(std::make_unique<TWindowMessageBoxes>(this)),
      FMessages(FBoxes.get()) {
    setWindowTitle(QStringLiteral("Иформация по RFID-карте"));
    resize(760, 520);
    LabelNumber = new QLabel(this);
    LabelSummaCaption = new QLabel(QStringLiteral("Остаток:"), this);
    LabelSumma = new QLabel(this);
    LabelName = new QLabel(this);
    LabelState = new QLabel(this);
    for (QLabel* label : {LabelNumber, LabelSumma, LabelName, LabelState}) {
        label->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; }"));
    }
    auto* head = new QGridLayout;
    head->addWidget(new QLabel(QStringLiteral("Номер карты:"), this), 0, 0);
    head->addWidget(LabelNumber, 0, 1);
    head->addWidget(LabelSummaCaption, 0, 2);
    head->addWidget(LabelSumma, 0, 3);
    head->addWidget(new QLabel(QStringLiteral("Владелец:"), this), 1, 0);
    head->addWidget(LabelName, 1, 1);
    head->addWidget(new QLabel(QStringLiteral("Состояние:"), this), 1, 2);
    head->addWidget(LabelState, 1, 3);
    head->setColumnStretch(1, 1);
    head->setColumnStretch(3, 1);

    gridInfo = new QTableView(this);
    gridInfo->setModel(&FModel);
    gridInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridInfo->verticalHeader()->hide();
    gridInfo->horizontalHeader()->setStretchLastSection(false);

    btnSave = new QPushButton(QStringLiteral("Сохранить в файл"), this);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(gridInfo, 1);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TFormCardInfo::btnSaveClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here rather than in the header because unique_ptr needs the complete TWindowMessageBoxes
// type to delete it, and the header only forward-declares that type.
TFormCardInfo::~TFormCardInfo() = default;

// Null goes back to the dialog's own message boxes. A passed object is not owned and must stay
// alive while the dialog can use it.
void TFormCardInfo::SetMessages(TWindowMessages* AMessages) {
    FMessages = AMessages ? AMessages : FBoxes.get();
}

bool TFormCardInfo::Load(int ACardID, const QString& ACardNumber) {
    if (ACardID == 0 || ACardNumber.isEmpty()) {
        return false;
    }
    LabelNumber->setText(QLatin1Char(' ') + ACardNumber + QLatin1Char(' '));
    TRFIDCard card;
    const bool found = FData.FindRFIDCardByID(ACardID, card) != 0;
    // Stays -1 when the card is not in the table. The history is still built then, because the log
    // is searched by number and not by key.
    int useType = -1;
    if (found) {
        useType = card.UseType;
        // The kind selects what the second field means: a client card shows its balance as money,
        // a bonus card its bonus as a percentage.
        if (card.UseType == cutClient || card.UseType == cutBonus) {
            if (card.UseType == cutClient) {
                LabelSummaCaption->setText(QStringLiteral("Остаток:"));
                LabelSumma->setText(QLatin1Char(' ') + FormatMoney(card.Summa) + QLatin1Char(' '));
            } else {
                LabelSummaCaption->setText(QStringLiteral("Бонус:"));
                LabelSumma->setText(QLatin1Char(' ') + QString::number(card.Bonus) +
                                    QStringLiteral(" % "));
            }
            LabelName->setText(QLatin1Char(' ') + card.Name + QLatin1Char(' '));
            LabelState->setText(card.IsActive > 0 ? QStringLiteral(" Активна ")
                                                  : QStringLiteral(" Блокирована "));
        }
    }
    const std::optional<TLogEntries> entries = FData.GetRFIDCardLogDB(ACardNumber);
    // A missing log result is treated as an empty list, so the table then has headers and no log
    // entries to show.
    const QList<TCardHistoryRow> rows =
        card_history::Build(entries.value_or(TLogEntries{}), useType);
    // clear() also drops the headers and columns, so the labels have to be set again on each load.
    FModel.clear();
    FModel.setHorizontalHeaderLabels({QString(), QStringLiteral("Время"),
                                      QStringLiteral("Операция"), QStringLiteral("Сумма"),
                                      QStringLiteral("Было"), QStringLiteral("Стало")});
    int n = 0;
    for (const TCardHistoryRow& row : rows) {
        QList<QStandardItem*> items;
        for (const QString& text :
             {QString::number(++n), row.Time, row.Operation, row.Summa, row.Was, row.Became}) {
            items << new QStandardItem(text);
        }
        // The model takes ownership of the items. Every row gets six of them, which lets the
        // export call item() for any cell without a null check.
        FModel.appendRow(items);
    }
    // Widths are applied after the model is refilled, since clear() removed the columns they
    // belong to. The array must keep one entry for each of the six columns.
    const int widths[] = {40, 100, 330, 90, 90, 90};
    for (int column = 0; column < 6; ++column) {
        gridInfo->setColumnWidth(column, widths[column]);
    }
    return true;
}

// Blocks until the dialog is closed. True means that the card was shown, not that anything was
// saved.
bool TFormCardInfo::Execute(int ACardID, const QString& ACardNumber) {
    if (!Load(ACardID, ACardNumber)) {
        return false;
    }
    exec();
    return true;
}

void TFormCardInfo::btnSaveClick() {
    const QString path =
        FMessages->SaveFileName(QStringLiteral("Выберите файл для сохранения"),
                                QStringLiteral("Файлы CSV (*.csv);;Все файлы (*.*)"));
    // An empty path means that no file was chosen, so nothing is written or reported.
    if (path.isEmpty()) {
        return;
    }
    QList<QStringList> rows;
    QStringList header;
    for (int column = 0; column < FModel.columnCount(); ++column) {
        header << FModel.headerData(column, Qt::Horizontal).toString();
    }
    rows << header;
    for (int row = 0; row < FModel.rowCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < FModel.columnCount(); ++column) {
            fields << FModel.item(row, column)->text();
        }
        rows << fields;
    }
    QFile file(path);
    // Opening and writing share one error branch: if open fails, the write is not attempted, and
    // errorString() describes whichever step failed. The file is opened without the Text flag, so
    // the bytes from csv_text go out with their line endings unchanged.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(csv_text::FileBytes(rows)) < 0) {
        FMessages->Error(QStringLiteral("Файл не сохранен: ") + file.errorString());
        return;
    }
    FMessages->Information(QStringLiteral("Файл сохранен"));
}
