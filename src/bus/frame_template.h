#pragma once

#include "bus/packet.h"
#include "bus/tx_buf.h"
#include "data/date_time.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>

// Common base of the device frames: link state, the ring of commands waiting
// to go to the device, the last reply and the link statistics. Senders on the
// main thread fill the ring; the link thread of the device's port empties it.
//
// Everything the link thread touches (the ring, the request and command
// bookkeeping, `State`, the statistics, the priority fields) is guarded by
// `Mutex()`. The ring operations lock it themselves; a sender holds it from
// `PrepareTxBuf` to `IncTxEndBuf` (or uses `QueueCommand`), and code outside
// the main thread reads those fields only while holding it. `RxData`,
// `ShowState` and `SetState` run on the main thread with the lock held;
// `GetNextRequest` runs on the link thread with the lock held.
class TFrameTemplate : public QObject {
    Q_OBJECT

public:
    static constexpr int kTxRingSize = 100;
    static constexpr int kRxBufferSize = 2001;

    explicit TFrameTemplate(bus::TDeviceKind AKind, QObject* AOwner = nullptr);
    ~TFrameTemplate() override;

    bus::TDeviceKind Kind() const { return FKind; }
    std::recursive_mutex& Mutex() const { return FMutex; }

    // Writes the next periodic request (address and code first) into `ABuffer`
    // (room for `ACapacity` bytes) and returns its length without CRC; 0 when
    // there is nothing to ask.
    virtual int GetNextRequest(quint8* ABuffer, int ACapacity) = 0;
    // Handles the reply copied into `BufferRx`/`CountRx`.
    virtual void RxData() = 0;
    // Refreshes whatever shows the device.
    virtual void ShowState() = 0;
    virtual void SetState(qint32 ANewState) = 0;

    // Hooks of a broadcast answer asking for service; the post kind queues its
    // own commands here, the other kinds only get priority service.
    virtual void SendCommand(quint8 ACmd, quint8 APriority);
    virtual void NewCheckProduce() {}

    // True when the slot the next command goes into is free. A sender whose
    // command must not be lost (money) checks it first: taking a slot from a
    // full ring empties the whole ring.
    bool HasFreeTxSlot() const;
    PBuf GetFreeTxBuf();
    PBuf PrepareTxBuf();
    void IncTxEndBuf();
    void IncTxStartBuf();
    PBuf GetStartTxBuf();
    void ClearTxBuf(int ABufNumber);
    void DropCommandTxBuf(quint8 ACommand);
    void CheckPriority();

    // The whole sender protocol in one locked step: a slot holding `APacket`
    // (address and code first, at most TBuf::kSize bytes) with the given
    // policy; raises the frame's `Priority` to the slot's.
    void QueueCommand(const QByteArray& APacket, quint8 APriority, bool ANoRetry = false,
                      bool AIsData = false, quint8 ANoCRC = 0);

    // Accepts the answer to the command at the head when it is the one in
    // flight and acknowledged: counts it, frees the slot and moves the head.
    // An answer with the code of the outstanding request closes the request.
    void AcceptAnswer(quint8 ACode, bool AAcknowledged);

    bool IsOnline() const { return (State & 1) != 0; }

    // Identity
    qint32 Id = 0;
    qint32 LogId = 0;
    quint8 NetAddr = 0;
    QString Caption;
    qint32 NotUse = 0;
    QString COMPortName;
    qint32 LinkIndex = 0;
    // Configured firmware versions that decide some reply lengths; written by
    // the device kind, read by the link thread.
    std::atomic<int> DevVersion{0};
    std::atomic<int> DevBoardVersion{0};

    // Link state
    qint32 State = 0;
    quint8 StateCodeMaster = 0;
    quint8 StateCodeSlave = 0;
    qint32 OldState = 0;
    TDateTime TimeSynhronTime = 0;

    // Broadcast vote
    quint8 DevBroadcastCommandCode = 0;
    bool IsBroadcastRequested = false;
    TDateTime TimeBroadcastTime = 0;

    // Transmit ring
    TBuf BufferTx[kTxRingSize];
    qint32 StartTx = 0;
    qint32 EndTx = 0;

    // Receive copies
    quint8 BufferRx[kRxBufferSize] = {};
    qint32 CountRx = 0;
    quint8 BufferTerminal[kRxBufferSize] = {};
    qint32 CountTerminal = 0;

    // Timing
    TDateTime TimeTx = 0;
    TDateTime TimeLastCmd = 0;
    TDateTime TimeLastReqAnsw = 0;
    TDateTime TimeLastCmdAnsw = 0;

    // Request bookkeeping
    quint8 LastCmdCode = 0;
    quint8 LastReqCode = 0;
    bool IsLastCmdAnswd = true;
    bool IsLastReqAnswd = true;
    PBuf LastTxCmdBuf = nullptr;
    qint32 TxCmdWoReqCounter = 0;
    quint8 ReqStep = 0;
    qint32 ReqStepOff = -2;

    // Statistics
    qint32 StatisticCmdTxOk = 0;
    qint32 StatisticCmdTxOk0Retry = 0;
    qint32 StatisticCmdTxOk1Retry = 0;
    qint32 StatisticCmdTxOk2Retry = 0;
    qint32 StatisticOffline = 0;
    qint32 ErrorCmdNoTxCount = 0;
    quint8 ErrorLastCmdNoTx = 0;

    // Priority
    quint8 Priority = 0;
    qint32 StepBroadcastRx = 0;

signals:
    // The device acknowledged the command with code `ACode` at the head of
    // the ring. Emitted while the reply is handled, with the frame's lock
    // held: receivers that do more than note it connect queued.
    void CommandAccepted(quint8 ACode);

private:
    const bus::TDeviceKind FKind;
    mutable std::recursive_mutex FMutex;
};
