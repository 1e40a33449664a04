/*
 * Serves the card table from its own array of cards, FCards. Text and Header produce the wording
 * of cells and headings for both the view, through data and headerData, and the export, through
 * AllRows, so the two cannot drift apart. SetCards and sort change the array inside a model reset.
 * A row number is therefore good only until the next of these calls, and a card has to be found
 * again with RowOfKey or RowOfNumber.
 */
#include "windows/cards/card_list_model.h"

#include "data/money.h"
#include "windows/cards/card_admin.h"

#include <algorithm>

namespace {

// The card's number text as stored (the search keeps it in `Memo`).
QString NumberText(const TRFIDCard& card) {
    // Display, RowOfNumber and sorting all take the number from here, so they agree on which of
    // the two fields counts.
    return card.Memo.isEmpty() ? QString::number(card.Number) : card.Memo;
}

} // namespace

void TCardListModel::SetCards(const TArrRFIDCard& ACards, bool AIndividualBonus) {
    // Both fields change inside one reset, because the bonus column's text depends on the flag as
    // well as on the cards.
    beginResetModel();
    FCards = ACards;
    FIndividualBonus = AIndividualBonus;
    endResetModel();
}

int TCardListModel::RowOfKey(int AKey) const {
    for (int row = 0; row < CardCount(); ++row) {
        // A linear scan in grid order; with duplicate keys the topmost row wins.
        if (FCards[row].DB_Id == AKey) {
            return row;
        }
    }
    return -1;
}

int TCardListModel::RowOfNumber(const QString& ANumber) const {
    for (int row = 0; row < CardCount(); ++row) {
        // Compared as text, so "007" does not find a card whose number text is "7".
        if (NumberText(FCards[row]) == ANumber) {
            return row;
        }
    }
    return -1;
}

QString TCardListModel::Header(int AColumn) {
    // The position in this list is the column number, so it has to follow TColumn entry by entry.
    // A new column needs a heading here, a case in Text and, if it is to be sortable, a case in
    // sort.
    static const QStringList headers{QString(),
                                     QStringLiteral("№"),
                                     QStringLiteral("Имя"),
                                     QStringLiteral("Сумма"),
                                     QStringLiteral("Дата пополнения"),
                                     QStringLiteral("Дата послед. использ."),
                                     QStringLiteral("Сумма послед. использ."),
                                     QStringLiteral("Актив"),
                                     QStringLiteral("Тип.исп"),
                                     QStringLiteral("Бонус %"),
                                     QStringLiteral("ID"),
                                     QStringLiteral("EMAIL"),
                                     QStringLiteral("PHONE"),
                                     QStringLiteral("SUMMA")};
    return AColumn >= 0 && AColumn < headers.size() ? headers[AColumn] : QString();
}

QString TCardListModel::Text(int ARow, int AColumn) const {
    // ARow is not checked here: callers must pass 0 to CardCount() - 1, as data and AllRows do.
    const TRFIDCard& card = FCards[ARow];
    switch (AColumn) {
    case colRow:
        // Taken from the position and not from the card, so the first row shows 1 whatever the
        // sorting.
        return QString::number(ARow + 1);
    case colNumber:
        return NumberText(card);
    case colName:
        return card.Name;
    case colSumma:
        return FormatMoneyNumber(card.Summa);
    case colUpdated:
        // A time of 0 stands for no date and leaves the cell blank.
        return card.UpdateTime == 0 ? QString()
                                    : date_time::ToQDateTime(card.UpdateTime)
                                          .toString(QStringLiteral("dd.MM.yy hh:mm"));
    case colActive:
        return card.IsActive == 1 ? QStringLiteral("V") : QString();
    case colKind:
        return TCardAdmin::UseTypeCaption(card.UseType);
    case colBonus:
        return FIndividualBonus ? QString::number(card.Bonus) : QStringLiteral("0");
    case colKey:
        return QString::number(card.DB_Id);
    case colEmail:
        return card.Email;
    case colPhone:
        return card.Phone;
    case colSummaPlain:
        return QString::number(card.Summa);
    default:
        return {};
    }
}

// Gives CardCount() + 1 lists in the current sort order, each with kColumnCount fields; with no
// cards only the header is left.
QList<QStringList> TCardListModel::AllRows() const {
    QList<QStringList> rows;
    QStringList header;
    for (int column = 0; column < kColumnCount; ++column) {
        header << Header(column);
    }
    rows << header;
    for (int row = 0; row < CardCount(); ++row) {
        QStringList fields;
        for (int column = 0; column < kColumnCount; ++column) {
            fields << Text(row, column);
        }
        rows << fields;
    }
    return rows;
}

int TCardListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table; a count here would
    // make it look like a tree.
    return parent.isValid() ? 0 : CardCount();
}

int TCardListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TCardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= CardCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return Text(index.row(), index.column());
    }
    if (role == Qt::TextAlignmentRole && (index.column() == colSumma || index.column() == colRow)) {
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TCardListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role == Qt::DisplayRole && orientation == Qt::Horizontal) {
        return Header(section);
    }
    return {};
}

void TCardListModel::sort(int column, Qt::SortOrder order) {
    // The running number belongs to the grid and not to a card, so there is nothing to sort by.
    // The same test turns away negative columns.
    if (column <= colRow || column >= kColumnCount) {
        return;
    }
    beginResetModel();
    // Keys keep their own type: the balance 9 comes before 10, although the shown texts would
    // order the other way round. Card numbers are compared as text, so there "10" comes before
    // "9".
    auto key = [this, column](const TRFIDCard& card) -> QVariant {
        switch (column) {
        case colSumma:
        case colSummaPlain:
            return card.Summa;
        case colUpdated:
            return card.UpdateTime;
        case colBonus:
            return card.Bonus;
        case colKey:
            return card.DB_Id;
        case colKind:
            return card.UseType;
        case colActive:
            return card.IsActive;
        case colNumber:
            return NumberText(card);
        case colName:
            return card.Name;
        case colEmail:
            return card.Email;
        case colPhone:
            return card.Phone;
        default:
            // Columns without a key compare as equal, and the stable sort then leaves the order as
            // it was.
            return QString();
        }
    };
    std::stable_sort(FCards.begin(), FCards.end(), [&](const TRFIDCard& a, const TRFIDCard& b) {
        const QVariant ka = key(a);
        const QVariant kb = key(b);
        const bool less = QVariant::compare(ka, kb) == QPartialOrdering::Less;
        // Descending order asks for "greater" and not for "not less": equal cards must give false
        // both ways, as std::stable_sort requires. Ties keep their earlier order in either
        // direction.
        const bool greater = QVariant::compare(ka, kb) == QPartialOrdering::Greater;
        return order == Qt::AscendingOrder ? less : greater;
    });
    endResetModel();
}
