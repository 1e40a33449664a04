// Card payments on a bus of 29 simulated wash posts: from a card presented at
// a post's reader to its debit committed in the database, over 200
// presentations spread over the posts.
//
// Figures, in polling turns of the link: bus turns from the presentation to
// the commit (median, p95), the post's own status replies from the credit
// reaching the post to the commit (median, p95: 1 means the first status
// that could show the credit committed it), the ledger's card debits, and
// the presentations lost (a card not debited exactly once).
#include "bus/frame_directory.h"
#include "bus/link_thread.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "device_simulator.h"
#include "devices/post/frame_device.h"
#include "devices/post/post_payments.h"
#include "sim_wash_post.h"
#include "support/recorded_messages.h"
#include "support/temp_folder.h"
#include "support/test_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Runs real station code, the link thread, post frames, payment logic and a fresh database,
// against simulated wash posts over a pseudo-terminal and measures how long a card payment takes.
// The main thread hands a card to each idle post, then watches the simulator's credits and the
// frame's transaction state until the debit is over, and gives that post the next card. Elapsed
// time is counted in replies seen by the directory, not in milliseconds. Everything is wired
// before the simulator and then the link start, and both are stopped before balances and ledger
// rows are checked.
constexpr int kPosts = 29;
constexpr int kPresentations = 200;
constexpr int kAmount = 50;
constexpr int kBalance = 1000;
constexpr quint32 kFirstCard = 0x100000;
constexpr int kTimeoutMs = 120000;

class TBenchDirectory : public TFrameDirectory {
public:
    TFrameTemplate* GetDevByNetAddr(quint8 AAddr) const override {
        // Addresses start at 1 and the list at 0, so address 29 gives Frames[28]; address 0 and
        // those past the list give null.
        return AAddr >= 1 && AAddr <= Frames.size() ? Frames[AAddr - 1] : nullptr;
    }
    TFrameTemplate* GetExtDevByNetAddr(quint8) const override { return nullptr; }
    TFrameTemplate* GetDustDevByNetAddr(quint8) const override { return nullptr; }
    quint8 GetBroadcastCode() override { return 174; }
    void FrameReplied(TFrameTemplate&) override { ++Turns; }

    QList<TFrameTemplate*> Frames;
    // The benchmark's clock: it advances by one for each reply reported, whichever post sent it.
    qint64 Turns = 0;
};

// One presentation in flight at a post.
struct TPresentation {
    // Zero marks an idle post. Real numbers start at 0x100000, so none can be mistaken for it.
    quint32 Card = 0;
    qint64 StartTurn = 0;
    int CreditsBefore = 0;
    bool Credited = false;
    // The post's reply count when its credit was first seen; subtracted from the count at the end,
    // it leaves the replies the commit took.
    quint32 StatusAtCredit = 0;
    bool Started = false; // the post opened the transaction
};

// Takes the list by value because it sorts it. With 200 values a share of 0.5 picks index 100 and
// 0.95 picks index 190; the index is capped at the last element, so a share of 1 stays in range,
// and an empty list gives 0.
double Percentile(std::vector<double> AValues, double AShare) {
    if (AValues.empty()) {
        return 0;
    }
    std::sort(AValues.begin(), AValues.end());
    const size_t index = std::min(AValues.size() - 1, size_t(AShare * double(AValues.size())));
    return AValues[index];
}

void BM_CardPresentedToDebitCommitted(benchmark::State& AState) {
    // The configuration is shared by the whole process; the last statement of this function writes
    // this copy back.
    const auto saved = Config.Snapshot();
    Config.Update([](TConfigData& c) {
        c = DefaultConfigData();
        c.UseRFID = 1;
        // One presentation costs this amount, which is what the check for lost cards relies on:
        // 1000 - 50 = 950.
        c.RFIDCardSummaOnce = kAmount;
        c.ShowRFIDBalance = 0;
        c.DeviceData.clear();
        for (int addr = 1; addr <= kPosts; ++addr) {
            TDeviceData post = DefaultDeviceData();
            post.NetAddr = addr;
            c.DeviceData.push_back(post);
        }
        c.DevicesCount = kPosts;
    });
    TTempFolder folder;
    if (!CreateBaseDatabase(folder.File("database.fdb")).isEmpty()) {
        AState.SkipWithError("no database");
        return;
    }
    TRecordedMessages messages;
    TDataBlockSettings dataSettings;
    dataSettings.DataFolder = folder.Path();
    TDataBlock data(dataSettings, messages);
    // Waits requested by the data block return at once. Set before DataModuleCreate so that it
    // already applies there.
    data.SetWaitFunction([](int) {});
    data.DataModuleCreate();

    devsim::TDeviceSimulator sim;
    QString error;
    if (!data.IsConnected() || !sim.Open({}, 57600, &error)) {
        AState.SkipWithError("no database or no pseudo-terminal");
        return;
    }
    // Declaration order matters: payments refer to frames, and the directory and link hold raw
    // pointers to them, so the frames must be destroyed after all of these.
    std::vector<std::unique_ptr<TFrameDevice>> frames;
    std::vector<std::unique_ptr<TPostPayments>> payments;
    TBenchDirectory directory;
    for (int addr = 1; addr <= kPosts; ++addr) {
        auto post = std::make_unique<devsim::TSimWashPost>(quint8(addr), 80);
        post->Program = 1;
        sim.AddDevice(std::move(post));
        frames.push_back(std::make_unique<TFrameDevice>(addr - 1, quint8(addr)));
        payments.push_back(std::make_unique<TPostPayments>(*frames.back()));
        payments.back()->SetDataBlock(&data);
        directory.Frames.append(frames.back().get());
    }
    // Each presentation gets a card of its own, so the final balance alone tells how often it was
    // debited. Cards are stored under the decimal form of the number: 0x100000 becomes "1048576".
    for (int i = 0; i < kPresentations; ++i) {
        TRFIDCard card;
        card.Summa = kBalance;
        card.IsActive = 1;
        card.UseType = cutClient;
        data.AddRFIDCardDB(card, QString::number(kFirstCard + quint32(i)));
    }
    sim.Start();
    TLinkSettings settings;
    settings.StartDelayMs = 0;
    settings.UseRFID = true;
    settings.DontUseBroadcastPriority = false;
    TLinkThread link(settings, directory);
    link.Id = "0";
    link.ComPortName = sim.StationPath();
    link.FrameArr = directory.Frames;
    link.NumberDevices = kPosts;
    link.start();

    // The simulator owns the posts once they are added, so they are reached by bus address, index
    // 0 being address 1. The cast holds because every device added above is a TSimWashPost.
    const auto simPost = [&](int AIndex, const std::function<void(devsim::TSimWashPost&)>& AWork) {
        sim.WithDevice(quint8(AIndex + 1), [&](devsim::TSimDevice& ADevice) {
            AWork(static_cast<devsim::TSimWashPost&>(ADevice));
        });
    };
    // No exec() runs in this program, so events queued for the main thread are handled by the
    // processEvents calls here and in the measuring loop. The condition is tested once more after
    // the loop, so one met just at the timeout still counts.
    const auto wait = [](const std::function<bool()>& ADone) {
        QElapsedTimer waited;
        waited.start();
        while (!ADone() && waited.elapsed() < kTimeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return ADone();
    };
    // Every post on line and identified, its first card not on the reader.
    wait([&] {
        return std::all_of(frames.begin(), frames.end(), [](const auto& AFrame) {
            return AFrame->IsRxVersion && !AFrame->IsInitRFIDCard;
        });
    });

    std::vector<double> busTurns;
    std::vector<double> postTurns;
    int presented = 0;
    for (auto _ : AState) {
        std::vector<TPresentation> inFlight(kPosts);
        int done = 0;
        QElapsedTimer elapsed;
        elapsed.start();
        // The timeout keeps a payment that never finishes from hanging the run; such a card then
        // shows up in the lost count.
        while (done < kPresentations && elapsed.elapsed() < kTimeoutMs) {
            for (int i = 0; i < kPosts; ++i) {
                TPresentation& item = inFlight[size_t(i)];
                TFrameDevice& frame = *frames[size_t(i)];
                if (item.Card == 0 && presented < kPresentations) {
                    // Finishing a payment clears only the card number, so the flags and counts of
                    // the previous card must be reset here.
                    item = TPresentation();
                    item.Card = kFirstCard + quint32(presented++);
                    // Read before the card is handed over, so a reply arriving in between is
                    // counted.
                    item.StartTurn = directory.Turns;
                    simPost(i, [&](devsim::TSimWashPost& APost) {
                        // Taken in the same visit to the post, just before the card is presented,
                        // so the baseline cannot include this card's credit.
                        item.CreditsBefore = APost.Credits;
                        APost.PresentCard(item.Card);
                    });
                    continue;
                }
                if (item.Card == 0) {
                    continue;
                }
                // Looked at before the transaction state, so a credit and a finish noticed in the
                // same pass still record the reply count first.
                if (!item.Credited) {
                    int credits = 0;
                    simPost(i, [&](devsim::TSimWashPost& APost) { credits = APost.Credits; });
                    if (credits > item.CreditsBefore) {
                        item.Credited = true;
                        item.StatusAtCredit = frame.StatusReplies;
                    }
                }
                // State 0 holds both before a transaction opens and after it ends. Remembering
                // that 1 was seen tells the two apart; without it a card would count as finished
                // right after being presented.
                item.Started = item.Started || frame.TransactionState == 1;
                // The booking runs right after the reply handler that ended
                // the transaction, before these lines see the state again.
                if (item.Started && frame.TransactionState == 0) {
                    busTurns.push_back(double(directory.Turns - item.StartTurn));
                    postTurns.push_back(double(frame.StatusReplies - item.StatusAtCredit));
                    item.Card = 0;
                    ++done;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
    }
    // The link stops first, so it is not left polling a simulator that has gone.
    link.Stop();
    sim.Stop();

    int lost = 0;
    for (int i = 0; i < presented; ++i) {
        TRFIDCard card;
        data.FindRFIDCardByNumber(QString::number(kFirstCard + quint32(i)), card);
        // A balance of 1000 means no debit and 900 means two; either counts as one lost card.
        lost += card.Summa == kBalance - kAmount ? 0 : 1;
    }
    const TArrMoneyPaid rows = data.GetMoneyDataForServer(0);
    const auto debits = std::count_if(rows.begin(), rows.end(), [](const TMoneyPaid& ARow) {
        return ARow.Operation == moCardPayment;
    });
    AState.counters["presented"] = presented;
    AState.counters["debits"] = double(debits);
    AState.counters["lost"] = lost;
    AState.counters["bus_turns_median"] = Percentile(busTurns, 0.5);
    AState.counters["bus_turns_p95"] = Percentile(busTurns, 0.95);
    AState.counters["post_turns_median"] = Percentile(postTurns, 0.5);
    AState.counters["post_turns_p95"] = Percentile(postTurns, 0.95);
    // Payments go while the frames and the data block they were given still exist.
    payments.clear();
    Config.Update([&](TConfigData& c) { c = *saved; });
}

// One iteration only: the count of presented cards lives outside the timed loop, so a second pass
// would have no cards left and would run into the timeout. Real time is used because the work is
// spread over threads and waits.
BENCHMARK(BM_CardPresentedToDebitCommitted)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
