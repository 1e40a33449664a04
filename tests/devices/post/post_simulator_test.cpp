/*
 * Checks the simulated wash post by itself: Answer gets a command code and data, and the tests
 * look at the optional reply or at the fields the command changed. The first test walks a table of
 * versions, boards and status flags and checks where the closing "Ok" falls. The second sends
 * values and reads them back from the post.
 */
#include "sim_wash_post.h"

#include <gtest/gtest.h>

using devsim::TSimWashPost;

namespace {

struct TLayoutCase {
    const char* Name;
    int Version;
    int Board;
    bool LongStatus;
    bool TestByte;
    quint8 Code;
    // Equals the number of data bytes before the "Ok", so a bare acknowledgement has 0 and a long
    // status 13.
    int OkAt; // data position of the "Ok"
};

} // namespace

// The simulated post answers with the layout its firmware and board give, so
// that the station's decoding is tried against every form.
TEST(PostSimulator, RepliesHaveTheLayoutOfTheirVersion) {
    const TLayoutCase cases[] = {
        {"long status before 76", 70, 0, true, false, 0x50, 13},
        {"long status from 76", 76, 0, true, false, 0x50, 13},
        {"short status", 70, 0, false, false, 0x50, 10},
        {"short status with test byte", 70, 0, false, true, 0x50, 11},
        {"information", 80, 0, true, false, 0x21, 31},
        {"prices below 53", 52, 0, true, false, 0x62, 18},
        {"prices 53..66", 66, 0, true, false, 0x62, 32},
        {"prices from 67", 67, 0, true, false, 0x62, 36},
        {"pumps", 80, 0, true, false, 0x63, 6},
        {"pumps of board 5", 80, 5, true, false, 0x63, 10},
        {"cleared sum before 61", 60, 0, true, false, 0x83, 4},
        {"cleared sum from 61", 61, 0, true, false, 0x83, 6},
        {"serial number", 80, 0, true, false, 0x29, 25},
        {"command acknowledgement", 80, 0, true, false, 0xD0, 0},
    };
    for (const TLayoutCase& item : cases) {
        SCOPED_TRACE(item.Name);
        TSimWashPost post(5, item.Version, item.Board);
        post.LongStatus = item.LongStatus;
        post.StatusTestByte = item.TestByte;
        const auto reply = post.Answer(item.Code, {});
        ASSERT_TRUE(reply.has_value());
        // Size and tail together fix the layout: with OkAt 13 the reply must be 15 bytes long and
        // have nothing after the "Ok".
        EXPECT_EQ(reply->size(), item.OkAt + 2);
        EXPECT_EQ(reply->mid(item.OkAt), "Ok");
    }
}

TEST(PostSimulator, KeepsWhatTheStationSent) {
    TSimWashPost post(5, 60);
    QByteArray prices;
    // Each price takes two bytes, high byte first. Entry i holds i + 1, so Prices[13] must read
    // 14.
    for (int i = 0; i < 14; ++i) {
        prices.append(char(0));
        prices.append(char(i + 1));
    }
    post.Answer(0x56, prices);
    post.Answer(0x5E, QByteArray(1, char(9)));
    // 0x012c is 300, the sum expected below.
    post.Answer(0x81, QByteArray::fromHex("012c05"));
    post.Answer(0x73, {});
    EXPECT_EQ(post.Prices[13], 14);
    EXPECT_EQ(post.Prices[15], 9);
    EXPECT_EQ(post.Summa, 300);
    EXPECT_EQ(post.Program, 3);
    EXPECT_EQ(post.Received.value(0x81).toHex(), "012c05");
    post.Silent = true;
    EXPECT_FALSE(post.Answer(0x50, {}).has_value());
}
