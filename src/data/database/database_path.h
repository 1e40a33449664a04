#pragma once

#include <QString>

// True when the database name reaches a Firebird server ("host:/path",
// "host/port:path", "inet://host/path") rather than a local file. A drive
// letter ("C:\...") is a local path.
bool IsServerDatabasePath(const QString& path);
