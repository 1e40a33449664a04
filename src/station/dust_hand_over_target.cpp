/*
 * Passes an exchange terminal's hand-over calls on to one vacuum post, held by reference, so the
 * post must outlive this object. IsOnline takes the post's mutex around its query.
 */
#include "station/dust_hand_over_target.h"

#include "devices/vacuum/frame_dust_device.h"

#include <mutex>

bool TDustHandOverTarget::IsOnline() const {
    std::lock_guard lock(FPost.Mutex());
    return FPost.IsOnline();
}

bool TDustHandOverTarget::CanCredit(qint32 ASumma) {
    return FPost.CanSendSumma(ASumma);
}

bool TDustHandOverTarget::TakeHandOver(qint32 ASumma, int AFromDevId) {
    return FPost.TakeHandOver(ASumma, AFromDevId);
}

void TDustHandOverTarget::AddTargetLog(const QString& AText) {
    FPost.AddToLog(AText);
}

QString TDustHandOverTarget::TargetCaption() const {
    // Without a caption the number is counted from 1: Id 2 gives "Пылесос 3".
    return FPost.Caption.isEmpty() ? QStringLiteral("Пылесос ") + QString::number(FPost.Id + 1)
                                   : FPost.Caption;
}
