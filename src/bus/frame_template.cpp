/*
 * Keeps the commands for one device in a ring filled at EndTx and emptied from StartTx. A non-zero
 * Len marks a slot as occupied, because equal indexes can mean an empty ring or a full one.
 * QueueCommand takes a slot, fills it and advances the end; GetStartTxBuf finds the next command
 * to send; AcceptAnswer frees it once the device confirms. The mutex is recursive, which lets
 * these methods call one another under the lock.
 */
#include "bus/frame_template.h"

#include "data/text_logs.h"

#include <cstring>

using bus::Hex2;

TFrameTemplate::TFrameTemplate(bus::TDeviceKind AKind, QObject* AOwner)
    : QObject(AOwner), FKind(AKind) {}

TFrameTemplate::~TFrameTemplate() = default;

void TFrameTemplate::SendCommand(quint8 ACmd, quint8 APriority) {
    QByteArray packet;
    packet.append(static_cast<char>(NetAddr));
    packet.append(static_cast<char>(ACmd));
    QueueCommand(packet, APriority);
}

bool TFrameTemplate::HasFreeTxSlot() const {
    std::lock_guard lock(FMutex);
    return BufferTx[EndTx].Len == 0;
}

PBuf TFrameTemplate::GetFreeTxBuf() {
    std::lock_guard lock(FMutex);
    // An occupied slot here means the end has wrapped round onto a waiting command. The whole
    // backlog is then given up and both indexes restart at 0.
    if (BufferTx[EndTx].Len != 0) {
        for (TBuf& slot : BufferTx) {
            slot.Len = 0;
        }
        StartTx = 0;
        EndTx = 0;
        Logs().WriteLinkLog("Overflow Tx: " + QString::number(Id) + " / " + Hex2(NetAddr));
    }
    PBuf slot = &BufferTx[EndTx];
    slot->NoCRC = 0;
    return slot;
}

PBuf TFrameTemplate::PrepareTxBuf() {
    std::lock_guard lock(FMutex);
    PBuf slot = GetFreeTxBuf();
    slot->State = 0;
    slot->RetryTxCount = 0;
    slot->NoRetry = false;
    return slot;
}

void TFrameTemplate::IncTxEndBuf() {
    std::lock_guard lock(FMutex);
    EndTx = (EndTx + 1) % kTxRingSize;
}

void TFrameTemplate::IncTxStartBuf() {
    std::lock_guard lock(FMutex);
    StartTx = (StartTx + 1) % kTxRingSize;
}

PBuf TFrameTemplate::GetStartTxBuf() {
    std::lock_guard lock(FMutex);
    if (StartTx == EndTx && BufferTx[StartTx].Len == 0) {
        return nullptr;
    }
    // One more than the ring so that a full ring is walked completely.
    int index = StartTx;
    // Cleared slots leave gaps, which are stepped over: with StartTx 98 and slots 98 and 99 empty,
    // a command in slot 0 is found and StartTx becomes 0, the slot AcceptAnswer then examines.
    for (int step = 0; step <= kTxRingSize; ++step) {
        if (BufferTx[index].Len != 0) {
            StartTx = index;
            return &BufferTx[index];
        }
        index = (index + 1) % kTxRingSize;
    }
    return nullptr;
}

void TFrameTemplate::ClearTxBuf(int ABufNumber) {
    if (ABufNumber < 0 || ABufNumber >= kTxRingSize) {
        return;
    }
    std::lock_guard lock(FMutex);
    TBuf& slot = BufferTx[ABufNumber];
    slot.Len = 0;
    slot.State = 0;
    slot.RetryTxCount = 0;
    slot.NoRetry = false;
    slot.CheckNumber = 0;
    slot.Priority = 0;
    // The recount comes after State and Priority are zeroed, so this slot no longer contributes.
    CheckPriority();
}

void TFrameTemplate::DropCommandTxBuf(quint8 ACommand) {
    std::lock_guard lock(FMutex);
    for (int index = 0; index < kTxRingSize; ++index) {
        if (BufferTx[index].Buf[1] == ACommand) {
            ClearTxBuf(index);
            if (index == StartTx) {
                IncTxStartBuf();
            }
        }
    }
    const QString line = "DROP COMMAND Tx: " + QString::number(Id) + " / " + Hex2(NetAddr) +
                         " CMD: " + Hex2(ACommand);
    Logs().WriteLinkLog(line);
    Logs().WriteTestLog(line);
}

void TFrameTemplate::CheckPriority() {
    std::lock_guard lock(FMutex);
    quint8 priority = 0;
    for (const TBuf& slot : BufferTx) {
        if (slot.State != 0 && slot.Priority != 0) {
            priority = 1;
            break;
        }
    }
    Priority = priority;
}

void TFrameTemplate::QueueCommand(const QByteArray& APacket, quint8 APriority, bool ANoRetry,
                                  bool AIsData, quint8 ANoCRC) {
    // Held until the end index has moved, so no other sender can take the same slot meanwhile.
    std::lock_guard lock(FMutex);
    PBuf slot = PrepareTxBuf();
    // `Len` is one byte: longer packets do not fit a slot.
    const int len = static_cast<int>(qMin<qsizetype>(APacket.size(), 255));
    std::memcpy(slot->Buf, APacket.constData(), static_cast<size_t>(len));
    slot->Priority = APriority;
    slot->NoRetry = ANoRetry;
    slot->IsData = AIsData;
    slot->NoCRC = ANoCRC;
    // Len last: a slot counts as occupied only once it is complete.
    slot->Len = static_cast<quint8>(len);
    if (Priority < APriority) {
        Priority = APriority;
    }
    IncTxEndBuf();
}

void TFrameTemplate::AcceptAnswer(quint8 ACode, bool AAcknowledged) {
    std::lock_guard lock(FMutex);
    TBuf& head = BufferTx[StartTx];
    // A refusal, or an answer carrying another code, leaves the command at the head.
    const bool accepted = head.Len != 0 && head.State == 1 && head.Buf[1] == ACode && AAcknowledged;
    if (accepted) {
        ++StatisticCmdTxOk;
        // Must precede ClearTxBuf, which resets RetryTxCount.
        switch (head.RetryTxCount) {
        case 0:
            ++StatisticCmdTxOk0Retry;
            break;
        case 1:
            ++StatisticCmdTxOk1Retry;
            break;
        case 2:
            ++StatisticCmdTxOk2Retry;
            break;
        default:
            break;
        }
        IsLastCmdAnswd = true;
        ClearTxBuf(StartTx);
        IncTxStartBuf();
    }
    // Does not depend on the acknowledgement: a refused answer still closes the request.
    if (ACode == LastReqCode) {
        LastReqCode = 0;
        IsLastReqAnswd = true;
    }
    if (accepted) {
        // Emitted last, so a directly connected receiver finds the slot freed and the request
        // flags updated.
        emit CommandAccepted(ACode);
    }
}
