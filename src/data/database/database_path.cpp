#include "data/database/database_path.h"

#include <QRegularExpression>

bool IsServerDatabasePath(const QString& path) {
    static const QRegularExpression protocol(QStringLiteral("^(inet[46]?|wnet|xnet)://"),
                                             QRegularExpression::CaseInsensitiveOption);
    // A host name (two characters at least, no separators) before the colon.
    static const QRegularExpression host(QStringLiteral("^[^/\\\\:]{2,}(/[^/\\\\:]+)?:"));
    return protocol.match(path).hasMatch() || host.match(path).hasMatch();
}
