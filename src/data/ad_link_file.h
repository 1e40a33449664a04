#pragma once

#include <QString>

// The advertising link shown in the main window, kept RC4-encrypted in
// "data.txt" of the configuration folder. The plain text is one line in
// windows-1251 ending with CR LF; it only ever exists in memory.
class TAdLinkFile {
public:
    TAdLinkFile(QString folder, QString passphrase);

    // The first line of the decrypted file; empty when the file is missing or
    // unreadable.
    QString Read() const;

    // Stores the link. 0 when `link` is empty (nothing is written), 1 when the
    // file was written, -1 when writing failed.
    int Write(const QString& link) const;

    QString FilePath() const;

private:
    const QString FFolder;
    const QString FPassphrase;
};
