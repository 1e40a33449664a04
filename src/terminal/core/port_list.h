#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One serial port of the computer as the port list shows it.
struct TPortListEntry {
    QString Port; // the path to open
    QString Name; // a readable name
    bool Busy = true;
};

// The system's serial ports, then every path of `extraPaths` that is not
// among them (so pseudo-terminals and ports typed by hand can be listed too).
// All are marked busy until probed.
QList<TPortListEntry> ListSerialPorts(const QStringList& extraPaths = {});

// Tries each port with an exclusive open that changes nothing on the port.
void ProbePorts(QList<TPortListEntry>& ports);
