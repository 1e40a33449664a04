#pragma once

#include "sim_device.h"
#include "sim_port.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace devsim {

// What the simulator saw on the line, in order.
struct TReceivedPacket {
    QByteArray Bytes; // as received, CRC included
    bool CrcOk = false;
    bool Broadcast = false; // a three-byte broadcast call
    bool Answered = false;  // some device replied to it
};

// Faults drawn at random for every reply of a device that has no faults of
// its own set: per mille of the replies that are dropped, sent with one byte
// changed, sent in two pieces, or delayed (up to `MaxDelayMs`).
struct TRandomFaults {
    int DropPerMille = 0;
    int CorruptPerMille = 0;
    int SplitPerMille = 0;
    int DelayPerMille = 0;
    int MaxDelayMs = 40;
    quint32 Seed = 1;
};

// How many of each random fault were injected.
struct TFaultCounts {
    qint64 Dropped = 0;
    qint64 Corrupted = 0;
    qint64 Split = 0;
    qint64 Delayed = 0;
    qint64 Total() const { return Dropped + Corrupted + Split + Delayed; }
};

// Plays devices at their bus addresses on one serial line: splits the
// station's traffic into packets, checks their CRC, answers the broadcast
// call for a device that wants attention and lets the addressed device answer
// requests and commands, with the faults set for it. Runs on its own thread;
// every method is thread-safe.
class TDeviceSimulator {
public:
    TDeviceSimulator();
    ~TDeviceSimulator();

    // Creates a pseudo-terminal pair, or opens `ATtyPath` when it is given.
    bool Open(const QString& ATtyPath, qint32 ABaudRate, QString* AError);
    // The path the station should open (the pseudo-terminal's other side,
    // or the tty given).
    QString StationPath() const;

    void Start();
    void Stop();

    void AddDevice(std::unique_ptr<TSimDevice> ADevice);
    TGenericDevice& AddGenericDevice(quint8 AAddr);
    // Runs `AWork` on the device at `AAddr` under the simulator's lock.
    void WithDevice(quint8 AAddr, const std::function<void(TSimDevice&)>& AWork);
    void SetFaults(quint8 AAddr, const TFaults& AFaults);
    void SetAttention(quint8 AAddr, quint8 ABits, int ACount = 1);
    void SetRandomFaults(const TRandomFaults& AFaults);
    TFaultCounts FaultCounts() const;

    QList<TReceivedPacket> Received() const;
    // Packets addressed to `AAddr` (byte 0) with a good CRC.
    QList<QByteArray> ReceivedBy(quint8 AAddr) const;
    void ClearReceived();
    // Called on the simulator's thread for each packet seen (after it was
    // answered); for printing.
    void SetObserver(std::function<void(const TReceivedPacket&)> AObserver);

private:
    void Loop();
    void HandlePacket(const QByteArray& APacket);
    bool AnswerBroadcast(quint8 ACode);
    bool AnswerRequest(const QByteArray& APacket);
    // Sends a reply with the device's faults; false when it stays silent.
    bool SendReply(QByteArray AReply, TFaults AFaults);
    void Pause(int AMs);
    // The faults of the next reply of `AAddr`, under the lock; `ACount`
    // counts the reply against the faults' `Count`.
    TFaults NextFaults(quint8 AAddr, bool ACount);

    TSimPort FPort;
    QString FStationPath;
    mutable std::mutex FMutex;
    QMap<quint8, std::shared_ptr<TSimDevice>> FDevices;
    QMap<quint8, TFaults> FFaults;
    std::optional<TRandomFaults> FRandomFaults;
    QRandomGenerator FRandom;
    TFaultCounts FFaultCounts;
    // A plain vector: copies handed out never share storage with it.
    std::vector<TReceivedPacket> FReceived;
    std::function<void(const TReceivedPacket&)> FObserver;
    std::atomic<bool> FStop{false};
    std::mutex FStopMutex;
    std::condition_variable FStopWake;
    std::thread FThread;
};

} // namespace devsim
