/*
 * Covers the running totals kept per shift and device in SMENA_DEVICE, the numbering that gives
 * each device of a shift its id, and the lookup of a frame by network address. The total tests
 * write through Block and read the rows back with the test's own connection. The numbering and
 * lookup tests stand apart from the database and work on plain values and test frames.
 */
#include "accounting_fixture.h"
#include "data/database/shift_device_id.h"
#include "test_frame.h"

namespace {

// Counter rows live in the same table as shift rows but under negative shift numbers; the tests
// here use -1 and -2, and 5 for a real shift.
class TDeviceSumsTest : public TAccountingTest {
protected:
    // SUMMA_BEGIN and SUMMA_END of the counter row.
    TSqlRow Counter(int counterId, int devId) {
        const std::optional<TSqlRows> rows =
            Sql().Select("SELECT SUMMA_BEGIN, SUMMA_END FROM SMENA_DEVICE WHERE SMENA_ID = ? AND "
                         "DEV_ID = ?",
                         {counterId, devId});
        EXPECT_TRUE(rows && rows->size() == 1);
        // A missing row gives an empty TSqlRow, so the caller's comparison fails instead of
        // reading past the end.
        return rows && !rows->isEmpty() ? rows->first() : TSqlRow{};
    }
};

struct TCounterCase {
    const char* Name;
    QList<int> Readings;
    int Last;
    int Total;
};

void PrintTo(const TCounterCase& c, std::ostream* out) {
    *out << c.Name;
}

class TDeviceCounterTest : public TDeviceSumsTest,
                           public testing::WithParamInterface<TCounterCase> {};

TEST_P(TDeviceCounterTest, Accumulates) {
    for (int reading : GetParam().Readings) {
        // The return value tells whether the reading was accepted: 0 and 65535 are the inclusive
        // limits.
        EXPECT_EQ(Block->UpdateDeviceCounter(-1, 4, reading), reading >= 0 && reading <= 65535);
        Clock.Advance(1000);
    }
    // SUMMA_BEGIN holds the last accepted reading and SUMMA_END the accumulated total.
    EXPECT_EQ(Counter(-1, 4), (TSqlRow{GetParam().Last, GetParam().Total}));
}

// The first reading counts in full, and later ones add their distance from the last, modulo 65536.
// TwoWraps runs 60000, then +10536 = 70536, then +55000 = 125536, then +10536 = 136072. In
// BadReadingsIgnored the refused values do not become the last reading, so 600 adds 100 to 500.
INSTANTIATE_TEST_SUITE_P(
    Readings, TDeviceCounterTest,
    testing::Values(TCounterCase{"FirstReading", {1234}, 1234, 1234},
                    TCounterCase{"Rising", {100, 150, 400}, 400, 400},
                    TCounterCase{"Unchanged", {7, 7, 7}, 7, 7},
                    // 65530 -> 65535 -> 0 -> 10 is 16 steps.
                    TCounterCase{"WrapPast65535", {65530, 10}, 10, 65546},
                    TCounterCase{"WrapToZero", {65535, 0}, 0, 65536},
                    TCounterCase{"TwoWraps", {60000, 5000, 60000, 5000}, 5000, 136072},
                    // Out of the 16-bit range: refused, the total stays.
                    TCounterCase{"BadReadingsIgnored", {500, -1, 70000, 600}, 600, 600}),
    [](const testing::TestParamInfo<TCounterCase>& info) { return std::string(info.param.Name); });

// A row is identified by both numbers together: the last update raises only the row (-1, 0), and
// its neighbours keep their values.
TEST_F(TDeviceSumsTest, CountersOfDevicesAndKindsStayApart) {
    ASSERT_TRUE(Block->UpdateDeviceCounter(-1, 0, 10));
    ASSERT_TRUE(Block->UpdateDeviceCounter(-2, 0, 20));
    ASSERT_TRUE(Block->UpdateDeviceCounter(-1, 1, 30));
    ASSERT_TRUE(Block->UpdateDeviceCounter(-1, 0, 15));
    EXPECT_EQ(Counter(-1, 0), (TSqlRow{15, 15}));
    EXPECT_EQ(Counter(-2, 0), (TSqlRow{20, 20}));
    EXPECT_EQ(Counter(-1, 1), (TSqlRow{30, 30}));
}

TEST_F(TDeviceSumsTest, ShiftRowsAreInsertedOnceAndUpdated) {
    const QDateTime start = Clock.Now();
    // Opening sum, then the closing sum on the same row.
    ASSERT_TRUE(Block->UpdateDeviceSummaBegin(5, 0, 100));
    // A repeated opening sum replaces the first, so 110 is expected below and not 100.
    ASSERT_TRUE(Block->UpdateDeviceSummaBegin(5, 0, 110));
    Clock.Advance(60000);
    // With a row already present, UpdateDeviceSumma writes the closing sum and leaves the opening
    // one alone.
    ASSERT_TRUE(Block->UpdateDeviceSumma(5, 0, 300));
    // A closing sum without an opening row starts from 0.
    ASSERT_TRUE(Block->UpdateDeviceSummaEnd(5, 10, 70));
    ASSERT_TRUE(Block->UpdateDeviceSummaEnd(5, 10, 80));
    // UpdateDeviceSumma without a row records an opening sum.
    ASSERT_TRUE(Block->UpdateDeviceSumma(5, 20, 90));

    // COALESCE turns a missing closing sum into -1 and a missing closing time into a fixed date,
    // so that NULL columns can be compared as ordinary values.
    const std::optional<TSqlRows> rows =
        Sql().Select("SELECT DEV_ID, SUMMA_BEGIN, COALESCE(SUMMA_END, -1), TIME_CREATE, "
                     "COALESCE(TIME_END, TIMESTAMP '2000-01-01 00:00') "
                     "FROM SMENA_DEVICE WHERE SMENA_ID = 5 ORDER BY DEV_ID");
    ASSERT_TRUE(rows.has_value());
    const QDateTime never(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_EQ(*rows, (TSqlRows{{0, 110, 300, start, Clock.Now()},
                               {10, 0, 80, Clock.Now(), Clock.Now()},
                               {20, 90, -1, Clock.Now(), never}}));
    EXPECT_EQ(Block->GetSmenaBegniDeviceSumma(5, 0), 110);
}

struct TNumberCase {
    int PostCount;
    TShiftDeviceKind Kind;
    int Index;
    int Id;
};

// Exchange ids start at 10 up to 10 posts and at 100 from 11 posts on. Dust ids start at 20 up to
// 20 posts and at 200 from 21 on. At 29 posts, exchange index 4 is therefore 100 + 4 = 104, clear
// of posts 0 to 28.
TEST(ShiftDeviceId, KeepsStoredNumbersAndNeverCollides) {
    using K = TShiftDeviceKind;
    // Up to 10 posts the numbers are those existing databases hold.
    const TNumberCase cases[] = {
        {10, K::Post, 9, 9},       {10, K::Exchange, 0, 10}, {10, K::Exchange, 4, 14},
        {10, K::Dust, 0, 20},      {10, K::Dust, 20, 40},    {11, K::Post, 10, 10},
        {11, K::Exchange, 0, 100}, {11, K::Dust, 0, 20},     {20, K::Dust, 0, 20},
        {21, K::Post, 20, 20},     {21, K::Dust, 0, 200},    {29, K::Exchange, 4, 104},
    };
    for (const TNumberCase& c : cases) {
        EXPECT_EQ(ShiftDeviceId(c.Kind, c.Index, c.PostCount), c.Id)
            << c.PostCount << " posts, index " << c.Index;
        // Decoding needs the same post count as encoding: id 20 is the first Dust device at 20
        // posts, but a post at 21.
        EXPECT_EQ(DecodeShiftDeviceId(c.Id, c.PostCount), (TShiftDevice{c.Kind, c.Index}));
    }
    // At every station size every device has a number of its own.
    for (int posts = 0; posts <= 29; ++posts) {
        QSet<int> seen;
        // At 20 posts these counts fill 0 to 19, 100 to 104 and 20 to 40, which touch but do not
        // overlap.
        const std::pair<K, int> kinds[] = {{K::Post, posts}, {K::Exchange, 5}, {K::Dust, 21}};
        for (const auto& [kind, count] : kinds) {
            for (int i = 0; i < count; ++i) {
                const int id = ShiftDeviceId(kind, i, posts);
                EXPECT_FALSE(seen.contains(id)) << posts << " posts, number " << id;
                seen.insert(id);
                EXPECT_EQ(DecodeShiftDeviceId(id, posts), (TShiftDevice{kind, i}));
            }
        }
    }
    EXPECT_EQ(DecodeShiftDeviceId(-1, 10), std::nullopt);
    // With 10 posts, 15 lies in the gap between the last exchange id, 14, and the first Dust id,
    // 20.
    EXPECT_EQ(DecodeShiftDeviceId(15, 10), std::nullopt);
}

TEST(FrameByNetAddr, PostThenExchangeThenVacuum) {
    // Address 5 is shared by a post and an exchange, and address 30 by an exchange and a Dust
    // frame, so the answers reveal the search order.
    TTestFrame post5(bus::TDeviceKind::Post, 0, 5);
    TTestFrame exchange5(bus::TDeviceKind::Exchange, 0, 5);
    TTestFrame exchange30(bus::TDeviceKind::Exchange, 1, 30);
    TTestFrame dust30(bus::TDeviceKind::Dust, 0, 30);
    TTestDirectory registry;
    registry.Posts = {&post5};
    registry.Exchanges = {&exchange5, &exchange30};
    registry.Dusts = {&dust30};
    auto frame = [&](int i) -> TFrameTemplate* {
        TFrameTemplate* frames[] = {&post5, &exchange5, &exchange30, &dust30};
        return frames[i];
    };

    TRecordedMessages messages;
    TDataBlock block(TDataBlockSettings{}, messages);
    EXPECT_EQ(block.GetFrameByNetAddr(5), nullptr) << "no registry yet";
    block.SetFrameRegistry(&registry);
    EXPECT_EQ(block.GetFrameByNetAddr(5), frame(0));
    EXPECT_EQ(block.GetFrameByNetAddr(30), frame(2));
    // The block sees this change without a new SetFrameRegistry call, so it searches the live
    // registry. Removing the exchange uncovers the Dust frame at the same address.
    registry.Exchanges.removeOne(&exchange30);
    EXPECT_EQ(block.GetFrameByNetAddr(30), frame(3));
    EXPECT_EQ(block.GetFrameByNetAddr(31), nullptr);
    EXPECT_EQ(block.GetFrameByNetAddr(0), nullptr);
    EXPECT_EQ(block.GetFrameByNetAddr(-1), nullptr);
    // 261 would wrap to address 5 as a byte.
    EXPECT_EQ(block.GetFrameByNetAddr(261), nullptr);
}

} // namespace
