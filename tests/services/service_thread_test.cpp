/*
 * Checks the cashback rules first as plain functions of dates and amounts, then whole service
 * passes against a test database under a clock the tests set. A pass reads the settings, compares
 * the marks kept in the options table with the clock, changes card balances and writes log
 * entries. Because the marks live in the database, a new work object stands for a restart of the
 * program and must not pay again. Entering a payment moves the clock to the payment's time, so a
 * test sets the clock to the moment of the pass afterwards.
 */
#include "../data/database/accounting_fixture.h"
#include "data/config.h"
#include "data/database/log_event_types.h"
#include "data/money.h"
#include "data/money_paid.h"
#include "services/cashback_rules.h"
#include "services/service_thread.h"

namespace {

QDate D(int y, int m, int d) {
    return QDate(y, m, d);
}

// Start is the first day of the period and Stop the first day after it. Only the period just
// before today is paid: a mark of 20 March 2025 seen on 2 March 2026 gives February 2026 alone,
// not the months missed in between. Without a mark the previous period is due as well.
TEST(TCashbackRulesTest, DuePeriodsAcrossQuarterAndYearBoundaries) {
    struct TCase {
        int Period;
        // Empty when no period was ever paid.
        std::optional<QDate> Last;
        QDate Today;
        std::optional<TCashbackDue> Expected;
    };
    const TCase cases[] = {
        // Month: paid in March, April pays March once; a month a year old is due.
        {cpMonth, D(2026, 3, 15), D(2026, 4, 1), TCashbackDue{D(2026, 3, 1), D(2026, 4, 1)}},
        {cpMonth, D(2026, 4, 1), D(2026, 4, 1), std::nullopt},
        {cpMonth, D(2025, 3, 20), D(2026, 3, 2), TCashbackDue{D(2026, 2, 1), D(2026, 3, 1)}},
        {cpMonth, D(2025, 12, 15), D(2026, 1, 3), TCashbackDue{D(2025, 12, 1), D(2026, 1, 1)}},
        {cpMonth, std::nullopt, D(2026, 1, 3), TCashbackDue{D(2025, 12, 1), D(2026, 1, 1)}},
        // Quarter: whole quarters of whole years.
        {cpQuarter, D(2025, 10, 2), D(2026, 1, 10), TCashbackDue{D(2025, 10, 1), D(2026, 1, 1)}},
        {cpQuarter, D(2026, 1, 10), D(2026, 3, 31), std::nullopt},
        {cpQuarter, D(2025, 11, 30), D(2026, 1, 1), TCashbackDue{D(2025, 10, 1), D(2026, 1, 1)}},
        {cpQuarter, D(2026, 1, 5), D(2026, 4, 5), TCashbackDue{D(2026, 1, 1), D(2026, 4, 1)}},
        {cpQuarter, D(2025, 2, 5), D(2026, 2, 5), TCashbackDue{D(2025, 10, 1), D(2026, 1, 1)}},
        // Half-year and year.
        {cpHalfYear, D(2026, 1, 2), D(2026, 6, 30), std::nullopt},
        {cpHalfYear, D(2026, 1, 2), D(2026, 7, 1), TCashbackDue{D(2026, 1, 1), D(2026, 7, 1)}},
        {cpHalfYear, std::nullopt, D(2026, 3, 1), TCashbackDue{D(2025, 7, 1), D(2026, 1, 1)}},
        {cpYear, std::nullopt, D(2026, 5, 5), TCashbackDue{D(2025, 1, 1), D(2026, 1, 1)}},
        {cpYear, D(2026, 1, 1), D(2026, 12, 31), std::nullopt},
        {cpNone, std::nullopt, D(2026, 5, 5), std::nullopt},
        {7, std::nullopt, D(2026, 5, 5), std::nullopt},
    };
    for (const TCase& c : cases) {
        // Puts the row's inputs into a failure message, since the rows share the same assertions.
        SCOPED_TRACE(QString("period %1 last %2 today %3")
                         .arg(c.Period)
                         .arg(c.Last ? c.Last->toString() : "none", c.Today.toString())
                         .toStdString());
        const std::optional<TCashbackDue> due = CashbackDue(c.Period, c.Last, c.Today);
        // Presence is compared first and stops the test on a mismatch, so the expected value is
        // there whenever the result is.
        ASSERT_EQ(due.has_value(), c.Expected.has_value());
        if (due) {
            EXPECT_EQ(due->Start, c.Expected->Start);
            EXPECT_EQ(due->Stop, c.Expected->Stop);
        }
    }
}

// The rate is in percent: 10 % of 125 is 12.5 and goes to the even 12, 10 % of 135 is 13.5 and
// goes to 14, while 12.6 rounds as usual to 13. A credit that does not fit 32 bits stops at the
// largest value, and negative spending or a zero rate earns nothing.
TEST(TCashbackRulesTest, CreditRoundsHalvesToEvenInSixtyFourBits) {
    EXPECT_EQ(CashbackCredit(125, 10), 12);
    EXPECT_EQ(CashbackCredit(135, 10), 14);
    EXPECT_EQ(CashbackCredit(126, 10), 13);
    EXPECT_EQ(CashbackCredit(30'000'000, 100), 30'000'000); // the product exceeds 32 bits
    EXPECT_EQ(CashbackCredit(INT32_MAX, 1000), INT32_MAX);
    EXPECT_EQ(CashbackCredit(-500, 10), 0);
    EXPECT_EQ(CashbackCredit(500, 0), 0);
}

// A mark survives the trip to text and back to the second. Unreadable and empty text both read as
// no mark, which the period rules take as never paid.
TEST(TCashbackRulesTest, MarksReadBackAndRefuseGarbage) {
    const QDateTime time(D(2026, 3, 1), QTime(7, 5, 9));
    EXPECT_EQ(CashbackMarkText(time), "01.03.2026 07:05:09");
    EXPECT_EQ(ReadCashbackMark(CashbackMarkText(time)), time);
    EXPECT_FALSE(ReadCashbackMark("вчера").has_value());
    EXPECT_FALSE(ReadCashbackMark("").has_value());
}

// Runs passes over the accounting database. The settings are global to the process, so the whole
// configuration is saved before each test and put back after it.
class TServiceWorkTest : public TAccountingTest {
protected:
    void SetUp() override {
        // Taken before the base class sets up, so that changes made there are undone as well.
        FSaved = Config.Snapshot();
        TAccountingTest::SetUp();
    }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        TAccountingTest::TearDown();
    }

    // Type 1 pays by period from the payments, type 2 from the spending counter on the card. The
    // value is the percentage and the parameter the least spending that earns anything; 0 means no
    // minimum.
    void Cashback(int type, int value, int param, int period) {
        Config.Update([&](TConfigData& c) {
            c.UseCashback = 1;
            c.CashbackType = type;
            c.CashbackValue = value;
            c.CashbackParam = param;
            c.CashbackPeriod = period;
        });
    }

    // Returns the database id, which the other helpers need besides the printed number. The card
    // is an active client card.
    int AddCard(const QString& number, int summa) {
        TRFIDCard card;
        card.Summa = summa;
        card.IsActive = 1;
        card.UseType = cutClient;
        const int id = Block->AddRFIDCardDB(card, number);
        EXPECT_GT(id, 0);
        return id;
    }

    // The payment gets its time from the clock, which stays at that moment. Only the payment is
    // recorded: the balance on the card does not go down, so the tests expect the starting balance
    // plus the credit.
    void PayAt(const QDateTime& when, int cardId, const QString& number, int summa) {
        Clock.Set(when);
        EXPECT_EQ(Block->AddMoneyDB(summa, moCardPayment, ptRFIDCard, 0, 1, {}, number, cardId), 1);
    }

    int Balance(int id) { return Value("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {id}).toInt(); }
    // Each credit writes one log entry of this type, so the count shows how many credits were
    // made.
    int CashbackLogs() {
        return Value("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = ?", {int(letCardAutoTopUp)})
            .toInt();
    }

    std::shared_ptr<const TConfigData> FSaved;
    bool Idle = true;
    // The callback reads Idle when it is called, so a test can change it after the work exists.
    // Every new object starts without remembered pauses, like a restarted program.
    TServiceWork MakeWork() {
        return TServiceWork(*Block, [this] { return Idle; });
    }
};

TEST_F(TServiceWorkTest, MonthlyCashbackPaysDecemberOnceAcrossTheYearBoundary) {
    Cashback(1, 10, 500, cpMonth);
    const int rich = AddCard("1001", 1000);
    const int poor = AddCard("1002", 1000);
    PayAt(QDateTime(D(2025, 11, 30), QTime(23, 0)), rich, "1001", 900); // November: not paid
    PayAt(QDateTime(D(2025, 12, 1), QTime(0, 0)), rich, "1001", 300);
    PayAt(QDateTime(D(2025, 12, 31), QTime(23, 59)), rich, "1001", 205);
    PayAt(QDateTime(D(2025, 12, 10), QTime(12, 0)), poor, "1002", 499); // below the minimum
    PayAt(QDateTime(D(2026, 1, 1), QTime(0, 0)), rich, "1001", 1000);   // January: not yet
    // The mark lies in December, which means November is settled and December becomes due on 1
    // January.
    Block->SetOption(TServiceWork::kLastCashbackOption, "15.12.2025 10:00:00");

    Clock.Set(QDateTime(D(2026, 1, 1), QTime(9, 0)));
    MakeWork().Pass();
    // The payments at the first minute and in the last minute of December both count, the one at
    // midnight of 1 January does not: 300 + 205 = 505.
    EXPECT_EQ(Balance(rich), 1000 + 50); // 10 % of 505 = 50.5, rounded to even
    EXPECT_EQ(Balance(poor), 1000);
    EXPECT_EQ(
        Value("SELECT INFO FROM LOGS WHERE EVENT_TYPE = ?", {int(letCardAutoTopUp)}).toString(),
        "Начисление кэшбека RFID-карта №1001 на сумму " + FormatMoney(50) +
            " Итого на карте: " + FormatMoney(1050));
    // For period cashback the USER_ID column carries the new balance, 1050. Cashback by spending
    // puts the credited amount there instead.
    EXPECT_EQ(
        Value("SELECT USER_ID FROM LOGS WHERE EVENT_TYPE = ?", {int(letCardAutoTopUp)}).toInt(),
        1050);
    // The mark is the time of the pass, not the end of the paid period.
    EXPECT_EQ(Block->GetOption(TServiceWork::kLastCashbackOption), "01.01.2026 09:00:00");

    // A restart later that day, and a pass a day later, pay nothing more.
    Clock.Set(QDateTime(D(2026, 1, 1), QTime(18, 0)));
    MakeWork().Pass();
    Clock.Set(QDateTime(D(2026, 1, 20), QTime(18, 0)));
    MakeWork().Pass();
    EXPECT_EQ(Balance(rich), 1050);
    EXPECT_EQ(CashbackLogs(), 1);
}

// The period's credits and its mark are one transaction: when the mark
// cannot be stored (as after a crash between the two), no card keeps a
// credit, and the next evaluation pays the period exactly once.
TEST_F(TServiceWorkTest, PeriodCreditsAndTheirMarkLandTogether) {
    Cashback(1, 10, 0, cpMonth);
    const int first = AddCard("1101", 100);
    const int second = AddCard("1102", 100);
    PayAt(QDateTime(D(2026, 5, 10), QTime(12, 0)), first, "1101", 500);
    PayAt(QDateTime(D(2026, 5, 11), QTime(12, 0)), second, "1102", 300);
    Exec("CREATE EXCEPTION E_NO_MARK 'no mark'");
    // The trigger rejects only the cashback mark, so the credits themselves could be stored and
    // just the last part of the transaction fails.
    Exec("CREATE TRIGGER T_NO_MARK FOR OPTIONS BEFORE INSERT OR UPDATE AS BEGIN "
         "IF (NEW.NAME = 'LAST_CASHBACK') THEN EXCEPTION E_NO_MARK; END");

    Clock.Set(QDateTime(D(2026, 6, 1), QTime(9, 0)));
    TServiceWork work = MakeWork();
    work.Pass();
    // Both credits were rolled back together with their log entries, and the missing mark keeps
    // May due.
    EXPECT_EQ(Balance(first), 100);
    EXPECT_EQ(Balance(second), 100);
    EXPECT_EQ(CashbackLogs(), 0);
    EXPECT_TRUE(Block->GetOption(TServiceWork::kLastCashbackOption).isEmpty());
    EXPECT_EQ(DebugLogLines().filter("Cashback: period not stored, left unpaid").size(), 1);

    // The obstacle is gone before the next pass, so the unchanged balance 30 seconds later is due
    // to the pause alone. At 90 seconds the pause is over.
    Exec("DROP TRIGGER T_NO_MARK");
    Clock.Advance(30 * 1000);
    work.Pass(); // the pause after a failure
    EXPECT_EQ(Balance(first), 100);
    Clock.Advance(60 * 1000);
    work.Pass();
    // 10 % of 500 and of 300 on top of the 100 each card started with. Nothing was added for the
    // failed attempt.
    EXPECT_EQ(Balance(first), 150);
    EXPECT_EQ(Balance(second), 130);
    EXPECT_EQ(CashbackLogs(), 2);

    // A restart (new work, marks from the database) pays nothing more.
    Clock.Advance(3600 * 1000);
    MakeWork().Pass();
    EXPECT_EQ(Balance(first), 150);
    EXPECT_EQ(CashbackLogs(), 2);
}

// A mark that moved after the period was found due (another station on the
// same database paid it, or the mark was misread) stores nothing.
TEST_F(TServiceWorkTest, PeriodIsNotPaidOverAMarkThatMoved) {
    const int card = AddCard("1201", 100);
    Block->SetOption(TServiceWork::kLastCashbackOption, "01.06.2026 09:00:00");
    const QList<TDataBlock::TCashbackCredit> credits{
        {card, 50, [](int ANew) {
             return std::pair{QString("cashback"), ANew};
         }}};
    // The third argument is the mark the caller saw when it found the period due. Here it saw none
    // while the database holds one, so the call returns -1 and changes neither card nor mark.
    EXPECT_EQ(Block->PayCashbackPeriodDB(credits, TServiceWork::kLastCashbackOption, {},
                                         "02.06.2026 09:00:00"),
              -1);
    EXPECT_EQ(Balance(card), 100);
    EXPECT_EQ(Block->GetOption(TServiceWork::kLastCashbackOption), "01.06.2026 09:00:00");
    // With the mark it expects still in place, the same credit goes through and the new mark
    // replaces the old one.
    EXPECT_EQ(Block->PayCashbackPeriodDB(credits, TServiceWork::kLastCashbackOption,
                                         "01.06.2026 09:00:00", "02.06.2026 09:00:00"),
              1);
    EXPECT_EQ(Balance(card), 150);
    EXPECT_EQ(Block->GetOption(TServiceWork::kLastCashbackOption), "02.06.2026 09:00:00");
}

// A card selection that fails is not "no card": the period stays unpaid and
// is paid once the ledger can be read.
TEST_F(TServiceWorkTest, FailedCardSelectionLeavesThePeriodUnpaid) {
    Cashback(1, 10, 0, cpMonth);
    const int card = AddCard("1301", 100);
    PayAt(QDateTime(D(2026, 5, 10), QTime(12, 0)), card, "1301", 500);
    // Renaming the column makes the card selection fail in the database while the payment row
    // stays intact. Without the distinction an empty selection would set the mark and May would be
    // lost.
    Exec("ALTER TABLE PAYMENTS ALTER COLUMN CARD_ID TO CARD_ID_HIDDEN");

    Clock.Set(QDateTime(D(2026, 6, 1), QTime(9, 0)));
    TServiceWork work = MakeWork();
    work.Pass();
    EXPECT_TRUE(Block->GetOption(TServiceWork::kLastCashbackOption).isEmpty());
    EXPECT_EQ(
        DebugLogLines().filter("Cashback: cards of the period not read, period left unpaid").size(),
        1);

    Exec("ALTER TABLE PAYMENTS ALTER COLUMN CARD_ID_HIDDEN TO CARD_ID");
    // Two minutes are enough to get past the pause that follows a failure.
    Clock.Advance(2 * 60 * 1000);
    work.Pass();
    EXPECT_EQ(Balance(card), 150);
    EXPECT_FALSE(Block->GetOption(TServiceWork::kLastCashbackOption).isEmpty());
}

TEST_F(TServiceWorkTest, QuarterlyCashbackPaysWholeQuartersOnly) {
    Cashback(1, 5, 0, cpQuarter);
    const int card = AddCard("2001", 0);
    PayAt(QDateTime(D(2025, 9, 30), QTime(12, 0)), card, "2001", 10000); // Q3
    PayAt(QDateTime(D(2025, 10, 5), QTime(12, 0)), card, "2001", 2000);  // Q4
    PayAt(QDateTime(D(2025, 12, 20), QTime(12, 0)), card, "2001", 2000); // Q4
    // Q4 was last paid in November (for Q3): same quarter, so nothing is due
    // in December even though the months differ.
    Block->SetOption(TServiceWork::kLastCashbackOption, "02.10.2025 08:00:00");
    Clock.Set(QDateTime(D(2025, 12, 31), QTime(12, 0)));
    MakeWork().Pass();
    EXPECT_EQ(Balance(card), 0);

    Clock.Set(QDateTime(D(2026, 1, 2), QTime(12, 0)));
    MakeWork().Pass();
    // The third-quarter payment of 10000 is left out; it would have added another 500.
    EXPECT_EQ(Balance(card), 200); // 5 % of Q4's 4000
    // The last day of the first quarter: the mark set on 2 January still covers it.
    Clock.Set(QDateTime(D(2026, 3, 31), QTime(12, 0)));
    MakeWork().Pass();
    EXPECT_EQ(Balance(card), 200);
}

TEST_F(TServiceWorkTest, CashbackKeepsBalanceChangesMadeAfterTheSelection) {
    const int card = AddCard("3001", 1000);
    TArrRFIDCard cards;
    PayAt(QDateTime(D(2026, 6, 1), QTime(12, 0)), card, "3001", 400);
    // The selection reads the card while its balance is still 1000; the end date is the first day
    // after the period.
    Block->GetRFIDForCashbackPeriod(date_time::Encode(2026, 6, 1), date_time::Encode(2026, 7, 1),
                                    cards);
    ASSERT_EQ(cards.size(), 1);
    // Meanwhile the customer pays 300 at a post.
    int afterPayment = 0;
    // This call reports success as 0, whereas the credit below reports it as 1.
    ASSERT_EQ(
        Block->MoveRFIDCardMoneyDB(card, -300, 300, moCardPayment, 0, 1, "3001", afterPayment), 0);
    int newSumma = 0;
    // The credit has to be added to the balance stored now. Writing back the selected 1000 plus 40
    // would give the customer the 300 again.
    ASSERT_EQ(Block->CreditCashbackDB(
                  cards[0].DB_Id, 40, 0,
                  [](int ANew) {
                      return std::pair{QString("cashback"), ANew};
                  },
                  newSumma),
              1);
    EXPECT_EQ(newSumma, 1000 - 300 + 40);
    EXPECT_EQ(Balance(card), 740);
    EXPECT_EQ(CashbackLogs(), 1);
}

// The return value 0 says that no card was credited; the output argument keeps its -1 and nothing
// is logged. The row can still be read after the deletion, which is how the test sees the
// untouched balance.
TEST_F(TServiceWorkTest, CreditOfADeletedCardChangesNothing) {
    const int card = AddCard("3002", 1000);
    ASSERT_EQ(Block->DeleteRFIDCardDB(card, "3002"), 1);
    int newSumma = -1;
    EXPECT_EQ(Block->CreditCashbackDB(
                  card, 40, 0,
                  [](int ANew) {
                      return std::pair{QString("x"), ANew};
                  },
                  newSumma),
              0);
    EXPECT_EQ(newSumma, -1);
    EXPECT_EQ(Balance(card), 1000);
    EXPECT_EQ(CashbackLogs(), 0);
}

// Here the counter on the card decides, not a period. A credited card has its counter cleared,
// while one below the minimum of 500 keeps what it has collected.
TEST_F(TServiceWorkTest, CashbackBySpendingCreditsAndKeepsTheRest) {
    Cashback(2, 10, 500, cpNone);
    const int reached = AddCard("4001", 100);
    const int below = AddCard("4002", 100);
    const int tiny = AddCard("4003", 100);
    // The counters are set directly: 615 is over the minimum, 499 just under it.
    Exec("UPDATE RFID_CARDS SET CASHBACK_CALC = ? WHERE ID = ?", {615, reached});
    Exec("UPDATE RFID_CARDS SET CASHBACK_CALC = ? WHERE ID = ?", {499, below});
    MakeWork().Pass();
    EXPECT_EQ(Balance(reached), 100 + 62); // 61.5 rounds to the even 62
    EXPECT_EQ(Value("SELECT CASHBACK_CALC FROM RFID_CARDS WHERE ID = ?", {reached}).toInt(), 0);
    EXPECT_EQ(Balance(below), 100);
    EXPECT_EQ(Value("SELECT CASHBACK_CALC FROM RFID_CARDS WHERE ID = ?", {below}).toInt(), 499);
    // 62 is the credited amount, not the new balance of 162.
    EXPECT_EQ(
        Value("SELECT USER_ID FROM LOGS WHERE EVENT_TYPE = ?", {int(letCardAutoTopUp)}).toInt(),
        62);
    EXPECT_EQ(
        Value("SELECT INFO FROM LOGS WHERE EVENT_TYPE = ?", {int(letCardAutoTopUp)}).toString(),
        "Начисление кэшбека RFID-карта №4001 на сумму " + FormatMoney(62) +
            " Итого на карте: " + FormatMoney(162));

    // Spending too small for a whole unit is kept until it earns one.
    Cashback(2, 10, 0, cpNone);
    // With no minimum the 499 of this card would now earn a credit and blur the count, so its
    // counter is emptied.
    Exec("UPDATE RFID_CARDS SET CASHBACK_CALC = ? WHERE ID = ?", {0, below});
    Exec("UPDATE RFID_CARDS SET CASHBACK_CALC = ? WHERE ID = ?", {4, tiny});
    MakeWork().Pass();
    EXPECT_EQ(Balance(tiny), 100);
    // 10 % of 4 is 0.4 and rounds to 0. The counter must stay, otherwise small amounts would never
    // add up to a unit.
    EXPECT_EQ(Value("SELECT CASHBACK_CALC FROM RFID_CARDS WHERE ID = ?", {tiny}).toInt(), 4);
    EXPECT_EQ(CashbackLogs(), 1);
}

// A card is raised to the daily value, never lowered to it: 40 becomes 300, 1000 stays. The
// spending counter is cleared even on the card whose balance does not change.
TEST_F(TServiceWorkTest, DailyCompanyBalanceRaisesOncePerDayAndKeepsPrepaidMoney) {
    Config.Update([](TConfigData& c) { c.CompanyCardServiceDailyValue = 300; });
    const int prepaid = AddCard("5001", 1000);
    const int spent = AddCard("5003", 40);
    Exec("UPDATE RFID_CARDS SET CASHBACK_CALC = 70 WHERE ID = ?", {prepaid});
    TServiceWork work = MakeWork();
    work.Pass();
    EXPECT_EQ(Balance(prepaid), 1000); // the customer's money stays on the card
    EXPECT_EQ(Balance(spent), 300);
    EXPECT_EQ(Value("SELECT CASHBACK_CALC FROM RFID_CARDS WHERE ID = ?", {prepaid}).toInt(), 0);
    EXPECT_TRUE(DebugLogLines().filter("COMPANY CARDS REFRESHED  [1090]").size() == 1);

    Exec("UPDATE RFID_CARDS SET SUMMA = 120 WHERE ID = ?", {spent});
    // Six minutes let the periodic check come round again. The 120 stays because the day is
    // already marked.
    Clock.Advance(6 * 60 * 1000);
    work.Pass();
    EXPECT_EQ(Balance(spent), 120); // same day

    // One minute past midnight on the next date is enough to open a new day.
    Clock.Set(QDateTime(Clock.Now().date().addDays(1), QTime(0, 1)));
    work.Pass();
    EXPECT_EQ(Balance(spent), 300);
    EXPECT_EQ(Balance(prepaid), 1000);
}

TEST_F(TServiceWorkTest, DailyCompanyBalanceFailureLeavesTheDayOpen) {
    Config.Update([](TConfigData& c) { c.CompanyCardServiceDailyValue = 300; });
    const int card = AddCard("5004", 10);
    // The mark cannot be stored: the balances are not touched either.
    Exec("CREATE EXCEPTION E_NO_DAILY_MARK 'no mark'");
    // Only the daily mark is rejected. Balances and mark belong together, so the card must keep
    // its 10.
    Exec("CREATE TRIGGER T_NO_DAILY_MARK FOR OPTIONS BEFORE INSERT OR UPDATE AS BEGIN "
         "IF (NEW.NAME = 'LAST_COMPANY_DAILY') THEN EXCEPTION E_NO_DAILY_MARK; END");
    TServiceWork work = MakeWork();
    work.Pass();
    EXPECT_EQ(Balance(card), 10);
    EXPECT_TRUE(DebugLogLines().filter("COMPANY CARDS REFRESHED").isEmpty());

    Exec("DROP TRIGGER T_NO_DAILY_MARK");
    // The day was not marked, so the next check on the same date does the refresh that failed.
    Clock.Advance(7 * 60 * 1000); // the next check of the company cards
    work.Pass();
    EXPECT_EQ(Balance(card), 300);
    EXPECT_EQ(DebugLogLines().filter("COMPANY CARDS REFRESHED  [1090]").size(), 1);
}

// An amount of 0 does not empty the cards, yet the day still counts as handled. The daily mark has
// the same text form as the cashback mark, so the same reader serves both.
TEST_F(TServiceWorkTest, DailyMarkWithoutAmountLeavesBalances) {
    Config.Update([](TConfigData& c) { c.CompanyCardServiceDailyValue = 0; });
    const int card = AddCard("5002", 1000);
    MakeWork().Pass();
    EXPECT_EQ(Balance(card), 1000);
    EXPECT_EQ(ReadCashbackMark(Block->GetOption(TServiceWork::kLastCompanyDailyOption))->date(),
              Clock.Now().date());
}

// Two conditions must hold together: 23 hours are too few even when idle, and 25 hours do not help
// while busy. Each pass uses a new work object, so the age is judged by the time the data block
// keeps.
TEST_F(TServiceWorkTest, PurgeRunsOnlyWhenIdleAfterADay) {
    const TDateTime first = Block->LastDeleteOldDataTime();
    ASSERT_NE(first, 0);
    Clock.Advance(23 * 3600 * 1000LL);
    MakeWork().Pass();
    EXPECT_EQ(Block->LastDeleteOldDataTime(), first);

    Clock.Advance(2 * 3600 * 1000LL);
    Idle = false;
    MakeWork().Pass();
    EXPECT_EQ(Block->LastDeleteOldDataTime(), first);

    Idle = true;
    MakeWork().Pass();
    EXPECT_GT(Block->LastDeleteOldDataTime(), first);
}

// Stop follows start at once, so it must work even if the thread has barely begun. isFinished is
// read without a wait, which means Stop itself has to wait for the end.
TEST_F(TServiceWorkTest, ThreadStopsPromptly) {
    TServiceThread thread(*Block, [] { return true; }, {0, 60000});
    thread.start();
    thread.Stop();
    EXPECT_TRUE(thread.isFinished());
}

} // namespace
