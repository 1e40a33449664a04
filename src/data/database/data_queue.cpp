/*
 * Hands jobs from any thread to a single worker thread through a deque guarded by one mutex. Post
 * starts the thread with the first job; the worker takes a job out under the lock, runs it
 * unlocked and counts it as done afterwards, which is what WaitIdle watches. Stop raises a flag,
 * and the worker ends once the deque is empty.
 */
#include "data/database/data_queue.h"

#include <QThread>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

class TDataQueue::TWorker : public QThread {
public:
    TWorker() { setObjectName(QStringLiteral("data queue")); }

    void Post(std::function<void()> AJob) {
        {
            std::lock_guard lock(FMutex);
            if (!FStopped) {
                FJobs.push_back(std::move(AJob));
                ++FPending;
                if (!isRunning()) {
                    start();
                }
                FWake.notify_all();
                return;
            }
        }
        // Runs outside the lock, because the job may itself call Post and the mutex is not
        // recursive.
        AJob();
    }

    // Must not be called from a job: the running job is still counted, so the wait could not
    // succeed.
    bool WaitIdle(int ATimeoutMs) {
        std::unique_lock lock(FMutex);
        const auto idle = [this] { return FPending == 0; };
        if (ATimeoutMs < 0) {
            FIdle.wait(lock, idle);
            return true;
        }
        return FIdle.wait_for(lock, std::chrono::milliseconds(ATimeoutMs), idle);
    }

    void Stop() {
        {
            std::lock_guard lock(FMutex);
            FStopped = true;
            FWake.notify_all();
        }
        // The lock is released before this wait, as the worker needs it to drain the deque.
        wait();
    }

    int Pending() const {
        std::lock_guard lock(FMutex);
        return FPending;
    }

protected:
    void run() override {
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStopped || !FJobs.empty(); });
            if (FJobs.empty()) {
                return; // stopped with nothing left to do
            }
            std::function<void()> job = std::move(FJobs.front());
            FJobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
            if (--FPending == 0) {
                FIdle.notify_all();
            }
        }
    }

private:
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<std::function<void()>> FJobs;
    int FPending = 0;
    bool FStopped = false;
};

TDataQueue::TDataQueue() : FWorker(std::make_unique<TWorker>()) {}

TDataQueue::~TDataQueue() {
    Stop();
}

void TDataQueue::Post(std::function<void()> AJob) {
    FWorker->Post(std::move(AJob));
}

bool TDataQueue::WaitIdle(int ATimeoutMs) {
    return FWorker->WaitIdle(ATimeoutMs);
}

void TDataQueue::Stop() {
    FWorker->Stop();
}

int TDataQueue::Pending() const {
    return FWorker->Pending();
}
