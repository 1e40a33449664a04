#pragma once

#include <QtGlobal>
#include <vector>

// One device's wish for the code of the broadcast call.
struct TBroadcastRequest {
    bool Requested = false;
    quint8 Code = 0;
};

// Chooses the broadcast code from the devices' wishes (wash posts, then
// exchange terminals, then vacuum posts): the most requested code wins, the
// code seen first wins a tie between non-zero codes, a non-zero code beats 0
// at equal counts, and no requests at all give 0. Up to 40 distinct non-zero
// codes are tallied; further new codes find no room and are not counted.
quint8 VoteBroadcastCode(const std::vector<TBroadcastRequest>& requests);
