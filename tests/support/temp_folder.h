#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh folder for one test, removed afterwards. `Path()` ends with the
// platform's separator, like the station's data folder.
class TTempFolder {
public:
    TTempFolder();

    QString Path() const;
    QString File(const QString& name) const;

private:
    QTemporaryDir FDir;
};
