/*
 * Sends one error to the report file, to the dialog or to both, as the bits of flags choose. The
 * file block is written before the dialog is asked for, and the screen's properties are gathered
 * only for that block.
 */
#include "terminal/ui/error_reporter.h"

#include "terminal/core/error_report.h"
#include "terminal/ui/messenger.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

TSystemInfo SystemInfoWithScreen() {
    TSystemInfo info = CurrentSystemInfo();
    // Without a screen the fields keep what CurrentSystemInfo put there.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        info.ColorDepth = screen->depth();
        const int dpi = qRound(screen->logicalDotsPerInch());
        // Just two exact resolutions get a name: 96 gives SmallFont, 120 gives BigFont, and 144,
        // for example, gives an empty string.
        info.SystemFont = dpi == 96    ? QStringLiteral("SmallFont")
                          : dpi == 120 ? QStringLiteral("BigFont")
                                       : QString();
        info.VRefreshRate = qRound(screen->refreshRate());
        info.ScreenWidth = screen->size().width();
        info.ScreenHeight = screen->size().height();
    }
    return info;
}

} // namespace

void TErrorReporter::Report(const TErrorInfo& error, const QString& messageEx,
                            const QString& messageDebug, int flags, const QString& id,
                            QWidget* parent) const {
    if (flags & WriteFile) {
        AppendReportBlock(FReportPath,
                          MakeReportBlock(error, messageEx, messageDebug, id,
                                          SystemInfoWithScreen(), QDateTime::currentDateTime()));
    }
    if (flags & ShowDialog) {
        Messenger().ErrorDialog(parent, {messageEx, error, id, messageDebug});
    }
}
