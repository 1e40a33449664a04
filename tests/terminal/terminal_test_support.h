/*
 * Lets terminal tests run without a screen or a serial device. The waiting helpers keep the Qt
 * event loop turning while a test waits, the messenger collects boxes in lists, and the driver
 * answers from a state object that the test holds as well. That state is shared between threads:
 * its mutex guards the fields, and its condition variable wakes both an engine waiting for port
 * events and a test waiting for input to be read.
 */
#pragma once

#include "terminal/core/serial_driver.h"
#include "terminal/ui/messenger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

// Runs the event loop until `done` holds or `timeoutMs` has passed.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    // The condition is tested before the clock, so one that already holds returns true without
    // handling events, even with a timeout of 0. The short sleep keeps the loop from using a full
    // core when no events are pending.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for `ms`.
inline void Spin(int ms) {
    // A condition that never holds turns the timeout into the running time.
    WaitUntil([] { return false; }, ms);
}

// Records the boxes and error dialogs instead of showing them.
class TRecordingMessenger final : public TMessenger {
public:
    struct TBox {
        TKind Kind;
        QString Text;
    };

    // Installs itself and keeps the messenger it replaced, which the destructor puts back. Nested
    // recorders must therefore end in reverse order, as local objects do.
    TRecordingMessenger() : FPrevious(SetMessenger(this)) {}
    ~TRecordingMessenger() override { SetMessenger(FPrevious); }

    void Message(QWidget*, TKind kind, const QString& text) override {
        Boxes.push_back({kind, text});
    }
    void ErrorDialog(QWidget*, const TErrorDialogData& data) override { Dialogs.push_back(data); }

    std::vector<TBox> Boxes;
    std::vector<TErrorDialogData> Dialogs;

private:
    TMessenger* FPrevious;
};

// A serial driver without a device: the test sets the modem lines and
// raises port events; the engine's calls are recorded.
class TFakeSerialDriver final : public TSerialDriver {
public:
    // Kept apart from the driver and held by shared_ptr, so a test can still inspect it after the
    // driver is destroyed. Lock Mutex before touching a field while another thread may use the
    // driver.
    struct TState {
        std::mutex Mutex;
        std::condition_variable Wake;
        bool Open = false;
        quint32 Mask = 0;
        quint32 PendingEvents = 0;
        quint32 Lines = 0;
        QByteArray Input; // received, not yet read
        bool Dtr = false;
        bool Rts = false;
        int DtrCalls = 0;
        int RtsCalls = 0;
    };

    explicit TFakeSerialDriver(std::shared_ptr<TState> state) : FState(std::move(state)) {}

    // Changes the input lines and raises their event.
    static void SetLines(TState& state, quint32 lines) {
        std::lock_guard lock(state.Mutex);
        state.Lines = lines;
        state.PendingEvents |= PortEvent::Cts | PortEvent::Dsr | PortEvent::Ring | PortEvent::Rlsd;
        state.Wake.notify_all();
    }

    // Bytes arrive: raises the received-character event.
    static void Receive(TState& state, const QByteArray& data) {
        std::lock_guard lock(state.Mutex);
        state.Input += data;
        state.PendingEvents |= PortEvent::RxChar;
        state.Wake.notify_all();
    }
    // Waits until the engine has read every received byte.
    static bool WaitUntilRead(TState& state, int timeoutMs = 3000) {
        // True means only that Read has taken the bytes, not that they have been processed.
        std::unique_lock lock(state.Mutex);
        return state.Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&state] { return state.Input.isEmpty(); });
    }

    void Open(const QString&) override {
        Locked([](TState& s) { s.Open = true; });
    }
    bool IsOpen() const override {
        std::lock_guard lock(FState->Mutex);
        return FState->Open;
    }
    void Close() override {
        Locked([](TState& s) { s.Open = false; });
    }
    void SetQueueSizes(quint32, quint32) override {}
    TDcb ReadDcb() override { return {}; }
    void WriteDcb(const TDcb&) override {}
    void SetTimeouts(const TPortTimeouts&) override {}
    void SetDtr(bool on) override {
        Locked([on](TState& s) {
            s.Dtr = on;
            ++s.DtrCalls;
        });
    }
    void SetRts(bool on) override {
        Locked([on](TState& s) {
            s.Rts = on;
            ++s.RtsCalls;
        });
    }
    quint32 ModemStatus() override {
        std::lock_guard lock(FState->Mutex);
        return FState->Lines;
    }
    void Purge(bool, bool) override {}
    void SetEventMask(quint32 mask) override {
        Locked([mask](TState& s) {
            s.Mask = mask;
            s.Wake.notify_all();
        });
    }
    quint32 WaitEvent() override {
        // Events raised before the call are not lost, as the condition is tested before sleeping.
        // Pending events outside the mask also end the wait: they are dropped and the result is 0.
        // Close does not wake a waiter; setting the mask to 0 does.
        std::unique_lock lock(FState->Mutex);
        FState->Wake.wait(lock, [this] { return FState->Mask == 0 || FState->PendingEvents != 0; });
        if (FState->Mask == 0) {
            return 0;
        }
        const quint32 events = FState->PendingEvents & FState->Mask;
        FState->PendingEvents = 0;
        return events;
    }
    QByteArray Read() override {
        std::lock_guard lock(FState->Mutex);
        // Notifying before the input is emptied is fine: the waiter needs the mutex, which is held
        // until the exchange is done.
        FState->Wake.notify_all();
        return std::exchange(FState->Input, {});
    }
    qint64 Write(const QByteArray& data) override { return data.size(); }

private:
    // `f` runs with the mutex held and must not call a driver method that locks it again.
    template <typename F> void Locked(F f) {
        std::lock_guard lock(FState->Mutex);
        f(*FState);
    }

    std::shared_ptr<TState> FState;
};
