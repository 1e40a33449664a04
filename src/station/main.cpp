#include "data/app_paths.h"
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

    TFormMain window;
    window.show();
    return QApplication::exec();
}
