#pragma once

#include <QTableWidgetItem>
#include <QVariant>

// A grid cell that sorts by a key of its own (times and sums by value, not
// by their text).
class TSmenaGridItem : public QTableWidgetItem {
public:
    TSmenaGridItem(const QString& AText, const QVariant& AKey) : QTableWidgetItem(AText) {
        setData(Qt::UserRole, AKey);
    }
    bool operator<(const QTableWidgetItem& AOther) const override {
        return QVariant::compare(data(Qt::UserRole), AOther.data(Qt::UserRole)) ==
               QPartialOrdering::Less;
    }
};
