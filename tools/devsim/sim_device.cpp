/*
 * Keeps the attention request common to the device kinds and looks up a generic device's reply,
 * where a silent code wins over a configured reply.
 */
#include "sim_device.h"

namespace devsim {

void TSimDevice::SetAttention(quint8 ABits, int ACount) {
    FAttentionBits = ABits;
    FAttentionCount = ABits != 0 ? ACount : 0;
}

void TSimDevice::AttentionAnswered() {
    // A count of 1 drops to 0 and ends the request; -1 is left alone and lasts.
    if (FAttentionCount > 0) {
        --FAttentionCount;
    }
}

TGenericDevice::TGenericDevice(quint8 AAddr) : TSimDevice(AAddr), FDefaultReply("Ok") {}

std::optional<QByteArray> TGenericDevice::Answer(quint8 ACode, const QByteArray&) {
    if (FSilent.contains(ACode)) {
        return std::nullopt;
    }
    const auto found = FReplies.constFind(ACode);
    return found != FReplies.constEnd() ? *found : FDefaultReply;
}

void TGenericDevice::SetSilent(quint8 ACode, bool ASilent) {
    // Removing first keeps a code in the list at most once.
    FSilent.removeAll(ACode);
    if (ASilent) {
        FSilent.append(ACode);
    }
}

} // namespace devsim
