/*
 * Fetches a page asynchronously and turns a non-empty one into an update message. Check only
 * starts the request; the rest happens in the reply's signals, and Finished comes last whether the
 * download succeeded or not.
 */
#include "station/update_checker.h"

#include "station/update_page.h"

#include <QNetworkReply>

namespace {

constexpr int kTimeoutMs = 15000;
// Update pages are small; anything larger is not one.
constexpr qint64 kMaxPageBytes = 1024 * 1024;

} // namespace

TUpdateChecker::TUpdateChecker(QObject* parent) : QObject(parent) {}

void TUpdateChecker::Check(const QUrl& pageUrl) {
    QNetworkRequest request(pageUrl);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = FNetwork.get(request);
    // Aborting makes the reply finish with an error, so an oversized page ends in the handler
    // below without a message.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxPageBytes) {
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // The reply is still emitting its signal here, so it is released later by the event loop.
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) {
            const QString page = QString::fromUtf8(reply->readAll());
            if (!page.isEmpty()) {
                emit UpdateFound(UpdateMessage(ParseUpdatePage(page)));
            }
        }
        emit Finished();
    });
}
