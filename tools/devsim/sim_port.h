#pragma once

#include <QString>
#include <QtGlobal>

// The simulator's end of a serial line: the controlling side of a fresh
// pseudo-terminal pair (the station opens the other side), or a real tty.
// Raw 8N1 bytes, no echo, no line editing.
class TSimPort {
public:
    TSimPort();
    ~TSimPort();
    TSimPort(const TSimPort&) = delete;
    TSimPort& operator=(const TSimPort&) = delete;

    // Creates a pseudo-terminal pair; `StationPath` names the side the
    // station opens.
    bool OpenPseudoTerminal(QString* AError);
    // Opens an existing serial device at `ABaudRate`.
    bool OpenDevice(const QString& APath, qint32 ABaudRate, QString* AError);
    void Close();

    QString StationPath() const { return FStationPath; }

    // Waits up to `ATimeoutMs` for bytes and reads at most `AMax` of them.
    // Returns the count, 0 when none came in time, -1 on error.
    int Read(quint8* ABuf, int AMax, int ATimeoutMs);
    bool Write(const quint8* AData, int ALen);

private:
    int FFd = -1;
    // Keeps the station side of a pseudo-terminal open, so that the line
    // survives the station closing and re-opening its port.
    int FStationFd = -1;
    QString FStationPath;
};
