/*
 * Plays customers on simulated posts by a timer. At each tick every listed address gets its random
 * draws, and the device found there is handled by its type: an empty post may receive money and
 * start, while a post with money spends some. Device changes happen inside WithDevice, under the
 * simulator's lock, because the simulator's own thread answers requests from the same devices.
 */
#include "demo_customers.h"

#include "sim_dust_post.h"
#include "sim_wash_post.h"

namespace devsim {

namespace {

constexpr int kArrivalPercent = 20;
constexpr qint64 kSpendPerTick = 10;
constexpr int kWashPrograms = 7;
// Vacuum posts: coins, a customer card now and then, one unit a tick.
constexpr qint64 kDustSpendPerTick = 1;
constexpr int kDustCardPercent = 10;
const quint32 kDustCards[] = {0x00A1B2C3, 0x00102030};

// For an empty post, a draw of 0 to 19 inserts money, 20 to 29 presents a card and the rest do
// nothing. Draw 20 picks the first card, 21 the second. The amounts of 100 to 450 become 10 to 45
// here.
void DustCustomer(TSimDustPost& APost, int ADice, int AAmount) {
    // A card presented at one tick is taken away at the next.
    if (APost.CardPresent) {
        APost.RemoveCard();
    }
    if (APost.Summa <= 0) {
        if (ADice < kArrivalPercent) {
            APost.InsertMoney(AAmount / 10);
            APost.Run(TSimDustPost::kDust);
        } else if (ADice < kArrivalPercent + kDustCardPercent) {
            APost.PresentCard(kDustCards[ADice % 2]);
        }
        return;
    }
    if (APost.Function == TSimDustPost::kPause && ADice < kArrivalPercent) {
        APost.Run(ADice % 2 == 0 ? TSimDustPost::kDust : TSimDustPost::kAir);
    }
    APost.Spend(kDustSpendPerTick);
}

} // namespace

// The fixed seed repeats the same sequence of draws in every run.
TDemoCustomers::TDemoCustomers(TDeviceSimulator& ASim, QList<quint8> APosts, QObject* AParent)
    : QObject(AParent), FSim(ASim), FPosts(std::move(APosts)), FRandom(20260101) {
    connect(&FTimer, &QTimer::timeout, this, &TDemoCustomers::Tick);
    FTimer.start(kTickMs);
}

void TDemoCustomers::Tick() {
    for (const quint8 addr : FPosts) {
        // All three values are drawn before the device is looked at, so its type and state do not
        // shift the sequence for later posts.
        const int dice = static_cast<int>(FRandom.bounded(100));
        const int amount = 100 + 50 * static_cast<int>(FRandom.bounded(8));
        const auto program = static_cast<quint8>(1 + FRandom.bounded(kWashPrograms));
        FSim.WithDevice(addr, [&](TSimDevice& ADevice) {
            if (auto* dust = dynamic_cast<TSimDustPost*>(&ADevice)) {
                DustCustomer(*dust, dice, amount);
                return;
            }
            auto* post = dynamic_cast<TSimWashPost*>(&ADevice);
            if (!post) {
                return;
            }
            // The post counts how long each function runs.
            post->Statistic[post->Program % post->Statistic.size()] += kTickMs / 1000;
            if (post->Summa <= 0) {
                if (dice < kArrivalPercent) {
                    post->InsertMoney(amount);
                    post->RunProgram(program);
                }
                return;
            }
            // Stops at zero when less than a full step is left. A sum of 100 lasts 10 ticks, and
            // the tick that reaches zero also switches to program 0.
            post->Summa = std::max<qint64>(0, post->Summa - kSpendPerTick);
            if (post->Summa == 0) {
                post->RunProgram(0);
            }
        });
    }
}

} // namespace devsim
