/*
 * Runs a station against a simulated bus with one wash post and one exchange terminal, and follows
 * payments, prices and card credit through to the database. SetUp starts the simulator, puts its
 * port into the shared Config, then builds the device frames, their link threads and the database
 * connection. A test changes the simulated terminal or calls its frame, then waits for the station
 * to react over the bus. Results are compared on up to three sides: the frame object, the
 * simulated device and the PAYMENTS table.
 */
#include "data/config.h"
#include "data/database/db_connection.h"
#include "device_simulator.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "sim_exchange.h"
#include "sim_wash_post.h"
#include "station/station.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"

#include <gtest/gtest.h>

namespace {

using devsim::TSimExchange;
using devsim::TSimWashPost;

constexpr quint8 kTerminal = 30;
constexpr quint8 kPost = 1;

// A station with one wash post and one exchange terminal on one simulated
// bus, and a real database.
class ExchBus : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
        QString error;
        ASSERT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        FSim.AddDevice(std::make_unique<TSimWashPost>(kPost, 80));
        // The test parameter is the version this simulated terminal reports to the station.
        auto terminal = std::make_unique<TSimExchange>(kTerminal, GetParam());
        // These prices differ on purpose from all six configured below, so the station has
        // something to correct.
        terminal->Prices = {1, 1, 1, 1, 1, 1};
        FSim.AddDevice(std::move(terminal));
        FSim.Start();
        // The simulator has to be open by now, because ComPort takes the path of its station-side
        // port.
        Config.Update([this](TConfigData& c) {
            c.DataFilePath = FData.Path();
            c.XMLConfigFilePath = FData.Path();
            c.ComPort = FSim.StationPath();
            c.UseLogs = 0;
            c.UseManyComPorts = 0;
            c.BroadcastCode = 174;
            c.UseRFID = 1;
            c.UseFR = 0;
            c.DevVersion = 0;
            c.DelaySummaToPost = 1;
            c.SetPasswordMoney = 0;
            c.Valuta = 0;
            c.DeviceData.assign(1, DefaultDeviceData());
            c.DeviceData[0].NetAddr = kPost;
            c.ExchData.assign(1, DefaultExchDeviceData());
            TExchDeviceData& t = c.ExchData[0];
            t.NetAddr = kTerminal;
            t.ConfigPriceMoney1Hoper = 10;
            t.ConfigPriceMoney2Hoper = 5;
            t.ConfigPriceMoney3Hoper = 200;
            t.ConfigPriceTicket = 20;
            t.ConfigPricePaper = 100;
            t.ConfigPriceMoney = 10;
        });
        auto post = std::make_unique<TFrameDevice>(0, kPost);
        // The station takes ownership of the frame below; this plain pointer only lets the tests
        // look at it and is valid as long as the station keeps the frame.
        FPost = post.get();
        FPost->SetDataSink(&FStation.PostDatabase());
        FStation.AddFrame(std::move(post));
        auto frame = std::make_unique<TFrameExtDevice>();
        FTerminal = frame.get();
        FTerminal->SetId(0);
        FTerminal->SetDataSink(&FStation.ExchDatabase());
        FTerminal->SetTargets(&FStation.ExchTargets());
        FTerminal->Hooks = FStation.ExchHooks();
        FStation.AddFrame(std::move(frame));
        FStation.CreateLinkThreads();
        FStation.OpenDatabase(FMessages, [](int) {});
        // Tests begin only after the terminal's version has arrived and the post is online.
        // Otherwise they could act on devices that the station has not yet recognised.
        ASSERT_TRUE(WaitFor([&] { return FTerminal->IsRxVersion && FPost->IsOnline(); }))
            << "both devices come on line";
    }
    void TearDown() override {
        // The station shuts down while its simulated devices still answer, and the config is
        // restored only after both have stopped.
        FStation.Shutdown();
        FSim.Stop();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Test code reaches the simulated terminal through WithDevice, not through a kept pointer. The
    // cast is to a reference, so a device of another type at this address throws instead of giving
    // null.
    void Terminal(const std::function<void(TSimExchange&)>& AWork) {
        FSim.WithDevice(kTerminal, [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimExchange&>(ADevice));
        });
    }
    qint64 PostSumma() {
        qint64 summa = 0;
        FSim.WithDevice(kPost, [&](devsim::TSimDevice& ADevice) {
            summa = dynamic_cast<TSimWashPost&>(ADevice).Summa;
        });
        return summa;
    }
    qint64 TerminalSumma() {
        qint64 summa = 0;
        Terminal([&](TSimExchange& ATerminal) { summa = ATerminal.Summa; });
        return summa;
    }
    QList<QByteArray> Packets(quint8 ACode) const {
        QList<QByteArray> found;
        for (const QByteArray& packet : FSim.ReceivedBy(kTerminal)) {
            // The command code is the byte at index 1, and its data starts at index 2, where
            // packet 0x2E carries the version.
            if (quint8(packet[1]) == ACode) {
                found.append(packet);
            }
        }
        return found;
    }
    // Opens a connection of its own for the query, so it sees only what the station has committed.
    // A failed query returns no rows and looks like an empty table, while a failed open is
    // reported as a test failure.
    TSqlRows Rows(const QString& ASql, const TSqlParams& AParams = {}) {
        TDbConnection sql;
        QString error;
        EXPECT_TRUE(sql.Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error));
        return sql.Select(ASql, AParams).value_or(TSqlRows{});
    }
    TSqlRows Payments() {
        return Rows("SELECT SUMMA, OPERATION, PAY_TYPE, DEVICE_ID FROM PAYMENTS ORDER BY ID");
    }

    std::shared_ptr<const TConfigData> FSaved;
    TTempFolder FData;
    devsim::TDeviceSimulator FSim;
    // Declared after FSim, FData and FSaved, so the station is destroyed before the simulator and
    // the folder with its database.
    TStation FStation;
    TRecordedMessages FMessages;
    TFrameDevice* FPost = nullptr;
    TFrameExtDevice* FTerminal = nullptr;
};

TEST_P(ExchBus, ColdStartLearnsTheVersionAndRepairsThePrices) {
    EXPECT_EQ(FTerminal->DevVersion.load(), GetParam());
    EXPECT_TRUE(WaitFor([&] { return !Packets(0x2E).isEmpty(); }));
    EXPECT_EQ(quint8(Packets(0x2E).first()[2]), GetParam());
    std::array<quint16, 6> prices{};
    // The order is hopper 1 to 3, ticket, paper, money. Corrections arrive over the bus one after
    // another, so the whole array is polled until it matches.
    EXPECT_TRUE(WaitFor([&] {
        Terminal([&](TSimExchange& ATerminal) { prices = ATerminal.Prices; });
        return prices == std::array<quint16, 6>{10, 5, 200, 20, 100, 10};
    })) << "every differing price is sent again";
}

TEST_P(ExchBus, LostAcknowledgementIsRetriedByteForByte) {
    // The terminal loses its acknowledgement of packet 0x81, which makes the station send it
    // again.
    Terminal([](TSimExchange& ATerminal) {
        ATerminal.StateCode = 0;
        ATerminal.LoseAckOf = 0x81;
    });
    EXPECT_TRUE(FTerminal->PayIn(60, 1).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Packets(0x81).size() >= 2; }));
    EXPECT_EQ(Packets(0x81)[0], Packets(0x81)[1]);
    EXPECT_TRUE(WaitFor([&] { return FTerminal->Summa == 60; }));
    // Although the packet arrived at least twice, the sum is 60 and not 120, and there is a single
    // payment row.
    EXPECT_EQ(TerminalSumma(), 60);
    EXPECT_EQ(Payments(), (TSqlRows{{60, 1, 1, 100}}));
}

TEST_P(ExchBus, TerminalHandsItsSumOverToThePost) {
    Terminal([](TSimExchange& ATerminal) {
        ATerminal.Summa = 150;
        ATerminal.RequestPost(1);
    });
    ASSERT_TRUE(WaitFor([&] { return !Payments().isEmpty(); }, 20000));
    // The row is booked under device 0, the post's id, and not under 100 as for payments made at
    // the terminal.
    EXPECT_EQ(Payments(), (TSqlRows{{150, 10, 1, 0}}));
    EXPECT_EQ(PostSumma(), 150);
    // The payment row can appear before the terminal has been cleared, so this state needs a wait
    // of its own.
    EXPECT_TRUE(WaitFor([&] { return TerminalSumma() == 0 && !Packets(0x78).isEmpty(); }));
    EXPECT_EQ(FTerminal->TransactionState, 0);
}

TEST_P(ExchBus, CardCreditMovesTheSumOntoTheCard) {
    TRFIDCard card;
    card.Number = 0x00A1B2C3;
    card.IsActive = 1;
    card.UseType = 0;
    ASSERT_NE(FStation.DataBlock()->AddRFIDCardDB(card, QString::number(card.Number)), 0);
    TRFIDCard stored;
    // 10597059 is 0x00A1B2C3 in decimal, the form in which the card number is stored and searched.
    const int id = FStation.DataBlock()->FindRFIDCardByNumber("10597059", stored);
    ASSERT_NE(id, 0);
    // Starts the card at 50, so adding the terminal's 150 must give 200.
    ASSERT_EQ(FStation.DataBlock()->UpdateRFIDCardMoneyDB(id, 50, 0, false), 1);
    Terminal([](TSimExchange& ATerminal) {
        ATerminal.StateCode = 0;
        ATerminal.Summa = 150;
    });
    // The station must have read the sum of 150 from the terminal before the card is presented, or
    // the credit could start from an old sum.
    ASSERT_TRUE(WaitFor([&] { return FTerminal->Summa == 150; }));
    FTerminal->IsInitRFIDCard = false;
    Terminal([](TSimExchange& ATerminal) { ATerminal.PresentCard(0x00A1B2C3); });
    ASSERT_TRUE(WaitFor([&] { return !Payments().isEmpty(); }, 20000));
    EXPECT_EQ(Payments(), (TSqlRows{{150, 6, 2, 100}}));
    EXPECT_EQ(Rows("SELECT SUMMA FROM RFID_CARDS WHERE ID = ?", {id}), (TSqlRows{{200}}));
    EXPECT_EQ(TerminalSumma(), 0);
    // The new balance travels back to the terminal over the bus, so it may show up later than the
    // database row.
    EXPECT_TRUE(WaitFor([&] {
        quint16 shown = 0;
        Terminal([&](TSimExchange& ATerminal) { shown = ATerminal.ShownBalance; });
        return shown == 200;
    }));
}

// The tests above run once for version 60 and once for 80, each time with a new station, simulator
// and database.
INSTANTIATE_TEST_SUITE_P(Versions, ExchBus, testing::Values(60, 80));

} // namespace
