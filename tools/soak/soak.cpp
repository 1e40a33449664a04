// Money soak and crash harness: plays the wash posts, exchange terminals and
// vacuum posts of a bus on a pseudo-terminal (with bus faults), runs the
// station core as a separate process on one data folder, plays customers and
// an operator against it, kills the station now and then (kill -9) and starts
// it again, and at the end checks the station's books against what each
// simulated device really took and gave back.
#include "device_simulator.h"
#include "sim_dust_post.h"
#include "sim_exchange.h"
#include "sim_wash_post.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

using devsim::TSimDustPost;
using devsim::TSimExchange;
using devsim::TSimWashPost;

// Card numbers run upwards from here: with six cards AddCards asks for 700001 to 700006. The steps
// draw a card as this number plus a random offset below the count of cards the station accepted.
constexpr quint32 kFirstCard = 700001;
// The bus addresses lie in three ranges that must not meet: wash posts from 1, terminals from 30,
// vacuum posts from 35. The limits in main hold them apart: 29 posts end at address 29 and 5
// terminals at 34. Raising a limit means moving the bases above it.
constexpr int kFirstTerminalAddr = 30;
// Ledger device number of the first exchange terminal.
constexpr int kFirstTerminalLedgerId = 100;
// Ledger operation of a terminal's sum handed over to a post.
constexpr int kHandOverOperation = 10;
constexpr int kFirstDustAddr = 35;
// Ledger device number of the first vacuum post.
constexpr int kFirstDustLedgerId = 200;
// CheckBooks reckons a card's expected end balance from this sum, through the map that AddCards
// fills.
constexpr int kCardStartBalance = 20000;

void Say(const QString& AText) {
    // Flushed line by line, because standard output is block buffered when it goes to a pipe or a
    // file, and a long run would otherwise show nothing for a while.
    std::printf("%s\n", AText.toUtf8().constData());
    std::fflush(stdout);
}

// The station process and its line protocol.
class TStationProcess {
public:
    TStationProcess(QString AProgram, QStringList AArguments)
        : FProgram(std::move(AProgram)), FArguments(std::move(AArguments)) {}
    ~TStationProcess() { Kill(); }

    // Takes effect at the next Start; a process already running keeps its old arguments. main
    // needs this because the port path is known only after the simulator has opened its
    // pseudo-terminal.
    void SetArguments(QStringList AArguments) { FArguments = std::move(AArguments); }

    // True once the new process has printed a line starting with "ready". Each start gets a fresh
    // QProcess. Replacing the old object kills a process that still runs in it, so a second
    // attempt after a time-out does not put two stations on one data folder.
    bool Start(int ATimeoutMs) {
        FProcess = std::make_unique<QProcess>();
        FProcess->setProcessChannelMode(QProcess::SeparateChannels);
        // The line protocol uses standard output alone, so error output is discarded and cannot be
        // mixed into the answers.
        FProcess->setStandardErrorFile(QProcess::nullDevice());
        FProcess->start(FProgram, FArguments);
        if (!FProcess->waitForStarted(10000)) {
            return false;
        }
        // What a killed process left half read must go, or an old line could be taken for an
        // answer of the new one.
        FBuffer.clear();
        return WaitLine("ready", ATimeoutMs).has_value();
    }
    void Kill() {
        // Makes the call harmless before the first Start and after a clean Quit, which the
        // destructor relies on.
        if (FProcess && FProcess->state() != QProcess::NotRunning) {
            ::kill(pid_t(FProcess->processId()), SIGKILL);
            // Collects the dead process, so that the state is NotRunning before the caller starts
            // the next one on the same folder.
            FProcess->waitForFinished(10000);
        }
    }
    bool Quit() {
        Send("quit");
        const bool said = WaitLine("bye", 30000).has_value();
        // The wait stands first so that it runs even when "bye" did not come. Both the farewell
        // and the end of the process are needed for a clean stop.
        return FProcess->waitForFinished(30000) && said;
    }
    void Send(const QString& ALine) {
        // Needs an earlier Start, since there is no process object before it. No Qt event loop
        // runs in this program, so the bytes are pushed out by the wait below.
        FProcess->write((ALine + "\n").toUtf8());
        FProcess->waitForBytesWritten(1000);
    }
    // The first line starting with `APrefix`; earlier lines are dropped.
    std::optional<QString> WaitLine(const QString& APrefix, int ATimeoutMs) {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            int end = 0;
            // Whole lines are taken from the buffer before the time and the process state are
            // looked at, so output received just before the process ended is still found. Lines
            // after the match stay for the next call, and decoding whole lines keeps a UTF-8
            // character that arrived in two reads in one piece.
            while ((end = int(FBuffer.indexOf('\n'))) >= 0) {
                const QString line = QString::fromUtf8(FBuffer.left(end));
                FBuffer.remove(0, end + 1);
                if (line.startsWith(APrefix)) {
                    return line;
                }
            }
            const qint64 left = ATimeoutMs - timer.elapsed();
            if (left <= 0 || FProcess->state() == QProcess::NotRunning) {
                return std::nullopt;
            }
            // Waits in slices of at most 200 ms, then goes round again to look for a full line,
            // the remaining time and the end of the process.
            FProcess->waitForReadyRead(int(qMin<qint64>(left, 200)));
            FBuffer += FProcess->readAllStandardOutput();
        }
    }
    // Lines up to "end".
    std::optional<QStringList> Listing(const QString& AOrder) {
        // Gives the whole listing or nothing: a time-out, an ended process or an "error" line
        // yields no list, so the books are not checked against half a ledger. The 30 seconds apply
        // to each line and not to the listing as a whole.
        Send(AOrder);
        QStringList lines;
        while (true) {
            const auto line = WaitLine("", 30000);
            if (!line) {
                return std::nullopt;
            }
            if (*line == "end") {
                return lines;
            }
            if (line->startsWith("error")) {
                return std::nullopt;
            }
            lines.append(*line);
        }
    }

private:
    QString FProgram;
    QStringList FArguments;
    std::unique_ptr<QProcess> FProcess;
    QByteArray FBuffer;
};

// The station's answer to "view". The order of the fields matters: View fills them by position
// from the third word on.
struct TPostView {
    qint64 Summa = 0;
    int State = 0;
    int Transaction = 0;
    bool WaitingReturn = false;
    bool MoneyInFlight = false;
};

// Operations is the clock of the run: main ends the loop by it and places kills and collections on
// it. A step that finds its device unsettled takes its count back. Refused and HandOvers are only
// reported and decide no check.
struct TCounters {
    int Operations = 0;
    int Kills = 0;
    int Silences = 0;
    int Refused = 0;
    int HandOvers = 0;
};

// Plays the people around the station. It changes the simulated devices directly, as a customer
// would, and sends the station orders, as the operator would. Devices share one numbering here:
// wash posts first, then terminals, then vacuum posts. With 8, 2 and 2 of them, 0 to 7 are posts,
// 8 and 9 terminals, 10 and 11 vacuum posts.
class THarness {
public:
    // The seed fixes the numbers drawn but not the whole course of a run, because busy times and
    // the settled tests also depend on the clock and on the station's answers.
    THarness(int APosts, int ATerminals, int AVacuums, quint32 ASeed, TStationProcess& AStation)
        : FPosts(APosts), FTerminals(ATerminals), FVacuums(AVacuums), FRandom(ASeed),
          FStation(AStation) {}

    devsim::TDeviceSimulator Sim;

    // Index 0 is bus address 1. The cast to a reference throws std::bad_cast when a device of
    // another kind sits at the address, so the indexes must keep to the address ranges. Terminal
    // and Vacuum work in the same way with their own bases.
    void Post(int AIndex, const std::function<void(TSimWashPost&)>& AWork) {
        Sim.WithDevice(quint8(AIndex + 1), [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimWashPost&>(ADevice));
        });
    }
    void Terminal(int AIndex, const std::function<void(TSimExchange&)>& AWork) {
        Sim.WithDevice(quint8(kFirstTerminalAddr + AIndex), [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimExchange&>(ADevice));
        });
    }
    void Vacuum(int AIndex, const std::function<void(TSimDustPost&)>& AWork) {
        Sim.WithDevice(quint8(kFirstDustAddr + AIndex), [&](devsim::TSimDevice& ADevice) {
            AWork(dynamic_cast<TSimDustPost&>(ADevice));
        });
    }
    qint64 VacuumSumma(int AIndex) {
        qint64 summa = 0;
        Vacuum(AIndex, [&](TSimDustPost& ADust) { summa = ADust.Summa; });
        return summa;
    }
    // The station sees the vacuum post's sum as it is, in pause, with no
    // card transaction running and no money in flight; `AView` gets the
    // station's line.
    // Whether the station has money in flight at the vacuum post.
    bool VacuumMoneyInFlight(int AIndex) {
        const QString prefix = "dview " + QString::number(AIndex) + " ";
        // The order goes out without the trailing blank, but the answer is awaited with it:
        // otherwise "dview 1" would also accept the line for "dview 10".
        FStation.Send(prefix.trimmed());
        const QStringList words = FStation.WaitLine(prefix, 5000).value_or("").split(' ');
        // A missing or short answer counts as money in flight, so in doubt the customer waits. An
        // empty answer splits into one empty word, which is fewer than six.
        return words.size() < 6 || words[5] != "0";
    }
    bool VacuumSettled(int AIndex, QString* AView = nullptr) {
        const QString prefix = "dview " + QString::number(AIndex) + " ";
        FStation.Send(prefix.trimmed());
        const QString line = FStation.WaitLine(prefix, 5000).value_or("");
        if (AView) {
            *AView = line;
        }
        const QStringList words = line.split(' ');
        // The line must hold the post's own sum, then 5, 0 and 0. For a post holding 250, "dview 1
        // 250 5 0 0" is settled; a missing answer is not.
        return words.size() >= 6 && words[2].toLongLong() == VacuumSumma(AIndex) &&
               words[3] == "5" && words[4] == "0" && words[5] == "0";
    }
    // What the wash posts and vacuum posts hold in their counters of
    // collected money (the terminals keep none).
    qint64 HeldForCollection() {
        // Collect calls this before and after a collection and takes the difference as what the
        // devices cleared.
        qint64 held = 0;
        for (int post = 0; post < FPosts; ++post) {
            Post(post, [&](TSimWashPost& APost) { held += APost.SummaCleared; });
        }
        for (int vacuum = 0; vacuum < FVacuums; ++vacuum) {
            Vacuum(vacuum, [&](TSimDustPost& ADust) { held += ADust.SummaCleared; });
        }
        return held;
    }
    qint64 TerminalSumma(int AIndex) {
        qint64 summa = 0;
        Terminal(AIndex, [&](TSimExchange& ATerminal) { summa = ATerminal.Summa; });
        return summa;
    }
    // The station sees the terminal's sum as it is and has no cash in flight.
    bool TerminalSettled(int AIndex) {
        FStation.Send("tview " + QString::number(AIndex));
        const auto line = FStation.WaitLine("tview " + QString::number(AIndex) + " ", 5000);
        const QStringList words = line.value_or("").split(' ');
        // The third word is the sum and the fourth the cash in flight: "tview 0 120 0" is settled
        // when the terminal holds 120. Without an answer the terminal counts as unsettled.
        return words.size() >= 4 && words[2].toLongLong() == TerminalSumma(AIndex) &&
               words[3] == "0";
    }
    qint64 SimSumma(int AIndex) {
        qint64 summa = 0;
        Post(AIndex, [&](TSimWashPost& APost) { summa = APost.Summa; });
        return summa;
    }
    std::optional<TPostView> View(int AIndex) {
        FStation.Send("view " + QString::number(AIndex));
        const auto line = FStation.WaitLine("view " + QString::number(AIndex) + " ", 5000);
        if (!line) {
            return std::nullopt;
        }
        const QStringList words = line->split(' ');
        // Seven words make a full answer: "view 3 250 5 0 0 0" is post index 3 with a sum of 250,
        // state 5, no transaction, no return awaited and no money in flight. A shorter line is
        // treated as no answer.
        if (words.size() < 7) {
            return std::nullopt;
        }
        return TPostView{words[2].toLongLong(), words[3].toInt(), words[4].toInt(), words[5] == "1",
                         words[6] == "1"};
    }
    // The station sees the post as the post is, and nothing of it is running
    // or waiting for its booking.
    bool Settled(int AIndex) {
        // The station is asked first and the simulator read afterwards, so a sum that moves in
        // between gives "not settled", and the caller simply tries again later.
        const auto view = View(AIndex);
        return view && view->Summa == SimSumma(AIndex) && view->Transaction == 0 &&
               !view->WaitingReturn && !view->MoneyInFlight && view->State == 5;
    }

    void AddCards(int ACount) {
        for (int i = 0; i < ACount; ++i) {
            const quint32 number = kFirstCard + quint32(i);
            FStation.Send(QStringLiteral("addcard %1 %2").arg(number).arg(kCardStartBalance));
            // Only a card the station confirmed enters the map. CheckBooks goes through this map,
            // so a refused card is not checked, and the size of the map bounds the card draws in
            // the steps.
            if (FStation.WaitLine("addcard", 10000).value_or("").endsWith("ok")) {
                FCardStart.insert(number, kCardStartBalance);
            }
        }
    }

    // One customer or operator step on a post that is free.
    // Returns true when it put money in flight (a good moment for a kill).
    bool Step() {
        const int device = int(FRandom.bounded(FPosts + FTerminals + FVacuums));
        const qint64 now = FClock.elapsed();
        // A device without an entry reads as 0 and is free. A busy device costs nothing but the
        // draw: no operation is counted, and main tries again after its short sleep.
        if (FBusyUntil.value(device) > now) {
            return false;
        }
        // Reached only when the busy time is over. A silence or a card on the reader therefore
        // ends when its device is next drawn after that, not at the very moment, unless ReleaseAll
        // comes first.
        Release(device);
        if (device >= FPosts + FTerminals) {
            return VacuumStep(device - FPosts - FTerminals, device);
        }
        if (device >= FPosts) {
            return TerminalStep(device - FPosts, device);
        }
        const int post = device;
        // The ranges below share out 100 draws: 5 silence, 25 cash, 10 washing, 5 top-up, 25 card,
        // 18 credit and 12 pay-out. The tests run upwards and return, so their order sets these
        // shares.
        const int pick = int(FRandom.bounded(100));
        ++FCounters.Operations;
        if (pick < 5) {
            // The post goes quiet for a while.
            const int ms = 2000 + int(FRandom.bounded(13000));
            Post(post, [](TSimWashPost& APost) { APost.Silent = true; });
            FSilentUntil.insert(post, now + ms);
            FBusyUntil.insert(post, now + ms);
            ++FCounters.Silences;
            return false;
        }
        if (pick < 30) {
            // Cash put in at the post: its receipt goes to the station. The
            // station fetches one receipt per post every 20 s, a customer's
            // session takes minutes: a post holds at most two receipts.
            const int amount = 10 * (1 + int(FRandom.bounded(20)));
            Post(post, [&](TSimWashPost& APost) {
                // The cash goes in even when two receipts already wait and none is added. The
                // receipts check is not upset by this, as it compares the ledger with acknowledged
                // receipts and not with the cash put in.
                APost.InsertMoney(amount);
                if (APost.Receipts.size() < 2) {
                    APost.AddReceipt(quint16(amount));
                }
            });
            FBusyUntil.insert(post, now + 300);
            return false;
        }
        if (pick < 40) {
            // The customer washes: money leaves the post.
            const int amount = 10 * (1 + int(FRandom.bounded(10)));
            Post(post,
                 [&](TSimWashPost& APost) { APost.Summa = qMax<qint64>(0, APost.Summa - amount); });
            FBusyUntil.insert(post, now + 300);
            return false;
        }
        if (pick < 45) {
            // The operator tops a customer's card up at the desk, while the
            // customers pay with their cards at the posts.
            const quint32 card = kFirstCard + quint32(FRandom.bounded(qMax(1, FCardStart.size())));
            const int amount = 10 * (1 + int(FRandom.bounded(50)));
            FStation.Send(QStringLiteral("topup %1 %2").arg(card).arg(amount));
            // A refusal is a permitted outcome: it is counted for the summary, and the books are
            // judged by what was really booked.
            if (!FStation.WaitLine("topup", 5000).value_or("").endsWith("ok")) {
                ++FCounters.Refused;
            }
            return false;
        }
        // From here on the steps move money between station and post, so they begin only where
        // both agree and nothing is pending. Otherwise the operation is uncounted and the post
        // left alone for 500 ms, which keeps the operation count to steps really played.
        if (!Settled(post)) {
            --FCounters.Operations;
            FBusyUntil.insert(post, now + 500);
            return false;
        }
        if (pick < 70) {
            // A card at the reader: pays an empty post, takes back a full one.
            const quint32 card = kFirstCard + quint32(FRandom.bounded(qMax(1, FCardStart.size())));
            Post(post, [&](TSimWashPost& APost) { APost.PresentCard(card); });
            // The card must lie on the reader for a while, so that the station can find it there.
            // The time is shorter than the busy time set below, so the card is due for removal
            // before this post's next step.
            FCardTakenAt.insert(post, now + 1500);
            FBusyUntil.insert(post, now + 2500);
            return true;
        }
        if (pick < 88) {
            const int amount = 10 * (1 + int(FRandom.bounded(30)));
            FStation.Send(QStringLiteral("credit %1 %2").arg(post).arg(amount));
            if (!FStation.WaitLine("credit", 5000).value_or("").endsWith("ok")) {
                ++FCounters.Refused;
            }
            FBusyUntil.insert(post, now + 1000);
            return true;
        }
        // Pays out the post's whole sum, read afresh from the simulator after the settled test.
        FStation.Send(QStringLiteral("payout %1 %2").arg(post).arg(SimSumma(post)));
        if (!FStation.WaitLine("payout", 5000).value_or("").endsWith("ok")) {
            ++FCounters.Refused;
        }
        FBusyUntil.insert(post, now + 1000);
        return true;
    }

    // One customer or operator step at exchange terminal `ATerminal`
    // (device number `ADevice` of the harness).
    bool TerminalStep(int ATerminal, int ADevice) {
        // ATerminal picks the terminal in the simulator and in the orders, while ADevice is the
        // key of the time maps. Mixing them up would block or release another device.
        const qint64 now = FClock.elapsed();
        const int pick = int(FRandom.bounded(100));
        ++FCounters.Operations;
        if (pick < 5) {
            // The generator gives 0 to 12999 here, so a silence lasts from 2000 to 14999 ms.
            const int ms = 2000 + int(FRandom.bounded(13000));
            Terminal(ATerminal, [](TSimExchange& ATerminal) { ATerminal.Silent = true; });
            FSilentUntil.insert(ADevice, now + ms);
            FBusyUntil.insert(ADevice, now + ms);
            ++FCounters.Silences;
            return false;
        }
        if (pick < 40) {
            // A customer puts cash in and waits with it for a card.
            const int amount = 10 * (1 + int(FRandom.bounded(20)));
            Terminal(ATerminal, [&](TSimExchange& ATerminal) {
                ATerminal.InsertMoney(amount);
                ATerminal.StateCode = 0;
            });
            FBusyUntil.insert(ADevice, now + 300);
            return false;
        }
        // As at a wash post, cash may be put in at any free moment, but an order for the
        // terminal's sum waits until the station knows that sum.
        if (!TerminalSettled(ATerminal)) {
            --FCounters.Operations;
            FBusyUntil.insert(ADevice, now + 500);
            return false;
        }
        const qint64 summa = TerminalSumma(ATerminal);
        const QString index = QString::number(ATerminal);
        // Draws from 75 up hand the sum over, if there is one. Below that, 40 to 59 credit the
        // terminal and 60 to 74 pay it out. An empty terminal is credited whatever the draw, since
        // it has nothing to give.
        if (pick >= 75 && summa > 0) {
            // The customer's sum goes to a wash post or a vacuum post: asked
            // for at the terminal or handed over by the operator at the desk.
            const int target = int(FRandom.bounded(FPosts + FVacuums));
            if (pick < 88) {
                Terminal(ATerminal, [&](TSimExchange& ATerminal) {
                    ATerminal.RequestPost(quint8(target + 1));
                });
            } else {
                // The desk order counts vacuum posts from 20. With 8 wash posts, target 3 stays 3
                // and target 9, the second vacuum post, becomes 21. A request at the terminal uses
                // the target plus one instead.
                const int index = target < FPosts ? target : 20 + target - FPosts;
                FStation.Send(QStringLiteral("thandover %1 %2").arg(ATerminal).arg(index));
                if (!FStation.WaitLine("thandover", 5000).value_or("").endsWith("ok")) {
                    ++FCounters.Refused;
                }
            }
            // Counts what was asked for, refused orders included; the sums really handed over are
            // found in the ledger.
            ++FCounters.HandOvers;
            FBusyUntil.insert(ADevice, now + 1000);
            return true;
        }
        if (pick < 60 || summa == 0) {
            const int amount = 10 * (1 + int(FRandom.bounded(30)));
            FStation.Send(QStringLiteral("tcredit %1 %2").arg(index).arg(amount));
            if (!FStation.WaitLine("tcredit", 5000).value_or("").endsWith("ok")) {
                ++FCounters.Refused;
            }
        } else {
            FStation.Send(QStringLiteral("tpayout %1 %2").arg(index).arg(summa));
            if (!FStation.WaitLine("tpayout", 5000).value_or("").endsWith("ok")) {
                ++FCounters.Refused;
            }
        }
        FBusyUntil.insert(ADevice, now + 1000);
        return true;
    }

    // One customer or operator step at vacuum post `AVacuum` (device number
    // `ADevice` of the harness).
    bool VacuumStep(int AVacuum, int ADevice) {
        // Of 100 draws 5 are silence, 25 coins, 10 use of the post, 25 a card and 20 a credit. The
        // last 15 are a pay-out, or a credit when the post is empty.
        const qint64 now = FClock.elapsed();
        const int pick = int(FRandom.bounded(100));
        ++FCounters.Operations;
        if (pick < 5) {
            const int ms = 2000 + int(FRandom.bounded(13000));
            Vacuum(AVacuum, [](TSimDustPost& ADust) { ADust.Silent = true; });
            FSilentUntil.insert(ADevice, now + ms);
            FBusyUntil.insert(ADevice, now + ms);
            ++FCounters.Silences;
            return false;
        }
        // The customer waits while the operator's or a card's money is on
        // its way: a vacuum post keeps no count of returns, and a lost
        // return is told from the post's sum alone, which the customer's
        // coins or use would blur.
        if (pick < 40 && VacuumMoneyInFlight(AVacuum)) {
            --FCounters.Operations;
            FBusyUntil.insert(ADevice, now + 500);
            return false;
        }
        if (pick < 30) {
            // Coins put in at the post.
            const int amount = 10 * (1 + int(FRandom.bounded(20)));
            Vacuum(AVacuum, [&](TSimDustPost& ADust) { ADust.InsertMoney(amount); });
            FBusyUntil.insert(ADevice, now + 300);
            return false;
        }
        if (pick < 40) {
            // The customer vacuums: money leaves the post.
            const int amount = 10 * (1 + int(FRandom.bounded(10)));
            Vacuum(AVacuum, [&](TSimDustPost& ADust) {
                ADust.Summa = qMax<qint64>(0, ADust.Summa - amount);
            });
            FBusyUntil.insert(ADevice, now + 300);
            return false;
        }
        // Draws from 40 up start a card handling or an operator's order and need full agreement.
        // The coins and use above needed only that no money was in flight.
        if (!VacuumSettled(AVacuum)) {
            --FCounters.Operations;
            FBusyUntil.insert(ADevice, now + 500);
            return false;
        }
        const QString index = QString::number(AVacuum);
        if (pick < 65) {
            // A card at the post's reader: pays an empty post, takes back
            // the rest of a full one in pause.
            const quint32 card = kFirstCard + quint32(FRandom.bounded(qMax(1, FCardStart.size())));
            Vacuum(AVacuum, [&](TSimDustPost& ADust) { ADust.PresentCard(card); });
            FCardTakenAt.insert(ADevice, now + 1500);
            FBusyUntil.insert(ADevice, now + 2500);
            return true;
        }
        const qint64 summa = VacuumSumma(AVacuum);
        if (pick < 85 || summa == 0) {
            const int amount = 10 * (1 + int(FRandom.bounded(30)));
            FStation.Send(QStringLiteral("dcredit %1 %2").arg(index).arg(amount));
            if (!FStation.WaitLine("dcredit", 5000).value_or("").endsWith("ok")) {
                ++FCounters.Refused;
            }
        } else {
            FStation.Send(QStringLiteral("dpayout %1 %2").arg(index).arg(summa));
            if (!FStation.WaitLine("dpayout", 5000).value_or("").endsWith("ok")) {
                ++FCounters.Refused;
            }
        }
        FBusyUntil.insert(ADevice, now + 1000);
        return true;
    }

    // Ends silences and takes cards off the readers whose time has come.
    void Release(int ADevice) {
        const qint64 now = FClock.elapsed();
        // The entry is removed once it is served, so a later call does not touch the device again
        // until a step sets a new time.
        if (FSilentUntil.contains(ADevice) && FSilentUntil.value(ADevice) <= now) {
            if (ADevice >= FPosts + FTerminals) {
                Vacuum(ADevice - FPosts - FTerminals,
                       [](TSimDustPost& ADust) { ADust.Silent = false; });
            } else if (ADevice >= FPosts) {
                Terminal(ADevice - FPosts,
                         [](TSimExchange& ATerminal) { ATerminal.Silent = false; });
            } else {
                Post(ADevice, [](TSimWashPost& APost) { APost.Silent = false; });
            }
            FSilentUntil.remove(ADevice);
        }
        // Terminals have no entry in this map. The branch below knows vacuum posts and wash posts
        // only, and would address a terminal's number as a wash post.
        if (FCardTakenAt.contains(ADevice) && FCardTakenAt.value(ADevice) <= now) {
            if (ADevice >= FPosts + FTerminals) {
                Vacuum(ADevice - FPosts - FTerminals, [](TSimDustPost& ADust) {
                    ADust.CardPresent = false;
                    ADust.CardNumber = 0;
                });
            } else {
                Post(ADevice, [](TSimWashPost& APost) {
                    APost.CardPresent = false;
                    APost.CardNumber = 0;
                });
            }
            FCardTakenAt.remove(ADevice);
        }
    }
    void ReleaseAll() {
        for (int device = 0; device < FPosts + FTerminals + FVacuums; ++device) {
            // A time of 0 lies in the past of the harness clock, so Release finds it due at once.
            // Devices that are not silent are simply set to not silent again.
            FSilentUntil.insert(device, 0);
            // Leaves the terminals out, because Release would treat their card entry as a wash
            // post's.
            if (device < FPosts || device >= FPosts + FTerminals) {
                FCardTakenAt.insert(device, 0);
            }
            Release(device);
        }
    }

    // Waits until every post is settled and its receipts are fetched. The
    // station takes one receipt per post every 20 s, so the wait starts anew
    // whenever a receipt was fetched; it ends after `ATimeoutMs` without any.
    // On a time-out `AUnsettled` tells what the station and the posts still
    // disagree on.
    bool Quiesce(int ATimeoutMs, QString* AUnsettled) {
        QElapsedTimer timer;
        timer.start();
        // Marks the first pass, which has no earlier count to compare with and so must not restart
        // the timer.
        int receiptsBefore = -1;
        while (true) {
            QStringList unsettled;
            int receiptsWaiting = 0;
            for (int post = 0; post < FPosts; ++post) {
                int receipts = 0;
                Post(post, [&](TSimWashPost& APost) { receipts = int(APost.Receipts.size()); });
                receiptsWaiting += receipts;
                if (receipts > 0 || !Settled(post)) {
                    // Asked anew for the message, so these figures may be newer than those that
                    // failed the test and may even show agreement by now.
                    const auto view = View(post);
                    unsettled.append(
                        QStringLiteral("post %1: station %2 (state %3, transaction %4, return %5, "
                                       "money in flight %6), post %7, receipts waiting %8")
                            .arg(post + 1)
                            .arg(view ? view->Summa : -1)
                            .arg(view ? view->State : -1)
                            .arg(view ? view->Transaction : -1)
                            .arg(view && view->WaitingReturn ? 1 : 0)
                            .arg(view && view->MoneyInFlight ? 1 : 0)
                            .arg(SimSumma(post))
                            .arg(receipts));
                }
            }
            for (int terminal = 0; terminal < FTerminals; ++terminal) {
                if (!TerminalSettled(terminal)) {
                    unsettled.append(QStringLiteral("terminal %1: holds %2")
                                         .arg(terminal + 1)
                                         .arg(TerminalSumma(terminal)));
                }
            }
            for (int vacuum = 0; vacuum < FVacuums; ++vacuum) {
                QString view;
                if (!VacuumSettled(vacuum, &view)) {
                    unsettled.append(QStringLiteral("vacuum %1: station \"%2\", post %3")
                                         .arg(vacuum + 1)
                                         .arg(view)
                                         .arg(VacuumSumma(vacuum)));
                }
            }
            if (unsettled.isEmpty()) {
                return true;
            }
            // Only a falling number of receipts buys more time. If it goes from 5 to 4 the full
            // time-out starts again; a terminal or vacuum post that stays unsettled does not
            // prolong the wait.
            if (receiptsBefore >= 0 && receiptsWaiting < receiptsBefore) {
                timer.restart();
            }
            receiptsBefore = receiptsWaiting;
            // Tested after a complete pass over the devices, so at least one pass is made even
            // with a time-out of zero. AUnsettled is written without a null test and must point to
            // a string.
            if (timer.elapsed() >= ATimeoutMs) {
                *AUnsettled = unsettled.join("; ");
                return false;
            }
            QThread::msleep(500);
        }
    }

    // The pause is 0 to 399 ms, so the kill can strike at different points of the money's way. The
    // simulated devices live in this process and keep their sums and totals, while the station
    // must find its way back from its data folder.
    int Kill(bool AInFlight) {
        if (AInFlight) {
            // Let the command reach the bus, then die in the middle of it.
            QThread::msleep(FRandom.bounded(400));
        }
        FStation.Kill();
        ++FCounters.Kills;
        return FCounters.Kills;
    }

    TCounters& Counters() { return FCounters; }
    const QMap<quint32, int>& CardStart() const { return FCardStart; }
    int Posts() const { return FPosts; }
    int Terminals() const { return FTerminals; }
    int Vacuums() const { return FVacuums; }

private:
    int FPosts;
    int FTerminals;
    int FVacuums;
    QRandomGenerator FRandom;
    TStationProcess& FStation;
    // Started with the object, because elapsed() has no defined value on a timer that was not
    // started. The three time maps below hold milliseconds of this clock, keyed by the harness's
    // device number.
    QElapsedTimer FClock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    QMap<int, qint64> FBusyUntil;
    QMap<int, qint64> FSilentUntil;
    QMap<int, qint64> FCardTakenAt;
    QMap<quint32, int> FCardStart;
    TCounters FCounters;
};

// One booking of the station. Device is the wash post's index from 0, or 100 or 200 plus the index
// of a terminal or vacuum post.
struct TLedgerRow {
    int Id = 0;
    int Device = 0;
    int Operation = 0;
    qint64 Summa = 0;
    QString Card;
};

// Prints the verdicts as they fall and counts them. The counts run on over the collections and the
// final check, so one failure during the run decides the exit code of the whole program.
class TChecks {
public:
    // Put before the names of the checks that follow (empty: none).
    void SetPrefix(const QString& APrefix) { FPrefix = APrefix; }
    void Check(bool AOk, const QString& AWhat, const QString& AFigures) {
        Say(QString(AOk ? "PASS " : "FAIL ") + FPrefix + AWhat + ": " + AFigures);
        ++(AOk ? FPassed : FFailed);
    }
    // For two figures that must be the same. A difference counts as a failure and also as a
    // discrepancy, which keeps figures that disagree apart from other failures such as a restart
    // that needed a second attempt.
    void Equal(const QString& AWhat, const QString& ALeft, qint64 ALeftValue, const QString& ARight,
               qint64 ARightValue) {
        Check(
            ALeftValue == ARightValue, AWhat,
            QStringLiteral("%1 %2, %3 %4").arg(ALeft).arg(ALeftValue).arg(ARight).arg(ARightValue));
        FDiscrepancies += ALeftValue != ARightValue ? 1 : 0;
    }
    int Passed() const { return FPassed; }
    int Failed() const { return FFailed; }
    int Discrepancies() const { return FDiscrepancies; }

private:
    QString FPrefix;
    int FPassed = 0;
    int FFailed = 0;
    int FDiscrepancies = 0;
};

// Adds up the ledger rows of each device and compares them with the totals the simulated device
// kept itself. Those totals run from the start of the program and survive the kills, so the ledger
// must be the complete one and not just the part since the last collection. It should be called
// when the devices are settled, or money under way shows up as a difference.
void CheckBooks(THarness& AHarness, const QStringList& ALedger, const QStringList& ACards,
                TChecks& AChecks) {
    QList<TLedgerRow> rows;
    for (const QString& line : ALedger) {
        const QStringList w = line.split(' ');
        // Lines of another shape are passed over. Of a row, words 1, 2, 3, 5 and 6 are used, in
        // the order of the fields of TLedgerRow; word 4 is skipped.
        if (w.size() >= 7 && w[0] == "row") {
            rows.append({w[1].toInt(), w[2].toInt(), w[3].toInt(), w[5].toLongLong(), w[6]});
        }
    }
    QSet<int> ids;
    for (const TLedgerRow& row : rows) {
        ids.insert(row.Id);
    }
    // A repeated id makes the set smaller than the list: ids 1, 2, 2, 3 give 4 rows against 3
    // distinct ids.
    AChecks.Equal("ledger rows are distinct", "rows", rows.size(), "distinct ids", ids.size());
    for (int post = 0; post < AHarness.Posts(); ++post) {
        qint64 credited = 0;
        qint64 creditRows = 0;
        qint64 toCards = 0;
        qint64 cash = 0;
        qint64 receipts = 0;
        for (const TLedgerRow& row : rows) {
            if (row.Device != post) {
                continue;
            }
            // Credits: the operator's cash, card payments and terminals'
            // hand-overs.
            if (row.Operation == 1 || row.Operation == 2 || row.Operation == kHandOverOperation) {
                credited += row.Summa;
                // Counted beside the sum, because a sum alone can hide an error: a credit of 100
                // booked as two rows of 50 gives the right sum but one row too many.
                ++creditRows;
            } else if (row.Operation == 3) {
                toCards += row.Summa;
            } else if (row.Operation == 4) {
                cash += row.Summa;
            } else if (row.Operation == 9) {
                receipts += row.Summa;
            }
        }
        qint64 taken = 0;
        qint64 takenCount = 0;
        qint64 returnedToCard = 0;
        qint64 returnedCash = 0;
        qint64 acked = 0;
        AHarness.Post(post, [&](TSimWashPost& APost) {
            taken = APost.TakenTotal;
            takenCount = APost.Credits;
            returnedToCard = APost.ReturnedToCard;
            returnedCash = APost.ReturnedCash;
            acked = APost.ReceiptsAcked;
        });
        const QString name = QStringLiteral("post %1 ").arg(post + 1);
        // TakeAmount adds to these totals once per new control number, so a command the station
        // had to repeat counts once here and must appear once in the ledger.
        AChecks.Equal(name + "money credited", "ledger", credited, "post took", taken);
        AChecks.Equal(name + "credits booked once", "ledger rows", creditRows, "post credits",
                      takenCount);
        AChecks.Equal(name + "returns to cards", "ledger", toCards, "post gave", returnedToCard);
        AChecks.Equal(name + "cash pay-outs", "ledger", cash, "post gave", returnedCash);
        // The post adds a receipt to this total only on the station's acknowledgement, when it
        // also leaves the queue. A receipt booked but not yet acknowledged would differ here,
        // which is why Quiesce waits for empty queues.
        AChecks.Equal(name + "receipts", "ledger", receipts, "post was acknowledged", acked);
    }
    qint64 terminalsPaidOut = 0;
    qint64 terminalsGave = 0;
    for (int terminal = 0; terminal < AHarness.Terminals(); ++terminal) {
        qint64 credited = 0;
        qint64 creditRows = 0;
        qint64 paidOut = 0;
        for (const TLedgerRow& row : rows) {
            if (row.Device != kFirstTerminalLedgerId + terminal) {
                continue;
            }
            if (row.Operation == 1) {
                credited += row.Summa;
                ++creditRows;
            } else if (row.Operation == 4) {
                paidOut += row.Summa;
            }
        }
        qint64 taken = 0;
        qint64 takenCount = 0;
        qint64 returned = 0;
        AHarness.Terminal(terminal, [&](TSimExchange& ATerminal) {
            taken = ATerminal.TakenTotal;
            takenCount = ATerminal.Credits;
            returned = ATerminal.ReturnedTotal;
        });
        const QString name = QStringLiteral("terminal %1 ").arg(terminal + 1);
        AChecks.Equal(name + "money credited", "ledger", credited, "terminal took", taken);
        AChecks.Equal(name + "credits booked once", "ledger rows", creditRows, "terminal credits",
                      takenCount);
        // Gathered over the terminals instead of compared one by one, because a hand-over row
        // names the device that took the money and not the terminal that gave it.
        terminalsPaidOut += paidOut;
        terminalsGave += returned;
    }
    // A terminal gives its sum up for a pay-out and for a hand-over alike;
    // the hand-over is booked at the post that took it.
    qint64 handedOver = 0;
    for (const TLedgerRow& row : rows) {
        handedOver += row.Operation == kHandOverOperation ? row.Summa : 0;
    }
    // If the terminals gave up 300 in total, 100 paid out in cash and 200 handed to posts, the
    // ledger must show 100 under the terminals and 200 as hand-over rows elsewhere.
    AChecks.Equal("terminals' pay-outs (" + QString::number(terminalsPaidOut) +
                      ") and hand-overs (" + QString::number(handedOver) + ")",
                  "ledger", terminalsPaidOut + handedOver, "terminals gave", terminalsGave);
    for (int vacuum = 0; vacuum < AHarness.Vacuums(); ++vacuum) {
        qint64 cash = 0;
        qint64 cardDebits = 0;
        qint64 creditRows = 0;
        qint64 toCards = 0;
        qint64 paidOut = 0;
        for (const TLedgerRow& row : rows) {
            if (row.Device != kFirstDustLedgerId + vacuum) {
                continue;
            }
            // Only operation 2 goes to the card debits. The operator's cash and the hand-overs
            // share the other sum, while the row count covers the three of them.
            if (row.Operation == 1 || row.Operation == 2 || row.Operation == kHandOverOperation) {
                (row.Operation == 2 ? cardDebits : cash) += row.Summa;
                ++creditRows;
            } else if (row.Operation == 3) {
                toCards += row.Summa;
            } else if (row.Operation == 4) {
                paidOut += row.Summa;
            }
        }
        qint64 taken = 0;
        qint64 takenCount = 0;
        qint64 returnedToCard = 0;
        qint64 returnedCash = 0;
        AHarness.Vacuum(vacuum, [&](TSimDustPost& ADust) {
            taken = ADust.TakenTotal;
            takenCount = ADust.Credits;
            returnedToCard = ADust.ReturnedToCard;
            returnedCash = ADust.ReturnedCash;
        });
        const QString name = QStringLiteral("vacuum %1 ").arg(vacuum + 1);
        // The post cannot tell the operator's cash from a card's amount: both
        // are amount commands, checked together and by their number.
        AChecks.Equal(name + "money credited (cash " + QString::number(cash) + ", cards " +
                          QString::number(cardDebits) + ")",
                      "ledger", cash + cardDebits, "post took", taken);
        AChecks.Equal(name + "credits booked once", "ledger rows", creditRows, "post credits",
                      takenCount);
        AChecks.Equal(name + "returns to cards", "ledger", toCards, "post gave", returnedToCard);
        AChecks.Equal(name + "cash pay-outs", "ledger", paidOut, "post gave", returnedCash);
    }
    QMap<quint32, qint64> balances;
    for (const QString& line : ACards) {
        const QStringList w = line.split(' ');
        if (w.size() >= 3 && w[0] == "card") {
            balances.insert(w[1].toUInt(), w[2].toLongLong());
        }
    }
    for (auto card = AHarness.CardStart().begin(); card != AHarness.CardStart().end(); ++card) {
        qint64 debits = 0;
        qint64 credits = 0;
        for (const TLedgerRow& row : rows) {
            // Compared as text, as the ledger prints it, so a row that carries no card number
            // simply does not match.
            if (row.Card != QString::number(card.key())) {
                continue;
            }
            debits += row.Operation == 2 ? row.Summa : 0;
            // Returns from the posts and top-ups at the desk.
            credits += row.Operation == 3 || row.Operation == 6 ? row.Summa : 0;
        }
        // From 20000, with 150 paid at posts, 40 returned and 500 topped up, 20390 must remain. A
        // card missing from the station's list stands as -1, so it does not pass for an empty one.
        AChecks.Equal(QStringLiteral("card %1 balance").arg(card.key()), "start - debits + credits",
                      card.value() - debits + credits, "end", balances.value(card.key(), -1));
    }
}

// Runs the script of the source tree with its error output merged in, so that the message shown on
// failure holds whatever the script printed.
bool CreateDatabase(const QString& ASourceDir, const QString& APath) {
    QProcess create;
    create.setProcessChannelMode(QProcess::MergedChannels);
    create.start(ASourceDir + "/scripts/create-database", {APath});
    if (!create.waitForFinished(120000) || create.exitCode() != 0) {
        Say("cannot create the database: " + QString::fromLocal8Bit(create.readAll()));
        return false;
    }
    return true;
}

// gfix -v -full: true when the database has no errors.
bool ValidateDatabase(const QString& APath, QString* AOutput) {
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start("gfix", {"-v", "-full", "-user", "SYSDBA", APath});
    // Also taken when gfix could not be started at all, for example because it is not installed.
    if (!gfix.waitForFinished(120000)) {
        *AOutput = "gfix did not finish";
        return false;
    }
    *AOutput = QString::fromLocal8Bit(gfix.readAll()).trimmed();
    if (gfix.exitStatus() != QProcess::NormalExit || gfix.exitCode() != 0) {
        *AOutput = QStringLiteral("exit code %1 %2").arg(gfix.exitCode()).arg(*AOutput);
    }
    // A normal exit is not enough: printed text counts as a finding too, so the output must be
    // empty for the database to pass.
    return gfix.exitStatus() == QProcess::NormalExit && gfix.exitCode() == 0 && AOutput->isEmpty();
}

} // namespace

// A cash collection with the customers away: the station must collect what
// the devices' counters held and cleared, and the books must agree as they
// do at the end of the run.
void Collect(THarness& AHarness, TStationProcess& AStation, TChecks& AChecks, int ANumber) {
    // No steps are played until this function returns, so sums stay still apart from what the
    // station does. Silences must end first, since a silent device could not settle. The random
    // bus faults set by main stay on during the collection.
    AHarness.ReleaseAll();
    AChecks.SetPrefix(QStringLiteral("collection %1: ").arg(ANumber));
    QString unsettled;
    const bool settled = AHarness.Quiesce(60000, &unsettled);
    AChecks.Check(settled, "every device settled",
                  settled ? "station and devices agree" : unsettled);
    // Must be read before the order goes out, as the collection empties these counters.
    const qint64 before = AHarness.HeldForCollection();
    AStation.Send("collect");
    const QStringList words = AStation.WaitLine("collect ", 60000).value_or("").split(' ');
    const bool ok = words.size() >= 4 && words[1] == "ok";
    // The expected answer is "collect ok", the sum and the number of devices not cleared. The last
    // word is read only when ok holds, which guarantees that it exists.
    AChecks.Check(ok && words[3] == "0", "every device cleared its counters",
                  ok ? words[3] + " not cleared" : "the collection failed");
    if (ok) {
        // Compares with what left the counters, not with what was in them: of 1200 held, a post
        // that keeps its 300 leaves 900 cleared, and the station must report 900.
        AChecks.Equal("collected", "station", words[2].toLongLong(), "counters cleared",
                      before - AHarness.HeldForCollection());
    }
    const auto ledger = AStation.Listing("ledger");
    const auto cards = AStation.Listing("cards");
    AChecks.Check(ledger.has_value() && cards.has_value(), "books readable",
                  QStringLiteral("%1 ledger rows").arg(ledger ? ledger->size() : 0));
    if (ledger && cards) {
        CheckBooks(AHarness, *ledger, *cards, AChecks);
    }
    // Without this the checks at the end of the run would carry the name of the last collection.
    AChecks.SetPrefix({});
}

// Prepares the folder and the database, then the bus with its devices, then the station, because
// each needs the one before. It returns 0 when the checks passed, 1 when one failed, and 2 when
// the run could not be set up or the station did not come back.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Money soak and crash harness");
    parser.addHelpOption();
    parser.addOptions({
        {"station", "The station core program (soak_station).", "path"},
        {"source", "The source tree (for scripts/create-database).", "path"},
        {"work", "Working folder (made empty first).", "path"},
        {"posts", "Wash posts.", "count", "8"},
        {"terminals", "Exchange terminals.", "count", "2"},
        {"vacuums", "Vacuum posts.", "count", "2"},
        {"cards", "Customer cards.", "count", "6"},
        {"ops", "Customer and operator operations.", "count", "300"},
        {"kills", "kill -9 of the station during the run.", "count", "3"},
        {"collections", "Cash collections during the run, each checked.", "count", "1"},
        {"seed", "Random seed.", "number", "1"},
        {"drop", "Per mille of replies dropped.", "n", "50"},
        {"corrupt", "Per mille of replies with a changed byte.", "n", "10"},
        {"split", "Per mille of replies sent in two pieces.", "n", "30"},
        {"delay", "Per mille of replies delayed.", "n", "30"},
        {"logs", "The station writes its text logs."},
    });
    parser.process(app);
    // These limits keep the address ranges apart. At the maximum the posts use 1 to 29, the
    // terminals 30 to 34 and the vacuum posts 35 to 55. At least one wash post is needed; the
    // other kinds may be absent.
    const int posts = qBound(1, parser.value("posts").toInt(), 29);
    const int terminals = qBound(0, parser.value("terminals").toInt(), 5);
    const int vacuums = qBound(0, parser.value("vacuums").toInt(), 21);
    // At least 1, because the kill and collection points are drawn below this number and the
    // generator needs a positive bound.
    const int ops = qMax(1, parser.value("ops").toInt());
    const int kills = qMax(0, parser.value("kills").toInt());
    const int collections = qMax(0, parser.value("collections").toInt());
    const quint32 seed = parser.value("seed").toUInt();

    const QString work = QDir(parser.value("work")).absolutePath();
    // Deletes the folder with everything in it. The simulated devices start with fresh totals, so
    // a ledger left from an earlier run could not agree with them.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const QString database = work + "/database.fdb";
    if (!CreateDatabase(parser.value("source"), database)) {
        return 2;
    }

    QStringList arguments{"--data-dir",  work,
                          "--posts",     QString::number(posts),
                          "--terminals", QString::number(terminals),
                          "--vacuums",   QString::number(vacuums)};
    if (parser.isSet("logs")) {
        arguments << "--logs";
    }
    // Declared before the harness, which keeps a reference to it and must therefore go first. Its
    // destructor also ends the station process on the early returns below.
    TStationProcess station(parser.value("station"), {});
    THarness harness(posts, terminals, vacuums, seed, station);
    QString error;
    if (!harness.Sim.Open({}, 57600, &error)) {
        Say("no pseudo-terminal: " + error);
        return 2;
    }
    for (int post = 0; post < posts; ++post) {
        harness.Sim.AddDevice(std::make_unique<TSimWashPost>(quint8(post + 1), 80));
    }
    for (int terminal = 0; terminal < terminals; ++terminal) {
        harness.Sim.AddDevice(
            std::make_unique<TSimExchange>(quint8(kFirstTerminalAddr + terminal), 80));
    }
    for (int vacuum = 0; vacuum < vacuums; ++vacuum) {
        harness.Sim.AddDevice(
            std::make_unique<TSimDustPost>(quint8(kFirstDustAddr + vacuum), true, false));
    }
    // The devices are on the bus before the station starts, since the station waits for the posts
    // to answer before it takes orders.
    harness.Sim.Start();
    arguments << "--port" << harness.Sim.StationPath();
    station.SetArguments(arguments);
    if (!station.Start(60000)) {
        Say("the station did not start");
        return 2;
    }
    // Done before the faults are switched on, so the first start and the cards come through an
    // undisturbed bus. Later restarts have to manage with the faults.
    harness.AddCards(qMax(1, parser.value("cards").toInt()));
    devsim::TRandomFaults faults;
    faults.DropPerMille = parser.value("drop").toInt();
    faults.CorruptPerMille = parser.value("corrupt").toInt();
    faults.SplitPerMille = parser.value("split").toInt();
    faults.DelayPerMille = parser.value("delay").toInt();
    faults.Seed = seed;
    harness.Sim.SetRandomFaults(faults);

    // A generator of its own, so the places of kills and collections depend only on the seed and
    // the options, not on how many numbers the steps use. The changed seed keeps it from repeating
    // the harness's sequence.
    QRandomGenerator random(seed ^ 0x5EED);
    // The kills fall at random operations, each right after money went in flight.
    QList<int> killAt;
    for (int i = 0; i < kills; ++i) {
        killAt.append(int(random.bounded(ops)));
    }
    // Sorted because the loop looks at the first entry alone. Equal entries are allowed and are
    // served in separate turns of the loop.
    std::sort(killAt.begin(), killAt.end());
    QList<int> collectAt;
    for (int i = 0; i < collections; ++i) {
        collectAt.append(int(random.bounded(ops)));
    }
    std::sort(collectAt.begin(), collectAt.end());
    TChecks checks;
    int failedRestarts = 0;
    while (harness.Counters().Operations < ops) {
        if (!collectAt.isEmpty() && harness.Counters().Operations >= collectAt.first()) {
            collectAt.removeFirst();
            // The entry is already removed here, so the numbers start at 1: of 3 collections, 2
            // are left at the first one, and 3 - 2 gives 1.
            Collect(harness, station, checks, collections - int(collectAt.size()));
        }
        const bool inFlight = harness.Step();
        // The drawn number is the earliest moment: the kill waits for the next step that reports
        // money in flight. If the operations run out before such a step, the kill does not happen,
        // and the summary shows the number really made.
        if (!killAt.isEmpty() && harness.Counters().Operations >= killAt.first() && inFlight) {
            killAt.removeFirst();
            harness.Kill(true);
            // The station waits for every post to answer before it takes
            // orders: silences end now.
            harness.ReleaseAll();
            if (!station.Start(60000)) {
                // One failed start does not stop the run, but it makes the "restarts" check fail
                // at the end. A second failure in a row ends the program.
                ++failedRestarts;
                if (!station.Start(60000)) {
                    Say("the station did not start again");
                    return 2;
                }
            }
        }
        QThread::msleep(20);
    }
    // The last comparison is made on a quiet bus, so that a disagreement cannot be put down to
    // replies still being dropped.
    harness.Sim.SetRandomFaults({});
    const devsim::TFaultCounts injected = harness.Sim.FaultCounts();
    harness.ReleaseAll();
    QString unsettled;
    const bool settled = harness.Quiesce(60000, &unsettled);
    checks.Check(settled, "every post settled", settled ? "station and posts agree" : unsettled);
    // Both listings come from the running station and so must be fetched before Quit. The
    // simulator's totals can be read later, as the devices stay in memory.
    const auto ledger = station.Listing("ledger");
    const auto cards = station.Listing("cards");
    checks.Check(ledger.has_value() && cards.has_value(), "books readable",
                 QStringLiteral("%1 ledger rows").arg(ledger ? ledger->size() : 0));
    checks.Check(station.Quit(), "station stopped cleanly", "quit");
    harness.Sim.Stop();
    if (ledger && cards) {
        CheckBooks(harness, *ledger, *cards, checks);
    }
    // Validated before its output is shown: the order in which a call's
    // arguments are evaluated is not fixed.
    QString gfixOutput;
    // Run after the station was told to quit, so that the check sees the database as the whole
    // run, kills included, has left it.
    const bool valid = ValidateDatabase(database, &gfixOutput);
    checks.Check(valid, "gfix -v -full", gfixOutput.isEmpty() ? "clean" : gfixOutput.simplified());
    checks.Check(failedRestarts == 0, "restarts",
                 QStringLiteral("%1 needed a second start").arg(failedRestarts));
    const TCounters& c = harness.Counters();
    Say(QStringLiteral("hand-overs asked %1, orders refused %2").arg(c.HandOvers).arg(c.Refused));
    Say(QStringLiteral("%1 passed, %2 failed (operations %3, faults injected %4: dropped %5, "
                       "corrupted %6, split %7, delayed %8, silences %9, kills %10, "
                       "discrepancies %11)")
            .arg(checks.Passed())
            .arg(checks.Failed())
            .arg(c.Operations)
            .arg(injected.Total() + c.Silences)
            .arg(injected.Dropped)
            .arg(injected.Corrupted)
            .arg(injected.Split)
            .arg(injected.Delayed)
            .arg(c.Silences)
            .arg(c.Kills)
            .arg(checks.Discrepancies()));
    // Discrepancies need no test of their own, because Equal has already counted them as failures.
    return checks.Failed() == 0 ? 0 : 1;
}
