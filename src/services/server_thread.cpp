#include "services/server_thread.h"

#include "data/text_logs.h"
#include "services/server_commands.h"

#include <QHostAddress>
#include <httplib.h>

namespace {

// Bodies above this size are refused by the server (a request is one small
// JSON text).
constexpr size_t kMaxPayload = 64 * 1024;
const char* const kJsonType = "application/json";
const char* const kOtherType = "text/html; charset=windows-1251";

} // namespace

TServerThread::TServerThread(TServerCommands& ACommands, TServerSettings ASettings,
                             QObject* AParent)
    : QThread(AParent), FCommands(ACommands), FSettings(std::move(ASettings)),
      FServer(std::make_unique<httplib::Server>()) {
    Setup();
}

TServerThread::~TServerThread() {
    Stop();
}

bool TServerThread::IsPeerAllowed(const QStringList& APeers, const QString& AAddress) {
    if (APeers.isEmpty()) {
        return true;
    }
    const QHostAddress peer(AAddress);
    for (const QString& allowed : APeers) {
        const QHostAddress address(allowed.trimmed());
        if (!address.isNull() && address.isEqual(peer, QHostAddress::TolerantConversion)) {
            return true;
        }
    }
    return false;
}

void TServerThread::Setup() {
    FServer->set_payload_max_length(kMaxPayload);
    // Answers are small: sent at once rather than held for the peer's
    // acknowledgement.
    FServer->set_tcp_nodelay(true);
    // The port belongs to this server alone: another program binding it as
    // well would take requests meant for the station.
    FServer->set_socket_options([](socket_t ASocket) {
        int yes = 1;
#ifdef _WIN32
        setsockopt(ASocket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&yes),
                   sizeof(yes));
#else
        setsockopt(ASocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    });
    FServer->set_pre_routing_handler(
        [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
            const QString peer = QString::fromStdString(ARequest.remote_addr);
            if (!IsPeerAllowed(FSettings.Peers, peer)) {
                Logs().WriteTestLog(QStringLiteral("http: refused peer ") + peer +
                                    QStringLiteral(" [6061]"));
                AResponse.status = 403;
                return httplib::Server::HandlerResponse::Handled;
            }
            Logs().WriteTestLog(QStringLiteral("http: Connect"));
            return httplib::Server::HandlerResponse::Unhandled;
        });
    FServer->set_logger([](const httplib::Request&, const httplib::Response&) {
        Logs().WriteTestLog(QStringLiteral("http: Disconnect"));
    });
    const auto command = [this](const httplib::Request& ARequest, httplib::Response& AResponse) {
        const QString json = ARequest.has_param("json")
                                 ? QString::fromStdString(ARequest.get_param_value("json"))
                                 : QString();
        AResponse.set_content(FCommands.CommandGet(json).toStdString(), kJsonType);
    };
    // HEAD requests are answered by the GET handler without the body.
    FServer->Get(".*", command);
    FServer->Post(".*", command);
    // Other methods get one fixed text whatever they carry: their content is
    // not even read (a PUT without a length is answered too).
    const auto otherReader = [](const httplib::Request&, httplib::Response& AResponse,
                                const httplib::ContentReader&) {
        AResponse.set_content(TServerCommands::kOtherMethodAnswer.toStdString(), kOtherType);
    };
    FServer->Put(".*", otherReader);
    FServer->Patch(".*", otherReader);
    FServer->Delete(".*", otherReader);
    FServer->Options(".*", [](const httplib::Request&, httplib::Response& AResponse) {
        AResponse.set_content(TServerCommands::kOtherMethodAnswer.toStdString(), kOtherType);
    });
}

void TServerThread::run() {
    {
        std::lock_guard lock(FStopMutex);
        if (FStopping) {
            return;
        }
    }
    Logs().WriteTestLog(QStringLiteral("http: BeforeBind"));
    const std::string address = FSettings.Address.toStdString();
    int port = FSettings.Port;
    bool bound = false;
    if (port == 0) {
        port = FServer->bind_to_any_port(address);
        bound = port > 0;
    } else {
        bound = FServer->bind_to_port(address, port);
    }
    if (!bound) {
        Logs().WriteTestLog(QStringLiteral("http: cannot listen on ") + FSettings.Address +
                            QLatin1Char(':') + QString::number(FSettings.Port) +
                            QStringLiteral(" [6063]"));
        return;
    }
    Logs().WriteTestLog(QStringLiteral("http: AfterBind"));
    FPort = port;
    FServer->listen_after_bind();
}

bool TServerThread::IsListening() const {
    return FServer->is_running();
}

void TServerThread::Stop() {
    {
        std::lock_guard lock(FStopMutex);
        FStopping = true;
    }
    // The thread may be between binding and listening: stop again until it
    // has ended.
    while (isRunning()) {
        FServer->stop();
        wait(20);
    }
}
