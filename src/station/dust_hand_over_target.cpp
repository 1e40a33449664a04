#include "station/dust_hand_over_target.h"

#include "devices/vacuum/frame_dust_device.h"

#include <mutex>

bool TDustHandOverTarget::IsOnline() const {
    std::lock_guard lock(FPost.Mutex());
    return FPost.IsOnline();
}

qint32 TDustHandOverTarget::TargetSumma() const {
    std::lock_guard lock(FPost.Mutex());
    return FPost.Summa;
}

bool TDustHandOverTarget::CanCredit(qint32 ASumma) {
    return FPost.CanSendSumma(ASumma);
}

bool TDustHandOverTarget::Credit(qint32 ASumma) {
    return FPost.TakeHandOver(ASumma);
}

void TDustHandOverTarget::DropCredit() {
    std::lock_guard lock(FPost.Mutex());
    for (int i = 0; i < TFrameTemplate::kTxRingSize; ++i) {
        const TBuf& slot = FPost.BufferTx[i];
        // Only a credit that has not gone out yet can be taken back.
        if (slot.Len != 0 && slot.Buf[1] == 0x81 && slot.State == 0) {
            FPost.ClearTxBuf(i);
        }
    }
}

void TDustHandOverTarget::AddTargetLog(const QString& AText) {
    FPost.AddToLog(AText);
}

QString TDustHandOverTarget::TargetCaption() const {
    return FPost.Caption.isEmpty() ? QStringLiteral("Пылесос ") + QString::number(FPost.Id + 1)
                                   : FPost.Caption;
}
