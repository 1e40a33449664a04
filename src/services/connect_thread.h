#pragma once

#include "data/rfid_card.h"
#include "services/http_client.h"
#include "services/server_event_queue.h"

#include <QJsonObject>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

class TDataBlock;

// What the main window's state label shows of the server link.
struct TServerLinkCounters {
    int CountAll = 0;
    int CountSuccess = 0;
    int CountFault = 0;
    TDateTime TimeLastSuccess = 0;
    QString LastError;
};

// Pauses of the server link's cycle (tests shorten them).
struct TConnectTimings {
    qint64 StartPauseMs = 10000;
    qint64 CyclePauseMs = 1000;
    // Card pages go out at most this often.
    qint64 CardPagePauseMs = 30000;
    TServerBackoff Backoff;
};

// The server link: sends the queued events to the remote service, one
// request a second at most, ten events a request at most; with the first
// service variant it also uploads the card register page by page and merges
// the cards the service sends back; with the second it asks the card service
// for cloud cards and reports their balance changes.
//
// Created with the station's start-up; its queue takes events from then on
// (QueueServerEvent). The thread runs from `start` until `Stop`, which ends
// a running transfer at once.
class TConnectThread : public QThread {
    Q_OBJECT

public:
    static constexpr int kDataLengthForServer = 200;
    static constexpr int kPageReqRFID = 1;
    static constexpr int kPageLengthReqRFID = 200;
    static constexpr int kStartEventPostId = 0;

    explicit TConnectThread(TConnectTimings ATimings = {}, QObject* AParent = nullptr);
    ~TConnectThread() override;

    // Base address of the first service variant ("server_url").
    QString HostUrl;
    // "server_period", raised to 1; the cycle does not use it.
    int Timeout = 1;
    // The program version the card pages carry.
    QString Version;

    // Where the card register is read and merged; none: no card pages.
    void SetDataBlock(TDataBlock* ADataBlock) { FDataBlock = ADataBlock; }

    // A cloud card the card service reported as active, for the post with
    // that local index. Runs on the thread that owns this object (the main
    // thread), after the answer was handled.
    using TCloudCardHandler = std::function<void(int ALocalPostId, const TRFIDCard& ACard)>;
    void SetCloudCardHandler(TCloudCardHandler AHandler) {
        FCloudCardHandler = std::move(AHandler);
    }

    TServerEventQueue& Queue() { return FQueue; }

    // Ends the thread promptly (a running transfer is cut) and waits for it.
    void Stop();

    TServerLinkCounters Counters() const;
    QString LastErrorResponse() const;
    QString CurrentStatusStr() const;

protected:
    void run() override;

private:
    struct TRequest {
        TServerRequestKind Kind = TServerRequestKind::Batch;
        std::optional<TTakenEvents> Taken;
        QString Url;
        bool IsGet = false;
        TFormFields Fields;
        QString CardNumber;
    };

    bool WaitStop(qint64 AMs);
    void QueueStartEvent();
    void Cycle();
    std::optional<TRequest> GetDataForServer();
    std::optional<TRequest> EventRequest(const TTakenEvents& ATaken);
    std::optional<TRequest> CardPageRequest();
    void Send(TRequest& ARequest);
    bool HandleAnswer(const TRequest& ARequest, const QByteArray& AAnswer, bool AConnected);
    bool HandleCardAsk(const TRequest& ARequest, const QJsonObject& AJson, bool AConnected);
    void MergeCards(const QJsonObject& AJson);
    void CountResult(bool ASuccess);
    void SetLastError(const QString& AError);
    void SetLastErrorResponse(const QString& AAnswer);

    const TConnectTimings FTimings;
    TServerEventQueue FQueue;
    THttpClient FHttp;
    TDataBlock* FDataBlock = nullptr;
    TCloudCardHandler FCloudCardHandler;

    std::mutex FStopMutex;
    std::condition_variable FStopCondition;
    bool FStopping = false;

    // Cycle state (the thread's own).
    int EventSentCount = 0;
    qint64 TimeTxRFIDMs = -1;
    int ClientPageRFIDLastTx = 0;

    mutable std::mutex FStateMutex;
    TServerLinkCounters FCounters;
    QString FLastErrorResponse;
    QString FCurrentStatusStr;
};
