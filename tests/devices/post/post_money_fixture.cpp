/*
 * Sets up a wash post with its card and cash handling on a new database, and gives tests the means
 * to drive it and check what was booked. A test either feeds the frame hand-built replies, or adds
 * simulated posts and lets a link thread poll them. Both ways use the same frame, payments object
 * and data block, while checks read rows through a separate connection. Simulated posts have to be
 * added before the link starts, because the link takes its port and list of frames at that moment.
 */
#include "post_money_fixture.h"

#include "bus/packet.h"
#include "data/database/db_connection.h"
#include "data/text_logs.h"
#include "support/test_database.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// Most significant byte first: 300 becomes 00 00 01 2C.
QByteArray Long(quint32 AValue) {
    QByteArray data;
    for (int shift = 24; shift >= 0; shift -= 8) {
        data.append(char((AValue >> shift) & 0xFF));
    }
    return data;
}

} // namespace

void PostMoneyFixture::SetUp() {
    PostFixture::SetUp();
    Config.Update([](TConfigData& c) {
        c.UseRFID = 1;
        c.RFIDCardSummaOnce = 50;
        c.ShowRFIDBalance = 0;
    });
    FFrame->LoadDeviceConfig();
    // Identification is preset because no link asks for it when replies are fed by hand;
    // AddSimPost clears it again.
    FFrame->DevVersion = 80;
    FFrame->IsRxVersion = true;
    // A failed ASSERT leaves SetUp here, and TearDown still runs, so it has to cope with members
    // that were never created.
    ASSERT_EQ(CreateBaseDatabase(FData.File("database.fdb")), "");
    TDataBlockSettings settings;
    settings.DataFolder = FData.Path();
    FDataBlock = std::make_unique<TDataBlock>(settings, FMessages);
    FDataBlock->SetWaitFunction([](int) {});
    FDataBlock->DataModuleCreate();
    ASSERT_TRUE(FDataBlock->IsConnected());
    FPayments = std::make_unique<TPostPayments>(*FFrame);
    FPayments->SetDataBlock(FDataBlock.get());
    FSettings.StartDelayMs = 0;
    FSettings.DeviceLinkTimeout = 2;
    FSettings.TimeWaitLinkRx = 80;
    FSettings.TimeWaitBroadcastRx = 20;
    FSettings.DontUseBroadcastPriority = false;
    FSettings.UseRFID = true;
    FSettings.TimeBroadcastTx = 0;
}

// The link goes first because its thread uses raw frame pointers. Deferred work then runs while
// the payments and the data block it may need still exist. Payments are destroyed before the extra
// frames they were built on.
void PostMoneyFixture::TearDown() {
    if (FLink) {
        FLink->Stop();
        FLink.reset();
    }
    if (FSimOpen) {
        FSim.Stop();
    }
    RunDeferred();
    FMorePayments.clear();
    FMoreFrames.clear();
    FPayments.reset();
    FSql.reset();
    FDataBlock.reset();
    PostFixture::TearDown();
}

int PostMoneyFixture::AddCard(quint32 ANumber, int ABalance, int AUseType, int ABonus,
                              const QString& APhone) {
    TRFIDCard card;
    card.Summa = ABalance;
    card.IsActive = 1;
    card.UseType = AUseType;
    card.Bonus = ABonus;
    card.Phone = APhone;
    const int id = FDataBlock->AddRFIDCardDB(card, QString::number(ANumber));
    EXPECT_GT(id, 0);
    return id;
}

int PostMoneyFixture::Balance(int ACardId) {
    TRFIDCard card;
    EXPECT_EQ(FDataBlock->FindRFIDCardByID(ACardId, card), ACardId);
    return card.Summa;
}

// The connection opens on first use and stays until TearDown. A query without rows gives a null
// QVariant, which toInt turns into 0; only a failed query fails the test.
QVariant PostMoneyFixture::SqlValue(const QString& ASql, const TSqlParams& AParams) {
    if (!FSql) {
        FSql = std::make_unique<TDbConnection>();
        QString error;
        EXPECT_TRUE(FSql->Open({FData.File("database.fdb"), "SYSDBA", QString()}, &error))
            << error.toStdString();
    }
    const auto rows = FSql->Select(ASql, AParams);
    EXPECT_TRUE(rows.has_value()) << ASql.toStdString();
    return rows && !rows->isEmpty() ? rows->first().first() : QVariant();
}

// The last condition switches the card filter off: with -1 it is true for every row, with 7 only
// rows of card 7 count.
int PostMoneyFixture::LedgerCount(int AOper, int ACardId) {
    return SqlValue("SELECT COUNT(*) FROM PAYMENTS WHERE OPERATION = ? AND (CARD_ID = ? OR ? < 0)",
                    {AOper, ACardId, ACardId})
        .toInt();
}

// SUM over no rows is NULL, so COALESCE makes an empty ledger 0.
int PostMoneyFixture::LedgerSum(int AOper, int ACardId) {
    return SqlValue("SELECT COALESCE(SUM(SUMMA), 0) FROM PAYMENTS WHERE OPERATION = ? AND "
                    "(CARD_ID = ? OR ? < 0)",
                    {AOper, ACardId, ACardId})
        .toInt();
}

int PostMoneyFixture::LogCount(const QString& AText) {
    return SqlValue("SELECT COUNT(*) FROM LOGS WHERE INFO CONTAINING ?", {AText}).toInt();
}

int PostMoneyFixture::RobotTaskCount() {
    return int(FDataBlock->GetNewRobotTasks().size());
}

// Counts occurrences, so a line holding the text twice adds 2. A log that cannot be opened counts
// as 0.
int PostMoneyFixture::TestLogCount(const QString& AText) {
    QFile file(Logs().TestLogFileName());
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return int(QString::fromUtf8(file.readAll()).count(AText));
}

// The amount sits at offset 7 of 13 bytes. Status(1, 300) with no robot program gives 01 01 01 00
// 00 00 00 00 00 01 2C 00 00.
void PostMoneyFixture::Status(quint8 AProgram, quint32 ASumma, quint8 ACardBits) {
    QByteArray data;
    data.append(char(AProgram));
    data.append(char(AProgram));
    data.append(char(1));
    data.append(char(0));
    data.append(char(FRobotProgram));
    data.append(QByteArray(2, '\0'));
    data.append(Long(ASumma));
    data.append(char(ACardBits));
    // Program 15 is the test mode; the post reports it as cold-water test.
    data.append(char(AProgram == 15 ? 2 : 0));
    Reply(0x50, WithOk(data));
}

void PostMoneyFixture::ReadCard(quint32 ANumber, quint8 AProgram, quint32 ASumma) {
    FFrame->IsInitRFIDCard = false;
    Reply(0x53, WithOk(Long(ANumber)));
    Status(AProgram, ASumma);
    RunDeferred();
}

// Takes the first queued packet with the code and queues it again alone, so that it is the head
// that MarkHeadSent marks before the reply arrives. Without such a packet the test fails and the
// queue stays as it was.
void PostMoneyFixture::Acknowledge(quint8 ACode) {
    QByteArray packet;
    for (const QByteArray& queued : Queued()) {
        if (quint8(queued[1]) == ACode) {
            packet = queued;
            break;
        }
    }
    ASSERT_FALSE(packet.isEmpty());
    ClearQueue();
    FFrame->QueueCommand(packet, 1);
    MarkHeadSent();
    Reply(ACode, WithOk({}));
}

QList<int> PostMoneyFixture::AmountsQueued(quint8 ACode) {
    QList<int> amounts;
    for (const QByteArray& packet : Queued()) {
        // High byte first: 01 2C reads as 300. A packet too short to hold an amount counts as 0
        // and is left out.
        const int amount = packet.size() >= 4 ? quint8(packet[2]) << 8 | quint8(packet[3]) : 0;
        if (quint8(packet[1]) == ACode && amount != 0) {
            amounts.append(amount);
        }
    }
    return amounts;
}

void PostMoneyFixture::RunDeferred() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The first call also opens the simulator and registers FFrame, whatever the address. The
// simulator owns the returned post.
devsim::TSimWashPost& PostMoneyFixture::AddSimPost(quint8 AAddr) {
    if (!FSimOpen) {
        QString error;
        EXPECT_TRUE(FSim.Open({}, 57600, &error)) << error.toStdString();
        FSim.Start();
        FSimOpen = true;
        FDirectory.Posts.append(FFrame.get());
        // Identification comes from the simulated post.
        FFrame->DevVersion = 0;
        FFrame->IsRxVersion = false;
    }
    auto post = std::make_unique<devsim::TSimWashPost>(AAddr, 80);
    devsim::TSimWashPost* raw = post.get();
    FSim.AddDevice(std::move(post));
    if (AAddr != kAddr) {
        // Index 0 is left to FFrame, so the first extra post gets 1, matching its new DeviceData
        // entry when the configuration began with one.
        const int index = int(FMoreFrames.size()) + 1;
        Config.Update([AAddr](TConfigData& c) {
            TDeviceData data = c.DeviceData.front();
            data.NetAddr = AAddr;
            c.DeviceData.push_back(data);
            c.DevicesCount = int(c.DeviceData.size());
        });
        auto frame = std::make_unique<TFrameDevice>(index, AAddr);
        frame->SetDataSink(&FSink);
        auto payments = std::make_unique<TPostPayments>(*frame);
        payments->SetDataBlock(FDataBlock.get());
        FDirectory.Posts.append(frame.get());
        FMoreFrames.push_back(std::move(frame));
        FMorePayments.push_back(std::move(payments));
    }
    return *raw;
}

TFrameDevice& PostMoneyFixture::Frame(quint8 AAddr) {
    for (const auto& frame : FMoreFrames) {
        if (frame->NetAddr == AAddr) {
            return *frame;
        }
    }
    return *FFrame;
}

// Frames are copied into the link before its thread starts. After a stop and reset it can be
// called again, which gives a new link over the same frames.
void PostMoneyFixture::StartLink() {
    FLink = std::make_unique<TLinkThread>(FSettings, FDirectory);
    FLink->Id = "0";
    FLink->ComPortName = FSim.StationPath();
    for (TFrameTemplate* frame : FDirectory.Posts) {
        FLink->FrameArr.append(frame);
    }
    FLink->NumberDevices = int(FLink->FrameArr.size());
    FLink->start();
}

void PostMoneyFixture::SimPost(quint8 AAddr,
                               const std::function<void(devsim::TSimWashPost&)>& AWork) {
    FSim.WithDevice(AAddr, [&](devsim::TSimDevice& ADevice) {
        AWork(dynamic_cast<devsim::TSimWashPost&>(ADevice));
    });
}

// 31000 ms becomes seven steps of 4000 and one of 3000. Each step waits for two new replies, since
// the first may answer a request sent before the clock moved. A wait that times out is not
// reported here.
void PostMoneyFixture::AdvanceWithReplies(qint64 AMs) {
    constexpr qint64 kStepMs = 4000;
    for (qint64 done = 0; done < AMs; done += kStepMs) {
        const quint32 before = FFrame->StatusReplies;
        FClock.Advance(qMin(kStepMs, AMs - done));
        WaitUntil([&] { return FFrame->StatusReplies > before + 1; });
    }
}
