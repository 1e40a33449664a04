/*
 * Checks that the station keeps polling a wash post and handling its replies while another thread
 * occupies the database, and that the log entries made meanwhile are written afterwards. A holder
 * thread keeps the database busy for 15 s while the test thread inserts money into the simulated
 * post and watches the amount the station shows. Log rows are counted through a connection of the
 * test's own, before and after, each time once the write queue was given time to drain.
 */
#include "bus/link_thread.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/db_connection.h"
#include "one_post_station.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

// Holds the data module's database lock, as a long operation of another
// thread does.
struct TDataBlockProbe {
    // The sleep runs inside the transaction callback, so the connection stays occupied for the
    // whole of AMs milliseconds and the caller's thread is blocked as long.
    static void HoldDatabase(TDataBlock& AData, int AMs) {
        AData.FConnection.Run([AMs](TDbTransaction&) {
            QThread::msleep(static_cast<unsigned long>(AMs));
            return true;
        });
    }
};

namespace {

using devsim::TSimWashPost;

class BusAndDatabase : public TOnePostStationTest {
protected:
    void SetUp() override {
        TOnePostStationTest::SetUp();
        if (!HasFatalFailure()) {
            StartStation();
        }
    }

    qint64 ShownSumma() {
        // Replies from the bus change the amount on another thread, so it is read under the post's
        // mutex.
        std::lock_guard lock(FPost->Mutex());
        return FPost->Summa;
    }
    int StateLogEntries() {
        TDbConnection sql;
        QString error;
        EXPECT_TRUE(sql.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error));
        const auto rows =
            sql.Select("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = 11").value_or(TSqlRows{});
        // A failed query gives -1, which the test can tell from an empty log with its count of 0.
        return rows.isEmpty() ? -1 : rows[0].value(0).toInt();
    }
};

TEST_F(BusAndDatabase, PollingGoesOnWhileTheDatabaseIsHeldAndNoEntryIsLost) {
    FStation->DataBlock()->Queue().WaitIdle(10000);
    const int entriesBefore = StateLogEntries();
    ASSERT_GE(entriesBefore, 0);

    std::atomic<bool> held{true};
    std::thread holder([&] {
        TDataBlockProbe::HoldDatabase(*FStation->DataBlock(), 15000);
        held = false;
    });

    // While the database is held, the customer inserts money three times:
    // each change of the amount is a reply to handle and a log entry to book.
    bool alwaysOnline = true;
    int changesSeen = 0;
    for (int step = 1; step <= 3; ++step) {
        SimPost([&](TSimWashPost& APost) { APost.InsertMoney(100); });
        const bool seen = WaitFor(
            [&] {
                alwaysOnline = alwaysOnline && Online();
                // The amounts add up, 100, 200 and then 300, so each step waits for its own total
                // before the next insertion.
                return ShownSumma() == 100 * step;
            },
            3000);
        changesSeen += seen ? 1 : 0;
    }
    // The three waits take at most 3 × 3 s = 9 s, well inside the 15 s hold.
    EXPECT_TRUE(held) << "the checks ran while the database was held";
    EXPECT_EQ(changesSeen, 3) << "replies are handled while the database is held";
    WaitFor(
        [&] {
            alwaysOnline = alwaysOnline && Online();
            return !held.load();
        },
        20000);
    holder.join();
    EXPECT_TRUE(alwaysOnline) << "the post never fell off line";

    ASSERT_TRUE(FStation->DataBlock()->Queue().WaitIdle(10000));
    EXPECT_GE(StateLogEntries() - entriesBefore, 3) << "every entry arrives afterwards";
}

} // namespace
