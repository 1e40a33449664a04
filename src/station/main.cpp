#include "data/app_paths.h"
#include "data/config.h"
#include "station/main_window.h"
#include "station/single_instance.h"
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
    LoadConfig(Config->XMLConfigFilePath + Config->XMLConfigFileName);

    TFormMain window;
    QObject::connect(&instance, &TSingleInstance::ActivateRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    TTerminationSignals termination;
    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, &window,
                     &QWidget::close);
    window.show();
    return QApplication::exec();
}
