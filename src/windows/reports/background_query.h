#pragma once

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

// One database read at a time on a thread of its own, so that a report over
// years never blocks the main thread (nor, through it, the buses). The
// result is handed back on the owner's thread; a read still running when the
// owner goes is asked to stop and waited for.
class TBackgroundQuery : public QObject {
public:
    explicit TBackgroundQuery(QObject* AParent = nullptr) : QObject(AParent) {}
    ~TBackgroundQuery() override { Wait(); }

    // Runs `AWork` (which should look at `StopRequested()`) on the worker
    // thread and then `ADone` on this object's thread. False while an
    // earlier read still runs.
    bool Run(std::function<void(const std::atomic<bool>& AStop)> AWork,
             std::function<void()> ADone) {
        if (FThread) {
            return false;
        }
        auto stop = FStopFlag;
        *stop = false;
        FThread = QThread::create([work = std::move(AWork), stop] { work(*stop); });
        connect(FThread, &QThread::finished, this, [this, done = std::move(ADone)] {
            FThread->deleteLater();
            FThread = nullptr;
            if (done) {
                done();
            }
        });
        FThread->start();
        return true;
    }

    void RequestStop() { *FStopFlag = true; }
    bool IsRunning() const { return FThread != nullptr; }
    bool StopRequested() const { return FStopFlag->load(); }

    // Stops and waits for a running read (its result is dropped).
    void Wait() {
        if (FThread) {
            RequestStop();
            FThread->disconnect(this);
            FThread->wait();
            delete FThread;
            FThread = nullptr;
        }
    }

private:
    QThread* FThread = nullptr;
    std::shared_ptr<std::atomic<bool>> FStopFlag = std::make_shared<std::atomic<bool>>(false);
};
