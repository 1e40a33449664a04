#include "data/app_paths.h"
#include "data/config.h"
#include "data/local_time_zone.h"
#include "station/single_instance.h"
#include "station/station.h"
#include "station/termination_signals.h"
#include "station/ui/main_window.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <exception>

namespace {

// The program cannot work: says so in a box and gives the exit code. SIGTERM
// or Ctrl+C closes the box like its button.
int ShowStartFailure() {
    const QString text = QStringLiteral("Внутренняя ошибка или не найдена база данных программы!");
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Ошибка!"), text, QMessageBox::Ok);
    TTerminationSignals termination;
    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, &box,
                     &QMessageBox::reject);
    // Said only once SIGTERM closes the box: whoever reads it may end us.
    qCritical().noquote() << text;
    box.exec();
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    local_time_zone::KeepLoaded();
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
    QObject::connect(&instance, &TSingleInstance::ActivateRequested, &window,
                     &TFormMain::BringToFront);
    bool created = false;
    try {
        created = window.CreateDataModule(configNotes);
    } catch (const std::exception& error) {
        qCritical().noquote() << "Start-up failed:" << error.what();
    }
    if (!created) {
        return ShowStartFailure();
    }
    // Installed once the database is open: the embedded database engine sets
    // its own handlers for these signals when it loads, and it must not shut
    // its connections down before the station has written its stop event.
    TTerminationSignals termination;
    QObject::connect(&termination, &TTerminationSignals::TerminationRequested, &window,
                     &QWidget::close);
    window.show();
    return QApplication::exec();
}
