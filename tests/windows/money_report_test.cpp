/*
 * Checks money reports over a small, fixed ledger, from the collecting functions up to the windows
 * that display them. SetUp fills the PAYMENTS and LOGS tables with rows whose amounts and times
 * are chosen so that each expected total can be worked out by hand. The same rows then pass
 * through the period summary, the month table, the per-device details and the device log. The
 * window tests repeat some of these sums through the grids, waiting for each window's Shown signal
 * before reading a cell. A changed or added row therefore shifts expectations in several tests at
 * once.
 */
#include "data/config.h"
#include "data/database/accounting_fixture.h"
#include "data/database/ledger_device_id.h"
#include "data/money.h"
#include "support/wait_for.h"
#include "windows/money_log_single_window.h"
#include "windows/money_summa_window.h"
#include "windows/report_widgets.h"
#include "windows/report_year_window.h"
#include "windows/reports/device_log.h"
#include "windows/reports/report_collection.h"
#include "windows/reports/report_slots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

TDateTime At(int y, int m, int d, int h = 12, int min = 0, int s = 0) {
    return date_time::FromQDateTime(QDateTime(QDate(y, m, d), QTime(h, min, s)));
}

// Devices are told apart by ledger number: 0 and 1 are the posts, 100 is the exchange terminal and
// 200 the vacuum post. The terminal's counter reset is filed under 10 instead, so a query for 100
// alone would not find it.
class TMoneyReportTest : public TAccountingTest {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        // The device counts decide which report slots exist, and AllDevices reads them from here.
        // With two posts, one terminal and one vacuum post there are four slots.
        Config.Update([](TConfigData& c) {
            c.Valuta = 0;
            c.DevicesCount = 2;
            c.UseExchange = 1;
            c.ExchangeCount = 1;
            c.UseDust = 1;
            c.DustCount = 1;
        });
        TAccountingTest::SetUp();
        // Ledger: post 0, post 1, exchange terminal 0 (100), vacuum post 0
        // (200), every operation kind, around the turn of the year and of
        // a month.
        Pay(At(2025, 12, 31, 23, 59, 59), 1000, 1, 1, 0); // last year
        Pay(At(2026, 1, 1, 0, 0, 0), 100, 1, 1, 0);       // credit, cash
        Pay(At(2026, 1, 15), 40, 4, 1, 0);                // cash return
        Pay(At(2026, 1, 20), 100, 9, 3, 1);               // post payment, bank card
        Pay(At(2026, 1, 31, 23, 59, 59), 70, 9, 2, 1);    // post payment, card
        Pay(At(2026, 2, 1, 0, 0, 0), 200, 1, 1, 100);     // exchange credit
        Pay(At(2026, 2, 3), 60, 9, 4, 200);               // vacuum, non-cash
        Pay(At(2026, 2, 4), 500, 6, 1, 0);                // card top-up: not counted
        Pay(At(2026, 2, 5), 30, 2, 2, 0);                 // card payment row: not counted
        Pay(At(2026, 2, 6), 10, 10, 1, 100);              // hand-over: not counted
        Pay(At(2026, 2, 7), 999, 5, 0, 10);               // counter reset of the terminal
        // Card money of a post comes from these log texts rather than from payment rows: the 50
        // here counts as a card payment and the 20 in the next entry is taken off again. The
        // amount is cut out of the wording, so the phrases and the currency code have to stay
        // exactly as the parser expects them.
        Log(At(2026, 1, 10), 4, 0,
            "Успешное списание в счет оплаты 50 RUB на Пост №1 с RFID-карты №77 Итого на "
            "карте: 10 RUB");
        Log(At(2026, 1, 11), 3, 0,
            "Успешный возврат 20 RUB на RFID-карту №77 Итого на карте: 30 RUB");
        Log(At(2026, 2, 12), 9, 100,
            "Успешное начисление 30 RUB на RFID-карту №88 Итого на карте: 30 RUB");
        Log(At(2026, 2, 13), 4, 0, "Попытка оплаты 50 RUB на Пост №1"); // not counted
    }
    void TearDown() override {
        // Undoes SetUp in reverse order: the base fixture is taken down while the test's device
        // settings are still in force, and only then does the earlier configuration return.
        TAccountingTest::TearDown();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    void Pay(TDateTime time, int summa, int oper, int payType, int device) {
        Exec("INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, NET_ADDR) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {date_time::ToQDateTime(time), summa, oper, payType, device, device == 0 ? 1 : 2});
    }
    void Log(TDateTime time, int eventType, int user, const QString& info) {
        Exec("INSERT INTO LOGS (CREATED_TIME, EVENT_TYPE, USER_ID, INFO) VALUES (?, ?, ?, ?)",
             {date_time::ToQDateTime(time), eventType, user, info});
    }
    // Takes the ids from the configured slots, so a summary built from this list covers exactly
    // the devices the reports offer.
    QList<int> AllDevices() const {
        QList<int> ids;
        for (const TReportSlot& slot : ConfiguredReportSlots(*Config.Snapshot())) {
            ids << slot.LedgerId;
        }
        return ids;
    }

    // Handed to the collecting functions, which give up once it is true. The fixture is created
    // anew for each test, so setting it in one does not stop the next.
    std::atomic<bool> Stop{false};

private:
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(TMoneyReportTest, SlotsFollowTheConfiguredDevices) {
    const QList<TReportSlot> slots_ = ConfiguredReportSlots(*Config.Snapshot());
    // The two posts come first, then the terminal, then the vacuum post, which is why the checks
    // below use indexes 2 and 3.
    ASSERT_EQ(slots_.size(), 4);
    EXPECT_EQ(slots_[2].Caption, "Размен 1");
    EXPECT_EQ(slots_[2].LedgerId, 100);
    EXPECT_EQ(slots_[3].SelectorCaption, "Пыл-1");
    EXPECT_EQ(slots_[3].LedgerId, LedgerDeviceId(TShiftDeviceKind::Dust, 0));
    // Captions count from one while ledger numbers count from zero within their group: 100 gives
    // number 1, 201 gives number 2, and plain post 3 gives 4.
    EXPECT_EQ(DeviceLogCaption(100), "Р1");
    EXPECT_EQ(DeviceLogCaption(201), "П2");
    EXPECT_EQ(DeviceLogCaption(3), "4");
}

TEST_F(TMoneyReportTest, SummaryTotalsOfAPeriod) {
    TMoneySummary summary(AllDevices());
    ASSERT_EQ(CollectMoneySummary(*Block, At(2026, 1, 1, 0, 0, 0), At(2026, 2, 28, 23, 59, 59),
                                  summary, Stop),
              TCollectionEnd::Complete);
    // Post 0 took 100 in cash and gave 40 back. Its 50 by card less the 20 returned comes from the
    // log, so the total is 60 + 30 = 90. The February rows of 500 and 30 on the same post add
    // nothing.
    const TSlotSums post0 = summary.Sums(0);
    EXPECT_EQ(post0.Cash, 100 - 40);
    EXPECT_EQ(post0.Card, 50 - 20);
    EXPECT_EQ(post0.Total, 60 + 30);
    const TSlotSums post1 = summary.Sums(1);
    // The pay type splits the two post payments: type 3 (100) goes to NonCash and type 2 (70) to
    // Card.
    EXPECT_EQ(post1.NonCash, 100);
    EXPECT_EQ(post1.Card, 70);
    EXPECT_EQ(post1.Total, 170);
    EXPECT_EQ(summary.Sums(100).Cash, 200);
    // The top-up comes from the terminal's log entry and is part of its total: 200 + 30 = 230.
    EXPECT_EQ(summary.Sums(100).TopUp, 30);
    EXPECT_EQ(summary.Sums(200).NonCash, 60);
    const TSlotSums& total = summary.Total();
    // The four devices give 90 + 170 + 230 + 60 = 550, the figure the summary window test expects
    // in its top row.
    EXPECT_EQ(total.Total, 90 + 170 + 230 + 60);
    EXPECT_EQ(total.Cash, 60 + 200);

    // A device left out of the selection is left out of the total too.
    TMoneySummary withoutTerminal({0, 1, 200});
    CollectMoneySummary(*Block, At(2026, 1, 1, 0, 0, 0), At(2026, 2, 28, 23, 59, 59),
                        withoutTerminal, Stop);
    EXPECT_EQ(withoutTerminal.Total().Total, 90 + 170 + 60);
}

TEST_F(TMoneyReportTest, AnnualMonthsAndYearBoundary) {
    TMoneySummary year(AllDevices());
    ASSERT_EQ(CollectMoneySummary(*Block, At(2026, 1, 1, 0, 0, 0), At(2026, 12, 31, 23, 59, 59),
                                  year, Stop),
              TCollectionEnd::Complete);
    // Without a device the months are summed over the whole selection; with a ledger number they
    // belong to that device alone. Index 0 is January.
    const auto months = year.Months(std::nullopt);
    EXPECT_EQ(months[0], 90 + 170);
    EXPECT_EQ(months[1], 230 + 60);
    EXPECT_EQ(months[2], 0);
    EXPECT_EQ(year.Months(1)[0], 170); // 31 January 23:59:59 stays in January

    TMoneySummary last(AllDevices());
    CollectMoneySummary(*Block, At(2025, 1, 1, 0, 0, 0), At(2025, 12, 31, 23, 59, 59), last, Stop);
    // The payment of 31 December 23:59:59 falls in index 11 of 2025, while the one made a second
    // later at midnight belongs to January 2026. Both ends of the period are therefore inclusive
    // to the second.
    EXPECT_EQ(last.Months(std::nullopt)[11], 1000);
    EXPECT_EQ(last.Total().Total, 1000);

    // Set before the call, so the collection has to notice the flag itself and report Stopped
    // instead of passing off a partial sum as complete.
    Stop = true;
    TMoneySummary stopped(AllDevices());
    EXPECT_EQ(CollectMoneySummary(*Block, At(2026, 1, 1), At(2026, 12, 31), stopped, Stop),
              TCollectionEnd::Stopped);
}

TEST_F(TMoneyReportTest, DetailsCarryTheSignOfTheTotals) {
    const QList<TReportDetail> details =
        CollectDeviceDetails(*Block, At(2026, 1, 1, 0, 0, 0), At(2026, 1, 31, 23, 59, 59), 0);
    // Payment rows and log entries are merged by time: 1 January from the ledger, 10 and 11
    // January from the log, 15 January from the ledger again. Returns carry a minus, which lets
    // the plain sums below match the summary.
    ASSERT_EQ(details.size(), 4);
    EXPECT_EQ(details[0].Operation, "Оплата с компьютера");
    EXPECT_EQ(details[0].Cash, 100);
    EXPECT_EQ(details[1].Operation, "Оплата с RFID-карты");
    EXPECT_EQ(details[1].CardNumber, "77");
    EXPECT_EQ(details[2].Operation, "Возврат на RFID-карту");
    EXPECT_EQ(details[2].Card, -20);
    EXPECT_EQ(details[3].Operation, "Возврат наличными");
    EXPECT_EQ(details[3].Cash, -40);
    // The details add up to the device's totals.
    qint64 cash = 0;
    qint64 card = 0;
    for (const TReportDetail& detail : details) {
        cash += detail.Cash;
        card += detail.Card;
    }
    TMoneySummary summary({0});
    CollectMoneySummary(*Block, At(2026, 1, 1, 0, 0, 0), At(2026, 1, 31, 23, 59, 59), summary,
                        Stop);
    EXPECT_EQ(summary.Sums(0).Cash, cash);
    EXPECT_EQ(summary.Sums(0).Card, card);
}

TEST_F(TMoneyReportTest, LogAmountsAreReadInTheStoredUnit) {
    Config.Update([](TConfigData& c) { c.Valuta = 1; }); // tenths
    const QString code = GetCurrencyCode();
    // In tenths, 12.5 becomes 125. The code is read after the switch of currency because the
    // parser looks for the code now in force. Text that is no number gives 0 rather than an error.
    EXPECT_EQ(
        money_summary::LogAmount("Успешный возврат 12.5 " + code + " на", "Успешный возврат "),
        125);
    EXPECT_EQ(money_summary::LogAmount("Успешный возврат abc " + code, "Успешный возврат "), 0);
}

TEST_F(TMoneyReportTest, DeviceLogOfAnExchangeTerminalShowsItsCounterReset) {
    const TDateTime from = At(2026, 2, 1, 0, 0, 0);
    const TDateTime to = At(2026, 2, 28, 23, 59, 59);
    const int ledgerId = LedgerDeviceId(TShiftDeviceKind::Exchange, 0);
    const int shiftId = ShiftDeviceId(TShiftDeviceKind::Exchange, 0, 2);
    const std::optional<TLedgerRows> rows =
        Block->GetLedgerRowsDB(from, to, {ledgerId, shiftId}, {});
    ASSERT_TRUE(rows);
    const std::optional<TLogEntries> log = Block->GetDeviceLogEntriesDB(from, to, ledgerId);
    ASSERT_TRUE(log);
    const QList<TDeviceLogLine> lines = device_log::Build(*rows, *log, TDeviceLogFilter{});
    QStringList operations;
    for (const TDeviceLogLine& line : lines) {
        operations << line.Operation;
    }
    // Newest first: the card entry of 12 February, the reset of the 7th, the hand-over of the 6th
    // and the credit of the 1st, followed by the total line with no operation.
    EXPECT_EQ(operations,
              (QStringList{"Изм. RFID-карты;", "Сброс счетчика.", "10.", "Внесение.", ""}));
    EXPECT_EQ(lines.back().TimeText, "ВСЕГО");
    EXPECT_EQ(lines.back().Device, "(2)");
    // Only the credit of 200 counts; the reset of 999, the hand-over of 10 and the logged 30 stay
    // out of the sum.
    EXPECT_EQ(lines.back().Summa, "200");
}

// The text of a grid cell.
QString Cell(const QStandardItemModel& AModel, int ARow, int AColumn) {
    const QStandardItem* item = AModel.item(ARow, AColumn);
    return item ? item->text() : QString();
}

TEST_F(TMoneyReportTest, SummaryWindowShowsTotalsAndDetailsOfTheChosenDates) {
    TFormMoneySumma form(*Block);
    form.dateFrom->setDate(QDate(2026, 1, 1));
    form.dateTo->setDate(QDate(2026, 2, 28));
    bool shown = false;
    QObject::connect(&form, &TFormMoneySumma::Shown, [&shown] { shown = true; });
    form.Execute();
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    const QStandardItemModel& grid = form.SummaModel();
    ASSERT_EQ(grid.rowCount(), 5); // ВСЕГО, two posts, a terminal, a vacuum post
    EXPECT_EQ(Cell(grid, 0, 0), "ВСЕГО");
    // Formatted through the system locale, as digit grouping can differ from one machine to the
    // next.
    EXPECT_EQ(Cell(grid, 0, 1), QLocale::system().toString(550));
    EXPECT_EQ(Cell(grid, 3, 0), "Размен 1");
    EXPECT_EQ(Cell(grid, 3, 5), "30");
    EXPECT_EQ(Cell(grid, 4, 2), ""); // nothing in cash: an empty cell

    // A click on the first post lists its operations.
    QTest::mouseClick(form.gridSumma->viewport(), Qt::LeftButton, {},
                      form.gridSumma->visualRect(grid.index(1, 0)).center());
    ASSERT_TRUE(WaitFor([&] { return form.DetailModel().rowCount() == 4; }));
    EXPECT_EQ(Cell(form.DetailModel(), 3, 2), "Возврат наличными");
    EXPECT_EQ(Cell(form.DetailModel(), 3, 4), "-40");

    // Without the terminal in the selection its sums leave the total.
    shown = false;
    form.listDevices->item(2)->setSelected(false);
    QTest::mouseClick(form.btnSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(form.SummaModel().rowCount(), 4);
    // 550 less the terminal's 230 leaves 320. The device list has no totals row, so the terminal
    // is item 2 there but row 3 in the grid.
    EXPECT_EQ(Cell(form.SummaModel(), 0, 1), QLocale::system().toString(320));
}

TEST_F(TMoneyReportTest, AnnualWindowShowsTheMonthsOfTheChosenYear) {
    TFormReportYear form(*Block);
    bool shown = false;
    QObject::connect(&form, &TFormReportYear::Shown, [&shown] { shown = true; });
    form.Execute();
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    shown = false;
    // The year is looked up by its data value, not its position, so the test does not depend on
    // how the list is ordered.
    form.cbYear->setCurrentIndex(form.cbYear->findData(2026));
    QTest::mouseClick(form.btnSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    const QStandardItemModel& grid = form.Model();
    EXPECT_EQ(Cell(grid, 0, 0), "ВСЕГО");
    // Column 1 is January, with 90 + 170 = 260, and column 2 is February, with 230 + 60 = 290. Row
    // 2 is the second post.
    EXPECT_EQ(Cell(grid, 0, 1), QLocale::system().toString(260));
    EXPECT_EQ(Cell(grid, 0, 2), QLocale::system().toString(290));
    EXPECT_EQ(Cell(grid, 0, 3), "");
    EXPECT_EQ(Cell(grid, 2, 1), QLocale::system().toString(170));
}

TEST_F(TMoneyReportTest, DeviceLogWindowFiltersByItsCheckBoxes) {
    TFormMoneyLogSingle form(*Block);
    bool shown = false;
    QObject::connect(&form, &TFormMoneyLogSingle::Shown, [&shown] { shown = true; });
    form.dateFrom->setDate(QDate(2026, 1, 1));
    form.dateTo->setDate(QDate(2026, 1, 31));
    form.Execute(0);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_FALSE(form.checkExchange->isVisible());
    // Taken as the baseline, so the check below depends only on the one row the filter removes,
    // not on the full number of log lines.
    const int all = form.Model().rowCount();
    shown = false;
    QTest::mouseClick(form.checkReturns, Qt::LeftButton);
    // Ticking a box is followed by a new search, and the row count is read only after that search
    // has reported Shown.
    QTest::mouseClick(form.btnSearch, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return shown; }));
    EXPECT_EQ(form.Model().rowCount(), all - 1); // the cash return is gone
}

} // namespace
