#include "data/database/firebird_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void PrepareFirebirdEnvironment() {
#ifdef Q_OS_UNIX
    // The engine keeps its lock files in /tmp/firebird. That folder is
    // created for the first account that runs Firebird on the machine (a
    // server, or root) and is closed to others; then a folder of our own is
    // used. Processes sharing one database file must share the lock folder,
    // which holds as long as they run under the same account.
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) {
        return;
    }
    const QString standard = QStringLiteral("/tmp/firebird");
    const QFileInfo info(standard);
    if (!info.exists() ||
        (info.isDir() && access(standard.toLocal8Bit().constData(), R_OK | W_OK | X_OK) == 0)) {
        return;
    }
    const QString own = QDir::tempPath() + QStringLiteral("/firebird-") + QString::number(getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(own));
#endif
}
