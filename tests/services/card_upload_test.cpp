/*
 * Runs the server link with a real database and a scripted HTTP peer to check how cards go out in
 * pages and how the service's copies come back into the station's table. The link thread reads
 * cards through the data block, posts a page and merges the list in the answer into the same
 * table. The tests steer time with the fixture's Clock, so page intervals and change times are
 * exact. The block is lent to the link as a plain pointer and has to outlive it.
 */
#include "../data/database/database_fixture.h"
#include "data/config.h"
#include "data/text_logs.h"
#include "scripted_peer.h"
#include "services/connect_thread.h"
#include "support/wait_for.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// The server link against a real database: card pages and the merge of the
// cards the service sends back.
class CardUploadTest : public TDatabaseTest {
protected:
    void SetUp() override {
        TDatabaseTest::SetUp();
        FSaved = Config.Snapshot();
        Block = MakeDataBlock();
        Block->DataModuleCreate();
        ASSERT_TRUE(Block->IsConnected());
    }
    void TearDown() override {
        // The block goes before the base class takes down the database under it.
        Block.reset();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        TDatabaseTest::TearDown();
    }

    void Configure(const QString& url) {
        Config.Update([&](TConfigData& c) {
            c.SendDataToServer = 1;
            c.ServerType = 1;
            c.ServerURL = url;
            c.ServerStationCode = QStringLiteral("ST");
        });
    }

    // Config and the block are set before start, so the thread finds both in its first cycle. With
    // no start pause and a 5 ms cycle, what holds a page back is the interval measured on Clock.
    std::unique_ptr<TConnectThread> StartLink(const TScriptedPeer& peer) {
        Configure(peer.Url());
        TConnectTimings timings;
        timings.StartPauseMs = 0;
        timings.CyclePauseMs = 5;
        auto link = std::make_unique<TConnectThread>(timings);
        link->HostUrl = peer.Url();
        link->Version = QStringLiteral("1.2.3.4");
        link->SetDataBlock(Block.get());
        link->start();
        return link;
    }

    int AddCard(quint32 number, int summa) {
        TRFIDCard card;
        card.Number = number;
        card.Summa = summa;
        card.IsActive = 1;
        card.Name = QStringLiteral("Имя %1").arg(number);
        return Block->AddRFIDCardDB(card, QString::number(number));
    }

    // The look-up's result is not passed on; a caller that may be too early tests DB_Id > 0
    // instead.
    TRFIDCard Card(quint32 number) {
        TRFIDCard card;
        Block->FindRFIDCardByNumber(QString::number(number), card);
        return card;
    }

    // Leaves out the event requests, which the link sends to the same peer.
    static QList<TPeerRequest> Pages(const TScriptedPeer& peer) {
        QList<TPeerRequest> pages;
        for (const TPeerRequest& request : peer.Requests()) {
            if (request.Path == "/api/v1/rfid_cards/") {
                pages << request;
            }
        }
        return pages;
    }

    std::unique_ptr<TDataBlock> Block;

private:
    std::shared_ptr<const TConfigData> FSaved;
};

QJsonObject PageObject(const TPeerRequest& request) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.Param("data"))).object();
}

TEST_F(CardUploadTest, FourHundredFiftyCardsGoOutPageByPageAtMostEveryThirtySeconds) {
    for (int i = 0; i < 450; ++i) {
        ASSERT_GT(AddCard(10000 + i, i), 0);
    }
    TScriptedPeer peer([](const TPeerRequest&) -> TScriptedPeer::TAnswer {
        return {200, R"({"status":"success","date":"","list":[]})"};
    });
    auto link = StartLink(peer);
    struct TExpectedPage {
        int First;
        int Count;
    };
    // The first page sent starts at card 200, not 0; after the short last page (400 to 449) the
    // link wraps round to 0. Card i holds the sum i, so a page must end with First + Count - 1,
    // for example 400 + 50 - 1 = 449. The member "page" stays "1" in all four requests.
    const TExpectedPage expected[] = {{200, 200}, {400, 50}, {0, 200}, {200, 200}};
    int index = 0;
    for (const TExpectedPage& page : expected) {
        ASSERT_TRUE(WaitFor([&] { return Pages(peer).size() > index; })) << index;
        // No further page until the clock has moved on by more than 30 s.
        WaitFor([] { return false; }, 50);
        ASSERT_EQ(Pages(peer).size(), index + 1);
        const TPeerRequest request = Pages(peer)[index];
        EXPECT_EQ(request.Param("washing_key"), "ST");
        const QJsonObject object = PageObject(request);
        EXPECT_EQ(object.value("cards_count").toString(), "450");
        EXPECT_EQ(object.value("page").toString(), "1");
        EXPECT_EQ(object.value("page_size").toString(), "200");
        EXPECT_EQ(object.value("version").toString(), "1.2.3.4");
        EXPECT_EQ(object.value("count").toString(), QString::number(page.Count));
        const QJsonArray list = object.value("list").toArray();
        ASSERT_EQ(list.size(), page.Count);
        EXPECT_EQ(list.first().toObject().value("card_number").toString(),
                  QString::number(10000 + page.First));
        EXPECT_EQ(list.last().toObject().value("summa").toString(),
                  QString::number(page.First + page.Count - 1));
        ++index;
        Clock.Advance(30001);
    }
    link->Stop();
    // Members in the order the service reads them.
    const QString text = QString::fromStdString(Pages(peer)[0].Param("data"));
    // Matched as raw text because QJsonObject sorts its keys and would hide the order. The two
    // card times are the Clock's value when the cards were added.
    EXPECT_TRUE(text.contains(QRegularExpression(
        R"(^\{"time":"[^"]+","time_utc":"[^"]+","version":"1\.2\.3\.4","cards_count":"450",)"
        R"("page":"1","page_size":"200","count":"200","list":\[\{"card_number":"10200",)"
        R"("id_card":"\d+","name":"Имя 10200","phone":"","email":"","summa":"200",)"
        R"("use_type":"0","bonus":"0","is_active":"1","created_at":"2026-06-15 12:00:00",)"
        R"("update_time":"2026-06-15 12:00:00"\},)")))
        << text.left(400).toStdString();
}

TEST_F(CardUploadTest, TheMergeTakesOnlyNewerCopiesOfTheService) {
    // Station-side history: both cards made at 12:00; card 2 changed again
    // at 12:59:50; it is 13:00:00 when the service answers.
    AddCard(1, 100);
    AddCard(2, 200);
    Clock.Advance(3590 * 1000);
    TRFIDCard recent = Card(2);
    recent.Summa = 210;
    ASSERT_EQ(Block->UpdateRFIDCardDB(recent, true), 1);
    Clock.Advance(10 * 1000);

    // The service changed cards 1 and 2 five seconds before its own "date".
    const std::string list =
        R"([{"card_number":1,"use_type":0,"is_active":1,"summa":555,"bonus":7,"name":"Сервис",)"
        R"("email":"a@b.cd","phone":"9001234567","updated_at":"2031-01-01 08:00:00"},)"
        R"({"card_number":2,"use_type":0,"is_active":1,"summa":666,"bonus":0,"name":"x",)"
        R"("email":"","phone":"","updated_at":"2031-01-01 08:00:00"},)"
        R"({"card_number":3,"use_type":2,"is_active":0,"summa":30,"bonus":15,"name":"Новая",)"
        R"("email":"n@e.ws","phone":"","updated_at":"2031-01-01 08:00:00"},)"
        R"({"card_number":0,"summa":1}])";
    // The age counts, not the service's clock: updated_at is 5 s before its date, so at 13:00:00
    // here the copies count as changed at 12:59:55. Card 1, last changed at 12:00:00, is
    // overwritten. Card 2 changed at 12:59:50 and is still expected to be kept, so a lead of 5 s
    // is not enough for the service's copy to win.
    TScriptedPeer peer([&](const TPeerRequest& request) -> TScriptedPeer::TAnswer {
        if (request.Path == "/api/v1/rfid_cards/") {
            return {200,
                    R"({"status":"success","date":"2031-01-01 08:00:05","list":)" + list + "}"};
        }
        return {200, R"({"status":"success"})"};
    });
    auto link = StartLink(peer);
    // Card 3 is new to the station, so it can exist only through the merge. The second wait lets
    // two requests, the event batch and the page, be counted before Stop.
    ASSERT_TRUE(WaitFor([&] { return Card(3).DB_Id > 0; }));
    ASSERT_TRUE(WaitFor([&] { return link->Counters().CountSuccess >= 2; }));
    link->Stop();

    const TDateTime now = Clock.NowValue();
    const TRFIDCard older = Card(1);
    EXPECT_EQ(older.Summa, 555) << "changed at the station an hour ago: the service's copy wins";
    EXPECT_EQ(older.Bonus, 7);
    EXPECT_EQ(older.Name, "Сервис");
    EXPECT_EQ(older.Phone, "9001234567");
    // Times are fractions of a day. The stored change time is the service's, moved to the
    // station's clock: 13:00:00 less 5 s.
    EXPECT_NEAR((now - older.UpdateTime) * date_time::kSecondsPerDay, 5.0, 0.01);

    const TRFIDCard newer = Card(2);
    EXPECT_EQ(newer.Summa, 210) << "changed at the station 10 s ago: kept";

    const TRFIDCard added = Card(3);
    EXPECT_EQ(added.Summa, 30);
    EXPECT_EQ(added.UseType, int(cutBonus));
    EXPECT_EQ(added.IsActive, 0);
    EXPECT_EQ(added.Bonus, 15);
    EXPECT_EQ(added.Name, "Новая");
    EXPECT_EQ(added.Email, "n@e.ws");
}

TEST_F(CardUploadTest, AMergeNeverOverwritesABalanceThatChangedMeanwhile) {
    const int id = AddCard(9, 100);
    const TRFIDCard seen = Card(9);
    // A payment at a post between the merge's look-up and its write.
    Clock.Advance(1000);
    int balance = 0;
    ASSERT_EQ(Block->ChangeRFIDCardMoneyDB(id, -40, 0, false, balance), 1);
    TRFIDCard fromService = seen;
    fromService.Summa = 500;
    fromService.UpdateTime = Clock.NowValue();
    // The copy in seen still says 100 while the row holds 60, so the guarded update touches 0 rows
    // and the payment survives.
    EXPECT_EQ(Block->UpdateRFIDCardIfUnchangedDB(fromService, seen), 0);
    EXPECT_EQ(Card(9).Summa, 60);
    // Unchanged since it was read: written, with the service's change time.
    const TRFIDCard current = Card(9);
    // An hour earlier than the row's own time, and still written: the guard asks whether the row
    // is unchanged, not which copy is newer. The tolerance of 1e-8 days used below is just under 1
    // ms.
    fromService.UpdateTime = current.UpdateTime - 1.0 / 24;
    EXPECT_EQ(Block->UpdateRFIDCardIfUnchangedDB(fromService, current), 1);
    EXPECT_EQ(Card(9).Summa, 500);
    EXPECT_NEAR(Card(9).UpdateTime, fromService.UpdateTime, 1e-8);
}

} // namespace
