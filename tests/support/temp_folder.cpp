/*
 * Makes a uniquely named temporary folder and builds native paths to which names can be appended.
 */
#include "support/temp_folder.h"

#include <QDir>

TTempFolder::TTempFolder() : FDir(QDir::tempPath() + "/vireska-test-XXXXXX") {}

QString TTempFolder::Path() const {
    return QDir::toNativeSeparators(FDir.path() + "/");
}

QString TTempFolder::File(const QString& name) const {
    return Path() + name;
}
