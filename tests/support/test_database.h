#pragma once

#include <QString>

// Builds a real database file of schema version 0 at `path` the way the
// station's database is delivered (scripts/create-database over db/). The
// first call per process runs the script; later calls copy its result.
// Returns an empty text on success, else the error.
QString CreateBaseDatabase(const QString& path);
