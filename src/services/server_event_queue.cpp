/*
 * Holds encoded events until their request succeeds, in one deque kept in order of Seq and guarded
 * by FMutex. Queue appends an event and makes room when the ring is full, TakeNext marks events as
 * InFlight but leaves them in place, and Finish finds them again by Seq to erase or release them.
 * Because they never leave their place, a failed request puts them back without reordering. Events
 * handed out by TakeNext need a matching Finish, or they stay marked and are not offered again.
 */
#include "services/server_event_queue.h"

#include "data/text_logs.h"
#include "services/server_log_mask.h"

#include <algorithm>
#include <tuple>

qint64 TServerBackoff::PauseMs(int AFailures) const {
    // With the default limits, failures 1, 2 and 3 give 1000, 2000 and 4000 ms; the seventh
    // reaches 64000, which is cut to 60000. The loop stops at MaxMs, so a long row of failures
    // can't overflow the product.
    qint64 pause = FirstMs;
    for (int i = 1; i < AFailures && pause < MaxMs; ++i) {
        pause *= 2;
    }
    return std::min(pause, MaxMs);
}

// At least one place, so the modulo by FCapacity never divides by zero and a full ring has an
// event to drop.
TServerEventQueue::TServerEventQueue(TServerBackoff ABackoff, int ACapacity)
    : FBackoff(ABackoff), FCapacity(std::max(1, ACapacity)) {}

bool TServerEventQueue::IsMoneyOperation(qint32 AOperation) {
    return AOperation == soPayment || AOperation == soSmenaClosed || AOperation == soPayOut ||
           AOperation == soCloudCardChange;
}

bool TServerEventQueue::IsCardOperation(qint32 AOperation) {
    return AOperation == soCloudCardAsk || AOperation == soCloudCardChange;
}

void TServerEventQueue::Queue(const TServerData& AData, const QString& AStr) {
    TBufEvent event;
    event.Operation = AData.operation;
    event.Data = AData;
    event.Str = AStr;
    if (IsCardOperation(AData.operation)) {
        event.PostId = AData.postId;
        event.localPostId = AData.operation == soCloudCardAsk ? AData.localPostId : 0;
    }
    Logs().WriteDebugLog(QStringLiteral("Want Send to server: ") + MaskServerSecrets(AStr));
    std::lock_guard lock(FMutex);
    // Set before the drop decision, which ranks the new event by it. The number is used up even if
    // the new event is dropped, so no two events share one.
    event.Seq = FNextSeq;
    event.Index = int(FNextSeq % quint64(FCapacity));
    bool dropNew = false;
    if (int(FEvents.size()) >= FCapacity) {
        DropOneLocked(event, dropNew);
    }
    ++FNextSeq;
    if (!dropNew) {
        FEvents.push_back(std::move(event));
    }
}

void TServerEventQueue::DropOneLocked(const TBufEvent& ANew, bool& ADropNew) {
    // Rank: not about money first, then already being sent (it may well
    // arrive), then the oldest. The new event is the youngest waiting one.
    auto rank = [](const TBufEvent& e) {
        // false sorts before true, and the smallest rank loses. In a ring full of waiting payments
        // a new soProgramEnded ranks (false, true, Seq) against (true, true, Seq) and is itself
        // dropped, while a new payment pushes out the oldest one.
        return std::make_tuple(IsMoneyOperation(e.Operation), !e.InFlight, e.Seq);
    };
    auto victim =
        std::min_element(FEvents.begin(), FEvents.end(),
                         [&](const TBufEvent& a, const TBufEvent& b) { return rank(a) < rank(b); });
    const bool newLoses = rank(ANew) < rank(*victim);
    // Copied before the erase, which invalidates victim.
    const qint32 operation = newLoses ? ANew.Operation : victim->Operation;
    ADropNew = newLoses;
    if (!newLoses) {
        FEvents.erase(victim);
    }
    ++FDropped;
    Logs().WriteLinkLog(
        QStringLiteral("Overflow Server: %1, dropped operation %2, dropped in all %3")
            .arg(FCapacity, 2, 16, QLatin1Char('0'))
            .arg(operation)
            .arg(FDropped));
}

std::optional<TTakenEvents> TServerEventQueue::TakeNext(qint64 ANowMs) {
    std::lock_guard lock(FMutex);
    const bool batchReady = ANowMs >= FBatchNextTryMs;
    auto ready = [&](const TBufEvent& e) {
        if (e.InFlight) {
            return false;
        }
        return IsCardOperation(e.Operation) ? ANowMs >= e.NextTryMs : batchReady;
    };
    auto first = std::find_if(FEvents.begin(), FEvents.end(), ready);
    if (first == FEvents.end()) {
        return std::nullopt;
    }
    TTakenEvents taken;
    if (IsCardOperation(first->Operation)) {
        taken.Kind = first->Operation == soCloudCardAsk ? TServerRequestKind::CardAsk
                                                        : TServerRequestKind::CardChange;
        taken.PostId = first->PostId;
        taken.LocalPostId = first->localPostId;
        taken.Seqs.append(first->Seq);
        taken.Texts.append(first->Str);
        first->InFlight = true;
        return taken;
    }
    taken.Kind = TServerRequestKind::Batch;
    // Card events in between are passed over and stay for a later call, so a batch may hold events
    // that aren't neighbours in the deque.
    for (auto it = first; it != FEvents.end() && taken.Seqs.size() < kBatchSize; ++it) {
        if (IsCardOperation(it->Operation) || it->InFlight) {
            continue;
        }
        taken.Seqs.append(it->Seq);
        taken.Texts.append(it->Str);
        it->InFlight = true;
    }
    return taken;
}

void TServerEventQueue::Finish(const TTakenEvents& ATaken, bool ASuccess, qint64 ANowMs) {
    std::lock_guard lock(FMutex);
    const bool card =
        ATaken.Kind == TServerRequestKind::CardAsk || ATaken.Kind == TServerRequestKind::CardChange;
    // The batch pause grows once per failed request, however many events it carried.
    if (!card && ATaken.Kind == TServerRequestKind::Batch) {
        FBatchFailures = ASuccess ? 0 : FBatchFailures + 1;
        FBatchNextTryMs = ASuccess ? 0 : ANowMs + FBackoff.PauseMs(FBatchFailures);
    }
    for (quint64 seq : ATaken.Seqs) {
        auto it = std::find_if(FEvents.begin(), FEvents.end(),
                               [seq](const TBufEvent& e) { return e.Seq == seq; });
        if (it == FEvents.end()) {
            continue; // dropped by an overflow meanwhile
        }
        if (ASuccess) {
            FEvents.erase(it);
            continue;
        }
        it->InFlight = false;
        if (card) {
            ++it->FailCount;
            it->NextTryMs = ANowMs + FBackoff.PauseMs(it->FailCount);
        }
    }
}

int TServerEventQueue::Count() const {
    std::lock_guard lock(FMutex);
    return int(FEvents.size());
}

quint64 TServerEventQueue::DroppedCount() const {
    std::lock_guard lock(FMutex);
    return FDropped;
}

int TServerEventQueue::StartTx() const {
    std::lock_guard lock(FMutex);
    // An empty ring gives the same position as EndTx. A full one can too: with Seq 0 to 99 in 100
    // places both are 0, so Count has to tell the two apart.
    const quint64 seq = FEvents.empty() ? FNextSeq : FEvents.front().Seq;
    return int(seq % quint64(FCapacity));
}

int TServerEventQueue::EndTx() const {
    std::lock_guard lock(FMutex);
    return int(FNextSeq % quint64(FCapacity));
}

std::deque<TBufEvent> TServerEventQueue::Snapshot() const {
    std::lock_guard lock(FMutex);
    return FEvents;
}
