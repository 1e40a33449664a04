/*
 * Answers a station on a serial line in place of real devices. A worker thread reads bytes, cuts
 * them into packets, records each one and passes those with a good CRC to the broadcast or the
 * addressed path, which build a reply and send it with the chosen faults. FMutex guards the
 * devices, faults, records and observer shared with callers; FStopMutex serves only stopping and
 * interruptible pauses. Open must succeed before the thread has a line to read.
 */
#include "device_simulator.h"

#include "bus/packet.h"
#include "packet_splitter.h"

#include <chrono>

namespace devsim {

namespace {

// Quiet time that ends a packet whose CRC never checked out.
constexpr int kPacketGapMs = 30;
// Also bounds how long an idle read can delay the loop's check of FStop.
constexpr int kReadSliceMs = 50;

} // namespace

TDeviceSimulator::TDeviceSimulator() = default;

// Destroying a std::thread that is still joinable would terminate the program, so the thread is
// joined first.
TDeviceSimulator::~TDeviceSimulator() {
    Stop();
}

bool TDeviceSimulator::Open(const QString& ATtyPath, qint32 ABaudRate, QString* AError) {
    if (ATtyPath.isEmpty()) {
        if (!FPort.OpenPseudoTerminal(AError)) {
            return false;
        }
        FStationPath = FPort.StationPath();
        return true;
    }
    if (!FPort.OpenDevice(ATtyPath, ABaudRate, AError)) {
        return false;
    }
    FStationPath = ATtyPath;
    return true;
}

QString TDeviceSimulator::StationPath() const {
    return FStationPath;
}

// Does nothing while a thread exists. Clearing the flag allows a new start after Stop.
void TDeviceSimulator::Start() {
    if (FThread.joinable()) {
        return;
    }
    FStop = false;
    FThread = std::thread([this] { Loop(); });
}

void TDeviceSimulator::Stop() {
    {
        // Setting the flag under the lock keeps it from falling between Pause's check and its
        // wait, where the wake-up would be lost. The lock is released before the join because the
        // paused thread needs it to wake.
        std::lock_guard lock(FStopMutex);
        FStop = true;
    }
    FStopWake.notify_all();
    if (FThread.joinable()) {
        FThread.join();
    }
}

void TDeviceSimulator::AddDevice(std::unique_ptr<TSimDevice> ADevice) {
    std::lock_guard lock(FMutex);
    // The address is read before the pointer is moved away. A device already at that address is
    // replaced.
    const quint8 addr = ADevice->Addr();
    FDevices.insert(addr, std::shared_ptr<TSimDevice>(std::move(ADevice)));
}

TGenericDevice& TDeviceSimulator::AddGenericDevice(quint8 AAddr) {
    auto device = std::make_unique<TGenericDevice>(AAddr);
    // Only ownership moves to the map, not the object, so the reference stays valid until the
    // device is replaced or the simulator destroyed.
    TGenericDevice& ref = *device;
    AddDevice(std::move(device));
    return ref;
}

// The work runs with the non-recursive FMutex held, so it must not call simulator methods that
// take it, or it would deadlock. An address without a device is skipped silently.
void TDeviceSimulator::WithDevice(quint8 AAddr, const std::function<void(TSimDevice&)>& AWork) {
    std::lock_guard lock(FMutex);
    if (const auto device = FDevices.value(AAddr)) {
        AWork(*device);
    }
}

void TDeviceSimulator::SetFaults(quint8 AAddr, const TFaults& AFaults) {
    std::lock_guard lock(FMutex);
    FFaults.insert(AAddr, AFaults);
}

void TDeviceSimulator::SetRandomFaults(const TRandomFaults& AFaults) {
    std::lock_guard lock(FMutex);
    FRandomFaults = AFaults;
    // Reseeding makes the same settings give the same series of faults. The counts so far are
    // kept.
    FRandom.seed(AFaults.Seed);
}

TFaultCounts TDeviceSimulator::FaultCounts() const {
    std::lock_guard lock(FMutex);
    return FFaultCounts;
}

TFaults TDeviceSimulator::NextFaults(quint8 AAddr, bool ACount) {
    auto found = FFaults.find(AAddr);
    // Active faults set for the device take precedence over random ones. They are copied before
    // the count drops, so the last counted reply still carries them.
    if (found != FFaults.end() && found->Active()) {
        TFaults faults = *found;
        if (ACount && found->Count > 0) {
            --found->Count;
        }
        return faults;
    }
    TFaults faults;
    if (!FRandomFaults) {
        return faults;
    }
    const TRandomFaults& random = *FRandomFaults;
    // One draw from 0 to 999 selects at most one fault by subtracting the shares in turn. With 50
    // for drop and 30 for corrupt, a draw of 60 becomes 10, then -20, and so corrupts. A draw
    // beyond all shares leaves the reply unchanged.
    int draw = int(FRandom.bounded(1000));
    if ((draw -= random.DropPerMille) < 0) {
        faults.NoAnswer = true;
        ++FFaultCounts.Dropped;
    } else if ((draw -= random.CorruptPerMille) < 0) {
        // The reply's length is not known here, so SendReply reduces this position modulo the
        // length.
        faults.CorruptByte = int(FRandom.bounded(64));
        ++FFaultCounts.Corrupted;
    } else if ((draw -= random.SplitPerMille) < 0) {
        faults.Pieces = {1 + int(FRandom.bounded(6))};
        faults.PieceGapMs = 1 + int(FRandom.bounded(15));
        ++FFaultCounts.Split;
    } else if ((draw -= random.DelayPerMille) < 0) {
        faults.DelayMs = 1 + int(FRandom.bounded(qMax(1, random.MaxDelayMs)));
        ++FFaultCounts.Delayed;
    }
    return faults;
}

void TDeviceSimulator::SetAttention(quint8 AAddr, quint8 ABits, int ACount) {
    WithDevice(AAddr, [&](TSimDevice& device) { device.SetAttention(ABits, ACount); });
}

QList<TReceivedPacket> TDeviceSimulator::Received() const {
    std::lock_guard lock(FMutex);
    QList<TReceivedPacket> out;
    out.reserve(static_cast<qsizetype>(FReceived.size()));
    for (const TReceivedPacket& packet : FReceived) {
        out.append(packet);
    }
    return out;
}

QList<QByteArray> TDeviceSimulator::ReceivedBy(quint8 AAddr) const {
    QList<QByteArray> out;
    std::lock_guard lock(FMutex);
    for (const TReceivedPacket& packet : FReceived) {
        // A broadcast carries a call code in byte 0, which could equal a device address, so
        // broadcasts are left out.
        if (packet.CrcOk && !packet.Broadcast && static_cast<quint8>(packet.Bytes[0]) == AAddr) {
            out.append(packet.Bytes);
        }
    }
    return out;
}

void TDeviceSimulator::ClearReceived() {
    std::lock_guard lock(FMutex);
    FReceived.clear();
}

void TDeviceSimulator::SetObserver(std::function<void(const TReceivedPacket&)> AObserver) {
    std::lock_guard lock(FMutex);
    FObserver = std::move(AObserver);
}

void TDeviceSimulator::Pause(int AMs) {
    if (AMs <= 0) {
        return;
    }
    std::unique_lock lock(FStopMutex);
    // Stop cuts the pause short, and the predicate ignores spurious wake-ups.
    FStopWake.wait_for(lock, std::chrono::milliseconds(AMs), [this] { return FStop.load(); });
}

void TDeviceSimulator::Loop() {
    TPacketSplitter splitter;
    char buf[512];
    while (!FStop) {
        const int timeout = splitter.HasPending() ? kPacketGapMs : kReadSliceMs;
        const int got = FPort.Read(reinterpret_cast<quint8*>(buf), sizeof(buf), timeout);
        // A failed read may return at once, so the pause keeps a lasting failure from spinning the
        // loop.
        if (got < 0) {
            Pause(kReadSliceMs);
            continue;
        }
        if (got == 0) {
            // Silence with bytes left over closes the packet, so that bytes with a bad CRC are
            // still recorded and do not run into the next packet.
            if (splitter.HasPending()) {
                HandlePacket(splitter.TakePending());
            }
            continue;
        }
        splitter.Append(buf, got);
        QByteArray packet;
        while (splitter.TakeComplete(&packet)) {
            HandlePacket(packet);
        }
    }
}

void TDeviceSimulator::HandlePacket(const QByteArray& APacket) {
    TReceivedPacket record;
    record.Bytes = APacket;
    record.CrcOk = bus::HasValidCrc(reinterpret_cast<const quint8*>(APacket.constData()),
                                    static_cast<int>(APacket.size()));
    record.Broadcast = record.CrcOk && APacket.size() == bus::kBroadcastCallSize;
    {
        // Recorded before answering, so a caller that has seen the reply also finds the request in
        // Received. The Answered flag is filled in afterwards.
        std::lock_guard lock(FMutex);
        FReceived.push_back(record);
    }
    if (record.CrcOk) {
        record.Answered = record.Broadcast ? AnswerBroadcast(static_cast<quint8>(APacket[0]))
                                           : AnswerRequest(APacket);
    }
    std::function<void(const TReceivedPacket&)> observer;
    {
        std::lock_guard lock(FMutex);
        FReceived.back().Answered = record.Answered;
        observer = FObserver;
    }
    // Called on a copy, outside the lock, so the observer may itself use methods that lock FMutex.
    if (observer) {
        observer(record);
    }
}

bool TDeviceSimulator::AnswerBroadcast(quint8 ACode) {
    QByteArray answer;
    TFaults faults;
    {
        std::lock_guard lock(FMutex);
        // QMap iterates by ascending address, so when several devices want attention the lowest
        // one answers this call and the others wait for later calls.
        for (const auto& device : FDevices) {
            const quint8 bits = device->AttentionBits();
            if (bits == 0) {
                continue;
            }
            device->AttentionAnswered();
            answer.append(static_cast<char>(ACode));
            answer.append(static_cast<char>(device->Addr()));
            answer.append(static_cast<char>(bits));
            answer.append(2, '\0');
            // Passing false keeps broadcast replies from using up the device's fault count.
            faults = NextFaults(device->Addr(), false);
            break;
        }
    }
    if (answer.isEmpty()) {
        return false;
    }
    return SendReply(answer, faults);
}

bool TDeviceSimulator::AnswerRequest(const QByteArray& APacket) {
    // The smallest request is address, code and two CRC bytes. What lies between is data: a 6-byte
    // packet passes 2 bytes to the device.
    if (APacket.size() < 4) {
        return false;
    }
    const quint8 addr = static_cast<quint8>(APacket[0]);
    const quint8 code = static_cast<quint8>(APacket[1]);
    std::optional<QByteArray> data;
    TFaults faults;
    {
        std::lock_guard lock(FMutex);
        const auto device = FDevices.value(addr);
        if (!device) {
            return false;
        }
        data = device->Answer(code, APacket.mid(2, APacket.size() - 4));
        faults = NextFaults(addr, true);
    }
    if (!data) {
        return false;
    }
    QByteArray reply;
    reply.append(static_cast<char>(addr));
    reply.append(static_cast<char>(code));
    reply.append(*data);
    // Sent after the lock is released, so a delayed or split reply does not block other callers.
    return SendReply(reply, faults);
}

bool TDeviceSimulator::SendReply(QByteArray AReply, TFaults AFaults) {
    // The CRC is added before the faults, so a changed byte no longer agrees with it. Garbage
    // replaces the whole reply, CRC included.
    QByteArray wire = bus::WithCrc(AReply);
    if (AFaults.Active()) {
        if (AFaults.NoAnswer) {
            return false;
        }
        if (AFaults.BadCrc) {
            wire[wire.size() - 1] = static_cast<char>(wire[wire.size() - 1] ^ 0x5A);
        }
        if (AFaults.CorruptByte >= 0) {
            const qsizetype at = AFaults.CorruptByte % wire.size();
            wire[at] = static_cast<char>(wire[at] ^ 0x5A);
        }
        if (!AFaults.Garbage.isEmpty()) {
            wire = AFaults.Garbage;
        }
        Pause(AFaults.DelayMs);
    } else {
        // Clears leftover settings such as Pieces, which the loop below would otherwise still
        // apply.
        AFaults = TFaults();
    }
    const auto* bytes = reinterpret_cast<const quint8*>(wire.constData());
    int sent = 0;
    // With 7 bytes and Pieces of {3}, this writes 3 bytes and pauses, and the remaining 4 follow
    // after the loop. Sizes beyond the end are cut to what is left.
    for (const int piece : AFaults.Pieces) {
        const int len = qMin(piece, static_cast<int>(wire.size()) - sent);
        if (len <= 0) {
            break;
        }
        FPort.Write(bytes + sent, len);
        sent += len;
        Pause(AFaults.PieceGapMs);
    }
    if (sent < wire.size()) {
        FPort.Write(bytes + sent, static_cast<int>(wire.size()) - sent);
    }
    return true;
}

} // namespace devsim
