#pragma once

#include "terminal/core/errors.h"

#include <QDateTime>
#include <QStringList>

// What the report says about the computer the program runs on.
struct TSystemInfo {
    QString Computer;
    QString UserName;
    QString ExeModule;
    QString OSPlatform = QStringLiteral("NT");
    QString CPUKind;
    QString CPUName;
    quint64 TotalPhys = 0;
    quint64 AvailPhys = 0;
    quint64 TotalPageFile = 0;
    quint64 AvailPageFile = 0;
    quint64 TotalVirtual = 0;
    quint64 AvailVirtual = 0;
    int ColorDepth = 0;
    QString SystemFont; // "SmallFont" at 96 dpi, "BigFont" at 120, else empty
    int VRefreshRate = 0;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
};

// The non-screen part of TSystemInfo of this computer.
TSystemInfo CurrentSystemInfo();

// The address of an exception as a pointer is written.
QString PointerText(quintptr address);

// One report block: a line per field (label padded to 14 characters), then
// an empty line.
QStringList MakeReportBlock(const TErrorInfo& error, const QString& messageEx,
                            const QString& messageDebug, const QString& id,
                            const TSystemInfo& system, const QDateTime& now);

// Removes the oldest blocks while the lines are more than `maxLines`. A block
// ends at its first empty line; the empty lines after it go with it.
void TrimReportLines(QStringList& lines, int maxLines);

// Appends the block to the report file, trimming it to `maxLines`. A failure
// to read or write the file is ignored: reporting an error must never fail.
void AppendReportBlock(const QString& path, const QStringList& block, int maxLines = 10000);
