#include "data/app_paths.h"
#include "data/config.h"
#include "station/ui/main_window.h"
#include "station/single_instance.h"
#include "station/station.h"
#include "station/termination_signals.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Автомойка самообслуживания"));

    const TAppPaths paths =
        ResolveAppPaths(QApplication::applicationDirPath(), QApplication::arguments(),
                        qEnvironmentVariable(kDataDirEnv));
    QDir().mkpath(paths.DataFolder);

    TSingleInstance instance(paths.DataFolder);
    if (!instance.Acquire()) {
        return 0;
    }

    SetConfigPaths(paths);
    const QStringList configNotes =
        LoadConfig(Config->XMLConfigFilePath + Config->XMLConfigFileName);

    QApplication::setApplicationVersion(GetVersion());
    TFormMain window;
    QObject::connect(&instance, &TSingleInstance::ActivateRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.CreateDataModule(configNotes);
    // Installed once the database is open: the embedded database engine sets
    // its own handlers for these signals when it loads, and it must not shut
    // its connections down before the station has written its stop event.
    TTerminationSignals termination;
    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, &window,
                     &QWidget::close);
    window.show();
    return QApplication::exec();
}
