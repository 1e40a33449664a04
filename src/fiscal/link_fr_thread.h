#pragma once

#include "fiscal/fr_protocol.h"
#include "fiscal/fr_state.h"

#include <QDateTime>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class QSerialPort;

// Settings of the serial register's link; the defaults are the station's,
// tests shorten the times.
struct TLinkFRSettings {
    QString PortName;
    qint32 BaudRate = 115200;
    // A state poll goes out when nothing else was sent for this long.
    int PollIntervalMs = 5000;
    // Wait for one reply.
    int ReplyTimeoutMs = 10000;
    // Sends of one request before it is given up.
    int MaxAttempts = 4;
    // Without a state or counter reply for this long the register counts as
    // not answering.
    int OfflineAfterMs = 60000;
    // Pause at the start of every pass, and between attempts to open the port.
    int LoopPauseMs = 500;
    int PortRetryMs = 5000;
    // Quiet time that ends the draining of late bytes before a request.
    int DrainQuietMs = 30;

    // Receipt contents from the configuration.
    int NalogFR = 0;
    int NDS = 0;
    bool UseAutomatic = false;
    QString AddressFR;
    QString PlaceFR;
    QString NumberAutomatFR;
};

struct TConfigData;
TLinkFRSettings LinkFRSettingsFromConfig(const TConfigData& AConfig);

// The master of the serial fiscal register's own line. It keeps a locked
// queue of requests and sends them one at a time, polls the register's state
// every few seconds when idle, and runs the multi-request exchanges of a
// receipt, a correction receipt and the shift operations. Receipts wait in
// their own queue and start one after another; a receipt whose step is
// refused or not answered is cancelled on the register, reported as not
// printed, and the next one starts.
//
// The register's answers go to the shared shift state (`TFRState`).
class TLinkFRThread : public QThread {
    Q_OBJECT

public:
    static constexpr int kQueueSize = 100;
    static constexpr int kReceiptQueueSize = 100;

    TLinkFRThread(const TLinkFRSettings& ASettings, TFRState& AState, QObject* AParent = nullptr);
    ~TLinkFRThread() override;

    // Ends the thread and waits for it.
    void Stop();

    // Queue a request; 1 when queued.
    int RunGetStateFR();
    int RunGetSmenState();
    int RunGetFNStateFR();
    int RunSmenOpen();
    int RunSmenClose(bool APrintReport);
    int RunCancel();
    int RunGetMoney();
    int RunSetTime(const QDateTime& ADateTime);

    // Queues a sales receipt (amounts in hundredths). Refused (0) when the
    // price is not positive, the total is not price × count or the receipt
    // queue is full; otherwise 1.
    int RunCheck(int ACheckType, qint64 APrice, int ACount, qint64 ASumma, int APaymentType,
                 const QString& AText, const QString& AEmail);
    // Queues a correction receipt; refused for a non-positive sum.
    int RunReturn(int ACheckType, qint64 ASumma, int APaymentType, const QString& AFIO,
                  const QString& AINN, const QString& ADescr);

    quint32 GetStateFR() const { return FState.Snapshot().StateFR; }
    // Receipts waiting or under way.
    int ReceiptsPending() const;
    qint32 CheckStep() const;

signals:
    // A receipt ended: printed, or cancelled with the register's error code
    // (0 when it did not answer). Emitted on the link thread.
    void ReceiptFinished(bool APrinted, qint64 ASumma, quint8 AErrorCode);

protected:
    void run() override;

private:
    struct TRequest {
        quint64 Id = 0;
        quint8 Cmd = 0;
        QByteArray Frame;
        int Attempts = 0;
    };

    bool Stopping() const { return FStop.load(); }
    bool SleepUnlessStopped(qint64 AMs);
    void OpenPort();
    void ClosePort();
    void Pass();
    // Waits for the reply to the request just sent.
    fr::TReplyCollector::TStatus WaitReply(fr::TReply* AReply);
    void DrainLateBytes();

    // Under FMutex.
    bool QueueLocked(quint8 ACmd, const QByteArray& AData, bool AFront = false);
    void StartNextReceiptLocked();
    void HandleReplyLocked(quint8 ACmd, const fr::TReply& AReply);
    void AbandonReceiptLocked(quint8 AErrorCode);
    void FinishReceiptLocked();
    static bool IsReceiptStep(quint8 ACmd);
    int Queue(quint8 ACmd, const QByteArray& AData = {});

    qint64 NowMs() const;

    const TLinkFRSettings FSettings;
    TFRState& FState;

    mutable std::mutex FMutex;
    std::deque<TRequest> FQueue;
    std::deque<fr::TCheckData> FReceipts;
    // The receipt under way (step ≠ 0).
    fr::TCheckData FCheck;
    qint32 FCheckStep = 0;
    qint32 ReqStateCounter = 0;
    // Running positions of the request queue for the trace (0..99).
    int StartTx = 0;
    int EndTx = 0;

    std::atomic<bool> FStop{false};
    std::mutex FStopMutex;
    std::condition_variable FStopWake;

    QSerialPort* ComPortLink = nullptr;
    fr::TReplyCollector FCollector;
    quint8 ActiveCommand = 0;
    quint64 FNextId = 1;
    // Receipt outcomes noted under the lock, signalled after it.
    struct TOutcome {
        bool Printed = false;
        qint64 Summa = 0;
        quint8 ErrorCode = 0;
    };
    std::vector<TOutcome> FOutcomes;
    void EmitOutcomes();
    qint64 FTimeLastReq = 0;
    qint64 FTimeLastRx = 0;
};
