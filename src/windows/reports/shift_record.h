#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A closed shift's record (the JSON text stored with it) as the shift report
// shows it.
struct TShiftRecordView {
    QString SummaNal = QStringLiteral("0");
    QString SummaBeznal = QStringLiteral("0");
    // One row per device of "dev_list", "ext_list" and "dust_list", in the
    // order the arrays stand in the text; the columns of the counter grid.
    QList<QStringList> DeviceRows;
};

namespace shift_record {

QStringList CounterHeaders();
// A record that cannot be read gives "0" sums and no rows.
TShiftRecordView Parse(const QString& AJson);

} // namespace shift_record
