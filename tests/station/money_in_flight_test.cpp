#include "bus/packet.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/db_connection.h"
#include "one_post_station.h"
#include "station/post_cash.h"

#include <gtest/gtest.h>

namespace {

using devsim::TSimExchange;
using devsim::TSimWashPost;

// The station's money commands in flight across stops and restarts.
class MoneyInFlight : public TOnePostStationTest {
protected:
    void Configure(TConfigData& c) override { c.UseRFID = 0; }

    // The post receives an amount command as if the station had sent it.
    void PostTakes(int ASumma, int AControl) {
        SimPost([&](TSimWashPost& APost) {
            QByteArray data;
            data.append(char(ASumma >> 8));
            data.append(char(ASumma & 0xFF));
            data.append(char(0x80 | AControl));
            APost.Answer(0x81, data);
        });
    }
    TSqlRows Rows(const QString& sql, const TSqlParams& params = {}) {
        // What the station books goes through its queue first.
        if (FStation) {
            FStation->DataBlock()->Queue().WaitIdle(10000);
        }
        TDbConnection connection;
        QString error;
        EXPECT_TRUE(connection.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error))
            << error.toStdString();
        return connection.Select(sql, params).value_or(TSqlRows{});
    }
    bool Exec(const QString& sql, const TSqlParams& params = {}) {
        TDbConnection connection;
        QString error;
        return connection.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error) &&
               connection.Exec(sql, params);
    }
    // The station stopped while cash of 120 was in flight to device `ADevId`
    // (its ledger number); the ledger starts empty.
    bool StoppedWithCashInFlight(int ADevId, int ANetAddr, int AOper, int AControl,
                                 qint64 ACountBefore) {
        return Exec("DELETE FROM PAYMENTS") &&
               Exec("UPDATE OR INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, NET_ADDR, OPERATION, "
                    "PAY_TYPE, SUMMA, CMD_CONTROL, CARD_ID, RETURN_COUNTER, IN_FLIGHT) "
                    "VALUES (?, ?, ?, 1, 120, ?, 0, ?, 1) MATCHING (DEVICE_ID)",
                    {ADevId, ANetAddr, AOper, AControl, ACountBefore});
    }
    QList<int> Payments(int AOper) {
        QList<int> sums;
        for (const TSqlRow& row :
             Rows("SELECT SUMMA FROM PAYMENTS WHERE OPERATION = ? ORDER BY ID", {AOper})) {
            sums.append(row.value(0).toInt());
        }
        return sums;
    }
    int InFlightRows() {
        const TSqlRows rows = Rows("SELECT COUNT(*) FROM MONEY_IN_FLIGHT WHERE IN_FLIGHT = 1");
        return rows.isEmpty() ? -1 : rows[0].value(0).toInt();
    }
    bool Settled() {
        std::lock_guard lock(FPost->Mutex());
        return !FPost->MoneyInFlight;
    }
    // The post holds `ASumma` and the station has read its count of returns,
    // as it does before a pay-out goes out.
    void StartWithPostHolding(int ASumma) {
        StartStation();
        SimPost([&](TSimWashPost& APost) { APost.InsertMoney(ASumma); });
        ASSERT_TRUE(WaitFor([&] { return FPost->Summa == ASumma; }, 5000));
        ASSERT_TRUE(WaitFor(
            [&] {
                std::lock_guard lock(FPost->Mutex());
                return FPost->AcceptorCounterReplies > 0;
            },
            10000));
    }
};

// The operator's cash is booked once the post acknowledged it, exactly once
// however many of the post's replies are lost on the way.
TEST_F(MoneyInFlight, CreditIsBookedOnceWhenThePostAcknowledges) {
    StartStation();
    devsim::TFaults lost;
    lost.NoAnswer = true;
    lost.Count = 2; // the post takes the first copy; two answers are lost
    FSim.SetFaults(kAddr, lost);
    EXPECT_EQ(TPostCash(FStation->DataBlock()).Credit(*FPost, 150), "");
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 10000));
    EXPECT_EQ(Payments(1), QList<int>({150}));
    SimPost([](TSimWashPost& APost) {
        EXPECT_EQ(APost.TakenTotal, 150);
        EXPECT_EQ(APost.Credits, 1);
    });
    EXPECT_EQ(InFlightRows(), 0);
}

// A pay-out whose command never reached the post (it fell silent) is not
// booked: the money is still on the post.
TEST_F(MoneyInFlight, PayOutThePostNeverTookIsNotBooked) {
    ASSERT_NO_FATAL_FAILURE(StartWithPostHolding(400));
    SimPost([](TSimWashPost& APost) { APost.Silent = true; });
    EXPECT_EQ(TPostCash(FStation->DataBlock()).PayOut(*FPost, 400), "");
    EXPECT_NE(TPostCash(FStation->DataBlock()).Credit(*FPost, 10), "")
        << "no other money goes to the post meanwhile";
    // The ring gives the command up after its retries; then the post speaks again.
    ASSERT_TRUE(WaitFor([&] { return !Online(); }, 20000));
    SimPost([](TSimWashPost& APost) { APost.Silent = false; });
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 20000));
    EXPECT_TRUE(Payments(4).isEmpty());
    SimPost([](TSimWashPost& APost) { EXPECT_EQ(APost.Summa, 400); });
    EXPECT_EQ(InFlightRows(), 0);
}

// A command in flight when the station stopped is settled after the restart
// from what the post shows: an amount goes out again with its own control
// number (the post takes it once) and is booked when acknowledged; a pay-out
// is booked when the post's count of returns moved since it went out and
// dropped when it did not, whatever the post holds by now. Without a count it
// is booked when the post is empty and dropped when it still holds money.
TEST_F(MoneyInFlight, RestartSettlesTheCommandInFlight) {
    struct TCase {
        const char* Name;
        int Oper;
        int Control;
        bool PostTookIt;
        qint64 CountBefore;
        qint64 PostReturned;
        int PostHolds;
        QList<int> Booked;
        qint64 PostTakenAfter;
    };
    const TCase cases[] = {
        {"credit the post took", 1, 9, true, -1, 0, 0, {120}, 120},
        {"credit that never arrived", 1, 20, false, -1, 0, 0, {120}, 120},
        {"pay-out the post made", 4, -1, false, -1, 0, 0, {120}, 0},
        {"pay-out the post never made", 4, -1, false, -1, 0, 300, {}, 0},
        {"pay-out made, then a customer put money in", 4, -1, false, 500, 620, 50, {120}, 0},
        {"pay-out never made to a post emptied since", 4, -1, false, 500, 500, 0, {}, 0},
        {"pay-out made as the count wrapped", 4, -1, false, 65500, 65536 + 84, 30, {120}, 0},
    };
    StartStation();
    StopStation();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(StoppedWithCashInFlight(0, kAddr, c.Oper, c.Control, c.CountBefore));
        SimPost([&](TSimWashPost& APost) {
            APost.TakenTotal = 0;
            APost.Credits = 0;
            APost.ReturnedCash = c.PostReturned;
            APost.Summa = c.PostHolds;
        });
        if (c.PostTookIt) {
            PostTakes(120, c.Control);
        }
        StartStation();
        ASSERT_TRUE(WaitFor([&] { return Settled(); }, 15000));
        EXPECT_EQ(Payments(c.Oper), c.Booked);
        SimPost([&](TSimWashPost& APost) {
            EXPECT_EQ(APost.TakenTotal, c.PostTakenAfter);
            EXPECT_EQ(APost.Summa, c.Oper == 1 ? 120 : c.PostHolds);
        });
        EXPECT_EQ(InFlightRows(), 0);
        StopStation();
    }
}

// A return to a card in flight when the station stopped: the post's count
// says it handed over 350, the 300 sent and 50 that reached it before the
// command; the card gets all of it.
TEST_F(MoneyInFlight, RestartCreditsTheCardWithWhatThePostHandedOver) {
    StartStation();
    TRFIDCard card;
    card.Number = 700001;
    card.Summa = 100;
    card.IsActive = 1;
    card.UseType = cutClient;
    const int cardId = FStation->DataBlock()->AddRFIDCardDB(card, "700001");
    ASSERT_GT(cardId, 0);
    StopStation();
    ASSERT_TRUE(Exec("DELETE FROM PAYMENTS"));
    ASSERT_TRUE(Exec("UPDATE OR INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, NET_ADDR, OPERATION, "
                     "PAY_TYPE, SUMMA, CMD_CONTROL, CARD_ID, CARD_NUMBER, RETURN_COUNTER, "
                     "HELD_SUMMA, IN_FLIGHT) VALUES (0, ?, 3, 2, 300, 0, ?, '700001', 500, 300, 1) "
                     "MATCHING (DEVICE_ID)",
                     {kAddr, cardId}));
    SimPost([](TSimWashPost& APost) {
        APost.ReturnedCash = 0;
        APost.ReturnedToCard = 850;
        APost.Summa = 0;
    });
    StartStation();
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 15000));
    EXPECT_EQ(Payments(3), QList<int>({350}));
    const TSqlRows balance = Rows("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {cardId});
    ASSERT_EQ(balance.size(), 1);
    EXPECT_EQ(balance[0].value(0).toInt(), 450);
    EXPECT_EQ(InFlightRows(), 0);
}

// A pay-out waits for the post's count of returns, which alone can tell
// after a lost answer whether the post paid.
TEST_F(MoneyInFlight, PayOutWaitsForThePostsCountOfReturns) {
    StartStation();
    SimPost([](TSimWashPost& APost) {
        APost.Unanswered = {0x8A};
        APost.InsertMoney(400);
    });
    ASSERT_TRUE(WaitFor([&] { return FPost->Summa == 400; }, 5000));
    EXPECT_EQ(TPostCash(FStation->DataBlock()).PayOut(*FPost, 400),
              "Пост ещё не сообщил счётчик возвратов: повторите возврат через секунду");
    SimPost([](TSimWashPost& APost) {
        EXPECT_EQ(APost.ReturnedCash, 0);
        APost.Unanswered.clear();
    });
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard lock(FPost->Mutex());
            return FPost->AcceptorCounterReplies > 0;
        },
        10000));
    EXPECT_EQ(TPostCash(FStation->DataBlock()).PayOut(*FPost, 400), "");
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 10000));
    EXPECT_EQ(Payments(4), QList<int>({400}));
}

// A pay-out the post made but whose answers were all lost is booked from the
// post's count of returns, though a customer put new money in before the
// station heard from the post again.
TEST_F(MoneyInFlight, LostPayOutIsBookedByThePostsCountOfReturns) {
    ASSERT_NO_FATAL_FAILURE(StartWithPostHolding(400));
    devsim::TFaults lost;
    lost.NoAnswer = true;
    FSim.SetFaults(kAddr, lost);
    EXPECT_EQ(TPostCash(FStation->DataBlock()).PayOut(*FPost, 400), "");
    qint64 paid = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            SimPost([&](TSimWashPost& APost) { paid = APost.ReturnedCash; });
            return paid == 400;
        },
        10000));
    // The ring gives the command up; the post is heard again only after a
    // customer put money in.
    ASSERT_TRUE(WaitFor([&] { return !Online(); }, 20000));
    SimPost([](TSimWashPost& APost) { APost.InsertMoney(70); });
    FSim.SetFaults(kAddr, {});
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 30000));
    EXPECT_EQ(Payments(4), QList<int>({400}));
    EXPECT_EQ(InFlightRows(), 0);
}

// The post hands out all it holds: money a customer put in just before the
// pay-out arrived leaves with it, and the ledger says what the post paid.
TEST_F(MoneyInFlight, PayOutIsBookedWithWhatThePostPaid) {
    ASSERT_NO_FATAL_FAILURE(StartWithPostHolding(400));
    SimPost([](TSimWashPost& APost) { APost.InsertMoney(150); });
    EXPECT_EQ(TPostCash(FStation->DataBlock()).PayOut(*FPost, 400), "");
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 10000));
    SimPost([](TSimWashPost& APost) { EXPECT_EQ(APost.ReturnedCash, 550); });
    EXPECT_EQ(Payments(4), QList<int>({550}));
}

// After a restart the first credit never repeats the control number the post
// saw last: otherwise the post would take it for a repeat and keep nothing.
TEST_F(MoneyInFlight, RestartContinuesTheControlNumbers) {
    StartStation();
    // The station's first credit goes out with control number 2.
    EXPECT_EQ(TPostCash(FStation->DataBlock()).Credit(*FPost, 70), "");
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 10000));
    StopStation();
    StartStation();
    EXPECT_EQ(TPostCash(FStation->DataBlock()).Credit(*FPost, 80), "");
    ASSERT_TRUE(WaitFor([&] { return Settled(); }, 10000));
    EXPECT_EQ(Payments(1), QList<int>({70, 80}));
    SimPost([](TSimWashPost& APost) { EXPECT_EQ(APost.TakenTotal, 150); });
}

// The operator's cash at an exchange terminal, in flight the same way.
class TerminalMoneyInFlight : public MoneyInFlight {
protected:
    TerminalMoneyInFlight() { FWithTerminal = true; }

    bool TerminalSettled() {
        std::lock_guard lock(FTerminal->Mutex());
        return !FTerminal->IsCashInFlight();
    }
    // The terminal waits for a card, holding `ASumma`: its cash can be paid out.
    void TerminalHolds(qint64 ASumma) {
        SimTerminal([&](TSimExchange& ATerminal) {
            ATerminal.Summa = ASumma;
            ATerminal.StateCode = 0;
        });
    }
};

// Credited cash is booked once when the terminal acknowledged it, however
// many answers are lost; a pay-out once the terminal acknowledged it.
TEST_F(TerminalMoneyInFlight, CashIsBookedOnceWhenTheTerminalAcknowledges) {
    StartStation();
    devsim::TFaults lost;
    lost.NoAnswer = true;
    lost.Count = 2;
    FSim.SetFaults(kTerminalAddr, lost);
    EXPECT_EQ(FTerminal->PayIn(150, 1), "");
    EXPECT_NE(FTerminal->PayIn(10, 1), "") << "no other cash goes to the terminal meanwhile";
    ASSERT_TRUE(WaitFor([&] { return TerminalSettled(); }, 10000));
    EXPECT_EQ(Payments(1), QList<int>({150}));
    SimTerminal([](TSimExchange& ATerminal) {
        EXPECT_EQ(ATerminal.TakenTotal, 150);
        EXPECT_EQ(ATerminal.Credits, 1);
    });

    TerminalHolds(200);
    ASSERT_TRUE(WaitFor([&] { return FTerminal->ReturnableSumma() == 200; }, 5000));
    EXPECT_EQ(FTerminal->ReturnCash(), "");
    ASSERT_TRUE(WaitFor([&] { return TerminalSettled(); }, 10000));
    EXPECT_EQ(Payments(4), QList<int>({200}));
    SimTerminal([](TSimExchange& ATerminal) { EXPECT_EQ(ATerminal.ReturnedTotal, 200); });
    EXPECT_EQ(InFlightRows(), 0);
}

// Cash in flight at a terminal when the station stopped is settled after
// the restart: a credit goes out again with its own control number (the
// terminal takes it once); a pay-out is booked when the terminal's count of
// returns moved and dropped when it did not; without a count it is booked
// when the terminal is empty and dropped when it still holds money.
TEST_F(TerminalMoneyInFlight, RestartSettlesTheCashInFlight) {
    struct TCase {
        const char* Name;
        int Oper;
        int Control;
        bool TerminalTookIt;
        qint64 CountBefore;
        qint64 TerminalReturned;
        int TerminalHolds;
        QList<int> Booked;
        qint64 TakenAfter;
    };
    const TCase cases[] = {
        {"credit the terminal took", 1, 9, true, -1, 0, 0, {120}, 120},
        {"credit that never arrived", 1, 20, false, -1, 0, 0, {120}, 120},
        {"pay-out the terminal made", 4, 7, false, -1, 0, 0, {120}, 0},
        {"pay-out the terminal never made", 4, 7, false, -1, 0, 300, {}, 0},
        {"pay-out made, then a customer put money in", 4, 7, false, 500, 620, 50, {120}, 0},
        {"pay-out never made to a terminal emptied since", 4, 7, false, 500, 500, 0, {}, 0},
    };
    StartStation();
    StopStation();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(StoppedWithCashInFlight(100, kTerminalAddr, c.Oper, c.Control, c.CountBefore));
        SimTerminal([&](TSimExchange& ATerminal) {
            ATerminal.TakenTotal = 0;
            ATerminal.Credits = 0;
            ATerminal.ReturnedTotal = c.TerminalReturned;
            ATerminal.Summa = c.TerminalHolds;
            if (c.TerminalTookIt) {
                ATerminal.Answer(0x81, QByteArray("\x00\x78", 2) + char(c.Control));
            }
        });
        StartStation();
        ASSERT_TRUE(WaitFor([&] { return TerminalSettled(); }, 15000));
        EXPECT_EQ(Payments(c.Oper), c.Booked);
        SimTerminal([&](TSimExchange& ATerminal) {
            EXPECT_EQ(ATerminal.TakenTotal, c.TakenAfter);
            EXPECT_EQ(ATerminal.Summa, c.Oper == 1 ? 120 : c.TerminalHolds);
        });
        EXPECT_EQ(InFlightRows(), 0);
        StopStation();
    }
}

// A terminal's hand-over in flight when the station stopped: one the
// terminal gave up (its count of returns moved) goes on to the post, one it
// never gave up is dropped with the money left on the terminal; one the post
// had taken over is booked once the post acknowledged it, the post taking it
// once.
TEST_F(TerminalMoneyInFlight, RestartCarriesTheHandOverThrough) {
    struct TCase {
        const char* Name;
        bool AtTerminal;
        qint64 TerminalReturned;
        bool PostTookIt;
        QList<int> Booked;
        qint64 PostTaken;
        int TerminalHolds;
        int PostControl;
    };
    const TCase cases[] = {
        {"the terminal gave its sum up", true, 620, false, {120}, 120, 0, -1},
        {"the terminal never gave it up", true, 500, false, {}, 0, 120, -1},
        {"the post took it before the stop", false, 620, true, {120}, 120, 0, 9},
        {"the post never got it", false, 620, false, {120}, 120, 0, 11},
    };
    StartStation();
    StopStation();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Exec("DELETE FROM PAYMENTS"));
        ASSERT_TRUE(Exec("UPDATE MONEY_IN_FLIGHT SET IN_FLIGHT = 0"));
        ASSERT_TRUE(
            c.AtTerminal
                ? Exec("UPDATE OR INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, NET_ADDR, OPERATION, "
                       "PAY_TYPE, SUMMA, CMD_CONTROL, RETURN_COUNTER, TARGET_ID, IN_FLIGHT) "
                       "VALUES (100, ?, 10, 1, 120, 7, 500, 0, 1) MATCHING (DEVICE_ID)",
                       {kTerminalAddr})
                : Exec("UPDATE OR INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, NET_ADDR, OPERATION, "
                       "PAY_TYPE, SUMMA, CMD_CONTROL, TARGET_ID, IN_FLIGHT) "
                       "VALUES (0, ?, 10, 1, 120, ?, -1, 1) MATCHING (DEVICE_ID)",
                       {kAddr, c.PostControl}));
        SimTerminal([&](TSimExchange& ATerminal) {
            ATerminal.ReturnedTotal = c.TerminalReturned;
            ATerminal.Summa = c.TerminalHolds;
        });
        SimPost([](TSimWashPost& APost) {
            APost.TakenTotal = 0;
            APost.Credits = 0;
            APost.Summa = 0;
        });
        if (c.PostTookIt) {
            PostTakes(120, c.PostControl);
        }
        StartStation();
        ASSERT_TRUE(WaitFor([&] { return TerminalSettled() && Settled(); }, 20000));
        EXPECT_EQ(Payments(10), c.Booked);
        SimPost([&](TSimWashPost& APost) { EXPECT_EQ(APost.TakenTotal, c.PostTaken); });
        SimTerminal([&](TSimExchange& ATerminal) { EXPECT_EQ(ATerminal.Summa, c.TerminalHolds); });
        EXPECT_EQ(InFlightRows(), 0);
        StopStation();
    }
}

class VacuumMoneyInFlight : public MoneyInFlight {
protected:
    static constexpr int kVacuumLedgerId = 200;

    VacuumMoneyInFlight() { FWithVacuum = true; }

    bool VacuumSettled() {
        std::lock_guard lock(FVacuum->Mutex());
        return !FVacuum->IsMoneyInFlight() && FVacuum->TransactionState == 0;
    }
    int AddCard(int ABalance) {
        TRFIDCard card;
        card.Summa = ABalance;
        card.IsActive = 1;
        card.UseType = cutClient;
        return FStation->DataBlock()->AddRFIDCardDB(card, "700001");
    }
    int Balance(int ACardId) {
        const TSqlRows rows = Rows("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {ACardId});
        return rows.isEmpty() ? -1 : rows[0].value(0).toInt();
    }
};

// The operator's cash at a vacuum post is booked once when the post
// acknowledged it, however many answers are lost; the pay-out goes out once
// and is booked when acknowledged.
TEST_F(VacuumMoneyInFlight, CashIsBookedOnceWhenThePostAcknowledges) {
    StartStation();
    devsim::TFaults lost;
    lost.NoAnswer = true;
    lost.Count = 2;
    FSim.SetFaults(kVacuumAddr, lost);
    EXPECT_EQ(FVacuum->PayCash(150, 1), "");
    EXPECT_NE(FVacuum->PayCash(10, 1), "") << "no other amount goes to the post meanwhile";
    ASSERT_TRUE(WaitFor([&] { return VacuumSettled(); }, 15000));
    EXPECT_EQ(Payments(1), QList<int>({150}));
    SimVacuum([](devsim::TSimDustPost& APost) {
        EXPECT_EQ(APost.TakenTotal, 150);
        EXPECT_EQ(APost.Credits, 1);
    });

    ASSERT_TRUE(WaitFor([&] { return FVacuum->ReturnableSumma() == 150; }, 5000));
    EXPECT_EQ(FVacuum->ReturnCash(150), "");
    ASSERT_TRUE(WaitFor([&] { return VacuumSettled(); }, 10000));
    EXPECT_EQ(Payments(4), QList<int>({150}));
    SimVacuum([](devsim::TSimDustPost& APost) {
        EXPECT_EQ(APost.ReturnedCash, 150);
        EXPECT_EQ(APost.Commands.count(0x80), 1);
    });
    EXPECT_EQ(InFlightRows(), 0);
}

// Money in flight at a vacuum post when the station stopped is settled after
// the restart: an amount (the operator's or a card's) goes out again with its
// own control number, which the post takes once, and is booked when
// acknowledged; a return (cash or to the card) is booked when the post holds
// nothing returnable and dropped when the money is still there.
TEST_F(VacuumMoneyInFlight, RestartSettlesTheMoneyInFlight) {
    struct TCase {
        const char* Name;
        int Oper;
        int Control;
        bool PostTookIt;
        int PostHolds;
        QList<int> Booked;
        int CardChange;
    };
    const TCase cases[] = {
        {"credit the post took", 1, 9, true, 0, {120}, 0},
        {"credit that never arrived", 1, 20, false, 0, {120}, 0},
        {"pay-out the post made", 4, -1, false, 0, {120}, 0},
        {"pay-out the post never made", 4, -1, false, 300, {}, 0},
        {"card debit the post took", 2, 33, true, 0, {120}, -120},
        {"card debit that never arrived", 2, 40, false, 0, {120}, -120},
        {"return to the card the post made", 3, -1, false, 0, {120}, 120},
        {"return to the card the post never made", 3, -1, false, 300, {}, 0},
    };
    StartStation();
    const int card = AddCard(1000);
    ASSERT_GT(card, 0);
    StopStation();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int before = Balance(card);
        ASSERT_TRUE(Exec("DELETE FROM PAYMENTS"));
        ASSERT_TRUE(Exec("UPDATE OR INSERT INTO MONEY_IN_FLIGHT (DEVICE_ID, NET_ADDR, OPERATION, "
                         "PAY_TYPE, SUMMA, CMD_CONTROL, CARD_ID, CARD_NUMBER, IN_FLIGHT) "
                         "VALUES (?, ?, ?, ?, 120, ?, ?, ?, 1) MATCHING (DEVICE_ID)",
                         {kVacuumLedgerId, kVacuumAddr, c.Oper, c.Oper == 2 || c.Oper == 3 ? 2 : 1,
                          c.Control, c.Oper == 2 || c.Oper == 3 ? card : 0, "700001"}));
        SimVacuum([&](devsim::TSimDustPost& APost) {
            APost.TakenTotal = 0;
            APost.Credits = 0;
            APost.Summa = c.PostHolds;
            if (c.PostTookIt) {
                APost.Answer(0x81, QByteArray("\x00\x78", 2) + char(c.Control));
            }
        });
        StartStation();
        ASSERT_TRUE(WaitFor([&] { return VacuumSettled(); }, 15000));
        EXPECT_EQ(Payments(c.Oper), c.Booked);
        EXPECT_EQ(Balance(card), before + c.CardChange);
        SimVacuum([&](devsim::TSimDustPost& APost) {
            const bool amount = c.Oper == 1 || c.Oper == 2;
            EXPECT_EQ(APost.TakenTotal, amount ? 120 : 0);
            EXPECT_EQ(APost.Credits, amount ? 1 : 0);
            EXPECT_EQ(APost.Summa, amount ? 120 : c.PostHolds);
        });
        EXPECT_EQ(InFlightRows(), 0);
        StopStation();
    }
}

// After a restart the amounts go on from the last control number the post
// saw, also when the last money command was a return, which carries none: a
// number the post saw last would be taken for a repeat and not credited.
TEST_F(VacuumMoneyInFlight, RestartAfterAReturnContinuesTheControlNumbers) {
    StartStation();
    EXPECT_EQ(FVacuum->PayCash(70, 1), "");
    ASSERT_TRUE(WaitFor([&] { return VacuumSettled(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return FVacuum->ReturnableSumma() == 70; }, 5000));
    EXPECT_EQ(FVacuum->ReturnCash(70), "");
    ASSERT_TRUE(WaitFor([&] { return VacuumSettled(); }, 10000));
    StopStation();
    StartStation();
    quint8 seen = 0;
    SimVacuum([&](devsim::TSimDustPost& APost) { seen = quint8(APost.Received.value(0x81)[2]); });
    {
        std::lock_guard lock(FVacuum->Mutex());
        EXPECT_EQ(FVacuum->ControlNumber, quint8(seen + 1));
    }
    EXPECT_EQ(FVacuum->PayCash(80, 1), "");
    ASSERT_TRUE(WaitFor([&] { return VacuumSettled(); }, 10000));
    EXPECT_EQ(Payments(1), QList<int>({70, 80}));
    SimVacuum([](devsim::TSimDustPost& APost) { EXPECT_EQ(APost.TakenTotal, 150); });
}

} // namespace
