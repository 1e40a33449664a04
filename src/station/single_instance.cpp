/*
 * Keeps a second process with the same key from running, by a lock file and a local socket that
 * are both named after a hash of the key. Acquire either takes the lock and starts listening, or
 * connects to the process that holds it and sends one word, on which that process emits
 * ActivateRequested.
 */
#include "station/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr char kActivate[] = "activate";
constexpr int kSocketTimeoutMs = 1000;

} // namespace

TSingleInstance::TSingleInstance(const QString& key, QObject* parent) : QObject(parent) {
    // Hashing makes a short name that fits a file and a socket, whatever characters the key
    // contains.
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    FServerName = QStringLiteral("vireska-") + QString::fromLatin1(hash);
    FLock = std::make_unique<QLockFile>(QDir::temp().filePath(FServerName + ".lock"));
    // Age never makes the lock stale; a lock left by a process that died is
    // recognised by its process id and taken over.
    FLock->setStaleLockTime(0);
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::Acquire() {
    if (!FLock->tryLock(0)) {
        NotifyRunningInstance();
        return false;
    }
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a crashed process can make listen fail; with the lock held, no running
    // instance should be using the name.
    QLocalServer::removeServer(FServerName);
    if (FServer->listen(FServerName)) {
        connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    }
    // The lock alone decides: if listening failed, this process still runs but cannot be called to
    // the front.
    return true;
}

bool TSingleInstance::NotifyRunningInstance() const {
    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (!socket.waitForConnected(kSocketTimeoutMs)) {
        return false;
    }
    socket.write(kActivate);
    socket.flush();
    const bool sent = socket.waitForBytesWritten(kSocketTimeoutMs);
    socket.disconnectFromServer();
    return sent;
}

void TSingleInstance::OnNewConnection() {
    // One signal may stand for several connections, so all that are pending are taken.
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one known word is understood; anything else is ignored.
            if (socket->readAll().startsWith(kActivate)) {
                emit ActivateRequested();
            }
        });
    }
}
