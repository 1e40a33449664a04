#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

class TServerCommands;

namespace httplib {
class Server;
}

// Where the local HTTP server listens and whom it answers.
struct TServerSettings {
    static constexpr int kPort = 8082;
    // "http_server_address": the local address to listen on; all interfaces
    // by default.
    QString Address = QStringLiteral("0.0.0.0");
    int Port = kPort;
    // "http_server_peers": the addresses that may ask; every peer when empty.
    QStringList Peers;
};

// The local HTTP server of the robot lane: GET, HEAD and POST requests carry
// a "json" parameter (query string or form body) that the commands answer;
// other methods get a fixed text. The path is not examined. Requests run on
// the server's connection threads.
class TServerThread : public QThread {
    Q_OBJECT

public:
    TServerThread(TServerCommands& ACommands, TServerSettings ASettings,
                  QObject* AParent = nullptr);
    ~TServerThread() override;

    // Ends listening, lets the running requests finish and waits for the
    // thread.
    void Stop();
    // The port listened on once bound (tests ask for port 0); 0 before or
    // when binding failed.
    int Port() const { return FPort.load(); }
    bool IsListening() const;

    // Whether a request from that address is answered.
    static bool IsPeerAllowed(const QStringList& APeers, const QString& AAddress);

protected:
    void run() override;

private:
    void Setup();

    TServerCommands& FCommands;
    const TServerSettings FSettings;
    std::unique_ptr<httplib::Server> FServer;
    std::mutex FStopMutex;
    bool FStopping = false;
    std::atomic<int> FPort{0};
};
