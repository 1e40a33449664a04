/*
 * These tests run a cash collection from start to end on a station whose devices are simulated and
 * whose database is real. The fixture brings the station online, lets it open shift 1 and only
 * then gives the devices money to collect. Collect starts a collection and waits for its final
 * signal; afterwards the tests compare the database rows, read over a separate connection, with
 * the counters inside the simulated devices. The central rule is that money is booked exactly
 * once: a device that isn't cleared isn't booked, and a failed booking clears no device. The last
 * test takes the same path through the window.
 */
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/db_connection.h"
#include "data/money.h"
#include "device_simulator.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "sim_dust_post.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"
#include "windows/form_incassa.h"
#include "windows/incassa/incassa.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using devsim::TSimDustPost;
using devsim::TSimWashPost;

// SetUp gives the frames the addresses kPost1 + i, so the second post has to follow directly on
// the first.
constexpr quint8 kPost1 = 1;
constexpr quint8 kPost2 = 2;
constexpr quint8 kDust = 35;

// A station with two wash posts and a vacuum post on a simulated bus, a real
// database and the cash collection, with short waits.
class Collection : public testing::Test {
protected:
    // The order matters: the database file and the simulated bus must exist before Config can
    // point to them, and Config must be filled before the frames and link threads are made. A
    // failed assertion here skips the test body, but TearDown still runs.
    void SetUp() override {
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        FSim.AddDevice(std::make_unique<TSimWashPost>(kPost1, 60));
        FSim.AddDevice(std::make_unique<TSimWashPost>(kPost2, 60));
        FSim.AddDevice(std::make_unique<TSimDustPost>(kDust, true, false));
        FSim.Start();
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            // The path is known only once the simulator is open, which is why Config is filled
            // after it.
            c.ComPort = FSim.StationPath();
            c.UseLogs = 0;
            c.UseManyComPorts = 0;
            c.SendDataToServer = 0;
            c.DevicesCount = 2;
            c.DeviceData.resize(2);
            c.DeviceData[0].NetAddr = kPost1;
            c.DeviceData[1].NetAddr = kPost2;
            c.UseDust = 1;
            c.DustCount = 1;
            TDustDeviceData dust = DefaultDustDeviceData();
            dust.NetAddr = kDust;
            dust.ConfigIsNewPrice = 1;
            c.DustData = {dust};
        });
        for (int i = 0; i < 2; ++i) {
            auto post = std::make_unique<TFrameDevice>(i, quint8(kPost1 + i));
            post->SetDataSink(&FStation.PostDatabase());
            // The station takes ownership in the next line, so the plain pointer is taken before
            // the move and is valid as long as the station keeps the frame.
            FPosts.append(post.get());
            FStation.AddFrame(std::move(post));
        }
        auto dust = std::make_unique<TFrameDustDevice>();
        dust->SetId(0);
        dust->SetDataSink(&FStation.DustDatabase());
        FDust = dust.get();
        FStation.AddFrame(std::move(dust));
        FStation.CreateLinkThreads();
        FStation.OpenDatabase(FMessages, [](int) {});
        // Opening the shift and polling go on in the background, so the test waits for every
        // device to answer instead of assuming it.
        ASSERT_TRUE(WaitFor([&] { return AllOnline(); }, 15000)) << "the devices answer";
        ASSERT_EQ(FStation.SmenaId(), 1) << "the opening sequence opened a shift";

        // The counters are filled after shift 1 was opened. The clearable ones add up to 500 + 300
        // + 40 = 840, the running ones to 10500 + 7300 + 1040 = 18840; these two sums return in
        // the checks below.
        SimPost(kPost1, [](TSimWashPost& APost) {
            APost.SummaCleared = 500;
            APost.SummaNoneCleared = 10500;
        });
        SimPost(kPost2, [](TSimWashPost& APost) {
            APost.SummaCleared = 300;
            APost.SummaNoneCleared = 7300;
        });
        SimDust([](TSimDustPost& ADust) {
            ADust.SummaCleared = 40;
            ADust.SummaNoneCleared = 1040;
        });
        FIncassa = std::make_unique<TIncassa>(FStation);
        FIncassa->SetTimings({1500, 200, 3000});
        // A second connection of the test's own, so the checks see what the station has committed
        // and not what it merely holds in memory.
        ASSERT_TRUE(FSql.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error))
            << error.toStdString();
    }
    // Taken down from the user to the used: the collection works on the station, and the station
    // talks to the simulator. Config is restored last, when the station has been shut down.
    void TearDown() override {
        FIncassa.reset();
        FSql.Close();
        FStation.Shutdown();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    bool AllOnline() {
        for (TFrameTemplate* frame : FStation.DevFrames() + FStation.DustDevFrames()) {
            // Each frame is locked only while it is asked, because the link threads work on the
            // frames at the same time.
            std::lock_guard lock(frame->Mutex());
            if (!frame->IsOnline()) {
                return false;
            }
        }
        return true;
    }
    // Works on the simulated device itself, through the simulator's WithDevice. The cast to a
    // reference throws if the address belongs to another kind of device, so a wrong address can't
    // pass unnoticed.
    void SimPost(quint8 AAddr, const std::function<void(TSimWashPost&)>& AWork) {
        FSim.WithDevice(AAddr, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimWashPost&>(ADevice));
        });
    }
    void SimDust(const std::function<void(TSimDustPost&)>& AWork) {
        FSim.WithDevice(kDust, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimDustPost&>(ADevice));
        });
    }
    // Gives the counter as the device has it, not the station's copy, so a check on it proves that
    // the clearing really arrived.
    quint32 SimCleared(quint8 AAddr) {
        quint32 cleared = 0;
        if (AAddr == kDust) {
            SimDust([&](TSimDustPost& ADust) { cleared = ADust.SummaCleared; });
        } else {
            SimPost(AAddr, [&](TSimWashPost& APost) { cleared = APost.SummaCleared; });
        }
        return cleared;
    }

    // Runs one confirmed collection to its end; the devices the operator is
    // told about.
    QStringList Collect() {
        // Both spies are set up before the start, so that even a signal sent during
        // StartCollection is counted.
        QSignalSpy settled(FIncassa.get(), &TIncassa::ResetsSettled);
        QSignalSpy failed(FIncassa.get(), &TIncassa::CollectionFailed);
        EXPECT_TRUE(FIncassa->StartCollection());
        EXPECT_TRUE(WaitFor([&] { return settled.size() + failed.size() > 0; }, 20000));
        // An empty list means that every device was cleared. "failed" stands for a failed booking,
        // and also for a wait that ran out without either signal.
        return settled.isEmpty() ? QStringList{QStringLiteral("failed")}
                                 : settled.first().first().toStringList();
    }

    TSqlRows Rows(const QString& ASql, const TSqlParams& AParams = {}) {
        return FSql.Select(ASql, AParams).value_or(TSqlRows{});
    }
    // Gives -1 when there is no row, so a missing row can't be mistaken for a real count or sum of
    // 0.
    int Count(const QString& ASql, const TSqlParams& AParams = {}) {
        const TSqlRows rows = Rows(ASql, AParams);
        return rows.isEmpty() ? -1 : rows[0].value(0).toInt();
    }
    QStringList Logs(int AEventType) {
        QStringList texts;
        for (const TSqlRow& row :
             Rows("SELECT INFO FROM LOGS WHERE EVENT_TYPE = ? ORDER BY ID", {AEventType})) {
            texts.append(row.value(0).toString());
        }
        return texts;
    }
    // Device number and sum of the counter-reset rows, station total first.
    QList<QList<int>> Resets() {
        QList<QList<int>> resets;
        // The station's row has device number -1 and therefore sorts before the devices, which
        // start at 0.
        for (const TSqlRow& row : Rows("SELECT DEVICE_ID, NET_ADDR, SUMMA FROM PAYMENTS WHERE "
                                       "OPERATION = 5 ORDER BY DEVICE_ID")) {
            resets.append({row[0].toInt(), row[1].toInt(), row[2].toInt()});
        }
        return resets;
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    TStation FStation;
    QList<TFrameDevice*> FPosts;
    TFrameDustDevice* FDust = nullptr;
    TRecordedMessages FMessages;
    // Declared after FStation and so destroyed before it, as it holds on to the station.
    std::unique_ptr<TIncassa> FIncassa;
    TDbConnection FSql;
};

// Follows one full collection through everything it writes: the closed shift, the values per
// device, the next shift, the reset rows, the log and the devices.
TEST_F(Collection, ClosesTheShiftResetsTheDevicesAndOpensTheNext) {
    QSignalSpy collected(&FStation, &TStation::CashCollected);
    // The record is copied at the moment of booking and compared below with the text in the
    // database, so the stored JSON must be the very one the collection reported.
    QString record;
    QObject::connect(FIncassa.get(), &TIncassa::CollectionBooked,
                     [&] { record = FIncassa->Snapshot().DataJson; });

    EXPECT_EQ(Collect(), QStringList());

    EXPECT_EQ(collected.size(), 1);
    EXPECT_EQ(FStation.SmenaId(), 2);
    const TSqlRows closed = Rows("SELECT STATE, SUMMA, NC_SUMMA_ALL_END, DEVICE_SUMMA_COUNT_END, "
                                 "JSON_DATA FROM SMENS WHERE ID = 1");
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0][0].toInt(), 1);
    EXPECT_EQ(closed[0][1].toInt(), 500 + 300 + 40);
    EXPECT_EQ(closed[0][2].toInt(), 10500 + 7300 + 1040);
    // Both posts and the vacuum count here, three devices, while "dev_count" in the record is 2
    // and covers the wash posts alone.
    EXPECT_EQ(closed[0][3].toInt(), 3);
    EXPECT_EQ(QString::fromUtf8(closed[0][4].toByteArray()), record);
    EXPECT_TRUE(record.startsWith("{\"summa_nal\":"));
    EXPECT_TRUE(record.contains("\"dev_count\":\"2\""));
    // The vacuum has id 1 in the record but device number 20 in the tables below; the two
    // numberings must not be mixed.
    EXPECT_TRUE(record.contains("{\"id\":\"1\",\"net_addr\":\"35\",\"SummaCleared\":\"40\","
                                "\"SummaNoneCleared\":\"1040\"}"));

    // Closing values of the old shift are the opening values of the new one.
    const QString devices = "SELECT DEV_ID, SUMMA_BEGIN, SUMMA_END FROM SMENA_DEVICE WHERE "
                            "SMENA_ID = ? ORDER BY DEV_ID";
    const TSqlRows ends = Rows(devices, {1});
    const TSqlRows begins = Rows(devices, {2});
    ASSERT_EQ(ends.size(), 3);
    ASSERT_EQ(begins.size(), 3);
    // Device number and running counter. Posts are numbered from 0, the vacuum is 20, and these
    // counters go on through a collection, so one value closes shift 1 and opens shift 2.
    const QList<QPair<int, int>> expected = {{0, 10500}, {1, 7300}, {20, 1040}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ends[i][0].toInt(), expected[i].first);
        EXPECT_EQ(ends[i][2].toInt(), expected[i].second);
        EXPECT_EQ(begins[i][0].toInt(), expected[i].first);
        EXPECT_EQ(begins[i][1].toInt(), expected[i].second);
    }
    const TSqlRows opened =
        Rows("SELECT STATE, NC_SUMMA_ALL_BEGIN, DEVICE_SUMMA_COUNT_BEGIN FROM SMENS WHERE ID = 2");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toInt(), 0);
    EXPECT_EQ(opened[0][1].toInt(), 18840);
    EXPECT_EQ(opened[0][2].toInt(), 3);

    // One row for the station and one for each device, all with the sum 0.
    EXPECT_EQ(Resets(), (QList<QList<int>>{{-1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {20, 0, 0}}));
    EXPECT_EQ(Logs(12), QStringList{"Инкассация"});
    // The order is part of the check: start, posts, vacuum, total. In "-1-500-2-10500" 500 is the
    // clearable counter of the post and 10500 its running one.
    EXPECT_EQ(
        Logs(19),
        (QStringList{"Начало процедуры инкассации Смена: 1 Сумма: 840 постов: 2",
                     "Инкассация Пост: 0: -1-500-2-10500", "Инкассация Пост: 1: -1-300-2-7300",
                     "Инкассация Пылесос: 0: -1-40-2-1040", "Инкассация S: 18840 | 3"}));
    EXPECT_EQ(Logs(13), QStringList{"Начало смены"});
    EXPECT_EQ(SimCleared(kPost1), 0u);
    EXPECT_EQ(SimCleared(kPost2), 0u);
    EXPECT_EQ(SimCleared(kDust), 0u);
}

// The second post ignores the clearing command. Its money must stay out of the closed shift and be
// collected next time, neither lost nor counted twice.
TEST_F(Collection, ADeviceThatDoesNotClearStaysForTheNextCollection) {
    SimPost(kPost2, [](TSimWashPost& APost) { APost.Unanswered = {0x84}; });

    // The operator sees posts counted from one, so the post with index 1 is called "Пост 2" here,
    // but 1 in the log.
    EXPECT_EQ(Collect(), QStringList{"Пост 2"});

    // Only the devices that cleared are booked: 540 instead of 840. The reset rows likewise have
    // none for device 1.
    EXPECT_EQ(Count("SELECT SUMMA FROM SMENS WHERE ID = 1"), 500 + 40);
    EXPECT_EQ(Resets(), (QList<QList<int>>{{-1, 1, 0}, {0, 0, 0}, {20, 0, 0}}));
    EXPECT_TRUE(Logs(19).contains("Инкассация Пост: 1: счетчик не обнулен, сумма 300 не "
                                  "инкассирована"));
    EXPECT_EQ(SimCleared(kPost2), 300u);
    {
        // A clearing command left in the queue could reach the post later and wipe out 300 that no
        // shift has booked. The lock keeps the link thread away while the slots are read, and the
        // length is tested before the second byte is used.
        std::lock_guard lock(FPosts[1]->Mutex());
        for (const TBuf& slot : FPosts[1]->BufferTx) {
            EXPECT_FALSE(slot.Len >= 2 && slot.Buf[1] == 0x84) << "no clearing left queued";
        }
    }

    // The post clears at the next collection, which collects its money once.
    SimPost(kPost2, [](TSimWashPost& APost) {
        // The post answers again and has earned 25 more, so the next collection must find 300 + 25
        // = 325.
        APost.Unanswered.clear();
        APost.SummaCleared += 25;
    });
    EXPECT_EQ(Collect(), QStringList());
    EXPECT_EQ(Count("SELECT SUMMA FROM SMENS WHERE ID = 2"), 325);
    // Both closed shifts together: 540 + 325 = 865, which is all the money the devices ever held.
    EXPECT_EQ(Count("SELECT SUM(SUMMA) FROM SMENS WHERE STATE = 1"), 500 + 40 + 300 + 25);
}

// A trigger refuses the update that closes a shift, so the booking fails inside the database.
// Everything written with it must be undone, and a later attempt must book the full sum once.
TEST_F(Collection, ADatabaseFailureBooksNothingAndTheRetryCountsOnce) {
    ASSERT_TRUE(FSql.Exec("CREATE EXCEPTION E_NO_CLOSE 'closing refused'"));
    ASSERT_TRUE(FSql.Exec("CREATE TRIGGER T_NO_CLOSE FOR SMENS BEFORE UPDATE AS BEGIN "
                          "IF (NEW.STATE = 1) THEN EXCEPTION E_NO_CLOSE; END"));
    QSignalSpy failed(FIncassa.get(), &TIncassa::CollectionFailed);

    EXPECT_EQ(Collect(), QStringList{"failed"});

    EXPECT_EQ(failed.size(), 1);
    // From here on nothing may have moved: the same shift is open, there is no second one, and no
    // device values, reset rows or log lines remain from the attempt.
    EXPECT_EQ(FStation.SmenaId(), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SMENS"), 1);
    EXPECT_EQ(Count("SELECT STATE FROM SMENS WHERE ID = 1"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SMENA_DEVICE WHERE SMENA_ID > 0"), 0);
    EXPECT_EQ(Resets(), QList<QList<int>>());
    EXPECT_EQ(Logs(19), QStringList());
    EXPECT_EQ(Logs(13), QStringList());
    // Clearing has to wait until the booking has succeeded; otherwise this money would be gone
    // from the post and missing in the database.
    EXPECT_EQ(SimCleared(kPost1), 500u) << "no device cleared its counters";
    // The failed collection must end completely, or the retry below could not start.
    EXPECT_FALSE(FIncassa->IsBusy());

    ASSERT_TRUE(FSql.Exec("DROP TRIGGER T_NO_CLOSE"));
    EXPECT_EQ(Collect(), QStringList());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SMENS"), 2);
    EXPECT_EQ(Count("SELECT SUMMA FROM SMENS WHERE ID = 1 AND STATE = 1"), 840);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM PAYMENTS WHERE OPERATION = 5 AND DEVICE_ID = -1"), 1);
    // One start line after two attempts: the line of the failed one was undone together with its
    // booking.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM LOGS WHERE INFO STARTING WITH 'Начало процедуры'"), 1);
    EXPECT_EQ(FStation.SmenaId(), 2);
}

// The station is told that it has no shift, although row 1 is still in the table. The devices are
// cleared all the same, but no shift is closed and there is no reset row for the station, only
// those of the three devices.
TEST_F(Collection, WithoutAnOpenShiftItResetsAndOpensOne) {
    FStation.SetSmenaId(0);

    EXPECT_EQ(Collect(), QStringList());

    EXPECT_EQ(Logs(19).value(0), "Начало процедуры инкассации Смена: 0 Сумма: 840 постов: 2");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM SMENS WHERE STATE = 1"), 0);
    EXPECT_EQ(Resets(), (QList<QList<int>>{{0, 0, 0}, {1, 0, 0}, {20, 0, 0}}));
    EXPECT_EQ(Logs(13), QStringList{"Начало смены"});
    // The new shift is 2 because the row of shift 1 still exists.
    EXPECT_EQ(FStation.SmenaId(), 2);
    EXPECT_EQ(SimCleared(kPost1), 0u);
}

TEST_F(Collection, TheWindowCollectsOnTheOperatorsConfirmation) {
    // The window has a collection object of its own, so the fixture's is removed first and only
    // one works on the station.
    FIncassa.reset();
    TFormIncassa form(FStation);
    form.Incassa().SetTimings({1500, 200, 3000});
    QStringList asked;
    QStringList errors;
    const QString csvPath = FData.File("counters.csv");
    // The prompts replace dialogs that would block the test: the question is noted and answered
    // with yes, errors are collected, and the file prompt gives a path in the test folder.
    form.SetPrompts({[&](const QString& AText) {
                         asked.append(AText);
                         return true;
                     },
                     [](const QString&) {}, [&](const QString& AText) { errors.append(AText); },
                     [&] { return csvPath; }});
    form.show();
    // Right after opening, the counters are still being read. Collecting stays disabled until they
    // are there, so that the operator can't confirm figures not yet seen.
    EXPECT_FALSE(form.ClearButton()->isEnabled());
    EXPECT_TRUE(form.WaitPanel()->isVisible());
    EXPECT_EQ(form.SmenaIdLabel()->text(), "ID: 1");
    ASSERT_TRUE(WaitFor([&] { return form.ClearButton()->isEnabled(); }, 10000));
    EXPECT_FALSE(form.WaitPanel()->isVisible());
    // Three devices and one more row. Rows count from 0, so row 1 is the second post with its 300
    // and row 2 the vacuum.
    EXPECT_EQ(form.Grid()->rowCount(), 4);
    EXPECT_EQ(form.Grid()->item(1, 2)->text(), FormatMoney(300));
    EXPECT_EQ(form.Grid()->item(2, 1)->text(), QStringLiteral("35 П"));
    EXPECT_EQ(form.DevCountLabel()->text(), QStringLiteral("По показаниям 2 постов и 1 пылесосов"));

    QTest::mouseClick(form.ExcelButton(), Qt::LeftButton);
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    // The file begins with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding of the Cyrillic headings.
    EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF№;Адрес;"));
    // Five line ends: the heading and the four rows of the grid.
    EXPECT_EQ(text.count("\r\n"), 5);

    // Watches the window's own collection and is set up before the click, so the final signal
    // can't be missed.
    QSignalSpy settled(&form.Incassa(), &TIncassa::ResetsSettled);
    QTest::mouseClick(form.ClearButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"Обнулить все счетчики?"});
    EXPECT_TRUE(form.WaitPanel()->isVisible());
    ASSERT_TRUE(WaitFor([&] { return !settled.isEmpty(); }, 15000));
    EXPECT_EQ(errors, QStringList());
    // The label has moved on to the new shift without the window being reopened, and shift 1 is
    // closed with the full 840.
    EXPECT_EQ(form.SmenaIdLabel()->text(), "ID: 2");
    EXPECT_EQ(Count("SELECT SUMMA FROM SMENS WHERE ID = 1 AND STATE = 1"), 840);
}

} // namespace
