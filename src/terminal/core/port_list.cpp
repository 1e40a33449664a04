/*
 * Collects the ports to offer, from the system's enumeration and the caller's paths, and
 * separately finds out which can be opened.
 */
#include "terminal/core/port_list.h"

#include "terminal/core/serial_driver.h"

#include <QSerialPortInfo>

QList<TPortListEntry> ListSerialPorts(const QStringList& extraPaths) {
    QList<TPortListEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString name = info.description().isEmpty() ? info.portName() : info.description();
        ports.append({info.systemLocation(), name, true});
    }
    for (const QString& path : extraPaths) {
        const bool listed =
            std::any_of(ports.begin(), ports.end(),
                        [&path](const TPortListEntry& e) { return e.Port == path; });
        // The search also covers paths appended earlier, so one given twice is listed once. A path
        // like /dev/pts/3 gets the name 3.
        if (!path.isEmpty() && !listed) {
            ports.append({path, path.section(QLatin1Char('/'), -1), true});
        }
    }
    return ports;
}

void ProbePorts(QList<TPortListEntry>& ports) {
    for (TPortListEntry& entry : ports) {
        entry.Busy = !ProbeSerialPort(entry.Port);
    }
}
