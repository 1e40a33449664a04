/*
 * Tests the two directions of the station's server link. A cloud card enters through
 * ApplyCloudCard, is matched against the number the post holds now, and then reaches the target
 * callback or opens a payment. A post event leaves through the post's QueueServerEvent hook and
 * waits as JSON in the connect thread's queue. Config is global, so the fixture saves it before
 * each test and writes it back afterwards.
 */
#include "data/config.h"
#include "devices/post/frame_device.h"
#include "services/connect_thread.h"
#include "station/station.h"
#include "station/station_server_link.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"

#include <gtest/gtest.h>

namespace {

class StationServerLinkTest : public testing::Test {
protected:
    void SetUp() override { FSaved = Config.Snapshot(); }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

private:
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(StationServerLinkTest, ACloudCardGoesOnlyToThePostThatStillHoldsIt) {
    TFrameDevice post(0, 1);
    // The lookup knows post 0 and returns null for other indexes, which the last case below relies
    // on.
    TStationServerLink link([&](int id) { return id == 0 ? &post : nullptr; });
    QList<quint32> applied;
    link.SetCloudCardTarget([&](TFrameDevice& target, const TRFIDCard& card) {
        EXPECT_EQ(&target, &post);
        applied << card.Number;
    });
    TRFIDCard card;
    card.Number = 555;
    const struct {
        quint32 AtPost;
        int PostIndex;
        bool Applied;
    } cases[] = {
        {555, 0, true},  // still at the post
        {777, 0, false}, // another card was laid on the reader meanwhile
        {0, 0, false},   // the card was taken away
        {555, 3, false}, // no such post
    };
    for (const auto& c : cases) {
        applied.clear();
        // The number at the post decides: with 777 at the post and 555 on the card the callback
        // must not run, so applied stays empty.
        post.CardNumber = c.AtPost;
        link.ApplyCloudCard(c.PostIndex, card);
        EXPECT_EQ(applied.size(), c.Applied ? 1 : 0) << c.AtPost << " " << c.PostIndex;
    }
}

TEST_F(StationServerLinkTest, TheLinkExistsWhenSwitchedOnAndTakesThePostEvents) {
    Config.Update([](TConfigData& c) {
        c.SendDataToServer = 0;
        c.ServerType = 1;
    });
    TStation off;
    off.CreateServerLink();
    EXPECT_EQ(off.ServerLink().Thread(), nullptr);

    // ServerType stays 1 from the first update, so the switch alone makes the difference between
    // the two stations. It has to be set before CreateServerLink.
    Config.Update([](TConfigData& c) { c.SendDataToServer = 1; });
    TStation station;
    station.AddFrame(std::make_unique<TFrameDevice>(0, 1));
    station.CreateServerLink();
    TConnectThread* thread = station.ServerLink().Thread();
    ASSERT_NE(thread, nullptr);
    EXPECT_FALSE(thread->isRunning()) << "runs from the start work on";

    auto* post = qobject_cast<TFrameDevice*>(station.GetDevFrame(0));
    ASSERT_TRUE(post->Hooks.QueueServerEvent);
    TPostServerEvent event;
    event.postId = 7;
    event.operation = 2;
    event.functionId = 4;
    event.timeOn = date_time::Encode(2026, 1, 2, 3, 4, 5);
    // Times count in days, so 90 seconds are added as a fraction of a day and come back as
    // "duration":90.
    event.timeOff = event.timeOn + 90.0 / date_time::kSecondsPerDay;
    post->Hooks.QueueServerEvent(event);
    const auto waiting = thread->Queue().Snapshot();
    ASSERT_EQ(waiting.size(), 1u);
    // Operation 2 goes out as operation_id 20, while post 7 and function 4 keep their numbers.
    EXPECT_EQ(waiting[0].Str, QStringLiteral(R"({"post_id":7,"operation_id":20,"function_id":4,)"
                                             R"("time":"2026-01-02 03:04:05","duration":90})"));
}

TEST_F(StationServerLinkTest, ACloudCardFoundByTheServiceStartsThePaymentAtItsPost) {
    Config.Update([](TConfigData& c) {
        c.UseRFIDSummaAll = 1;
        c.UseBonusPost = 0;
        c.TimeoutAfterReturn = 0;
    });
    // The payment is recorded in the database before its amount goes out.
    TTempFolder data;
    ASSERT_EQ(CreateBaseDatabase(data.File("database.fdb")), "");
    Config.Update([&](TConfigData& c) {
        c.DataFilePath = data.Path();
        c.XMLConfigFilePath = data.Path();
        c.UseLogs = 0;
    });
    TStation station;
    station.AddFrame(std::make_unique<TFrameDevice>(0, 1));
    TRecordedMessages messages;
    station.OpenDatabase(messages, [](int) {});
    auto* post = qobject_cast<TFrameDevice*>(station.GetDevFrame(0));
    post->DevVersion = 80;
    post->CardNumber = 555;
    TRFIDCard card;
    card.DB_Id = -1;
    // This must equal the post's CardNumber, or the card would be dropped as in the first test.
    card.Number = 555;
    card.Summa = 120;
    card.IsActive = 1;
    card.UseType = 0;
    station.ServerLink().ApplyCloudCard(0, card);
    EXPECT_EQ(post->TransactionState, 1) << "payment transaction opened";
    QList<QByteArray> sent;
    for (const TBuf& slot : post->BufferTx) {
        if (slot.Len != 0) {
            sent.append(QByteArray(reinterpret_cast<const char*>(slot.Buf), slot.Len));
        }
    }
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(quint8(sent[0][1]), 0x81);
    // Bytes 2 and 3 carry the amount, high byte first: 0x0078 is 120, the Summa of the card.
    EXPECT_EQ(sent[0].mid(2, 2), QByteArray::fromHex("0078")) << "the card's whole balance";
}

} // namespace
