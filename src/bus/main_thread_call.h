#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// Runs work on the thread of a context object (the main thread) and waits for
// it, like a blocking queued call, but a stop request wakes the waiter: work
// the main thread has not yet taken is then cancelled and never runs, so
// stopping a worker from the main thread cannot deadlock. Work already taking
// place is waited for; it runs on the main thread, which is then busy with it
// and not waiting for the worker.
class TMainThreadCall {
public:
    explicit TMainThreadCall(QObject* AContext);

    // Runs `AWork` on the context's thread (at once when called there) and
    // returns true when it has run; false when a stop came first.
    bool Run(const std::function<void()>& AWork);

    // Wakes a waiting `Run` and makes every later `Run` return false at once.
    void RequestStop();
    // Allows calls again (a new start of the worker).
    void Reset();

private:
    struct TShared;
    QPointer<QObject> FContext;
    std::shared_ptr<TShared> FShared;
};
