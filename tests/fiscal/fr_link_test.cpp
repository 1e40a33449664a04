/*
 * Drives the register's link thread against a simulated register and checks which frames go out
 * and what comes back. Receipts and shift commands are queued from the test's thread; the link's
 * own thread sends them, writes what it learns into the shared state and reports each receipt
 * through a signal. The tests therefore wait for a condition before they read the simulator's
 * record, the state or the spy. Settings must be changed before StartLink, which hands them to the
 * new thread.
 */
#include "data/config.h"
#include "fiscal/fr_protocol.h"
#include "fiscal/link_fr_thread.h"
#include "sim_fiscal_register.h"
#include "support/wait_for.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

using devsim::TSimFiscalRegister;

// The serial register's link against the simulated register on a
// pseudo-terminal, with short times.
class FrLinkTest : public testing::Test {
protected:
    // Open has to succeed before StationPath is read as the link's port. The times are matched to
    // each other: three unanswered sends of 300 ms fit into the 1000 ms after which the register
    // counts as offline, a fourth does not.
    void SetUp() override {
        QString error;
        ASSERT_TRUE(FSim.Open(&error)) << error.toStdString();
        FSim.Start();
        FSettings.PortName = FSim.StationPath();
        FSettings.PollIntervalMs = 100;
        FSettings.ReplyTimeoutMs = 300;
        FSettings.OfflineAfterMs = 1000;
        FSettings.LoopPauseMs = 5;
        FSettings.PortRetryMs = 50;
        FSettings.DrainQuietMs = 5;
        FSettings.NalogFR = 1;
        FSettings.NDS = 5;
    }
    void TearDown() override {
        // FLink is null when a test has reset it or never got as far as StartLink. The link stops
        // before the simulator it talks to.
        if (FLink) {
            FLink->Stop();
        }
        FSim.Stop();
    }

    // Can be called again after FLink has been reset. The spy is attached before the thread
    // starts; a receipt finished early would otherwise be missed.
    void StartLink() {
        FLink = std::make_unique<TLinkFRThread>(FSettings, FState);
        FFinished = std::make_unique<QSignalSpy>(FLink.get(), &TLinkFRThread::ReceiptFinished);
        FLink->start();
    }

    bool WaitIdle() {
        return WaitFor([this] { return FLink->ReceiptsPending() == 0; }, 10000);
    }

    // Tests compare this list exactly although the link polls every 100 ms, which works because
    // the simulator keeps polls out of Operations.
    QList<quint8> OperationCodes() const {
        QList<quint8> codes;
        for (const auto& request : FSim.Operations()) {
            codes.append(request.Cmd);
        }
        return codes;
    }

    TSimFiscalRegister FSim;
    TLinkFRSettings FSettings;
    TFRState FState;
    std::unique_ptr<TLinkFRThread> FLink;
    std::unique_ptr<QSignalSpy> FFinished;
};

// Both receipts share one record: entries 0 to 3 belong to the cash one, 4 to 7 to the cashless
// one. With payment type 3 instead of 1 the sum moves from the 07 04 field to the 39 04 field, and
// the other field holds a single zero byte.
TEST_F(FrLinkTest, CashAndCashlessReceiptsGoOutAsTheirExactFrames) {
    StartLink();
    ASSERT_EQ(FLink->RunCheck(1, 15000, 1, 15000, 1, QStringLiteral("Мойка"), {}), 1);
    ASSERT_EQ(FLink->RunCheck(1, 70000, 1, 70000, 3, QStringLiteral("Мойка"), {}), 1);
    ASSERT_TRUE(WaitIdle());

    const auto ops = FSim.Operations();
    ASSERT_EQ(OperationCodes(), (QList<quint8>{0x23, 0x2B, 0x2D, 0x24, 0x23, 0x2B, 0x2D, 0x24}));
    EXPECT_EQ(ops[0].Frame.toHex(), fr::BuildFrame(0x23, {}).toHex());
    EXPECT_EQ(ops[1].Data.toHex(), QByteArray("23042100060405008caea9aaa0370404"
                                              "00983a0000"
                                              "ff0302000001af04010006be04010004"));
    EXPECT_EQ(ops[2].Data.toHex(), QByteArray("1f04010001070402"
                                              "00983a3904010000"
                                              "bf04010000c004010000c104010000"));
    EXPECT_EQ(ops[3].Data.toHex(), QByteArray("01983a000000"));
    EXPECT_EQ(ops[6].Data.toHex(), QByteArray("1f04010001070401"
                                              "0000390403007011"
                                              "01bf04010000c004010000c104010000"));
    EXPECT_EQ(ops[7].Data.toHex(), QByteArray("017011010000"));

    const auto printed = FSim.Printed();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[0].Cash);
    EXPECT_EQ(printed[0].Total, 15000);
    EXPECT_FALSE(printed[1].Cash);
    EXPECT_EQ(printed[1].Total, 70000);
    ASSERT_TRUE(WaitFor([this] { return FFinished->size() == 2; }));
    EXPECT_TRUE(FFinished->at(0).at(0).toBool());
    EXPECT_TRUE(FFinished->at(1).at(0).toBool());
}

TEST_F(FrLinkTest, AutomatDataComesBeforeTheClose) {
    FSettings.UseAutomatic = true;
    FSettings.AddressFR = QStringLiteral("ул. 1");
    StartLink();
    ASSERT_EQ(FLink->RunCheck(1, 100, 1, 100, 1, QStringLiteral("x"), {}), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(OperationCodes(), (QList<quint8>{0x23, 0x2B, 0x2D, 0x1F, 0x24}));
    EXPECT_EQ(FSim.Printed().size(), 1);
}

// Four rounds, each refusing another step. With 0x2D refused the record reads 23 2B 2D 10 for the
// first receipt, then the four steps of the second: indexOf gives 2, the first match, and entry 3
// must be 0x10.
TEST_F(FrLinkTest, ARefusedStepCancelsTheReceiptAndTheNextOneIsPrinted) {
    for (const quint8 step : {0x23, 0x2B, 0x2D, 0x24}) {
        SCOPED_TRACE(step);
        FSim.ClearRequests();
        FSim.RefuseNext(step, 0x33);
        StartLink();
        ASSERT_EQ(FLink->RunCheck(1, 500, 1, 500, 1, QStringLiteral("a"), {}), 1);
        ASSERT_EQ(FLink->RunCheck(1, 700, 1, 700, 1, QStringLiteral("b"), {}), 1);
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(WaitFor([this] { return FFinished->size() == 2; }));
        EXPECT_FALSE(FFinished->at(0).at(0).toBool());
        EXPECT_EQ(FFinished->at(0).at(2).value<quint8>(), 0x33);
        EXPECT_TRUE(FFinished->at(1).at(0).toBool());

        const QList<quint8> codes = OperationCodes();
        const int refused = static_cast<int>(codes.indexOf(step));
        ASSERT_GE(refused, 0);
        ASSERT_LT(refused + 1, codes.size());
        EXPECT_EQ(codes[refused + 1], 0x10) << "the open receipt is cancelled";
        // The refusal's code is still in the state after the second receipt has gone through, so a
        // success does not clear it.
        EXPECT_EQ(FState.Snapshot().LastErrorCode, 0x33);
        const auto printed = FSim.Printed();
        ASSERT_FALSE(printed.isEmpty());
        EXPECT_EQ(printed.last().Total, 700);
        EXPECT_FALSE(FSim.IsReceiptOpen());
        // Stopped and destroyed before the next round arms the simulator, so no old thread takes
        // the refusal meant for the new link.
        FLink->Stop();
        FLink.reset();
    }
}

// Two spoiled replies cost two repeats: the first and second 0x20 get broken answers, the third a
// good one, which brings the shift number. The long poll interval keeps polls from adding to the
// recorded requests.
TEST_F(FrLinkTest, ARequestWhoseReplyFailsItsCrcIsSentAgain) {
    FSettings.PollIntervalMs = 100000;
    FSim.CorruptCrc(2);
    StartLink();
    ASSERT_EQ(FLink->RunGetSmenState(), 1);
    ASSERT_TRUE(WaitFor([this] { return FState.Snapshot().SmenaNumber == 1; }));
    QList<quint8> codes;
    for (const auto& request : FSim.Requests()) {
        codes.append(request.Cmd);
    }
    EXPECT_EQ(codes, (QList<quint8>{0x20, 0x20, 0x20}));
}

TEST_F(FrLinkTest, SplitRepliesAreReassembled) {
    FSettings.PollIntervalMs = 100000;
    FSim.SplitReplies(40);
    StartLink();
    ASSERT_EQ(FLink->RunCheck(1, 100, 1, 100, 1, QStringLiteral("x"), {}), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(OperationCodes(), (QList<quint8>{0x23, 0x2B, 0x2D, 0x24}));
    ASSERT_EQ(FSim.Printed().size(), 1);
    ASSERT_TRUE(WaitFor([this] { return FFinished->size() == 1; }));
    EXPECT_TRUE(FFinished->at(0).at(0).toBool());
}

TEST_F(FrLinkTest, SilenceTakesTheRegisterOfflineAndCancelsTheReceiptUnderWay) {
    StartLink();
    // Waits for bit 0x80, set while the register answers, so that the 0 seen later marks a loss of
    // contact and not a register never reached.
    ASSERT_TRUE(WaitFor([this] { return (FState.Snapshot().StateFR & 0x80) != 0; }));
    FSim.SetSilent(true);
    ASSERT_EQ(FLink->RunCheck(1, 100, 1, 100, 1, QStringLiteral("x"), {}), 1);
    ASSERT_TRUE(WaitFor([this] { return FState.Snapshot().StateFR == 0; }));
    ASSERT_TRUE(WaitFor([this] { return FFinished->size() == 1; }));
    EXPECT_FALSE(FFinished->at(0).at(0).toBool());
    // Four sends of the opening step, then it was given up.
    int opens = 0;
    for (const auto& request : FSim.Requests()) {
        opens += request.Cmd == 0x23 ? 1 : 0;
    }
    EXPECT_EQ(opens, 4);

    FSim.SetSilent(false);
    ASSERT_EQ(FLink->RunCheck(1, 200, 1, 200, 1, QStringLiteral("y"), {}), 1);
    ASSERT_TRUE(WaitFor([this] { return FFinished->size() == 2; }));
    EXPECT_TRUE(FFinished->at(1).at(0).toBool());
    EXPECT_TRUE(WaitFor([this] { return (FState.Snapshot().StateFR & 0x80) != 0; }));
}

TEST_F(FrLinkTest, ShiftStateAndShiftOperations) {
    StartLink();
    ASSERT_TRUE(WaitFor([this] { return FState.Snapshot().SmenaNumber == 1; }));
    EXPECT_TRUE(FState.Snapshot().IsSmenaOpen);
    ASSERT_EQ(FLink->RunSmenClose(false), 1);
    ASSERT_TRUE(WaitFor([this] { return !FSim.IsSmenaOpen(); }));
    ASSERT_TRUE(WaitFor([this] { return !FState.Snapshot().IsSmenaOpen; }));
    ASSERT_EQ(FLink->RunSmenOpen(), 1);
    ASSERT_TRUE(WaitFor([this] { return FState.Snapshot().IsSmenaOpen; }));
    ASSERT_TRUE(WaitFor([this] { return FState.Snapshot().SmenaNumber == 2; }));
    QList<quint8> codes = OperationCodes();
    EXPECT_EQ(codes, (QList<quint8>{0x29, 0x2A, 0x21, 0x22}));
    EXPECT_EQ(FSim.Operations()[0].Data.toHex(), QByteArray("01")) << "no closing report";
}

// RunCheck answers 1 when it accepts a receipt and 0 when not. Refused here are a price of 0, a
// sum of 99 against a price of 100, and a return with 0 as its second argument.
TEST_F(FrLinkTest, InvalidReceiptsAreRefused) {
    StartLink();
    EXPECT_EQ(FLink->RunCheck(1, 0, 1, 0, 1, {}, {}), 0);
    EXPECT_EQ(FLink->RunCheck(1, 100, 1, 99, 1, {}, {}), 0);
    EXPECT_EQ(FLink->RunReturn(3, 0, 1, {}, {}, {}), 0);
}

} // namespace
