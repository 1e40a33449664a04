/*
 * Checks the vote that picks one broadcast code from many requests. A table covers counting, ties
 * and the special place of zero, and a second test covers the limit on distinct codes.
 */
#include "station/broadcast_vote.h"

#include <gtest/gtest.h>

namespace {

TBroadcastRequest Ask(quint8 code) {
    return {true, code};
}

TEST(BroadcastVote, MostRequestedEarliestNonZeroWins) {
    // The name is printed on failure, so the case can be found although all share one check.
    struct TCase {
        const char* Name;
        std::vector<TBroadcastRequest> Requests;
        quint8 Expected;
    };
    const TCase cases[] = {
        {"no requests", {}, 0},
        {"devices not asking are ignored", {{false, 0x5A}, {false, 0x3C}}, 0},
        {"two 0x5A beat one 0x3C", {Ask(0x5A), Ask(0x3C), Ask(0x5A)}, 0x5A},
        {"tie goes to the code seen first", {Ask(0x3C), Ask(0x5A)}, 0x3C},
        {"non-zero beats zero at equal count", {Ask(0), Ask(0x5A)}, 0x5A},
        {"zero wins with more votes", {Ask(0), Ask(0), Ask(0x5A)}, 0},
        {"only zero", {Ask(0)}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VoteBroadcastCode(c.Requests), c.Expected) << c.Name;
    }
}

TEST(BroadcastVote, CodesBeyondFortySlotsAreNotCounted) {
    std::vector<TBroadcastRequest> requests;
    for (int code = 1; code <= 40; ++code) {
        requests.push_back(Ask(static_cast<quint8>(code)));
    }
    // The 41st distinct code finds no slot, however often it is asked for.
    for (int i = 0; i < 5; ++i) {
        requests.push_back(Ask(200));
    }
    // Codes 1 to 40 have one vote each, and the tie goes to the first, 1. With a slot, 200 would
    // have won by five votes.
    EXPECT_EQ(VoteBroadcastCode(requests), 1);
}

} // namespace
