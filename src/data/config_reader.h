#pragma once

#include "data/config.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Attributes of the "data" element, by name.
using TConfigAttributes = QHash<QString, QString>;

// Attributes of the first child of the root element when it is named "data";
// none when it has another name or there is none. Returns false (and no
// attributes) when the text is not well-formed XML.
bool ParseConfigXml(const QString& text, TConfigAttributes* attributes, QString* error);

// The record the attributes describe. A missing attribute gives its default;
// a number that cannot be read or does not fit its field gives its default and
// a line in `problems`; counts outside their range are clamped (with a line).
// Paths stay empty.
TConfigData ConfigFromAttributes(const TConfigAttributes& attributes, QStringList* problems);

struct TConfigReadResult {
    TConfigData Data;
    QStringList Problems;
};

// Reads "config.xml" (windows-1251). A missing file is created first as the
// empty skeleton; a file that cannot be read or parsed gives every default.
TConfigReadResult ReadConfigFile(const QString& path);

// The three lines of a new, empty configuration file.
QByteArray ConfigSkeleton();
