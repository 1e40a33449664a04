/*
 * Builds error report blocks and keeps them in a text file of limited length. MakeReportBlock
 * turns error and system data into labelled lines; AppendReportBlock reads the old file, adds the
 * block, trims from the top and rewrites the whole file. TrimReportLines cuts at the empty line
 * that closes a block, so the block layout and the trimming must stay in step.
 */
#include "terminal/core/error_report.h"

#include "terminal/core/system_memory.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <QTextStream>

// OSPlatform, the font and the screen values keep their defaults here; the caller must set those
// it wants in the report.
TSystemInfo CurrentSystemInfo() {
    TSystemInfo info;
    info.Computer = QSysInfo::machineHostName();
    info.UserName = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
    info.ExeModule = QCoreApplication::applicationFilePath();
    info.CPUKind = QSysInfo::currentCpuArchitecture();
    info.CPUName = QStringLiteral("x") + QSysInfo::buildCpuArchitecture();
    const TMemoryStatus memory = QueryMemoryStatus();
    info.TotalPhys = memory.TotalPhys;
    info.AvailPhys = memory.AvailPhys;
    info.TotalPageFile = memory.TotalPageFile;
    info.AvailPageFile = memory.AvailPageFile;
    info.TotalVirtual = memory.TotalVirtual;
    info.AvailVirtual = memory.AvailVirtual;
    return info;
}

QString PointerText(quintptr address) {
    // Two digits per byte: with 8-byte pointers, 0x401000 becomes "0000000000401000".
    return QStringLiteral("%1")
        .arg(address, int(sizeof(void*) * 2), 16, QLatin1Char('0'))
        .toUpper();
}

QStringList MakeReportBlock(const TErrorInfo& error, const QString& messageEx,
                            const QString& messageDebug, const QString& id,
                            const TSystemInfo& system, const QDateTime& now) {
    const auto line = [](const char* label, const QString& value) {
        // The longest labels have 13 characters, so a space remains before the value. A longer
        // label isn't shortened and would run into it.
        return QString::fromLatin1(label).leftJustified(14, QLatin1Char(' ')) + value;
    };
    // Messages are trimmed because a line break at their end would come back from the file as an
    // empty line and end the block early. The empty last entry is the real end.
    return {line("ExceptClass", error.ClassName),
            line("ExceptAddr", PointerText(error.Address)),
            line("Computer", system.Computer),
            line("UserName", system.UserName),
            line("DateTime", now.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss:zzz"))),
            line("ID", id),
            line("Message", error.Message.trimmed()),
            line("MessageEx", messageEx.trimmed()),
            line("MessageDebug", messageDebug.trimmed()),
            line("ExeModule", system.ExeModule),
            line("OSPlatform", system.OSPlatform),
            line("CPUKind", system.CPUKind),
            line("CPUName", system.CPUName),
            line("TotalPhys", QString::number(system.TotalPhys)),
            line("AvailPhys", QString::number(system.AvailPhys)),
            line("TotalPageFile", QString::number(system.TotalPageFile)),
            line("AvailPageFile", QString::number(system.AvailPageFile)),
            line("TotalVirtual", QString::number(system.TotalVirtual)),
            line("AvailVirtual", QString::number(system.AvailVirtual)),
            line("ColorDepth", QString::number(system.ColorDepth)),
            line("SystemFont", system.SystemFont),
            line("VRefreshRate", QString::number(system.VRefreshRate)),
            line("Resolution",
                 QStringLiteral("%1x%2").arg(system.ScreenWidth).arg(system.ScreenHeight)),
            QString()};
}

void TrimReportLines(QStringList& lines, int maxLines) {
    while (lines.size() > maxLines) {
        // With limit 3, the lines a, "", "", b, "" have their first empty one at index 1; the loop
        // below moves end to 3, so b and its empty line remain.
        qsizetype end = lines.indexOf(QString());
        // Without an empty line there is no block boundary to cut at, so everything goes.
        if (end < 0) {
            lines.clear();
            return;
        }
        while (end < lines.size() && lines[end].isEmpty()) {
            ++end;
        }
        lines.remove(0, end);
    }
}

void AppendReportBlock(const QString& path, const QStringList& block, int maxLines) {
    QStringList lines;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&existing);
        while (!in.atEnd()) {
            lines << in.readLine();
        }
    }
    lines << block;
    // Trimming after adding makes the limit cover the new block too; a block longer than the limit
    // is itself removed.
    TrimReportLines(lines, maxLines);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return;
    }
    QTextStream out(&file);
    for (const QString& line : lines) {
        out << line << '\n';
    }
    // The text must reach the file before commit, which replaces the old report; a failed write
    // leaves that report in place.
    out.flush();
    file.commit();
}
