#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>

// Form fields of a request body, in order.
using TFormFields = QList<QPair<QString, QString>>;

struct THttpSettings {
    // A PEM file of the authorities that may sign the service's certificate
    // (a private service); empty: the system's authorities.
    QString CaFile;
    int ConnectTimeoutMs = 15000;
    // A transfer that receives nothing this long fails.
    int ReadTimeoutMs = 60000;
};

struct THttpResult {
    // The transfer ended with an HTTP answer (of any status).
    bool Answered = false;
    // A connection to the server was made.
    bool Connected = false;
    // Stopped by Abort.
    bool Aborted = false;
    long Status = 0;
    QByteArray Body;
    // Why the transfer failed, when it did.
    QString Error;
};

// A blocking HTTP client for one worker thread: redirects followed (http and
// https only), cookies kept for the request, TLS 1.2 or newer with the
// server's certificate and name checked. Abort, from any thread, ends the
// running transfer at once and refuses later ones, so that a shutdown never
// waits for the network.
class THttpClient {
public:
    explicit THttpClient(THttpSettings ASettings = {});
    // Settings of the next transfers (only on the thread that sends).
    void SetSettings(const THttpSettings& ASettings) { FSettings = ASettings; }
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // POST with the fields as "application/x-www-form-urlencoded" (UTF-8).
    THttpResult Post(const QString& AUrl, const TFormFields& AFields);
    THttpResult Get(const QString& AUrl);

    void Abort();
    bool IsAborted() const { return FAborted.load(); }

    // Status texts of the transfer ("Connected." once a connection stands).
    std::function<void(const QString&)> OnStatus;

    // Form encoding of one value (UTF-8, percent-escaped).
    static QString Escape(const QString& AValue);

private:
    THttpResult Perform(const QString& AUrl, const QByteArray* APostBody);

    THttpSettings FSettings;
    void* FMulti = nullptr; // CURLM
    std::mutex FMultiMutex;
    std::atomic<bool> FAborted{false};
};
