#pragma once

#include "data/clock.h"
#include "data/date_time.h"

#include <QDateTime>
#include <QVariant>
#include <limits>

// Conversions between column values and the program's values, shared by the
// data module's operations. A NULL column reads as 0 or the empty text.
namespace sql_values {

inline int Int(const QVariant& value) {
    const qint64 wide = value.toLongLong();
    if (wide > std::numeric_limits<int>::max()) {
        return std::numeric_limits<int>::max();
    }
    if (wide < std::numeric_limits<int>::min()) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(wide);
}

// Text of a VARCHAR or text BLOB column (a BLOB arrives as UTF-8 bytes).
inline QString Text(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray) {
        return QString::fromUtf8(value.toByteArray());
    }
    return value.toString();
}

inline TDateTime Time(const QVariant& value) {
    return value.isNull() ? 0 : date_time::FromQDateTime(value.toDateTime());
}

// A date-time value as a statement parameter.
inline QVariant Param(TDateTime value) {
    return date_time::ToQDateTime(value);
}

// The current time as a statement parameter.
inline QVariant Now() {
    return CurrentClock().Now();
}

} // namespace sql_values
