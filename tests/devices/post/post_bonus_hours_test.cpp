/*
 * Moves a test clock through the day and checks which of three sets of bonus values a post has in
 * force. The values differ from set to set, so the number read back tells which set was chosen,
 * and 0 tells that none was. Hours reach the frame through the configuration and a reload, and a
 * new time counts only after the frame's bonus update.
 */
#include "post_test_support.h"

namespace {

struct TBandCase {
    QTime Time;
    quint16 Card; // card bonus in force
};

} // namespace

class PostBonusHours : public PostFixture {
protected:
    // Only the first set's hours vary; the second stays at 19 to 22 and the third at 1 to 6.
    void Configure(int AStart1, int AStop1) {
        Config.Update([&](TConfigData& c) {
            TDeviceData& d = c.DeviceData[0];
            d.ConfigBonusRFID1 = 11;
            d.ConfigBonusTicket1 = 12;
            d.ConfigBonusTimeStart1 = AStart1;
            d.ConfigBonusTimeStop1 = AStop1;
            d.ConfigBonusRFID2 = 21;
            d.ConfigBonusTicket2 = 22;
            d.ConfigBonusTimeStart2 = 19;
            d.ConfigBonusTimeStop2 = 22;
            d.ConfigBonusRFID3 = 31;
            d.ConfigBonusTimeStart3 = 1;
            d.ConfigBonusTimeStop3 = 6;
        });
        FFrame->LoadDeviceConfig();
    }
    quint16 CardBonusAt(const QTime& ATime) {
        FClock.Set(QDateTime(QDate(2026, 3, 5), ATime));
        FFrame->UpdateBonusTime();
        return FFrame->ConfigBonusRFID;
    }
};

// Hour h of a band runs from (h - 1):00:00 to (h - 1):59:59.
TEST_F(PostBonusHours, BandsAtTheirHourBoundaries) {
    Configure(10, 18);
    const TBandCase cases[] = {
        {QTime(8, 59, 59), 0}, {QTime(9, 0, 0), 11},    {QTime(17, 59, 59), 11},
        {QTime(18, 0, 0), 21}, {QTime(21, 59, 59), 21}, {QTime(22, 0, 0), 0},
        {QTime(0, 0, 0), 31},  {QTime(5, 59, 59), 31},  {QTime(6, 0, 0), 0},
    };
    for (const TBandCase& item : cases) {
        SCOPED_TRACE(item.Time.toString().toStdString());
        EXPECT_EQ(CardBonusAt(item.Time), item.Card);
    }
    EXPECT_EQ(FFrame->ConfigBonusTicket, 0);
}

TEST_F(PostBonusHours, FirstSetWithoutHoursIsAlwaysInForce) {
    Configure(0, 0);
    // Midnight also lies in the third set's hours, yet 11 is expected: the first set wins where
    // two overlap.
    for (const QTime& time : {QTime(0, 0), QTime(12, 30), QTime(23, 59, 59)}) {
        EXPECT_EQ(CardBonusAt(time), 11);
        EXPECT_EQ(FFrame->ConfigBonusTicket, 12);
    }
}

// Hour 0 stands for the current hour: from 0 to 14 means until 13:59:59.
TEST_F(PostBonusHours, HourZeroIsTheCurrentHour) {
    Configure(0, 14);
    // At 3:15 the third set (31) would match too; the first takes precedence.
    EXPECT_EQ(CardBonusAt(QTime(3, 15)), 11);
    EXPECT_EQ(CardBonusAt(QTime(13, 59, 59)), 11);
    EXPECT_EQ(CardBonusAt(QTime(14, 0)), 0);
}
