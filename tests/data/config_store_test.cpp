#include "data/config.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// One thread changes the post list and its count together while another reads;
// every snapshot the reader gets must be whole (count and list agree, and the
// titles belong to the same update).
TEST(ConfigStoreTest, ReadersSeeWholeSnapshotsWhileTheMainThreadWrites) {
    const auto saved = Config.Snapshot();
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};

    std::thread reader([&] {
        while (!done.load()) {
            const auto cfg = Config.Snapshot();
            bool whole = cfg->DeviceData.size() == static_cast<std::size_t>(cfg->DevicesCount);
            for (const TDeviceData& d : cfg->DeviceData) {
                whole = whole && d.Title == cfg->StationTitle;
            }
            if (!whole) {
                ++torn;
            }
            if (Config->DevicesCount > kMaxDevicesCount) {
                ++torn;
            }
            ++reads;
        }
    });

    for (int i = 0; i < 3000 || reads.load() < 100; ++i) {
        Config.Update([i](TConfigData& c) {
            const int count = i % (kMaxDevicesCount + 1);
            c.StationTitle = QString::number(i);
            c.DevicesCount = count;
            c.DeviceData.assign(static_cast<std::size_t>(count), TDeviceData{});
            for (TDeviceData& d : c.DeviceData) {
                d.Title = c.StationTitle;
            }
        });
    }
    done = true;
    reader.join();
    Config.Update([&saved](TConfigData& c) { c = *saved; });

    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

// Update applies changes one after the other: none is lost when two threads
// update at once.
TEST(ConfigStoreTest, ConcurrentUpdatesAreNotLost) {
    const auto saved = Config.Snapshot();
    Config.Update([](TConfigData& c) { c.ServerPeriod = 0; });
    auto bump = [] {
        for (int i = 0; i < 1000; ++i) {
            Config.Update([](TConfigData& c) { ++c.ServerPeriod; });
        }
    };
    std::thread other(bump);
    bump();
    other.join();
    EXPECT_EQ(Config->ServerPeriod, 2000);
    Config.Update([&saved](TConfigData& c) { c = *saved; });
}

} // namespace
