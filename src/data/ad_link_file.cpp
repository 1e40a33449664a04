/*
 * Keeps one line of text encrypted on disk. Write encodes, adds the line end and encrypts; Read
 * applies the same RC4 transform with the same key, which restores the text, and then decodes it.
 */
#include "data/ad_link_file.h"

#include "data/app_paths.h"
#include "data/cp1251.h"
#include "data/rc4_cipher.h"

#include <QFile>
#include <QSaveFile>

TAdLinkFile::TAdLinkFile(QString folder, QString passphrase)
    : FFolder(std::move(folder)), FPassphrase(std::move(passphrase)) {}

QString TAdLinkFile::FilePath() const {
    return JoinPath(FFolder, QStringLiteral("data.txt"));
}

QString TAdLinkFile::Read() const {
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const auto plain = Rc4Transform(AdLinkKey(FPassphrase), file.readAll());
    if (!plain) {
        return {};
    }
    QByteArray line = *plain;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        line.truncate(end);
    }
    // Cutting at the LF leaves the CR that Write put before it.
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return DecodeCp1251(line);
}

int TAdLinkFile::Write(const QString& link) const {
    if (link.isEmpty()) {
        return 0;
    }
    const auto encrypted = Rc4Transform(AdLinkKey(FPassphrase), EncodeCp1251(link) + "\r\n");
    if (!encrypted) {
        return -1;
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the previous link in
    // place.
    QSaveFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(*encrypted) != encrypted->size() ||
        !file.commit()) {
        return -1;
    }
    return 1;
}
