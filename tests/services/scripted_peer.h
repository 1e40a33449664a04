/*
 * Runs an HTTP or HTTPS server on its own thread so that client code can be tested against
 * scripted answers. Each GET or POST, whatever its path, is turned into a TPeerRequest, recorded,
 * and passed to the script, whose answer goes back as JSON. Server threads and the test share the
 * record and the script under one mutex. The constructor returns once the server is listening, and
 * the destructor first releases waiting requests and then joins the thread.
 */
#pragma once

#include <QString>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <functional>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One request the peer received.
struct TPeerRequest {
    std::string Method;
    std::string Path;
    // Form fields of a POST body, or the query parameters of a GET.
    std::multimap<std::string, std::string> Params;
    std::string Body;
    std::string ContentType;

    // A missing field and an empty one both give empty text; look in Params to tell them apart. If
    // a name occurs more than once, which of its values is returned is not specified.
    std::string Param(const std::string& name) const {
        const auto it = Params.find(name);
        return it == Params.end() ? std::string() : it->second;
    }
};

// A scripted service on a loopback port (plain or TLS): records every
// request and answers with what the script returns (status, body).
class TScriptedPeer {
public:
    struct TAnswer {
        int Status = 200;
        std::string Body;
    };
    using TScript = std::function<TAnswer(const TPeerRequest&)>;

    // Plain HTTP; with certificate and key files TLS.
    explicit TScriptedPeer(TScript script, const QString& certFile = {},
                           const QString& keyFile = {}, int port = 0)
        : FScript(std::move(script)) {
        if (certFile.isEmpty()) {
            FServer = std::make_unique<httplib::Server>();
        } else {
            FServer = std::make_unique<httplib::SSLServer>(certFile.toLocal8Bit().constData(),
                                                           keyFile.toLocal8Bit().constData());
        }
        // Both routes keep a copy of this handler, and it holds the peer's address, so the peer
        // must outlive the server thread.
        auto handler = [this](const httplib::Request& req, httplib::Response& res,
                              const std::string& body) {
            TPeerRequest request;
            request.Method = req.method;
            request.Path = req.path;
            request.Body = body;
            request.ContentType = req.get_header_value("Content-Type");
            for (const auto& [name, value] : req.params) {
                request.Params.emplace(name, value);
            }
            // The form is decoded here: the server's own decoding stops at
            // 8 KiB, less than a card page.
            const QUrlQuery form(QString::fromStdString(body));
            for (const auto& [name, value] : form.queryItems(QUrl::FullyDecoded)) {
                request.Params.emplace(name.toStdString(), value.toStdString());
            }
            TAnswer answer;
            {
                // The request is recorded before the script runs, and the script runs under the
                // lock. Scripts are therefore called one at a time, but a script must not call
                // Requests, RequestCount or SetScript on the same peer, as the mutex is not
                // recursive.
                std::lock_guard lock(FMutex);
                FRequests.push_back(request);
                answer = FScript(request);
            }
            // Waits outside the lock, so a test can still see the hanging request in Requests. The
            // answer has already been chosen; a later SetScript does not alter it.
            while (FHang && !FStopping) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            res.status = answer.Status;
            res.set_content(answer.Body, "application/json");
        };
        FServer->Get(".*", [handler](const httplib::Request& req, httplib::Response& res) {
            handler(req, res, std::string());
        });
        FServer->Post(".*", [handler](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) {
            // The body arrives in pieces; returning true asks for the next one.
            std::string body;
            reader([&](const char* data, size_t length) {
                body.append(data, length);
                return true;
            });
            handler(req, res, body);
        });
        // A given port that cannot be bound yields -1, so callers can check Port() before using
        // the peer.
        FPort = port > 0 ? (FServer->bind_to_port("127.0.0.1", port) ? port : -1)
                         : FServer->bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer->listen_after_bind(); });
        // Without this wait a client could call before the server is up. A failed bind skips it,
        // since the loop might otherwise not end.
        while (FPort > 0 && !FServer->is_running()) {
            std::this_thread::yield();
        }
    }
    ~TScriptedPeer() {
        // Has to come before the join: a hanging handler leaves its loop only when this flag or
        // FHang changes.
        FStopping = true;
        FServer->stop();
        FThread.join();
    }

    int Port() const { return FPort; }
    // The scheme is http even when the peer was given a certificate; for TLS, build the address
    // from Host.
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }

    std::vector<TPeerRequest> Requests() const {
        std::lock_guard lock(FMutex);
        return FRequests;
    }
    size_t RequestCount() const {
        std::lock_guard lock(FMutex);
        return FRequests.size();
    }
    void SetScript(TScript script) {
        std::lock_guard lock(FMutex);
        FScript = std::move(script);
    }
    // Requests wait without an answer until the peer stops.
    void SetHang(bool hang) { FHang = hang; }

private:
    mutable std::mutex FMutex;
    TScript FScript;
    std::vector<TPeerRequest> FRequests;
    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    // Both flags are read by handlers that do not hold the mutex, hence atomics.
    std::atomic<bool> FHang{false};
    std::atomic<bool> FStopping{false};
};
