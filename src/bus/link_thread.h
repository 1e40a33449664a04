#pragma once

#include "bus/frame_template.h"
#include "bus/link_settings.h"
#include "bus/main_thread_call.h"
#include "bus/receive_handler.h"
#include "data/date_time.h"

#include <QList>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

class QSerialPort;
class TFrameDirectory;

// The bus master of one serial port. It owns the port, walks the device
// frames wired to it and sends one packet per turn (the command at the head
// of the frame's ring, or the frame's next request), waits for the reply,
// calls the devices with a broadcast between turns and gives the device that
// answers priority service. Replies are handed to their frames on the main
// thread; the thread goes on only once the frame has taken the reply.
//
// Waiting never spins: the thread sleeps in the port until bytes arrive or
// the time is up, and `Stop` wakes it.
class TLinkThread : public QThread, private TReceiveSink {
    Q_OBJECT

public:
    static constexpr int kBufferSize = 1001;
    static constexpr qint64 kPortSilenceReopenMs = 30000;
    static constexpr qint64 kBroadcastCodeRefreshMs = 3599000;
    static constexpr qint64 kPriorityTurnMs = 2000;
    static constexpr qint64 kOfflineAfterMs = 9999;
    static constexpr int kMaxRetries = 3;
    static constexpr int kMaxCommandsBeforeRequest = 4;

    // `ADirectory` must outlive the thread. The thread object belongs to the
    // main thread: replies are handed to the frames there.
    TLinkThread(const TLinkSettings& ASettings, TFrameDirectory& ADirectory,
                QObject* AParent = nullptr);
    ~TLinkThread() override;

    // Set before the thread starts.
    QString Id;
    qint32 Index = 0;
    QString ComPortName;
    qint32 NumberDevices = 0;
    QList<TFrameTemplate*> FrameArr;

    // Tells the thread to end, wakes it and waits for it. Call on the main
    // thread (the thread that owns this object).
    void Stop();

    // The frame with the highest non-zero `Priority` (the first among equals)
    // among the frames in use; none when no frame asks for priority.
    TFrameTemplate* GetPriorityFrame() const;
    // The first frame of this port with that address, or none.
    TFrameTemplate* GetFrameByNetAddr(quint8 ANetAddr) const;

    // Figures for monitoring: packets sent to devices and replies handed on.
    qint64 PacketsSent() const { return FPacketsSent.load(); }
    qint64 RepliesHandled() const { return FRepliesHandled.load(); }
    qint64 CyclesRun() const { return FCurrentCicleCounter.load(); }

protected:
    void run() override;

private:
    // TReceiveSink, called on this thread by the receive handler.
    void ValidRx() override;
    void BroadcastAnswer(quint8 AAddr, quint8 ACode) override;
    void FrameReply(TFrameTemplate& AFrame, const quint8* AData, int ACount) override;

    bool Stopping() const { return FStop.load(); }
    // Sleeps up to `AMs` or until `Stop`; true when stopping.
    bool SleepUnlessStopped(qint64 AMs);
    // Reads the port for `AMs` ms, handing every byte to the receive handler;
    // returns early when `AFlag` becomes true or the thread is stopped.
    void ServicePort(qint64 AMs, const bool* AFlag);

    void OpenPort();
    void ClosePort();
    qint64 WritePort(const quint8* AData, int ALen);

    void Cycle();
    void Broadcast();
    void StartPriorityTurn();
    void EndPriorityTurn();
    void Try();
    TFrameTemplate* ChooseFrame();
    void AdvanceDevIndex();
    // Moves the command slot into the send buffer and marks it sent.
    void SendSlot(TFrameTemplate& AFrame, PBuf ASlot);
    void Transmit(TFrameTemplate& AFrame);

    qint64 MsSince(TDateTime AWhen) const;
    TDateTime Now() const;
    void Log(const QString& AText) const;
    void Trace(const QString& AMarker) const;
    QString DeviceNote(const TFrameTemplate& AFrame) const;

    const TLinkSettings FSettings;
    TFrameDirectory& FDirectory;
    TMainThreadCall FMainThread;
    TReceiveHandler FReceive;

    std::atomic<bool> FStop{false};
    std::mutex FStopMutex;
    std::condition_variable FStopWake;

    QSerialPort* ComPortLink = nullptr;
    quint8 FBufferTx[kBufferSize] = {};
    int FCountTx = 0;

    int FCurrentDevIndex = 0;
    std::atomic<qint64> FCurrentCicleCounter{0};
    qint64 FPriorityCicleCounter = 0;
    // Packets written so far; a cycle that wrote none waits before the next.
    qint64 FWritesDone = 0;
    qint64 FBroadcastCallCounter = 0;
    bus::TDeviceKind LinkMode = bus::TDeviceKind::Post;
    bool FTxDone = false;
    int FTxSearchCount = 0;
    bool FLogOn = false;

    TDateTime FTimeLastBroadcastTx = 0;
    TDateTime FTimeLastUpdateBroadcastCode = 0;
    TDateTime FLastRxTime = 0;
    quint8 FBroadcastCode = 0;

    quint8 AddrBroadcastRx = 0;
    quint8 CodeBroadcastRx = 0;
    TDateTime TimeStartBroadcastRx = 0;
    // Set by the receive handler: a reply was taken / a broadcast answer came.
    bool FPacketReceived = false;
    bool FBroadcastReceived = false;

    std::atomic<qint64> FPacketsSent{0};
    std::atomic<qint64> FRepliesHandled{0};
};
