#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

struct TSmtpSettings {
    QString Host;
    int Port = 25;
    // TLS from the start of the connection (port 465); otherwise STARTTLS,
    // required whenever a password is set.
    bool ImplicitTls = false;
    QString User;
    QString Password;
    // A PEM file of the authorities that may sign the server's certificate;
    // empty: the system's authorities.
    QString CaFile;
    int ConnectTimeoutMs = 30000;
    // A transfer that moves nothing this long fails.
    int ReadTimeoutMs = 60000;
};

// How a sending ended.
enum class TSmtpOutcome {
    Accepted,     // the server took the message for every recipient
    NotConnected, // no connection to the server
    Closed,       // the server closed the connection
    Refused,      // the server answered with an error
    Failed,       // anything else (TLS, bad settings, aborted)
};

struct TSmtpResult {
    TSmtpOutcome Outcome = TSmtpOutcome::Failed;
    QString Error;
    // The server's last reply: its code, enhanced status code and text.
    int ReplyCode = 0;
    QString EnhancedCode;
    QString ReplyText;
};

// A blocking SMTP client for one worker thread: certificates and host names
// checked, the library's default TLS versions, no login without TLS. Abort,
// from any thread, ends a running sending at once and refuses later ones.
class TSmtpClient {
public:
    TSmtpClient();
    ~TSmtpClient();
    TSmtpClient(const TSmtpClient&) = delete;
    TSmtpClient& operator=(const TSmtpClient&) = delete;

    TSmtpResult Send(const TSmtpSettings& ASettings, const QString& AFrom,
                     const QStringList& ARecipients, const QByteArray& AMessage);
    void Abort();

private:
    void* FMulti = nullptr; // CURLM
    std::mutex FMultiMutex;
    std::atomic<bool> FAborted{false};
};
