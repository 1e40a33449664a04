#include "services/server_event_queue.h"

#include <gtest/gtest.h>

namespace {

TServerData Op(qint32 operation, qint32 data2 = 0) {
    TServerData d;
    d.operation = operation;
    d.data2 = data2;
    return d;
}

// Queues `count` events of `operation`, their texts "<operation>:<n>".
void QueueMany(TServerEventQueue& queue, qint32 operation, int count, int first = 0) {
    for (int i = first; i < first + count; ++i) {
        queue.Queue(Op(operation, i), QStringLiteral("%1:%2").arg(operation).arg(i));
    }
}

TEST(ServerEventQueue, BatchesOfTenInOrderFreedOnSuccess) {
    TServerEventQueue queue;
    QueueMany(queue, soPayment, 25);
    QList<int> sizes;
    QStringList sent;
    while (auto taken = queue.TakeNext(0)) {
        sizes << int(taken->Seqs.size());
        sent << taken->Texts;
        queue.Finish(*taken, true, 0);
    }
    EXPECT_EQ(sizes, (QList<int>{10, 10, 5}));
    ASSERT_EQ(sent.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(sent[i], QStringLiteral("1:%1").arg(i));
    }
    EXPECT_EQ(queue.Count(), 0);
}

TEST(ServerEventQueue, SuccessFreesOnlyTheEventsItCarried) {
    TServerEventQueue queue;
    QueueMany(queue, soProgramEnded, 3);
    const auto taken = queue.TakeNext(0);
    ASSERT_TRUE(taken);
    // While the request is out the ring overflows: the events being sent
    // make room first, and the new events are not freed by the success.
    QueueMany(queue, soPayment, TServerEventQueue::kCapacity, 100);
    EXPECT_EQ(queue.DroppedCount(), 3u);
    queue.Finish(*taken, true, 0);
    EXPECT_EQ(queue.Count(), TServerEventQueue::kCapacity);
    const auto waiting = queue.Snapshot();
    EXPECT_EQ(waiting.front().Str, "1:100");
    EXPECT_EQ(waiting.back().Str, "1:199");
}

TEST(ServerEventQueue, FullRingKeepsMoneyEvents) {
    TServerEventQueue queue;
    for (int i = 0; i < TServerEventQueue::kCapacity; ++i) {
        const qint32 operation = i % 2 ? soProgramEnded : soPayment;
        queue.Queue(Op(operation, i), QString::number(i));
    }
    // Ten more payments push out the ten oldest program events.
    QueueMany(queue, soPayment, 10, 1000);
    EXPECT_EQ(queue.Count(), TServerEventQueue::kCapacity);
    EXPECT_EQ(queue.DroppedCount(), 10u);
    int payments = 0;
    for (const TBufEvent& e : queue.Snapshot()) {
        payments += e.Operation == soPayment;
    }
    EXPECT_EQ(payments, 60);
    // A ring of money only: a new program event is the one dropped.
    TServerEventQueue money;
    QueueMany(money, soPayment, TServerEventQueue::kCapacity);
    money.Queue(Op(soProgramEnded), QStringLiteral("late"));
    EXPECT_EQ(money.DroppedCount(), 1u);
    EXPECT_EQ(money.Snapshot().back().Str, "1:99");
    // A payment into a ring of money replaces the oldest one.
    money.Queue(Op(soPayment, 500), QStringLiteral("1:500"));
    EXPECT_EQ(money.Snapshot().front().Str, "1:1");
    EXPECT_EQ(money.Snapshot().back().Str, "1:500");
}

TEST(ServerEventQueue, FailedBatchesBackOffAndKeepTheirOrder) {
    TServerEventQueue queue(TServerBackoff{1000, 8000});
    QueueMany(queue, soPayment, 3);
    qint64 now = 0;
    auto taken = queue.TakeNext(now);
    ASSERT_TRUE(taken);
    for (qint64 pause : {1000, 2000, 4000, 8000, 8000}) {
        queue.Finish(*taken, false, now);
        // A newer event must not overtake the failed ones.
        EXPECT_FALSE(queue.TakeNext(now + pause - 1)) << pause;
        now += pause;
        taken = queue.TakeNext(now);
        ASSERT_TRUE(taken) << pause;
        EXPECT_EQ(taken->Texts, (QStringList{"1:0", "1:1", "1:2"}));
    }
    queue.Finish(*taken, true, now);
    QueueMany(queue, soPayment, 1, 3);
    auto next = queue.TakeNext(now);
    ASSERT_TRUE(next) << "a success ends the pause";
    EXPECT_EQ(next->Texts, QStringList{"1:3"});
}

TEST(ServerEventQueue, CloudCardRequestsGoAloneAndNeverHoldUpEvents) {
    TServerEventQueue queue(TServerBackoff{1000, 60000});
    TServerData ask = Op(soCloudCardAsk);
    ask.postId = 5;
    ask.localPostId = 2;
    queue.Queue(ask, QStringLiteral("777"));
    QueueMany(queue, soPayment, 2);
    queue.Queue(Op(soCloudCardChange, -50), QStringLiteral("change"));
    QueueMany(queue, soPayment, 1, 2);

    auto first = queue.TakeNext(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Kind, TServerRequestKind::CardAsk);
    EXPECT_EQ(first->Texts, QStringList{"777"});
    EXPECT_EQ(first->PostId, 5);
    EXPECT_EQ(first->LocalPostId, 2);
    queue.Finish(*first, false, 0);

    // The failed card request waits out its pause; the payments go on, past
    // the balance change, which goes on its own afterwards.
    auto batch = queue.TakeNext(10);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->Kind, TServerRequestKind::Batch);
    EXPECT_EQ(batch->Texts, (QStringList{"1:0", "1:1", "1:2"}));
    queue.Finish(*batch, true, 10);
    auto change = queue.TakeNext(20);
    ASSERT_TRUE(change);
    EXPECT_EQ(change->Kind, TServerRequestKind::CardChange);
    queue.Finish(*change, true, 20);
    EXPECT_FALSE(queue.TakeNext(500));
    auto retried = queue.TakeNext(1000);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->Kind, TServerRequestKind::CardAsk);
}

} // namespace
