/*
 * Tallies the codes of the entries that request a broadcast and returns the most frequent one, or
 * 0 when there are none.
 */
#include "station/broadcast_vote.h"

#include <array>

namespace {

constexpr int kCodeSlots = 40;

struct TTally {
    quint8 Code = 0;
    int Count = 0;
};

} // namespace

quint8 VoteBroadcastCode(const std::vector<TBroadcastRequest>& requests) {
    // Slot 0 counts requests for code 0; slots 1.. hold the non-zero codes in
    // the order they were first seen.
    std::array<TTally, kCodeSlots + 1> slots{};
    int used = 0;
    for (const TBroadcastRequest& request : requests) {
        if (!request.Requested) {
            continue;
        }
        if (request.Code == 0) {
            ++slots[0].Count;
            continue;
        }
        int slot = 1;
        while (slot <= used && slots[slot].Code != request.Code) {
            ++slot;
        }
        // Once 40 different non-zero codes are held, a further new one is not counted.
        if (slot <= used) {
            ++slots[slot].Count;
        } else if (used < kCodeSlots) {
            ++used;
            slots[used] = {request.Code, 1};
        }
    }
    TTally best;
    // On a tie the code seen first wins, but 0 yields to a non-zero code: 5, 7, 7, 5 gives 5, and
    // 0, 0, 3, 3 gives 3.
    for (const TTally& slot : slots) {
        if (slot.Count > best.Count ||
            (slot.Count == best.Count && best.Code == 0 && slot.Code != 0)) {
            best = slot;
        }
    }
    return best.Code;
}
