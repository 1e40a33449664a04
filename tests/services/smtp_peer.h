#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real mail server on loopback (aiosmtpd) for one test: plain, with
// STARTTLS, or TLS from the start, with a login it accepts. What it received
// is read back decoded.
class TSmtpPeer {
public:
    enum class TMode { Plain, StartTls, Tls };

    TSmtpPeer(const QString& AFolder, TMode AMode, const QString& ACertFile,
              const QString& AKeyFile, const QString& AUser, const QString& APassword);
    ~TSmtpPeer();
    TSmtpPeer(const TSmtpPeer&) = delete;
    TSmtpPeer& operator=(const TSmtpPeer&) = delete;

    // 0 when the server did not start.
    int Port() const { return FPort; }
    // The messages accepted so far, oldest first.
    QList<QJsonObject> Messages() const;
    // Every login the server was shown.
    QStringList Logins() const;

private:
    QString FFolder;
    QProcess FProcess;
    int FPort = 0;
};

// A loopback port nothing listens on.
int ClosedPort();
