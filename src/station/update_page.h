#pragma once

#include <QMap>
#include <QString>

// Reads the update information page: for each line holding "META NAME" the
// name between the next pair of double quotes, and for the known names the
// text after CONTENT=" up to the next double quote. The page is only read as
// text, nothing in it is run.
QMap<QString, QString> ParseUpdatePage(const QString& page);

// The message shown for a non-empty page.
QString UpdateMessage(const QMap<QString, QString>& fields);
