#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

// Database work taken off the thread that asks for it. Reply handling on the
// main thread books its log entries and counters through this queue, so a
// slow database (a long operation of another thread, a slow disk) never
// holds up the main thread and with it the bus. Jobs run one after another
// on the queue's own thread, in the order they were posted.
class TDataQueue {
public:
    TDataQueue();
    // Runs what is still queued, then ends the thread.
    ~TDataQueue();
    TDataQueue(const TDataQueue&) = delete;
    TDataQueue& operator=(const TDataQueue&) = delete;

    // Queues `AJob`. After Stop the job runs at once on the caller's thread,
    // so nothing posted late is lost.
    void Post(std::function<void()> AJob);

    // Runs `AWork` on the queue's thread, then `ADone` with its result on the
    // thread of `AContext`; nothing is called back when the context is gone
    // by then.
    template <typename T>
    void Query(QObject* AContext, std::function<T()> AWork, std::function<void(T)> ADone) {
        QPointer<QObject> context(AContext);
        Post([context, work = std::move(AWork), done = std::move(ADone)]() mutable {
            T result = work();
            if (context) {
                QMetaObject::invokeMethod(
                    context.data(),
                    [context, done = std::move(done), result = std::move(result)] {
                        if (context) {
                            done(result);
                        }
                    },
                    Qt::QueuedConnection);
            }
        });
    }

    // Waits until every job posted before the call has run; false when
    // `ATimeoutMs` (>= 0) ran out first.
    bool WaitIdle(int ATimeoutMs = -1);
    // Runs what is queued, then ends the thread.
    void Stop();
    // Jobs queued or running.
    int Pending() const;

private:
    class TWorker;
    std::unique_ptr<TWorker> FWorker;
};
