/*
 * Runs a function on the thread a QObject belongs to and blocks the caller until it is done, or
 * until a stop arrives before it has started. The caller and the queued lambda settle under one
 * mutex whether the work starts or is cancelled. Both hold the shared state, because the lambda
 * may be delivered after `Run` has given up.
 */
#include "bus/main_thread_call.h"

#include <QThread>
#include <condition_variable>
#include <mutex>

struct TMainThreadCall::TShared {
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Stop = false;
};

namespace {

struct TCallState {
    bool Started = false;
    bool Done = false;
    bool Cancelled = false;
};

} // namespace

TMainThreadCall::TMainThreadCall(QObject* AContext)
    : FContext(AContext), FShared(std::make_shared<TShared>()) {}

bool TMainThreadCall::Run(const std::function<void()>& AWork) {
    QObject* context = FContext.data();
    if (!context) {
        return false;
    }
    // Run directly: queued to its own thread, the work would wait for a caller that is itself
    // waiting.
    if (context->thread() == QThread::currentThread()) {
        AWork();
        return true;
    }
    auto shared = FShared;
    auto call = std::make_shared<TCallState>();
    {
        std::lock_guard lock(shared->Mutex);
        if (shared->Stop) {
            return false;
        }
    }
    QMetaObject::invokeMethod(
        context,
        [shared, call, AWork] {
            {
                std::lock_guard lock(shared->Mutex);
                if (call->Cancelled) {
                    return;
                }
                call->Started = true;
            }
            AWork();
            {
                std::lock_guard lock(shared->Mutex);
                call->Done = true;
            }
            shared->Changed.notify_all();
        },
        Qt::QueuedConnection);

    std::unique_lock lock(shared->Mutex);
    // A stop does not interrupt work that has started, since it may still use the caller's locals
    // by reference.
    shared->Changed.wait(lock, [&] { return call->Done || (shared->Stop && !call->Started); });
    if (!call->Done) {
        call->Cancelled = true;
        return false;
    }
    return true;
}

void TMainThreadCall::RequestStop() {
    {
        std::lock_guard lock(FShared->Mutex);
        FShared->Stop = true;
    }
    FShared->Changed.notify_all();
}

// Without this, `Run` keeps refusing calls from other threads after a stop.
void TMainThreadCall::Reset() {
    std::lock_guard lock(FShared->Mutex);
    FShared->Stop = false;
}
