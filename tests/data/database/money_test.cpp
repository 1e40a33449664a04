/*
 * Follows money movements from AddMoneyDB into the PAYMENTS table and back out through the
 * collection totals, the server export and the card top-up sum. Time is moved by hand between
 * movements, since the queries select by creation time. The failure test drops the table and
 * expects plain result values.
 */
#include "accounting_fixture.h"

namespace {

// Gathers what IncassaMoneyDB returns and its six output arguments. All start at 0, so a call that
// fills nothing in shows as zeros.
struct TIncassa {
    int Result = 0;
    int Comp = 0, Dev = 0, Card = 0, ReturnMoney = 0, ReturnCard = 0;
    TDateTime LastReset = 0;
};

class TMoneyTest : public TAccountingTest {
protected:
    TIncassa Incassa(int devId) {
        TIncassa r;
        r.Result = Block->IncassaMoneyDB(devId, r.Comp, r.Dev, r.Card, r.ReturnMoney, r.ReturnCard,
                                         r.LastReset);
        return r;
    }

    // One movement of every kind for the device.
    void PayAllKinds(int devId, int unit) {
        // The amounts are 1 to 5 times `unit`, so a sum that picked up the wrong kind of movement
        // would show a different multiple.
        ASSERT_EQ(Block->AddMoneyDB(unit, moCredit, ptCash, devId, devId + 1, "Оплата"), 1);
        ASSERT_EQ(
            Block->AddMoneyDB(2 * unit, moCardPayment, ptRFIDCard, devId, devId + 1, "", "123", 5),
            1);
        ASSERT_EQ(Block->AddMoneyDB(3 * unit, moCardRefund, ptRFIDCard, devId, devId + 1, ""), 1);
        ASSERT_EQ(Block->AddMoneyDB(4 * unit, moCashReturn, ptCash, devId, devId + 1, ""), 1);
        ASSERT_EQ(Block->AddMoneyDB(5 * unit, moDevicePayment, ptCash, devId, devId + 1, ""), 1);
    }
};

TEST_F(TMoneyTest, IncassaOfADeviceNeverReset) {
    PayAllKinds(3, 10);
    const TIncassa r = Incassa(3);
    // Without an earlier reset there is no starting point: the result is -1 and the payments just
    // made are not summed.
    EXPECT_EQ(r.Result, -1);
    EXPECT_EQ(r.Comp + r.Dev + r.Card + r.ReturnMoney + r.ReturnCard, 0);
    EXPECT_EQ(r.LastReset, 0);
}

TEST_F(TMoneyTest, IncassaCountsOnlySinceTheLastReset) {
    PayAllKinds(3, 1000);
    // Keeps the reset from sharing a timestamp with the movements before it.
    Clock.Advance(1000);
    ASSERT_EQ(Block->ResetSummaDB(3, 0, 0), 1);
    const TDateTime reset = Clock.NowValue();
    // Another device's movements and its reset stay apart.
    PayAllKinds(4, 7);
    Clock.Advance(1000);
    PayAllKinds(3, 10);
    Clock.Advance(1000);
    PayAllKinds(3, 1);

    const TIncassa r = Incassa(3);
    EXPECT_EQ(r.LastReset, reset);
    // Units 10 and 1 came after the reset, so each total is a multiple of 11: 11 credit, 22 card
    // payment, 33 card refund, 44 cash return. The earlier unit of 1000 and device 4's unit of 7
    // would stand out at once.
    EXPECT_EQ(r.Comp, 11);
    EXPECT_EQ(r.Card, 22);
    EXPECT_EQ(r.ReturnCard, 33);
    EXPECT_EQ(r.ReturnMoney, 44);
    // The moDevicePayment rows, 50 + 5, enter neither Dev nor the result, which equals 11 + 22.
    EXPECT_EQ(r.Dev, 0);
    EXPECT_EQ(r.Result, 33);

    // A second reset starts again from nothing.
    Clock.Advance(1000);
    ASSERT_EQ(Block->ResetSummaDB(3, 1, 0), 1);
    const TIncassa empty = Incassa(3);
    EXPECT_EQ(empty.Result, 0);
    EXPECT_EQ(empty.LastReset, Clock.NowValue());
}

TEST_F(TMoneyTest, LedgerRowsAreStoredAndReadBackWhole) {
    const TDateTime start = Clock.NowValue();
    ASSERT_EQ(
        Block->AddMoneyDB(150, moCardPayment, ptRFIDCard, 201, 36, "Карта 'VIP'", "0012345", 42),
        1);
    Clock.Advance(1000);
    ASSERT_EQ(Block->AddMoneyDB(-20, moCardTopUp, ptCash, 0, 1, ""), 1);
    const std::optional<TSqlRows> rows = Sql().Select(
        "SELECT OPERATION, PAY_TYPE, DEVICE_ID, NET_ADDR, MEMO, CARD_NUMBER, CARD_ID FROM PAYMENTS "
        "ORDER BY ID");
    ASSERT_TRUE(rows && rows->size() == 2);
    // Operation and payment type are stored as their numbers, both 2 here. The card number is
    // text, so its leading zeros survive.
    EXPECT_EQ(rows->first(), (TSqlRow{2, 2, 201, 36, "Карта 'VIP'", "0012345", 42}));

    // The lower limit is inclusive: the first movement was made exactly at `start` and is still
    // returned.
    const TArrMoneyPaid paid = Block->GetMoneyDataForServer(start);
    ASSERT_EQ(paid.size(), 2);
    EXPECT_EQ(paid[0].Summa, 150);
    EXPECT_EQ(paid[0].DeviceId, 201);
    EXPECT_EQ(paid[0].Memo, "Карта 'VIP'");
    EXPECT_EQ(paid[0].CreateTime, start);
    EXPECT_EQ(paid[1].Operation, moCardTopUp);
    EXPECT_EQ(paid[1].PayType, ptCash);
    // This moment falls between the two movements, so only the later one is left.
    EXPECT_EQ(Block->GetMoneyDataForServer(In(-0.5)).size(), 1);
}

TEST_F(TMoneyTest, CardTopUpsSinceATime) {
    ASSERT_EQ(Block->AddMoneyDB(500, moCardTopUp, ptCash, 0, 0, ""), 1);
    Clock.Advance(1000);
    const TDateTime since = Clock.NowValue();
    ASSERT_EQ(Block->AddMoneyDB(300, moCardTopUp, ptCash, 0, 0, ""), 1);
    ASSERT_EQ(Block->AddMoneyDB(70, moCardTopUp, ptCash, 0, 0, ""), 1);
    ASSERT_EQ(Block->AddMoneyDB(1000, moCredit, ptCash, 0, 0, ""), 1);
    // 300 + 70 = 370. The 500 came before `since`, and the 1000 is a credit and not a top-up.
    EXPECT_EQ(Block->GetMoneyAddRFIDDB(since), 370);
    EXPECT_EQ(Block->GetMoneyAddRFIDDB(In(1)), 0);
}

TEST_F(TMoneyTest, FailuresComeBackAsResults) {
    Exec("DROP TABLE PAYMENTS");
    EXPECT_EQ(Block->ResetSummaDB(-1, 1, 100), 0);
    EXPECT_EQ(Block->AddMoneyDB(1, moCredit, ptCash, 0, 1, ""), 0);
    EXPECT_EQ(Incassa(0).Result, -1);
    EXPECT_EQ(Block->GetMoneyAddRFIDDB(0), 0);
    EXPECT_TRUE(Block->GetMoneyDataForServer(0).isEmpty());
}

TEST(PaymentTypeCaption, Table) {
    // The index is the payment code. Code 5 and -1 lie outside the captioned range and give an
    // empty caption.
    const QStringList captions{"", "Наличные", "RFID-карта", "Банк. карта", "Безнал", ""};
    for (int code = 0; code < captions.size(); ++code) {
        EXPECT_EQ(TDataBlock::GetPaymentTypeCaption(code), captions[code]) << code;
    }
    EXPECT_EQ(TDataBlock::GetPaymentTypeCaption(-1), "");
}

} // namespace
