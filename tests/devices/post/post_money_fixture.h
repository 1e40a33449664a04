#pragma once

#include "bus/link_thread.h"
#include "bus_test_support.h"
#include "data/database/data_block.h"
#include "device_simulator.h"
#include "devices/post/post_payments.h"
#include "post_test_support.h"
#include "sim_wash_post.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "test_frame.h"

#include <memory>
#include <vector>

// Wash posts with their money handling on a real database file. The posts
// are driven either through replies handed to the frame (`Reply`) or by a
// link thread over a pseudo-terminal with simulated posts on the other end.
class PostMoneyFixture : public PostFixture {
protected:
    static constexpr quint8 kAddr = 5;

    void SetUp() override;
    void TearDown() override;

    // ---- database ----
    // A card with that number and balance; its key.
    int AddCard(quint32 ANumber, int ABalance, int AUseType = cutClient, int ABonus = 0,
                const QString& APhone = {});
    int Balance(int ACardId);
    // Ledger rows of an operation (and card, when given): their count and sum.
    int LedgerCount(int AOper, int ACardId = -1);
    int LedgerSum(int AOper, int ACardId = -1);
    // Operation log rows whose text contains `AText`.
    int LogCount(const QString& AText);
    int RobotTaskCount();
    QVariant SqlValue(const QString& ASql, const TSqlParams& AParams = {});
    // Lines of the test log that contain `AText`.
    int TestLogCount(const QString& AText);

    // ---- frame driven by hand ----
    // The post reports a status: program, amount (32 bits).
    void Status(quint8 AProgram, quint32 ASumma, quint8 ACardBits = 0);
    // A card read at the reader, then the fresh status that acts on it.
    void ReadCard(quint32 ANumber, quint8 AProgram, quint32 ASumma);
    // The post acknowledges the queued command with that code (the other
    // queued commands are dropped).
    void Acknowledge(quint8 ACode);
    // Amounts of the queued commands with that code (amount 0 left out).
    QList<int> AmountsQueued(quint8 ACode);
    // Runs the work queued for after the reply handler.
    static void RunDeferred();

    // ---- link thread and simulated posts ----
    // Adds a simulated post at `AAddr` (version 80) and, for addresses other
    // than kAddr, a frame with its own money handling.
    devsim::TSimWashPost& AddSimPost(quint8 AAddr);
    TFrameDevice& Frame(quint8 AAddr);
    void StartLink();
    void SimPost(quint8 AAddr, const std::function<void(devsim::TSimWashPost&)>& AWork);
    template <class T>
    T FromSim(quint8 AAddr, const std::function<T(devsim::TSimWashPost&)>& AGet) {
        T value{};
        SimPost(AAddr, [&](devsim::TSimWashPost& APost) { value = AGet(APost); });
        return value;
    }
    // Moves the clock in steps, letting the posts answer between them so
    // that none counts as off line.
    void AdvanceWithReplies(qint64 AMs);

    // What a robot post reports as the program its customer asks for.
    quint8 FRobotProgram = 0;
    TLinkLogCapture FLog;
    TTempFolder FData;
    TRecordedMessages FMessages;
    std::unique_ptr<TDataBlock> FDataBlock;
    // The test's own connection, for looking at the rows.
    std::unique_ptr<TDbConnection> FSql;
    std::unique_ptr<TPostPayments> FPayments;
    devsim::TDeviceSimulator FSim;
    bool FSimOpen = false;
    TTestDirectory FDirectory;
    TLinkSettings FSettings;
    std::unique_ptr<TLinkThread> FLink;
    std::vector<std::unique_ptr<TFrameDevice>> FMoreFrames;
    std::vector<std::unique_ptr<TPostPayments>> FMorePayments;
};
