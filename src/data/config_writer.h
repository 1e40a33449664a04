#pragma once

#include "data/config.h"

#include <QByteArray>
#include <QString>

// The whole "config.xml" for the record, in windows-1251: the declaration,
// the root "config" and its one child "data" with every setting as an
// attribute, one attribute a line.
QByteArray ConfigFileBytes(const TConfigData& config);

// Replaces the file with the record through a temporary file, so that a
// failure leaves the old file whole; the new file is readable by its owner
// only. A file whose owner may not write it is left alone. Returns false when
// the file was not replaced.
bool WriteConfigFile(const QString& path, const TConfigData& config);
