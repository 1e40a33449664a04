/*
 * Checks the card operations of the data block on a real database: adding, finding, changing and
 * deleting cards, booking balances, and the selections for windows, server and cashback. The tests
 * write through the block and then read single columns with plain SQL, so a fault in the block's
 * own reading cannot hide one in its writing. Times come from the fixture clock, which moves only
 * when a test advances it, so stamps can be compared exactly. One test opens further blocks on the
 * same database to check balance changes from two threads.
 */
#include "accounting_fixture.h"
#include "data/text_logs.h"

#include <QFile>
#include <thread>

namespace {

class TCardsTest : public TAccountingTest {
protected:
    // The record carries neither key nor number: the number goes to AddRFIDCardDB separately and
    // the key comes back as its result.
    TRFIDCard Card(const QString& name, int summa, int useType = cutClient) const {
        TRFIDCard card;
        card.Name = name;
        card.Email = "a@b.ru";
        card.Phone = "+79001234567";
        card.Summa = summa;
        card.IsActive = 1;
        card.UseType = useType;
        card.Bonus = 5;
        return card;
    }

    // EXPECT_GT lets the test run on after a failed add, so the returned key may be 0; the message
    // names the card number.
    int Add(const QString& number, int summa, int useType = cutClient) {
        const int id = Block->AddRFIDCardDB(Card("Клиент", summa, useType), number);
        EXPECT_GT(id, 0) << number.toStdString();
        return id;
    }

    // A placeholder can stand for a value but not for a column name, so the name is joined into
    // the text while the key is bound.
    int Column(const QString& column, int id) {
        return Value("SELECT " + column + " FROM RFID_CARDS WHERE ID = ?", {id}).toInt();
    }
};

TEST_F(TCardsTest, AddFindUpdateDeleteAndReuseTheNumber) {
    const TDateTime created = Clock.NowValue();
    // The name holds both single and double quotes, which must come back unchanged from the
    // database.
    const int id =
        Block->AddRFIDCardDB(Card("Д'Артаньян \"Гасконец\"", 500, cutKeep), "3000123456");
    ASSERT_GT(id, 0);

    TRFIDCard found;
    ASSERT_EQ(Block->FindRFIDCardByNumber("3000123456", found), id);
    EXPECT_EQ(found.DB_Id, id);
    // The number is larger than 2147483647, the top of a signed 32-bit integer, so it has to be
    // kept unsigned on the whole way.
    EXPECT_EQ(found.Number, 3000123456u);
    EXPECT_EQ(found.Name, "Д'Артаньян \"Гасконец\"");
    EXPECT_EQ(found.Email, "a@b.ru");
    EXPECT_EQ(found.Phone, "+79001234567");
    EXPECT_EQ(found.Summa, 500);
    EXPECT_EQ(found.UseType, 0); // -1 stores the default kind
    EXPECT_EQ(found.IsActive, 1);
    EXPECT_EQ(found.Bonus, 5);
    EXPECT_EQ(found.CreateTime, created);
    EXPECT_EQ(found.UpdateTime, created);
    EXPECT_EQ(Column("IS_DELETED", id), 0);

    // Update: -1 keeps the kind; the given time stands without a time update.
    Exec("UPDATE RFID_CARDS SET USE_TYPE = 2 WHERE ID = ?", {id});
    found.Name = "O'Neil";
    found.Summa = 50;
    found.IsActive = 0;
    found.UseType = cutKeep;
    // TDateTime counts days, so this is exactly one day before the creation. The value differs
    // from the clock, which shows whether the false flag below really keeps the given time.
    found.UpdateTime = created - 1;
    ASSERT_EQ(Block->UpdateRFIDCardDB(found, false), 1);
    TRFIDCard byId;
    ASSERT_EQ(Block->FindRFIDCardByID(id, byId), id);
    EXPECT_EQ(byId.Name, "O'Neil");
    EXPECT_EQ(byId.Summa, 50);
    EXPECT_EQ(byId.UseType, 2);
    EXPECT_EQ(Column("IS_ACTIVE", id), 0);
    EXPECT_EQ(Value("SELECT UPDATED_TIME FROM RFID_CARDS WHERE ID = ?", {id}).toDateTime(),
              date_time::ToQDateTime(created - 1));
    // The clock moves on so that the stamp written with the true flag differs from the creation
    // time.
    Clock.Advance(1000);
    found.UseType = cutService;
    ASSERT_EQ(Block->UpdateRFIDCardDB(found, true), 1);
    EXPECT_EQ(Column("USE_TYPE", id), 1);
    EXPECT_EQ(Value("SELECT UPDATED_TIME FROM RFID_CARDS WHERE ID = ?", {id}).toDateTime(),
              Clock.Now());

    // Deleted: found neither way, still reported to the server.
    const TDateTime beforeDelete = Clock.NowValue();
    // The clock stands still between taking the bound and deleting, so GetRFIDDataForServer must
    // include a row stamped exactly at the bound.
    ASSERT_EQ(Block->DeleteRFIDCardDB(id, "3000123456"), 1);
    EXPECT_EQ(Block->FindRFIDCardByNumber("3000123456", found), 0);
    EXPECT_EQ(Block->FindRFIDCardByID(id, byId), 0);
    const TArrRFIDCard changed = Block->GetRFIDDataForServer(beforeDelete);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0].DB_Id, id);
    EXPECT_EQ(Value("SELECT DELETED_TIME FROM RFID_CARDS WHERE ID = ?", {id}).toDateTime(),
              Clock.Now());

    // The number goes to a new card.
    const int reused = Add("3000123456", 10);
    // The deleted row stays in the table under its old key, so the lookup by number has to pass
    // over it and return the new card.
    EXPECT_NE(reused, id);
    EXPECT_EQ(Block->FindRFIDCardByNumber("3000123456", found), reused);
    EXPECT_EQ(found.Summa, 10);

    ASSERT_EQ(Block->UpdateRFIDCardNumberDB(reused, "777"), 1);
    EXPECT_EQ(Block->FindRFIDCardByNumber("777", found), reused);
    EXPECT_EQ(found.Number, 777u);
}

TEST_F(TCardsTest, UnknownNumberClearsTheRecord) {
    // The record is filled with other values first, so the checks show that a failed search resets
    // its fields instead of leaving the previous card in them.
    TRFIDCard card = Card("Старое", 900, cutBonus);
    card.DB_Id = 12;
    card.Number = 34;
    EXPECT_EQ(Block->FindRFIDCardByNumber("' OR '1'='1", card), 0);
    EXPECT_EQ(card.DB_Id, 0);
    EXPECT_EQ(card.Number, 0u);
    EXPECT_EQ(card.Name, "");
    EXPECT_EQ(card.Email, "");
    EXPECT_EQ(card.Phone, "");
    EXPECT_EQ(card.Summa, 0);
    EXPECT_EQ(card.UseType, 0);
    EXPECT_EQ(card.IsActive, 0);
    EXPECT_EQ(Block->FindRFIDCardByID(0, card), 0);
}

// The clock does not move between the two adds, so both rows have the same creation time; the
// returned key must come from something other than that time.
TEST_F(TCardsTest, CardsAddedInTheSameInstantGetTheirOwnKeys) {
    const int a = Add("1", 100);
    const int b = Add("2", 200);
    EXPECT_NE(a, b);
    TRFIDCard card;
    ASSERT_EQ(Block->FindRFIDCardByID(b, card), b);
    EXPECT_EQ(card.Number, 2u);
    EXPECT_EQ(card.Summa, 200);
}

TEST_F(TCardsTest, FailedAddIsLogged) {
    // With the table gone the INSERT must fail; the add then returns 0 and leaves the statement in
    // the link log.
    Exec("DROP TABLE RFID_CARDS");
    EXPECT_EQ(Block->AddRFIDCardDB(Card("x", 1), "1"), 0);
    QFile link(Logs().LinkLogFileName());
    ASSERT_TRUE(link.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(link.readAll());
    EXPECT_TRUE(text.contains("ОШИБКА: INSERT INTO RFID_CARDS")) << text.toStdString();
    // Trimming takes off the final line break, so the code is checked at the end of the last line
    // written.
    EXPECT_TRUE(text.trimmed().endsWith(" [8009]"));
}

TEST_F(TCardsTest, BalanceWrites) {
    const int id = Add("10", 1000);
    // Absolute write with cashback spending.
    ASSERT_EQ(Block->UpdateRFIDCardMoneyDB(id, 700, 300, false), 1);
    EXPECT_EQ(Column("SUMMA", id), 700);
    EXPECT_EQ(Column("CASHBACK_CALC", id), 300);
    ASSERT_EQ(Block->UpdateRFIDCardMoneyDB(id, 650, 0, false), 1);
    // A spent amount of 0 leaves the stored 300 alone instead of overwriting it.
    EXPECT_EQ(Column("CASHBACK_CALC", id), 300);
    ASSERT_EQ(Block->UpdateRFIDCardMoneyDB(id, 650, 50, true), 1);
    // The true flag wins over the amount: 50 is passed, yet the column ends at 0.
    EXPECT_EQ(Column("CASHBACK_CALC", id), 0);

    // Relative change, the new balance read back.
    int balance = 0;
    ASSERT_EQ(Block->ChangeRFIDCardMoneyDB(id, -150, 150, false, balance), 1);
    // The balance was last set to 650, and 650 - 150 gives 500; the next change adds 40 and gives
    // 540.
    EXPECT_EQ(balance, 500);
    EXPECT_EQ(Column("SUMMA", id), 500);
    EXPECT_EQ(Column("CASHBACK_CALC", id), 150);
    ASSERT_EQ(Block->ChangeRFIDCardMoneyDB(id, 40, 0, true, balance), 1);
    EXPECT_EQ(balance, 540);
    EXPECT_EQ(Column("CASHBACK_CALC", id), 0);
    // A marker value: no row has the key used below, so the call reports 0 changed rows and must
    // leave the caller's variable untouched.
    balance = -7;
    EXPECT_EQ(Block->ChangeRFIDCardMoneyDB(id + 100, 40, 0, false, balance), 0);
    EXPECT_EQ(balance, -7);
}

TEST_F(TCardsTest, ConcurrentBalanceChangesAllLand) {
    const int id = Add("555", 10000);
    // Two writers with their own connections, like two stations on one
    // shared database: each books 50 debits of 7 and 50 top-ups of 3.
    std::atomic<int> booked{0};
    TDataBlockSettings settings = Settings();
    settings.UseLogs = 0;
    // Runs on both threads. Each run builds its own block and so its own connection; only the
    // atomic total and the fixture's message sink are shared.
    auto writer = [&] {
        TDataBlock other(settings, Messages);
        // Replaces the waiting with nothing, so the start does not hold up the threads.
        other.SetWaitFunction([](int) {});
        other.DataModuleCreate();
        for (int i = 0; i < 50; ++i) {
            int balance = 0;
            // Only a change that reports one row is added to the total; a failed one must
            // therefore have left the balance alone, or the sum at the end would not match.
            if (other.ChangeRFIDCardMoneyDB(id, -7, 7, false, balance) == 1) {
                booked -= 7;
            }
            if (other.ChangeRFIDCardMoneyDB(id, 3, 0, false, balance) == 1) {
                booked += 3;
            }
        }
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();
    // Every change reported as booked is in the balance; a change that met
    // the other writer's one was retried, so most got through.
    EXPECT_EQ(Column("SUMMA", id), 10000 + booked.load());
    // With all changes booked the total is 2 * 50 * (-7 + 3) = -400, so this asks for more than
    // half of that net amount.
    EXPECT_LT(booked.load(), -200);
}

TEST_F(TCardsTest, BonusForAllClientAndBonusCards) {
    const int kinds[] = {cutClient, cutService, cutBonus, cutRobotBonus1, cutRobotBonus3};
    QList<int> ids;
    for (int kind : kinds) {
        ids.append(Add(QString::number(100 + kind), 0, kind));
    }
    Block->DeleteRFIDCardDB(ids[0], "");
    // The result 1 means success and is not a row count, since more than one card changes here.
    ASSERT_EQ(Block->SetBonusRFIDCardsAllDB(15), 1);
    // In the order of the kinds above: the client and bonus cards get 15, while service and robot
    // cards keep the 5 they were added with. The first card gets it although it is deleted.
    const QList<int> expected{15, 5, 15, 5, 5};
    for (int i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(Column("BONUS", ids[i]), expected[i]) << "kind " << kinds[i];
    }
}

TEST_F(TCardsTest, ListsForWindowsAndServer) {
    const int a = Add("1001", 10);
    const int b = Add("1002", 20, cutService);
    const int gone = Add("1003", 30);
    Block->DeleteRFIDCardDB(gone, "");
    Exec("UPDATE RFID_CARDS SET CARD_OPTIONS = 9 WHERE ID = ?", {b});

    // The list starts with one blank card to show that GetAllRFIDCards appends: it returns 2 for
    // the cards added, the size becomes 3 and the first real card is at index 1.
    TArrRFIDCard all{TRFIDCard{}};
    EXPECT_EQ(Block->GetAllRFIDCards(all), 2);
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[1].DB_Id, a);
    EXPECT_EQ(all[2].Number, 1002u);
    EXPECT_EQ(all[2].UseType, cutService);

    const TArrRFIDCard server = Block->GetRFIDForServer();
    ASSERT_EQ(server.size(), 2);
    // In this list Bonus is filled from CARD_OPTIONS, not from the BONUS column: the second card
    // shows the 9 set above, and the first shows 0 although it was added with 5.
    EXPECT_EQ(server[1].Bonus, 9);
    EXPECT_EQ(server[0].Bonus, 0);
    // Counting from time 0 takes in the deleted card too, so there are three here against two in
    // the full list.
    EXPECT_EQ(Block->GetRFIDDataForServer(0).size(), 3);
}

TEST_F(TCardsTest, CashbackSelections) {
    const int active = Add("1", 100);
    const int blocked = Add("2", 200);
    const int service = Add("3", 300, cutService);
    Exec("UPDATE RFID_CARDS SET IS_ACTIVE = 0 WHERE ID = ?", {blocked});
    const TDateTime start = Clock.NowValue();
    // The clock advances after each payment, so the payments have different times and the value
    // read as the stop is exactly the time of the next one.
    auto pay = [&](int card, int summa, int operation = moCardPayment) {
        ASSERT_EQ(Block->AddMoneyDB(summa, operation, ptRFIDCard, 0, 1, "", "", card), 1);
        Clock.Advance(1000);
    };
    pay(active, 40);
    pay(blocked, 50);
    pay(service, 60);
    pay(active, 25);
    pay(active, 1000, moCardRefund);
    const TDateTime stop = Clock.NowValue();
    pay(active, 7); // at the end of the period: not counted

    TArrRFIDCard cards;
    // Only the active client card counts: the blocked and the service card drop out although both
    // paid within the period.
    EXPECT_EQ(Block->GetRFIDForCashbackPeriod(start, stop, cards), 1);
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0].DB_Id, active);
    EXPECT_EQ(cards[0].Number, 1u);
    EXPECT_EQ(cards[0].Summa, 100);
    // 40 + 25 = 65; the refund of 1000 is left out, and so is the payment of 7 made exactly at the
    // stop.
    EXPECT_EQ(cards[0].ActionSumma, 65);
    // A second period adds to the cards already listed.
    EXPECT_EQ(Block->GetRFIDForCashbackPeriod(stop, stop + 1, cards), 1);
    // The second period starts at the old stop and so takes in the 7: 65 + 7 = 72, added to the
    // entry already there.
    EXPECT_EQ(cards[0].ActionSumma, 72);

    // All three cards get the same amount, so the selection below can differ only by kind and
    // state of the card.
    Exec("UPDATE RFID_CARDS SET CASHBACK_CALC = 500");
    TArrRFIDCard due{TRFIDCard{}};
    EXPECT_EQ(Block->GetRFIDForCashbackSumma(500, due), 1);
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[1].DB_Id, active);
    EXPECT_EQ(due[1].ActionSumma, 500);
    EXPECT_EQ(due[1].Summa, 100);
    // The limit is inclusive: a collected amount of 500 meets a limit of 500 but not one of 501.
    EXPECT_EQ(Block->GetRFIDForCashbackSumma(501, due), 0);
}

} // namespace
