#pragma once

#include "data/rfid_card.h"

#include <QAbstractTableModel>
#include <QStringList>

// The card list's grid: one row per card, the running number first and the
// four hidden columns (key, e-mail, phone, balance as a plain integer) last.
// Sorting by a column keeps the running numbers in grid order.
class TCardListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn : int {
        colRow = 0,
        colNumber,
        colName,
        colSumma,
        colUpdated,
        colLastUse,
        colLastUseSumma,
        colActive,
        colKind,
        colBonus,
        colKey,
        colEmail,
        colPhone,
        colSummaPlain,
        kColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    void SetCards(const TArrRFIDCard& ACards, bool AIndividualBonus);
    const TRFIDCard& Card(int ARow) const { return FCards[ARow]; }
    int CardCount() const { return static_cast<int>(FCards.size()); }
    // The row of the card with that key, or -1.
    int RowOfKey(int AKey) const;
    // The row whose number text equals `ANumber`, or -1.
    int RowOfNumber(const QString& ANumber) const;
    // The text of a cell as shown (and as exported).
    QString Text(int ARow, int AColumn) const;
    // Header and every row as text, all columns: the file export.
    QList<QStringList> AllRows() const;
    static QString Header(int AColumn);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    TArrRFIDCard FCards;
    bool FIndividualBonus = false;
};
