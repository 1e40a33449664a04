/*
 * Takes robot tasks through their life: added as new, then started or cancelled once, with any
 * paid money recorded as returned. State changes go through Block, and the tests check the
 * ROBOT_TASKS, PAYMENTS and LOGS rows behind them. One test races four threads for a single task.
 * The last test leaves the tasks and covers report values and the time of the last mailed report.
 */
#include "accounting_fixture.h"
#include "data/database/log_event_types.h"

#include <QThread>
#include <atomic>
#include <thread>

namespace {

using TRobotTasksTest = TAccountingTest;

TEST_F(TRobotTasksTest, NewTasksByPlateAndStatus) {
    const TDateTime first = Clock.NowValue();
    // 999 is the price and 350 the paid sum; only the paid sum comes back in the task.
    ASSERT_TRUE(Block->AddRobotTaskDB(2, "А123ВС77", 3, 999, 350, ptBankCard));
    Clock.Advance(1000);
    ASSERT_TRUE(Block->AddRobotTaskDB(1, "А123ВС77", 5, 999, 500, ptCash));
    ASSERT_TRUE(Block->AddRobotTaskDB(1, "O'Hara 1", 4, 999, 400, ptCash));

    // Two new tasks carry this plate and the older one is returned, hence program 3 and not 5.
    TRobotTask task = Block->GetNewRobotTaskByAutoNumber("А123ВС77");
    EXPECT_GT(task.Id, 0);
    EXPECT_EQ(task.AutoNumber, "А123ВС77");
    EXPECT_EQ(task.Summa, 350);
    EXPECT_EQ(task.ProgramId, 3);
    EXPECT_EQ(task.PaymentType, ptBankCard);
    EXPECT_EQ(task.Src, 2);
    EXPECT_EQ(task.Status, 0);
    EXPECT_EQ(task.CreatedTime, first);
    EXPECT_EQ(Block->GetNewRobotTaskByAutoNumber("O'Hara 1").ProgramId, 4);

    Clock.Advance(1000);
    ASSERT_TRUE(Block->SetStatusRobotTask(task.Id, 1));
    EXPECT_EQ(Value("SELECT UPDATE_TIME FROM ROBOT_TASKS WHERE ID = ?", {task.Id}).toDateTime(),
              Clock.Now());
    // Task 3 is no longer new after the status change, so the same plate now leads to the next
    // task in line.
    EXPECT_EQ(Block->GetNewRobotTaskByAutoNumber("А123ВС77").ProgramId, 5);
    // A plate without a new task gives a task whose Id is 0, so callers can test the Id.
    EXPECT_EQ(Block->GetNewRobotTaskByAutoNumber("В000ОО00").Id, 0);

    const TArrRobotTasks fresh = Block->GetNewRobotTasks();
    // Three tasks were added and one has left the new state. The remaining two share a creation
    // time and come in the order they were added.
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_EQ(fresh[0].ProgramId, 5);
    EXPECT_EQ(fresh[1].AutoNumber, "O'Hara 1");
    // The price itself is not stored.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ROBOT_TASKS WHERE SUMMA = 999").toInt(), 0);
}

TEST_F(TRobotTasksTest, StateChangesOnlyWhileNew) {
    ASSERT_TRUE(Block->AddRobotTaskDB(1, "А001АА77", 2, 300, 300, ptCash));
    const int id = Block->GetNewRobotTaskByAutoNumber("А001АА77").Id;

    EXPECT_TRUE(Block->SetStatusRobotTaskIfNew(id, rtsStarted));
    // Asking for the state the task already has is still refused: what counts is whether it was
    // new before the call.
    EXPECT_FALSE(Block->SetStatusRobotTaskIfNew(id, rtsStarted));
    EXPECT_FALSE(Block->SetStatusRobotTaskIfNew(id + 1000, rtsStarted));
    // A started task cannot be cancelled, so no return is recorded and the state stays rtsStarted.
    EXPECT_EQ(Block->CancelRobotTaskDB(id, {}), TRobotTaskCancel::NotNew);
    EXPECT_EQ(Value("SELECT STATE FROM ROBOT_TASKS WHERE ID = ?", {id}).toInt(), rtsStarted);
    // A started order's money stays where it is.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PAYMENTS WHERE OPERATION = 4").toInt(), 0);
}

TEST_F(TRobotTasksTest, ConcurrentStartsOfOneTaskStartItOnce) {
    ASSERT_TRUE(Block->AddRobotTaskDB(2, "В777ВВ99", 1, 200, 200, ptCash));
    const int id = Block->GetNewRobotTaskByAutoNumber("В777ВВ99").Id;
    std::atomic<int> started{0};
    std::atomic<bool> go{false};
    std::vector<std::unique_ptr<QThread>> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back(QThread::create([&, i] {
            // Holds each thread until all four exist, so that their calls overlap as closely as
            // possible.
            while (!go) {
                std::this_thread::yield();
            }
            // Two start, two cancel: one of the four wins.
            const bool won = i % 2 == 0
                                 ? Block->SetStatusRobotTaskIfNew(id, rtsStarted)
                                 : Block->CancelRobotTaskDB(id, {}) == TRobotTaskCancel::Cancelled;
            // Counts winners of either kind; the losers get false or a result other than
            // Cancelled.
            started += won ? 1 : 0;
        }));
        threads.back()->start();
    }
    go = true;
    for (auto& thread : threads) {
        ASSERT_TRUE(thread->wait(20000));
    }
    EXPECT_EQ(started.load(), 1);
    const int state = Value("SELECT STATE FROM ROBOT_TASKS WHERE ID = ?", {id}).toInt();
    // The ledger must agree with whichever side won: one return row if the task was cancelled,
    // none if it was started.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PAYMENTS WHERE OPERATION = 4").toInt(),
              state == rtsCancelled ? 1 : 0);
}

TEST_F(TRobotTasksTest, CancelRecordsTheReturnOfThePaidMoney) {
    ASSERT_TRUE(Block->AddRobotTaskDB(2, "Е555КХ50", 3, 450, 450, ptRFIDCard));
    // Nothing was paid for this one, so cancelling it has no money to return.
    ASSERT_TRUE(Block->AddRobotTaskDB(1, "Е556КХ50", 1, 0, 0, ptCash));
    const int paid = Block->GetNewRobotTaskByAutoNumber("Е555КХ50").Id;
    const int free = Block->GetNewRobotTaskByAutoNumber("Е556КХ50").Id;
    QList<int> sources;
    // Maps a task's source to the device that is charged with the return, and notes each call so
    // the test can see when it was asked.
    const auto devOf = [&](int ASrc) {
        sources.append(ASrc);
        return ASrc == 2 ? 4 : 7;
    };

    EXPECT_EQ(Block->CancelRobotTaskDB(paid, devOf), TRobotTaskCancel::Cancelled);
    EXPECT_EQ(Block->CancelRobotTaskDB(paid, devOf), TRobotTaskCancel::NotNew);
    EXPECT_EQ(Block->CancelRobotTaskDB(free, devOf), TRobotTaskCancel::Cancelled);

    // One call for three cancellations: the repeated cancel and the unpaid task never ask for a
    // device.
    EXPECT_EQ(sources, QList<int>{2});
    EXPECT_EQ(Value("SELECT STATE FROM ROBOT_TASKS WHERE ID = ?", {paid}).toInt(), rtsCancelled);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM PAYMENTS WHERE OPERATION = 4").toInt(), 1);
    EXPECT_EQ(Value("SELECT SUMMA FROM PAYMENTS WHERE OPERATION = 4").toInt(), 450);
    EXPECT_EQ(Value("SELECT PAY_TYPE FROM PAYMENTS WHERE OPERATION = 4").toInt(), ptRFIDCard);
    EXPECT_EQ(Value("SELECT DEVICE_ID FROM PAYMENTS WHERE OPERATION = 4").toInt(), 4);
    // The return is also logged, with the device number from devOf, 4, as the user id.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = ? AND USER_ID = 4",
                    {int(letCashReturn)})
                  .toInt(),
              1);
}

TEST_F(TRobotTasksTest, ListByPeriodStatesAndLimit) {
    const TDateTime from = Clock.NowValue();
    // Tasks are created one second apart, Р0 to Р4, with the first exactly at `from`; the last
    // step puts the end of the period after Р4.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Block->AddRobotTaskDB(1, QStringLiteral("Р%1").arg(i), 1, 100, 100, ptCash));
        Clock.Advance(1000);
    }
    // An empty state list means no filter by state, and both ends of the period are needed to hold
    // the five tasks.
    const TArrRobotTasks all = Block->GetRobotTasks(from, Clock.NowValue(), {}, 1000);
    ASSERT_EQ(all.size(), 5);
    // The newest task comes first, so all[1] is Р3 and all[2] is Р2 in the steps below.
    EXPECT_EQ(all.first().AutoNumber, "Р4");
    ASSERT_TRUE(Block->SetStatusRobotTaskIfNew(all[1].Id, rtsStarted));
    ASSERT_TRUE(Block->SetStatusRobotTaskIfNew(all[2].Id, rtsCancelled));

    const TArrRobotTasks started = Block->GetRobotTasks(from, Clock.NowValue(), {rtsStarted}, 1000);
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started.first().AutoNumber, "Р3");
    EXPECT_GT(started.first().UpdateTime, 0);
    // One of the five is started, which leaves three new and one cancelled.
    EXPECT_EQ(Block->GetRobotTasks(from, Clock.NowValue(), {rtsNew, rtsCancelled}, 1000).size(), 4);
    // The limit is applied after the ordering, so it keeps the two newest, Р4 and Р3.
    const TArrRobotTasks newest = Block->GetRobotTasks(from, Clock.NowValue(), {}, 2);
    ASSERT_EQ(newest.size(), 2);
    EXPECT_EQ(newest[1].AutoNumber, "Р3");
    EXPECT_TRUE(Block->GetRobotTasks(from + 1, from + 2, {}, 1000).isEmpty());
}

TEST_F(TRobotTasksTest, ReportValuesAndLastMailedReport) {
    EXPECT_EQ(Block->GetLastRegisterReport(), "");
    EXPECT_EQ(Block->GetTimeLastReportEmailSend(), 0);
    ASSERT_TRUE(Block->RegisterReportValues(R"({"post":"Пост 1"})"));
    ASSERT_TRUE(Block->RegisterReportValues(R"({"post":"Пост 2"})"));
    // The clock has not moved between the two reports, so the later one is told apart by its order
    // of insertion, not by time.
    EXPECT_EQ(Block->GetLastRegisterReport(), R"({"post":"Пост 2"})");

    ASSERT_TRUE(Block->AddLogDB(letReportMailed, "Отчет"));
    const TDateTime mailed = Clock.NowValue();
    Clock.Advance(5000);
    // A later entry of another type must not shift the result, which stays at the time of the
    // mailed report five seconds earlier.
    ASSERT_TRUE(Block->AddLogDB(letStart, "СТАРТ"));
    EXPECT_EQ(Block->GetTimeLastReportEmailSend(), mailed);
}

} // namespace
