/*
 * Resolves a bus address to a device frame through the owner's three lookups, and counts the
 * frames' votes for a broadcast code. One resolver tries the kinds in turn; the other asks just
 * the kind that owns the address range. Both give null when nothing matches.
 */
#include "bus/frame_directory.h"

TFrameTemplate* TFrameDirectory::GetFrameByNetAddr(quint8 ANetAddr) const {
    if (ANetAddr == 0) {
        return nullptr;
    }
    if (TFrameTemplate* frame = GetDevByNetAddr(ANetAddr)) {
        return frame;
    }
    if (TFrameTemplate* frame = GetExtDevByNetAddr(ANetAddr)) {
        return frame;
    }
    return GetDustDevByNetAddr(ANetAddr);
}

TFrameTemplate* TFrameDirectory::GetFrameOfAddressKind(quint8 ANetAddr) const {
    bus::TDeviceKind kind;
    if (!bus::KindOfAddress(ANetAddr, &kind)) {
        return nullptr;
    }
    switch (kind) {
    case bus::TDeviceKind::Post:
        return GetDevByNetAddr(ANetAddr);
    case bus::TDeviceKind::Exchange:
        return GetExtDevByNetAddr(ANetAddr);
    case bus::TDeviceKind::Dust:
        return GetDustDevByNetAddr(ANetAddr);
    }
    return nullptr;
}

quint8 VoteBroadcastCode(const QList<const TFrameTemplate*>& AFrames) {
    // Slot 0 counts the requests for code 0; slots 1..40 hold distinct
    // non-zero codes in order of first appearance.
    constexpr int kSlots = 41;
    quint8 codes[kSlots] = {};
    int counts[kSlots] = {};
    int used = 1;
    for (const TFrameTemplate* frame : AFrames) {
        if (!frame || !frame->IsBroadcastRequested) {
            continue;
        }
        const quint8 code = frame->DevBroadcastCommandCode;
        if (code == 0) {
            ++counts[0];
            continue;
        }
        int slot = 1;
        while (slot < used && codes[slot] != code) {
            ++slot;
        }
        if (slot < used) {
            // Once all 40 non-zero slots are taken, a further new code is dropped, while codes
            // already held go on counting.
            ++counts[slot];
        } else if (used < kSlots) {
            codes[used] = code;
            counts[used] = 1;
            ++used;
        }
    }
    int bestCount = 0;
    quint8 bestCode = 0;
    for (int slot = 0; slot < used; ++slot) {
        // With votes 0, 0, 7, 7, 9, 9, code 0 leads with 2, then 7 replaces it at equal count; 9
        // cannot, as bestCode is no longer 0.
        if (counts[slot] > bestCount ||
            (counts[slot] == bestCount && bestCode == 0 && codes[slot] != 0)) {
            bestCount = counts[slot];
            bestCode = codes[slot];
        }
    }
    return bestCode;
}
