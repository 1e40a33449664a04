/*
 * Runs a Python mail server script as a child process and reads back what it stored. The
 * constructor starts the process and waits for one line on its standard output that tells the
 * port. After that the folder is the only link between the two sides, since Messages and Logins
 * read its files afresh on every call. The destructor ends the process.
 */
#include "smtp_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTcpServer>

namespace {

QString Python() {
    // The distribution's interpreter, which the package manager gave the
    // mail server module.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStringLiteral("python3");
}

} // namespace

TSmtpPeer::TSmtpPeer(const QString& AFolder, TMode AMode, const QString& ACertFile,
                     const QString& AKeyFile, const QString& AUser, const QString& APassword)
    : FFolder(AFolder) {
    QDir().mkpath(FFolder);
    const char* mode = AMode == TMode::Plain ? "plain" : AMode == TMode::Tls ? "tls" : "starttls";
    QStringList arguments{QStringLiteral(SMTP_PEER_SCRIPT),
                          QStringLiteral("--folder"),
                          FFolder,
                          QStringLiteral("--mode"),
                          QString::fromLatin1(mode),
                          QStringLiteral("--user"),
                          AUser,
                          QStringLiteral("--password"),
                          APassword};
    if (AMode != TMode::Plain) {
        arguments << QStringLiteral("--cert") << ACertFile << QStringLiteral("--key") << AKeyFile;
    }
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(Python(), arguments);
    if (!FProcess.waitForStarted(10000)) {
        return;
    }
    // Output can arrive in pieces, so the loop goes on until a whole line is there. The 20 s limit
    // is for each wait, and a process that exits ends the loop too.
    while (FProcess.state() == QProcess::Running && !FProcess.canReadLine()) {
        if (!FProcess.waitForReadyRead(20000)) {
            break;
        }
    }
    const QByteArray line = FProcess.readLine().trimmed();
    // "PORT 2525" gives 2525. With another line, or none, FPort stays 0.
    if (line.startsWith("PORT ")) {
        FPort = line.mid(5).toInt();
    }
}

TSmtpPeer::~TSmtpPeer() {
    if (FProcess.state() != QProcess::NotRunning) {
        // The end of its input comes first, with 10 s to exit; kill is for a process still running
        // then.
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(10000)) {
            FProcess.kill();
            FProcess.waitForFinished(5000);
        }
    }
}

QList<QJsonObject> TSmtpPeer::Messages() const {
    QList<QJsonObject> messages;
    // Files are numbered from 1 without gaps: the first number missing ends the list.
    for (int n = 1;; ++n) {
        QFile file(FFolder + QStringLiteral("/%1.json").arg(n));
        if (!file.open(QIODevice::ReadOnly)) {
            break;
        }
        messages << QJsonDocument::fromJson(file.readAll()).object();
    }
    return messages;
}

QStringList TSmtpPeer::Logins() const {
    QFile file(FFolder + QStringLiteral("/logins.txt"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int ClosedPort() {
    QTcpServer server;
    // Port 0 lets the system pick a free port, which is closed again when the local server object
    // goes.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}
