/*
 * Works out the station's folders and joins paths below them. ResolveAppPaths takes the first
 * non-empty source for the data folder and makes it absolute with a trailing separator.
 */
#include "data/app_paths.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString ArgumentValue(const QStringList& arguments, const QString& option) {
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // An option standing last has no value and gives an empty result, so the environment value
        // is tried next.
        if (arg == option && i + 1 < arguments.size()) {
            return arguments[i + 1];
        }
        // The equals sign belongs to the match, so "--data-dirs=x" is not taken for "--data-dir".
        if (arg.startsWith(option + '=')) {
            return arg.mid(option.size() + 1);
        }
    }
    return {};
}

} // namespace

QString WithTrailingSeparator(const QString& path) {
    QString native = QDir::toNativeSeparators(path);
    // Tested after the conversion, so "C:/data/" gets no second separator on Windows.
    if (!native.endsWith(QDir::separator())) {
        native += QDir::separator();
    }
    return native;
}

QString JoinPath(const QString& folder, const QString& name) {
    return WithTrailingSeparator(folder) + QDir::toNativeSeparators(name);
}

TAppPaths ResolveAppPaths(const QString& programDir, const QStringList& arguments,
                          const QString& environmentValue) {
    TAppPaths paths;
    paths.ProgramPath = WithTrailingSeparator(QFileInfo(programDir).absoluteFilePath());
    QString data = ArgumentValue(arguments, QStringLiteral("--data-dir"));
    if (data.isEmpty()) {
        data = environmentValue;
    }
    paths.DataFolder = data.isEmpty() ? paths.ProgramPath
                                      : WithTrailingSeparator(QFileInfo(data).absoluteFilePath());
    return paths;
}
