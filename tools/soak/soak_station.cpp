// The station without its windows, for the soak harness: the real core
// (frames, link thread, data module, money paths) on a data folder, with the
// operator's orders read line by line from stdin and answered on stdout.
// The harness kills it at will and starts it again on the same folder.
//
// Orders:  credit P A   cash credit of A to post P (zero-based), as the pay button
//          payout P S   pay-out of the rest when the post shows S, as the return button
//          view P       the post's amount, state and running transaction
//          tcredit T S  the operator's cash S to exchange terminal T
//          tpayout T S  pays the terminal's sum S back (refused when it holds other)
//          tview T      the terminal's amount and whether its cash is in flight
//          thandover T I  the desk's hand-over of the terminal's sum to target I
//                       (a wash post's index, or 20 + a vacuum post's)
//          dcredit V A  the operator's cash A to vacuum post V, as its pay button
//          dpayout V S  pays the vacuum post's rest S back, as its return button
//          dview V      the vacuum post's amount, state, transaction and money in flight
//          addcard N S  a customer card with number N and balance S
//          topup N S    the card list's top-up of card N by S
//          collect      a cash collection, as its window's button does it: then
//                       "collect ok C N" (C collected, N devices not cleared)
//                       or "collect failed"
//          ledger       every ledger row, then "end"
//          cards        every card's balance, then "end"
//          quit         stops the station cleanly
#include "data/app_paths.h"
#include "data/card_number.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/data_block_messages.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "station/post_cash.h"
#include "station/station.h"
#include "windows/cards/card_admin.h"
#include "windows/incassa/incassa.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

constexpr int kFirstTerminalAddr = 30;
constexpr int kFirstDustAddr = 35;

class TPrintedMessages : public TDataBlockMessages {
public:
    void ShowDatabaseError(const QString& text) override { Print("dberror " + text); }
    void ShowSystemError(const QString& text) override { Print("syserror " + text); }
    static void Print(const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
};

class TSoakStation {
public:
    TSoakStation(int posts, int terminals, int vacuums) {
        for (int i = 0; i < posts; ++i) {
            auto frame = std::make_unique<TFrameDevice>(i, quint8(i + 1));
            frame->SetDataSink(&FStation.PostDatabase());
            FPosts.append(frame.get());
            FStation.AddFrame(std::move(frame));
        }
        for (int i = 0; i < terminals; ++i) {
            auto frame = std::make_unique<TFrameExtDevice>();
            frame->SetId(i);
            frame->SetDataSink(&FStation.ExchDatabase());
            frame->SetTargets(&FStation.ExchTargets());
            frame->Hooks = FStation.ExchHooks();
            FTerminals.append(frame.get());
            FStation.AddFrame(std::move(frame));
        }
        for (int i = 0; i < vacuums; ++i) {
            auto frame = std::make_unique<TFrameDustDevice>();
            frame->SetId(i);
            frame->SetDataSink(&FStation.DustDatabase());
            FVacuums.append(frame.get());
            FStation.AddFrame(std::move(frame));
        }
    }

    bool Start() {
        FStation.CreateLinkThreads();
        if (!FStation.OpenDatabase(FMessages)) {
            return false;
        }
        FStation.Start();
        QObject::connect(&FReadyTimer, &QTimer::timeout, [this] { CheckReady(); });
        FReadyTimer.start(100);
        return true;
    }

    void Handle(const QString& line) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty()) {
            return;
        }
        const QString& order = words[0];
        TFrameDevice* post = words.size() > 1 ? Post(words[1].toInt()) : nullptr;
        if (order == "credit" && post && words.size() > 2) {
            const int amount = words[2].toInt();
            const QString message =
                TPostCash(FStation.DataBlock(), &FStation.PostMoney().FiscalRegister())
                    .Credit(*post, amount);
            TPrintedMessages::Print("credit " + words[1] +
                                    (message.isEmpty() ? " ok" : " refused"));
        } else if (order == "payout" && post && words.size() > 2) {
            const int rest = std::max(0, post->Summa - post->SummaBonus);
            if (post->Summa != words[2].toInt() || post->State != 5 || rest < 1 ||
                post->TransactionState != 0) {
                TPrintedMessages::Print("payout " + words[1] + " stale");
                return;
            }
            const QString message = TPostCash(FStation.DataBlock()).PayOut(*post, rest);
            TPrintedMessages::Print("payout " + words[1] + " " + QString::number(rest) +
                                    (message.isEmpty() ? " ok" : " refused"));
        } else if (order == "view" && post) {
            std::lock_guard lock(post->Mutex());
            TPrintedMessages::Print(QStringLiteral("view %1 %2 %3 %4 %5 %6")
                                        .arg(words[1])
                                        .arg(post->Summa)
                                        .arg(post->State)
                                        .arg(post->TransactionState)
                                        .arg(post->IsWaitingReturn ? 1 : 0)
                                        .arg(post->MoneyInFlight ? 1 : 0));
        } else if (order == "addcard" && words.size() > 2) {
            TRFIDCard card;
            card.Number = words[1].toUInt();
            card.Summa = words[2].toInt();
            card.IsActive = 1;
            card.UseType = cutClient;
            const int result =
                FStation.DataBlock()->AddRFIDCardDB(card, FormatCardNumber(card.Number, false));
            TPrintedMessages::Print("addcard " + words[1] + (result != 0 ? " ok" : " failed"));
        } else if (order.startsWith('d')) {
            HandleVacuum(order, words);
        } else if (order.startsWith('t') && order != "topup") {
            HandleTerminal(order, words);
        } else if (order == "topup" && words.size() > 2) {
            TPrintedMessages::Print("topup " + words[1] +
                                    (TopUp(words[1], words[2].toInt()) ? " ok" : " failed"));
        } else if (order == "collect") {
            Collect();
        } else if (order == "ledger") {
            PrintLedger();
        } else if (order == "cards") {
            PrintCards();
        } else if (order == "quit") {
            FReadyTimer.stop();
            FStation.Shutdown();
            TPrintedMessages::Print("bye");
            QCoreApplication::quit();
        } else {
            TPrintedMessages::Print("unknown " + line);
        }
    }

private:
    // The collection counts for a few seconds instead of 20 and waits up to
    // 10 s for the devices to clear their counters.
    void Collect() {
        if (!FIncassa) {
            FIncassa = std::make_unique<TIncassa>(FStation);
            FIncassa->SetTimings({3000, 60000, 10000});
            QObject::connect(FIncassa.get(), &TIncassa::CollectionFailed,
                             [](const QString&) { TPrintedMessages::Print("collect failed"); });
            QObject::connect(FIncassa.get(), &TIncassa::CollectionBooked,
                             [this](int) { FCollected = FIncassa->Snapshot().SummaCleared; });
            QObject::connect(
                FIncassa.get(), &TIncassa::ResetsSettled, [this](const QStringList& ANotReset) {
                    TPrintedMessages::Print(
                        QStringLiteral("collect ok %1 %2").arg(FCollected).arg(ANotReset.size()));
                });
        }
        if (!FIncassa->StartCollection()) {
            TPrintedMessages::Print("collect failed");
        }
    }

    TFrameDevice* Post(int index) const {
        return index >= 0 && index < FPosts.size() ? FPosts[index] : nullptr;
    }

    // The operator's cash at a terminal, as its tile's buttons do it.
    void HandleTerminal(const QString& AOrder, const QStringList& AWords) {
        const int index = AWords.size() > 1 ? AWords[1].toInt() : -1;
        TFrameExtDevice* terminal =
            index >= 0 && index < FTerminals.size() ? FTerminals[index] : nullptr;
        if (!terminal) {
            TPrintedMessages::Print("unknown " + AOrder);
            return;
        }
        const QString name = AOrder + " " + AWords[1];
        if (AOrder == "tview") {
            std::lock_guard lock(terminal->Mutex());
            TPrintedMessages::Print(QStringLiteral("%1 %2 %3")
                                        .arg(name)
                                        .arg(terminal->Summa)
                                        .arg(terminal->IsCashInFlight() ? 1 : 0));
        } else if (AOrder == "tcredit" && AWords.size() > 2) {
            const QString message = terminal->PayIn(AWords[2].toInt(), 1);
            TPrintedMessages::Print(name + (message.isEmpty() ? " ok" : " refused"));
        } else if (AOrder == "tpayout" && AWords.size() > 2) {
            if (terminal->ReturnableSumma() != AWords[2].toInt()) {
                TPrintedMessages::Print(name + " stale");
                return;
            }
            const QString message = terminal->ReturnCash();
            TPrintedMessages::Print(name + (message.isEmpty() ? " ok" : " refused"));
        } else if (AOrder == "thandover" && AWords.size() > 2) {
            const QString message =
                terminal->StartHandOver(AWords[2].toInt(), TFrameExtDevice::THandOverOrigin::Desk);
            TPrintedMessages::Print(name + (message.isEmpty() ? " ok" : " refused"));
        } else {
            TPrintedMessages::Print("unknown " + AOrder);
        }
    }

    // The operator's cash at a vacuum post, as its tile's buttons do it.
    void HandleVacuum(const QString& AOrder, const QStringList& AWords) {
        const int index = AWords.size() > 1 ? AWords[1].toInt() : -1;
        TFrameDustDevice* dust = index >= 0 && index < FVacuums.size() ? FVacuums[index] : nullptr;
        if (!dust) {
            TPrintedMessages::Print("unknown " + AOrder);
            return;
        }
        const QString name = AOrder + " " + AWords[1];
        if (AOrder == "dview") {
            std::lock_guard lock(dust->Mutex());
            TPrintedMessages::Print(QStringLiteral("%1 %2 %3 %4 %5")
                                        .arg(name)
                                        .arg(dust->Summa)
                                        .arg(dust->State)
                                        .arg(dust->TransactionState)
                                        .arg(dust->IsMoneyInFlight() ? 1 : 0));
        } else if (AOrder == "dcredit" && AWords.size() > 2) {
            const QString message = dust->PayCash(AWords[2].toInt(), 1);
            TPrintedMessages::Print(name + (message.isEmpty() ? " ok" : " refused"));
        } else if (AOrder == "dpayout" && AWords.size() > 2) {
            const int rest = dust->ReturnableSumma();
            if (rest != AWords[2].toInt() || rest < 1) {
                TPrintedMessages::Print(name + " stale");
                return;
            }
            const QString message = dust->ReturnCash(rest);
            TPrintedMessages::Print(name + (message.isEmpty() ? " ok" : " refused"));
        } else {
            TPrintedMessages::Print("unknown " + AOrder);
        }
    }

    // What the card list does when the operator tops a card up.
    bool TopUp(const QString& ANumber, int AAdd) {
        TRFIDCard card;
        if (AAdd < 1 || FStation.DataBlock()->FindRFIDCardByNumber(ANumber, card) == 0) {
            return false;
        }
        TCardFields fields;
        fields.Number = ANumber;
        fields.Name = card.Name;
        fields.Email = card.Email;
        fields.Phone = card.Phone;
        fields.Summa = card.Summa;
        fields.IsActive = card.IsActive;
        fields.UseType = card.UseType;
        fields.Bonus = card.Bonus;
        return TCardAdmin(*FStation.DataBlock())
            .UpdateCard(card.DB_Id, fields, AAdd, 0, std::nullopt)
            .Done;
    }

    void CheckReady() {
        for (TFrameDevice* post : FPosts) {
            std::lock_guard lock(post->Mutex());
            if (!post->IsOnline()) {
                return;
            }
        }
        for (TFrameExtDevice* terminal : FTerminals) {
            std::lock_guard lock(terminal->Mutex());
            if (!terminal->IsRxVersion) {
                return;
            }
        }
        for (TFrameDustDevice* dust : FVacuums) {
            std::lock_guard lock(dust->Mutex());
            if (!dust->IsOnline()) {
                return;
            }
        }
        FReadyTimer.stop();
        TPrintedMessages::Print("ready");
    }

    void PrintLedger() {
        const auto rows = FStation.DataBlock()->GetLedgerRowsDB(0, 1e6, {}, {});
        if (!rows) {
            TPrintedMessages::Print("error ledger");
            return;
        }
        for (const TLedgerRow& row : *rows) {
            TPrintedMessages::Print(QStringLiteral("row %1 %2 %3 %4 %5 %6")
                                        .arg(row.Id)
                                        .arg(row.DeviceId)
                                        .arg(row.Operation)
                                        .arg(row.PayType)
                                        .arg(row.Summa)
                                        .arg(row.CardNumber.isEmpty() ? "-" : row.CardNumber));
        }
        TPrintedMessages::Print("end");
    }

    void PrintCards() {
        TArrRFIDCard cards;
        if (FStation.DataBlock()->GetAllRFIDCards(cards) < 0) {
            TPrintedMessages::Print("error cards");
            return;
        }
        for (const TRFIDCard& card : cards) {
            TPrintedMessages::Print(QStringLiteral("card %1 %2").arg(card.Number).arg(card.Summa));
        }
        TPrintedMessages::Print("end");
    }

    TPrintedMessages FMessages;
    TStation FStation;
    QList<TFrameDevice*> FPosts;
    QList<TFrameExtDevice*> FTerminals;
    QList<TFrameDustDevice*> FVacuums;
    QTimer FReadyTimer;
    std::unique_ptr<TIncassa> FIncassa;
    qint64 FCollected = 0;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("The station core driven by the soak harness");
    parser.addOptions({
        {"data-dir", "Data folder (database.fdb, logs).", "path"},
        {"port", "Serial port of the bus.", "path"},
        {"posts", "Wash posts at addresses 1..N.", "count", "8"},
        {"terminals", "Exchange terminals at addresses 30..", "count", "0"},
        {"vacuums", "Vacuum posts (new-price variant) at addresses 35..", "count", "0"},
        {"logs", "Write the text logs."},
    });
    parser.process(app);
    const int posts = std::clamp(parser.value("posts").toInt(), 1, kMaxDevicesCount);
    const int terminals = std::clamp(parser.value("terminals").toInt(), 0, kMaxExchangeCount);
    const int vacuums = std::clamp(parser.value("vacuums").toInt(), 0, kMaxDustCount);
    const QString data = QDir(parser.value("data-dir")).absolutePath() + "/";
    SetConfigPaths(TAppPaths{data, data});
    Config.Update([&](TConfigData& c) {
        c.DataFilePath = data;
        c.XMLConfigFilePath = data;
        c.ComPort = parser.value("port");
        c.UseManyComPorts = 0;
        c.UseLogs = parser.isSet("logs") ? 1 : 0;
        c.UseRFID = 1;
        c.RFIDCardSummaOnce = 50;
        c.RFIDCardSummaDust = 50;
        c.UseRFIDSummaAll = 0;
        c.CanNullCard = 0;
        c.ShowRFIDBalance = 0;
        c.SetPasswordMoney = 0;
        c.DevicesCount = posts;
        c.DeviceData.resize(size_t(posts), DefaultDeviceData());
        for (int i = 0; i < posts; ++i) {
            c.DeviceData[size_t(i)].NetAddr = i + 1;
        }
        c.UseExchange = terminals > 0 ? 1 : 0;
        c.ExchData.assign(size_t(terminals), DefaultExchDeviceData());
        for (int i = 0; i < terminals; ++i) {
            c.ExchData[size_t(i)].NetAddr = kFirstTerminalAddr + i;
        }
        c.UseDust = vacuums > 0 ? 1 : 0;
        c.DustCount = vacuums;
        c.DustData.assign(size_t(vacuums), DefaultDustDeviceData());
        for (int i = 0; i < vacuums; ++i) {
            c.DustData[size_t(i)].NetAddr = quint8(kFirstDustAddr + i);
            c.DustData[size_t(i)].ConfigIsNewPrice = 1;
        }
    });

    TSoakStation station(posts, terminals, vacuums);
    if (!station.Start()) {
        TPrintedMessages::Print("failed");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        const ssize_t got = ::read(STDIN_FILENO, buf, sizeof(buf));
        if (got <= 0) {
            // The harness is gone: stop as the operator would.
            input.setEnabled(false);
            station.Handle("quit");
            return;
        }
        pending.append(buf, got);
        int end = 0;
        while ((end = int(pending.indexOf('\n'))) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            station.Handle(line);
        }
    });
    return app.exec();
}
