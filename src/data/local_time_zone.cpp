/*
 * On Linux, points TZ at the system's zone file unless TZ is already set.
 */
#include "data/local_time_zone.h"

#include <QByteArray>
#include <QtGlobal>

namespace local_time_zone {

void KeepLoaded() {
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    }
#endif
}

} // namespace local_time_zone
