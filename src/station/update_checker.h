#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>

// Downloads the update information page and reports the version it names.
// The page is only read as text; download errors are ignored.
class TUpdateChecker : public QObject {
    Q_OBJECT

public:
    explicit TUpdateChecker(QObject* parent = nullptr);

    void Check(const QUrl& pageUrl);

signals:
    // A non-empty page arrived: the message to show.
    void UpdateFound(const QString& message);
    // The check ended, with or without a message.
    void Finished();

private:
    QNetworkAccessManager FNetwork;
};
