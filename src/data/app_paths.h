#pragma once

#include <QString>
#include <QStringList>

// Folders the station works in. `ProgramPath` is the folder of the program
// file; the data folder holds "config.xml", "database.fdb", "logs" and
// "backup". Both end with the platform's separator.
struct TAppPaths {
    QString ProgramPath;
    QString DataFolder;
};

// Environment variable naming the data folder when no option does.
inline constexpr const char* kDataDirEnv = "VIRESKA_DATA_DIR";

// Data folder from "--data-dir DIR" (or "--data-dir=DIR") in the arguments,
// else from the environment variable, else the program folder. Relative
// folders are taken from the current directory.
TAppPaths ResolveAppPaths(const QString& programDir, const QStringList& arguments,
                          const QString& environmentValue);

// Appends the platform's separator unless the path already ends with one.
QString WithTrailingSeparator(const QString& path);

// Joins a folder that ends with a separator and a relative name, using the
// platform's separator inside the name.
QString JoinPath(const QString& folder, const QString& name);
