#include "data/app_paths.h"
#include "data/config.h"
#include "station/main_window.h"

#include <QApplication>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Автомойка самообслуживания"));

    const TAppPaths paths =
        ResolveAppPaths(QApplication::applicationDirPath(), QApplication::arguments(),
                        qEnvironmentVariable(kDataDirEnv));
    QDir().mkpath(paths.DataFolder);
    SetConfigPaths(paths);
    LoadConfig(Config->XMLConfigFilePath + Config->XMLConfigFileName);

    TFormMain window;
    window.show();
    return QApplication::exec();
}
