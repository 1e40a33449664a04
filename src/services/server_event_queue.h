#pragma once

#include "services/server_data.h"

#include <QList>
#include <QString>
#include <QtGlobal>
#include <deque>
#include <mutex>
#include <optional>

// One waiting event of the send ring.
struct TBufEvent {
    // Queue order number: identifies the event until it is freed, so that a
    // success frees exactly the events its request carried.
    quint64 Seq = 0;
    // Ring position (order number modulo the ring size), shown in the logs.
    qint32 Index = 0;
    qint32 Operation = 0;
    // Copies for the cloud card kinds 990 and 991.
    qint32 PostId = 0;
    qint32 localPostId = 0;
    // The encoded event.
    QString Str;
    TServerData Data;
    // Part of the request being sent right now.
    bool InFlight = false;
    // Cloud card requests back off one by one: failures so far and the
    // monotonic time before which the event is not tried again.
    int FailCount = 0;
    qint64 NextTryMs = 0;
};

// What the sender does with a request.
enum class TServerRequestKind : int {
    Batch = 1,
    CardAsk = 2,
    CardChange = 3,
    CardPage = 20,
};

// Events taken for one request.
struct TTakenEvents {
    TServerRequestKind Kind = TServerRequestKind::Batch;
    // The order numbers of the events the request carries.
    QList<quint64> Seqs;
    // Their encoded texts, oldest first.
    QStringList Texts;
    qint32 PostId = 0;
    qint32 LocalPostId = 0;
};

// Pause before a request that failed is tried again: it doubles with each
// failure in a row, from `FirstMs` up to `MaxMs`.
struct TServerBackoff {
    qint64 FirstMs = 1000;
    qint64 MaxMs = 60000;
    qint64 PauseMs(int AFailures) const;
};

// The send ring of the server link: producers queue events from any thread,
// the link thread takes them for requests and frees them after a success.
//
// A full ring drops one event to make room: an event that is not about money
// before one that is, one already being sent before one that waits, the
// oldest first; the new event itself competes. Every drop is counted and
// written to the link log.
//
// Event batches keep their order: after a failed batch no batch goes out
// until the pause has passed. Cloud card requests (990, 991) go out on their
// own, each with its own pause, so a failing one never holds up the events.
class TServerEventQueue {
public:
    static constexpr int kCapacity = 100;
    static constexpr int kBatchSize = 10;

    explicit TServerEventQueue(TServerBackoff ABackoff = {}, int ACapacity = kCapacity);

    // Queues an already encoded event; writes "Want Send to server: " and the
    // text (station key masked) to the debug log.
    void Queue(const TServerData& AData, const QString& AStr);

    // The next request's events at monotonic time `ANowMs`: the oldest
    // event that may be tried; a 990 or 991 alone, otherwise up to ten
    // batch events in queue order. The events are marked as being sent.
    std::optional<TTakenEvents> TakeNext(qint64 ANowMs);

    // The request carrying `ATaken` ended: a success frees exactly those
    // events still held; a failure puts them back and starts a pause.
    void Finish(const TTakenEvents& ATaken, bool ASuccess, qint64 ANowMs);

    int Count() const;
    // Events dropped because the ring was full, since creation.
    quint64 DroppedCount() const;
    // Ring positions of the oldest event and of the next one to queue.
    int StartTx() const;
    int EndTx() const;
    // Copies of the waiting events, oldest first (tests and diagnostics).
    std::deque<TBufEvent> Snapshot() const;

    static bool IsMoneyOperation(qint32 AOperation);
    static bool IsCardOperation(qint32 AOperation);

private:
    void DropOneLocked(const TBufEvent& ANew, bool& ADropNew);

    const TServerBackoff FBackoff;
    const int FCapacity;
    mutable std::mutex FMutex;
    std::deque<TBufEvent> FEvents;
    quint64 FNextSeq = 0;
    quint64 FDropped = 0;
    int FBatchFailures = 0;
    qint64 FBatchNextTryMs = 0;
};
