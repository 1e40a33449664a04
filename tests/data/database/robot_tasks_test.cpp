#include "accounting_fixture.h"
#include "data/database/log_event_types.h"

namespace {

using TRobotTasksTest = TAccountingTest;

TEST_F(TRobotTasksTest, NewTasksByPlateAndStatus) {
    const TDateTime first = Clock.NowValue();
    ASSERT_TRUE(Block->AddRobotTaskDB(2, "А123ВС77", 3, 999, 350, ptBankCard));
    Clock.Advance(1000);
    ASSERT_TRUE(Block->AddRobotTaskDB(1, "А123ВС77", 5, 999, 500, ptCash));
    ASSERT_TRUE(Block->AddRobotTaskDB(1, "O'Hara 1", 4, 999, 400, ptCash));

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
    EXPECT_EQ(Block->GetNewRobotTaskByAutoNumber("А123ВС77").ProgramId, 5);
    EXPECT_EQ(Block->GetNewRobotTaskByAutoNumber("В000ОО00").Id, 0);

    const TArrRobotTasks fresh = Block->GetNewRobotTasks();
    ASSERT_EQ(fresh.size(), 2);
    EXPECT_EQ(fresh[0].ProgramId, 5);
    EXPECT_EQ(fresh[1].AutoNumber, "O'Hara 1");
    // The price itself is not stored.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ROBOT_TASKS WHERE SUMMA = 999").toInt(), 0);
}

TEST_F(TRobotTasksTest, ReportValuesAndLastMailedReport) {
    EXPECT_EQ(Block->GetLastRegisterReport(), "");
    EXPECT_EQ(Block->GetTimeLastReportEmailSend(), 0);
    ASSERT_TRUE(Block->RegisterReportValues(R"({"post":"Пост 1"})"));
    ASSERT_TRUE(Block->RegisterReportValues(R"({"post":"Пост 2"})"));
    EXPECT_EQ(Block->GetLastRegisterReport(), R"({"post":"Пост 2"})");

    ASSERT_TRUE(Block->AddLogDB(letReportMailed, "Отчет"));
    const TDateTime mailed = Clock.NowValue();
    Clock.Advance(5000);
    ASSERT_TRUE(Block->AddLogDB(letStart, "СТАРТ"));
    EXPECT_EQ(Block->GetTimeLastReportEmailSend(), mailed);
}

} // namespace
