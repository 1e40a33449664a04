/*
 * Checks what BuildIncassaSnapshot makes of wash posts, exchange terminals and dust units, and how
 * IncassaGridCsv writes rows out as text. A test adds frames to the fixture, sets their counters
 * and update times as a reply would, then calls Build, which hands raw pointers and the fixed time
 * kNow to the builder. The result is looked at from several sides: grid cells, the DataJson text,
 * per-device entries and station totals. Frames and Config settings have to be in place before
 * Build, since the snapshot is computed in that call.
 */
#include "data/config.h"
#include "data/money.h"
#include "devices/exchange/frame_ext_device.h"
#include "devices/post/frame_device.h"
#include "devices/vacuum/frame_dust_device.h"
#include "windows/incassa/incassa_grid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Times are counted in days, so one second is 1/86400. With a fixed present, ages such as 59 or 60
// seconds come out the same on each run.
constexpr TDateTime kNow = 46000.5;
constexpr double kSecond = 1.0 / 86400.0;

// Frames of each kind, filled by the tests as replies would fill them.
class IncassaGrid : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        Config.Update([](TConfigData& c) {
            c.SubIncassaRFID = 0;
            c.Valuta = 0;
        });
    }
    void TearDown() override {
        // Config outlives the fixture, so the saved copy is written back; otherwise a changed
        // setting would leak into later tests.
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    TFrameDevice& AddPost(int AVersion) {
        // The first post gets index 0 and address 1. The frame sits behind a unique_ptr, which
        // keeps the returned reference valid when a later add makes the vector reallocate.
        auto post = std::make_unique<TFrameDevice>(int(FPosts.size()), quint8(FPosts.size() + 1));
        post->DevVersion = AVersion;
        FPosts.push_back(std::move(post));
        return *FPosts.back();
    }
    TFrameExtDevice& AddExchange(int AVersion) {
        auto exch = std::make_unique<TFrameExtDevice>();
        exch->Id = int(FExchanges.size());
        exch->NetAddr = quint8(30 + FExchanges.size());
        exch->DevVersion = AVersion;
        FExchanges.push_back(std::move(exch));
        return *FExchanges.back();
    }
    TFrameDustDevice& AddDust() {
        auto dust = std::make_unique<TFrameDustDevice>();
        dust->Id = int(FDusts.size());
        dust->NetAddr = quint8(35 + FDusts.size());
        FDusts.push_back(std::move(dust));
        return *FDusts.back();
    }

    TIncassaSnapshot Build(const TIncassaSumsSource& ASums = {}) {
        QList<TFrameTemplate*> posts;
        QList<TFrameTemplate*> exchanges;
        QList<TFrameTemplate*> dusts;
        for (auto& post : FPosts) {
            posts.append(post.get());
        }
        for (auto& exch : FExchanges) {
            exchanges.append(exch.get());
        }
        for (auto& dust : FDusts) {
            dusts.append(dust.get());
        }
        return BuildIncassaSnapshot(posts, exchanges, dusts, ASums, kNow);
    }

    // An absent list or index yields an empty object, and toString then returns an empty string,
    // so a comparison fails instead of crashing. The same happens if a value is written as a bare
    // number, because toString does not convert it.
    static QJsonObject Member(const TIncassaSnapshot& ASnap, const char* AList, int AIndex) {
        const QJsonDocument doc = QJsonDocument::fromJson(ASnap.DataJson.toUtf8());
        return doc.object().value(QLatin1String(AList)).toArray().at(AIndex).toObject();
    }
    // Reads the raw text because QJsonObject sorts its members by name and would lose the written
    // order. Quotes are taken in groups of four: in {"id":"0","net_addr":"1"} the name lies
    // between positions 1 and 4, the value between 6 and 8, and the search goes on from 9. That
    // needs values to be quoted strings with no quote inside.
    static QStringList Keys(const QString& AObjectJson) {
        // Member names in the order they stand in the text.
        QStringList keys;
        qsizetype pos = 0;
        while ((pos = AObjectJson.indexOf(QLatin1Char('"'), pos)) >= 0) {
            const qsizetype end = AObjectJson.indexOf(QLatin1Char('"'), pos + 1);
            keys.append(AObjectJson.mid(pos + 1, end - pos - 1));
            // Skip the value.
            const qsizetype valueStart = AObjectJson.indexOf(QLatin1Char('"'), end + 1);
            pos = AObjectJson.indexOf(QLatin1Char('"'), valueStart + 1) + 1;
        }
        return keys;
    }
    // Cuts from the first brace after the list's name to the next closing brace, which works
    // because the records are flat. The list must hold a record, otherwise the search runs on past
    // it.
    static QString FirstObject(const TIncassaSnapshot& ASnap, const char* AList) {
        const QString text = ASnap.DataJson;
        const qsizetype list = text.indexOf(QLatin1String(AList));
        const qsizetype start = text.indexOf(QLatin1Char('{'), list);
        const qsizetype end = text.indexOf(QLatin1Char('}'), start);
        return text.mid(start, end - start + 1);
    }

    std::shared_ptr<const TConfigData> FSaved;
    std::vector<std::unique_ptr<TFrameDevice>> FPosts;
    std::vector<std::unique_ptr<TFrameExtDevice>> FExchanges;
    std::vector<std::unique_ptr<TFrameDustDevice>> FDusts;
};

TEST_F(IncassaGrid, EmptyStationRecordIsExact) {
    const TIncassaSnapshot snap = Build();
    // Compares the whole text, so member order, spacing and the quoting of numbers are all fixed,
    // which parsing would hide.
    EXPECT_EQ(snap.DataJson.toStdString(),
              "{\"summa_nal\":\"0\",\"summa_beznal\":\"0\",\"summa_comp\":\"0\",\"cars\":\"0\","
              "\"cars_total\":\"0\",\"dev_count\":\"0\",\"dev_list\":[],\"ext_count\":\"0\","
              "\"ext_list\":[],\"dust_count\":\"0\",\"dust_list\":[]}");
    ASSERT_EQ(snap.Rows.size(), 1);
    EXPECT_EQ(snap.Rows[0].Cells[icNumber].Text, QStringLiteral("ВСЕГО"));
    EXPECT_EQ(snap.EarliestReset, kNow);
}

TEST_F(IncassaGrid, ReadingIsFreshUpTo59SecondsNotAt60) {
    TFrameDevice& post = AddPost(80);
    post.SummaCleared = 700;
    // One reading on each side of the limit: at 59 seconds a value still counts, at 60 it has gone
    // stale.
    post.TimeUpdateSummaCleared = kNow - 59 * kSecond;
    post.SummaNoneCleared = 9000;
    post.TimeUpdateSummaNoneCleared = kNow - 60 * kSecond;
    const TIncassaSnapshot snap = Build();
    EXPECT_EQ(snap.Rows[0].Cells[icCleared].Text, FormatMoney(700));
    EXPECT_FALSE(snap.Rows[0].Cells[icCleared].Stale);
    EXPECT_EQ(snap.Rows[0].Cells[icNoneCleared].Text, QStringLiteral("---"));
    EXPECT_TRUE(snap.Rows[0].Cells[icNoneCleared].Stale);
    EXPECT_EQ(snap.SummaCleared, 700);
    // One fresh cleared reading is enough for the post to count, although its other sum is stale.
    EXPECT_EQ(snap.FreshCount, 1);
    const QJsonObject member = Member(snap, "dev_list", 0);
    EXPECT_EQ(member.value("SummaCleared").toString(), "700");
    EXPECT_EQ(member.value("SummaNoneCleared").toString(), "-1");
    ASSERT_EQ(snap.Devices.size(), 1);
    EXPECT_TRUE(snap.Devices[0].ClearedFresh);
    EXPECT_FALSE(snap.Devices[0].NoneClearedFresh);
    EXPECT_EQ(snap.Devices[0].NoneClearedAgeSec, 60);
}

TEST_F(IncassaGrid, OldPostShowsPricedCountersAndStationSums) {
    TFrameDevice& post = AddPost(80);
    // Version 80 reports piece counts, which are multiplied by these prices: 7 x 10 = 70 for money
    // and 2 x 50 = 100 for tickets.
    post.DeviceConfig.ConfigPriceMoney = 10;
    post.DeviceConfig.ConfigPriceTicket = 50;
    post.DeviceConfig.ConfigPricePaper = 100;
    post.SummaCleared = 1500;
    post.TimeUpdateSummaCleared = kNow;
    post.SummaNoneCleared = 20000;
    post.TimeUpdateSummaNoneCleared = kNow;
    post.DevMoneyCounter = 7;
    post.DevTicketCounter = 2;
    post.DevPaperCounter = 0xFFFF; // not reported
    post.DevCreditCounter = 3;
    post.DevReturnCounter = 1;
    post.DevFlowLiters = 42;
    post.DevCarCount = 5;
    post.DevCarAllCount = 900;
    post.TimeUpdateCounters = kNow - 10 * kSecond;
    // The station supplies what this post version does not: 300 becomes the computer cell and 120
    // the RFID cell. The last field is a reset time one day before kNow, which EarliestReset must
    // pick up.
    const TIncassaSnapshot snap = Build([](int ADevId) {
        EXPECT_EQ(ADevId, 0);
        return TIncassaStationSums{300, 0, 120, kNow - 1};
    });
    const TIncassaRow& row = snap.Rows[0];
    EXPECT_EQ(row.Cells[icNetAddr].Text, "1");
    EXPECT_EQ(row.Cells[icMoney].Text, FormatMoney(70));
    EXPECT_EQ(row.Cells[icTicket].Text, FormatMoney(100));
    // An unreported counter gives a single dash, and -1 in the record, even when the reading is
    // fresh; three dashes mark a stale one.
    EXPECT_EQ(row.Cells[icPaper].Text, QStringLiteral("-"));
    EXPECT_EQ(row.Cells[icComputer].Text, FormatMoney(300));
    EXPECT_EQ(row.Cells[icComputer].Source, TIncassaCellSource::Station);
    EXPECT_EQ(row.Cells[icRFID].Text, FormatMoney(120));
    EXPECT_EQ(row.Cells[icCredit].Text, FormatMoney(3));
    EXPECT_EQ(row.Cells[icFlow].Text, QStringLiteral("42л"));
    EXPECT_EQ(row.Cells[icCars].Text, "5");
    EXPECT_EQ(row.Cells[icCarsTotal].Text, "900");
    EXPECT_EQ(snap.SummaNal, 70);
    EXPECT_EQ(snap.SummaBeznal, 100);
    EXPECT_EQ(snap.SummaComp, 300);
    EXPECT_EQ(snap.Devices[0].IncassaSummaNal, 70);
    EXPECT_EQ(snap.Devices[0].IncassaSummaBeznal, 100);
    EXPECT_EQ(snap.EarliestReset, kNow - 1);
    // This version has no SummaCompReturn or SummaDevCardReturn; the record of a version 110 post,
    // checked in the next test, carries both.
    EXPECT_EQ(Keys(FirstObject(snap, "dev_list")),
              QStringList({"id", "net_addr", "SummaCleared", "SummaNoneCleared", "DevMoneyCounter",
                           "DevTicketCounter", "DevPaperCounter", "SummaCompMoney", "SummaDevMoney",
                           "SummaDevCard", "DevCreditCounter", "DevReturnCounter", "DevFlowLiters",
                           "DevCarCounter", "DevCarTotalCounter"}));
    const QJsonObject member = Member(snap, "dev_list", 0);
    EXPECT_EQ(member.value("DevMoneyCounter").toString(), "70");
    EXPECT_EQ(member.value("DevPaperCounter").toString(), "-1");
    EXPECT_EQ(member.value("SummaCompMoney").toString(), "300");
    const TIncassaRow& total = snap.Rows.last();
    EXPECT_EQ(total.Cells[icMoney].Text, FormatMoney(70));
    EXPECT_EQ(total.Cells[icCars].Text, "5");
}

TEST_F(IncassaGrid, NewPostTakesEverythingFromItsCounterReply) {
    Config.Update([](TConfigData& c) { c.SubIncassaRFID = 1; });
    TFrameDevice& post = AddPost(110);
    // These counters are already sums, so no price is set, and the single TimeUpdateCounter dates
    // them all. The older post uses TimeUpdateCounters and separate times for its cleared sums.
    post.CounterSummaCleared = 2500;
    post.CounterSummaNoneCleared = 50000;
    post.CounterSummaMoney = 1000;
    post.CounterSummaTickets = 400;
    post.CounterSummaPaper = 1100;
    post.CounterSummaComputer = 900;
    post.CounterSummaComputerReturn = 50;
    post.CounterSummaRFID = 200;
    post.CounterSummaRFIDReturn = 20;
    post.CounterSummaWater = 77;
    post.TimeUpdateCounter = kNow - 5 * kSecond;
    const TIncassaSnapshot snap = Build();
    const TIncassaRow& row = snap.Rows[0];
    EXPECT_EQ(row.Cells[icCleared].Text, FormatMoney(2500));
    // Computer minus card payments with "sub_incassa_rfid".
    EXPECT_EQ(row.Cells[icComputer].Text, FormatMoneyNumber(700) + "/" + FormatMoney(30));
    // The RFID pair is shown in full, while the computer pair above had it taken off: 900 - 200 =
    // 700 and 50 - 20 = 30.
    EXPECT_EQ(row.Cells[icRFID].Text, FormatMoneyNumber(200) + "/" + FormatMoney(20));
    EXPECT_EQ(row.Cells[icFlow].Text, QStringLiteral("77л"));
    EXPECT_EQ(snap.SummaComp, 700);
    // Money and paper together, 1000 + 1100; the 400 from tickets stays out.
    EXPECT_EQ(snap.SummaNal, 2100);
    EXPECT_EQ(snap.SummaCleared, 2500);
    EXPECT_EQ(snap.FreshCount, 1);
    EXPECT_EQ(
        Keys(FirstObject(snap, "dev_list")),
        QStringList({"id", "net_addr", "SummaCleared", "SummaNoneCleared", "DevMoneyCounter",
                     "DevTicketCounter", "DevPaperCounter", "SummaCompMoney", "SummaCompReturn",
                     "SummaDevCard", "SummaDevCardReturn", "DevCreditCounter", "DevReturnCounter",
                     "DevFlowLiters", "DevCarCounter", "DevCarTotalCounter"}));
    const QJsonObject member = Member(snap, "dev_list", 0);
    EXPECT_EQ(member.value("SummaCompReturn").toString(), "30");
    // The return counter keeps the full 50, before the RFID return of 20 is taken off.
    EXPECT_EQ(member.value("DevReturnCounter").toString(), "50");
}

TEST_F(IncassaGrid, StaleDevicesShowDashesAndRecordMinusOne) {
    AddPost(110); // never answered
    AddExchange(80);
    AddDust();
    const TIncassaSnapshot snap = Build();
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(snap.Rows[r].Cells[icCleared].Text, QStringLiteral("---")) << r;
        EXPECT_TRUE(snap.Rows[r].Cells[icCleared].Stale) << r;
    }
    // A dust unit has no ticket value, yet while stale it shows three dashes; a fresh one shows a
    // single dash there.
    EXPECT_EQ(snap.Rows[2].Cells[icTicket].Text, QStringLiteral("---"));
    for (const char* list : {"dev_list", "ext_list"}) {
        const QJsonObject member = Member(snap, list, 0);
        for (const char* name : {"DevMoneyCounter", "SummaCompMoney", "DevCreditCounter"}) {
            EXPECT_EQ(member.value(QLatin1String(name)).toString(), "-1") << list << name;
        }
    }
    EXPECT_EQ(snap.SummaCleared, 0);
    EXPECT_EQ(snap.FreshCount, 0);
    EXPECT_EQ(snap.FreshDustCount, 0);
}

TEST_F(IncassaGrid, ExchangeAndDustRowsByVersion) {
    // The version that splits old from new depends on the kind of device: an exchange terminal at
    // 80 is read from its CounterSumma fields, while a post at 80 still uses piece counts and
    // prices.
    TFrameExtDevice& oldExch = AddExchange(70);
    oldExch.DeviceConfig.ConfigPriceMoney = 10;
    oldExch.SummaCleared = 300;
    oldExch.TimeUpdateSummaCleared = kNow;
    oldExch.DevMoneyCounter = 4;
    oldExch.TimeUpdateCounters = kNow;
    oldExch.CountCardCleared = 2;
    oldExch.TimeUpdateCountCardCleared = kNow;
    TFrameExtDevice& newExch = AddExchange(80);
    newExch.CounterSummaCleared = 800;
    newExch.CounterSummaMoney = 600;
    newExch.CounterSummaComputer = 500;
    newExch.CounterSummaComputerReturn = 100;
    newExch.CounterSummaRFID = 333;
    newExch.CounterSummaRFIDReturn = 40;
    newExch.CounterSummaPaper = 0xFFFFFFFF; // not reported
    newExch.TimeUpdateCounter = kNow;
    TFrameDustDevice& dust = AddDust();
    dust.SummaCleared = 90;
    dust.TimeUpdateSummaCleared = kNow;
    const TIncassaSnapshot snap = Build();

    const TIncassaRow& oldRow = snap.Rows[0];
    EXPECT_EQ(oldRow.Kind, TIncassaRowKind::Exchange);
    EXPECT_EQ(oldRow.Cells[icNetAddr].Text, QStringLiteral("30 Р"));
    EXPECT_EQ(oldRow.Cells[icMoney].Text, FormatMoney(40));
    EXPECT_EQ(oldRow.Cells[icCars].Text, QStringLiteral("-"));
    EXPECT_EQ(Keys(FirstObject(snap, "ext_list")),
              QStringList({"id", "net_addr", "SummaCleared", "SummaNoneCleared", "CountCardCleared",
                           "CountCardNoneCleared", "DevMoneyCounter", "DevTicketCounter",
                           "DevPaperCounter", "DevCreditCounter", "DevReturnCounter"}));
    // The older terminal counts into the cash total but keeps its own
    // takings at 0, and its cleared sum stays out of the collected total.
    EXPECT_EQ(snap.Devices[0].IncassaSummaNal, 0);

    const TIncassaRow& newRow = snap.Rows[1];
    EXPECT_EQ(newRow.Cells[icComputer].Text, FormatMoneyNumber(500) + "/" + FormatMoney(100));
    // The RFID amount is shown as 0 though the terminal reports 333, but its return of 40 is kept.
    EXPECT_EQ(newRow.Cells[icRFID].Text, FormatMoneyNumber(0) + "/" + FormatMoney(40));
    EXPECT_EQ(newRow.Cells[icPaper].Text, QStringLiteral("-"));
    const QJsonObject newMember = Member(snap, "ext_list", 1);
    EXPECT_EQ(newMember.value("SummaDevCard").toString(), "0");
    EXPECT_EQ(newMember.value("DevPaperCounter").toString(), "-1");
    EXPECT_EQ(snap.Devices[1].IncassaSummaNal, 600);
    // Building the grid leaves the terminal's own counter alone.
    EXPECT_EQ(newExch.CounterSummaRFID, 333u);

    const TIncassaRow& dustRow = snap.Rows[2];
    EXPECT_EQ(dustRow.Kind, TIncassaRowKind::Dust);
    EXPECT_EQ(dustRow.Cells[icNetAddr].Text, QStringLiteral("35 П"));
    EXPECT_EQ(dustRow.Cells[icTicket].Text, QStringLiteral("-"));
    EXPECT_EQ(Keys(FirstObject(snap, "dust_list")),
              QStringList({"id", "net_addr", "SummaCleared", "SummaNoneCleared"}));

    EXPECT_EQ(snap.SummaNal, 40 + 600);
    // A terminal's computer return is taken off here: 500 - 100 = 400. For the version 110 post
    // the total stayed at 700, without subtracting its return of 30.
    EXPECT_EQ(snap.SummaComp, 400);
    EXPECT_EQ(snap.SummaCleared, 800 + 90);
    // The new terminal counts as a reading beside the posts: the count
    // exceeds the number of wash posts (0 here).
    EXPECT_EQ(snap.FreshCount, 1);
    EXPECT_EQ(snap.FreshDustCount, 1);
    // The first exchange terminal is numbered 10 and the first dust unit 20, where the first post
    // was 0, so the kinds can be told apart.
    EXPECT_EQ(snap.Devices[0].DevId, 10);
    EXPECT_EQ(snap.Devices[2].DevId, 20);
}

TEST_F(IncassaGrid, CsvQuotesCellsWithSeparatorsAndQuotes) {
    TIncassaRow row;
    row.Cells[icNumber].Text = QStringLiteral("Пост;1");
    row.Cells[icNetAddr].Text = QStringLiteral("say \"hi\"");
    row.Cells[icCleared].Text = QStringLiteral("plain");
    row.Cells[icPost].Text = QStringLiteral("hidden");
    const QString csv = IncassaGridCsv({row});
    const QStringList lines = csv.split(QStringLiteral("\r\n"));
    // Header, one row and the empty piece after the closing line break; without that final break
    // there would be two.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].split(';').size(), 12);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("№;Адрес;Обнул. счетчик;")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("\"Пост;1\";\"say \"\"hi\"\"\";plain;")));
    EXPECT_FALSE(lines[1].contains(QStringLiteral("hidden")));
    EXPECT_EQ(lines[2], QString());
}

} // namespace
