/*
 * Checks the server link thread end to end against scripted HTTP and HTTPS peers, then the texts
 * built from its counters. Events are queued through the free function QueueServerEvent once a
 * link exists; the thread sends them and keeps them queued until a good answer comes, so an empty
 * queue is the tests' sign of delivery. Requests are read back from the peer, results from
 * Counters, and the masking of keys from the debug log. Config is global, so Configure comes
 * before start and the fixture restores the old values.
 */
#include "data/config.h"
#include "data/text_logs.h"
#include "scripted_peer.h"
#include "services/connect_thread.h"
#include "services/server_events.h"
#include "services/server_state_text.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"
#include "throwaway_ca.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const QString kStationKey = QStringLiteral("KEY-SECRET-41");
const QString kClientCode = QStringLiteral("CL-5");

// No start pause, a 5 ms cycle and a short backoff let several failed attempts and their repeats
// fit into one wait.
TConnectTimings FastTimings() {
    TConnectTimings timings;
    timings.StartPauseMs = 0;
    timings.CyclePauseMs = 5;
    timings.Backoff = TServerBackoff{20, 100};
    return timings;
}

// The amount travels in data2: the first service variant sends it as "summa", the second keeps the
// name "data2". The 2 in data1 reaches the first variant as a pay_type of 1.
TServerData Payment(int postId, int summa) {
    TServerData data = MakeServerEvent(postId, soPayment);
    data.data1 = 2;
    data.data2 = summa;
    return data;
}

// The events of a batch request, decoded.
QJsonArray BatchEvents(const TPeerRequest& request) {
    // Text that is not a JSON array gives an empty array, so a malformed batch shows up as a size
    // of 0.
    return QJsonDocument::fromJson(QByteArray::fromStdString(request.Param("data"))).array();
}

// Every event the peer received in batch requests, in arrival order.
QList<QJsonObject> ReceivedEvents(const TScriptedPeer& peer, const std::string& path) {
    // Events repeated in a later request are listed again, so a size check on the result also
    // shows that none was sent twice.
    QList<QJsonObject> events;
    for (const TPeerRequest& request : peer.Requests()) {
        if (request.Path == path) {
            for (const QJsonValue& value : BatchEvents(request)) {
                events << value.toObject();
            }
        }
    }
    return events;
}

class ServerLinkTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Logs().Open(Folder.Path(), true, nullptr));
        FSaved = Config.Snapshot();
    }
    void TearDown() override {
        Logs().Close();
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    // Clears the host and CA settings as well, so tests of the second variant set them in a
    // further Update after this call.
    static void Configure(int serverType, const QString& url) {
        Config.Update([&](TConfigData& c) {
            c.SendDataToServer = 1;
            c.ServerType = serverType;
            c.ServerURL = url;
            c.ServerStationCode = kStationKey;
            c.ServerClientCode = kClientCode;
            c.ServerEventsHost.clear();
            c.ServerCardsHost.clear();
            c.ServerCaFile.clear();
            c.ServerCardUpdateKey = QStringLiteral("Hx7pQ2mZtK9bRv");
        });
    }

    // A log that cannot be opened reads as empty, and a check for absent text would then pass; the
    // tests pair such checks with others for text that must be there.
    static QString DebugLog() {
        QFile file(Logs().DebugLogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    static TScriptedPeer::TAnswer Success() { return {200, R"({"status":"success"})"}; }

    TTempFolder Folder;

private:
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(ServerLinkTest, EventsGoOutInBatchesInOrderWithTheStartEventAndNoKeyInTheLogs) {
    TScriptedPeer peer([](const TPeerRequest&) { return Success(); });
    // The address ends in a slash on purpose: the peer must still see /api/v1/events/, and the log
    // a single slash after the port.
    Configure(1, peer.Url() + "/");
    TConnectThread link(FastTimings());
    link.HostUrl = peer.Url() + "/";
    // Events queued before the thread runs wait for it.
    for (int i = 0; i < 25; ++i) {
        QueueServerEvent(Payment(7, 100 + i));
    }
    link.start();
    ASSERT_TRUE(WaitFor([&] { return link.Queue().Count() == 0; }));
    link.Stop();

    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    QList<int> sizes;
    for (const TPeerRequest& request : requests) {
        EXPECT_EQ(request.Path, "/api/v1/events/");
        EXPECT_EQ(request.ContentType, "application/x-www-form-urlencoded");
        EXPECT_EQ(QString::fromStdString(request.Param("washing_key")), kStationKey);
        EXPECT_EQ(request.Param("format"), "json");
        sizes << int(BatchEvents(request).size());
    }
    // 25 payments and the link's own start event make 26, sent as 10 + 10 + 6. The start event
    // joins the queue behind the payments, so it comes last.
    EXPECT_EQ(sizes, (QList<int>{10, 10, 6}));
    const QList<QJsonObject> events = ReceivedEvents(peer, "/api/v1/events/");
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(events[i].value("summa").toInt(), 100 + i);
        EXPECT_EQ(events[i].value("post_id").toInt(), 7);
        EXPECT_EQ(events[i].value("pay_type").toInt(), 1);
    }
    EXPECT_EQ(events.last().value("operation_id").toInt(), 1);

    const TServerLinkCounters counters = link.Counters();
    EXPECT_EQ(counters.CountAll, 3);
    EXPECT_EQ(counters.CountSuccess, 3);
    EXPECT_EQ(counters.CountFault, 0);
    EXPECT_NE(counters.TimeLastSuccess, 0);

    const QString log = DebugLog();
    EXPECT_TRUE(log.contains("Post URLEncode: washing_key=***\r\nformat=json\r\ndata=[{"));
    EXPECT_TRUE(log.contains("URL: " + peer.Url() + "/api/v1/events/"));
    EXPECT_TRUE(log.contains("Sending Ok"));
    EXPECT_TRUE(log.contains("IdHTTPFileTransferStatus: Connected."));
    EXPECT_FALSE(log.contains(kStationKey));
}

TEST_F(ServerLinkTest, AServiceThatIsDownCountsFaultsAndGetsEverythingOnceWhenBack) {
    int port = 0;
    {
        // The probe is opened just to learn a free port and closed again, so connections to that
        // port fail until the real peer takes it over.
        TScriptedPeer probe([](const TPeerRequest&) { return Success(); });
        port = probe.Port();
    }
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    Configure(1, url);
    TConnectThread link(FastTimings());
    link.HostUrl = url;
    for (int i = 0; i < 12; ++i) {
        QueueServerEvent(Payment(3, i));
    }
    link.start();
    ASSERT_TRUE(WaitFor([&] { return link.Counters().CountFault >= 3; }));
    // Copied once, since the thread goes on counting; the text is then built from and compared
    // with the same numbers.
    TServerLinkCounters down = link.Counters();
    EXPECT_EQ(down.CountSuccess, 0);
    EXPECT_EQ(down.LastError, "Error");
    EXPECT_EQ(
        ServerStateText(&down),
        QStringLiteral("Сервер: (%1/0/%2), ош. \"Error\"").arg(down.CountAll).arg(down.CountFault));
    EXPECT_EQ(link.Queue().Count(), 13);

    TScriptedPeer peer([](const TPeerRequest&) { return Success(); }, {}, {}, port);
    ASSERT_EQ(peer.Port(), port);
    ASSERT_TRUE(WaitFor([&] { return link.Queue().Count() == 0; }, 15000));
    link.Stop();
    const QList<QJsonObject> events = ReceivedEvents(peer, "/api/v1/events/");
    // 12 payments and the start event, sent as 10 + 3. Exactly 13 arrivals mean that the failed
    // attempts neither lost nor doubled an event.
    ASSERT_EQ(events.size(), 13);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(events[i].value("summa").toInt(), i);
    }
    EXPECT_EQ(events[12].value("operation_id").toInt(), 1);
    const TServerLinkCounters up = link.Counters();
    EXPECT_EQ(up.CountSuccess, 2);
    EXPECT_TRUE(ServerStateText(&up).contains(" посл "));
}

TEST_F(ServerLinkTest, ARefusedBatchStaysQueuedAndIsSentAgain) {
    // Numbers the requests: the first gets a 200 with a refusing status, the second a 500, later
    // ones success. Atomic, so the handler may run on another thread than the test.
    std::atomic<int> answers{0};
    TScriptedPeer peer([&](const TPeerRequest&) -> TScriptedPeer::TAnswer {
        switch (answers++) {
        case 0:
            return {200, R"({"status":"error"})"};
        case 1:
            return {500, "oops"};
        default:
            return Success();
        }
    });
    Configure(1, peer.Url());
    TConnectThread link(FastTimings());
    link.HostUrl = peer.Url();
    QueueServerEvent(Payment(1, 5));
    link.start();
    ASSERT_TRUE(WaitFor([&] { return link.Queue().Count() == 0; }));
    link.Stop();
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The repeats carry the very same text, so a refused batch is not rebuilt with other events or
    // new times.
    for (const TPeerRequest& request : requests) {
        EXPECT_EQ(request.Param("data"), requests.front().Param("data"));
    }
    const TServerLinkCounters counters = link.Counters();
    EXPECT_EQ(counters.CountFault, 2);
    EXPECT_EQ(counters.CountSuccess, 1);
    EXPECT_TRUE(counters.LastError.isEmpty()) << "answers are no transport errors";
    EXPECT_TRUE(DebugLog().contains("Sending ERROR!!!!!"));
}

TEST_F(ServerLinkTest, ShutdownDuringAHangingRequestEndsPromptly) {
    TScriptedPeer peer([](const TPeerRequest&) { return Success(); });
    peer.SetHang(true);
    Configure(1, peer.Url());
    TConnectThread link(FastTimings());
    link.HostUrl = peer.Url();
    link.start();
    // Stop has to meet a transfer under way, so the test waits until the peer has the request it
    // will not answer.
    ASSERT_TRUE(WaitFor([&] { return peer.RequestCount() >= 1; }));
    QElapsedTimer timer;
    timer.start();
    link.Stop();
    // Far below the 60 s read time-out the transfer would otherwise wait for.
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(link.isFinished());
    EXPECT_EQ(link.Queue().Count(), 1) << "the unsent start event stays queued";
    // A transfer cut short by Stop does not count as a fault.
    EXPECT_EQ(link.Counters().CountFault, 0);
}

TEST_F(ServerLinkTest, SecondVariantEventsAndCloudCardsOnTheirOwnPathOverTls) {
    TTempFolder certs;
    const TThrowawayCa ca = MakeThrowawayCa(certs.Path(), "a-");
    ASSERT_FALSE(ca.CaFile.isEmpty());
    // The code 200 comes as a number from this peer and as a string from the cards peer, and both
    // must pass as success. Likewise the balance arrives as a string while enabled is a real
    // boolean.
    TScriptedPeer events([](const TPeerRequest&) -> TScriptedPeer::TAnswer {
        return {200, R"({"errcode":200,"errmes":"ok"})"};
    });
    TScriptedPeer cards(
        [](const TPeerRequest& request) -> TScriptedPeer::TAnswer {
            if (request.Path == "/carwash/card/get/") {
                return {200, R"({"balance":"0","discount":"15","enabled":true,)"
                             R"("cardId":"c-1","readableName":"Иван"})"};
            }
            return {200, R"({"errcode":"200","errmes":""})"};
        },
        ca.ServerCertFile, ca.ServerKeyFile);
    Configure(2, {});
    // HostUrl stays unset in this test: the second variant takes its two hosts from Config, where
    // Configure has just cleared them.
    Config.Update([&](TConfigData& c) {
        c.ServerEventsHost = events.Host();
        c.ServerCardsHost = cards.Host();
        c.ServerCaFile = ca.CaFile;
        c.ServerCardUpdateKey = QStringLiteral("Other-Key-9");
    });
    TConnectThread link(FastTimings());
    QList<QPair<int, TRFIDCard>> found;
    link.SetCloudCardHandler([&](int localPostId, const TRFIDCard& card) {
        found.append({localPostId, card});
    });

    TServerData ask = MakeServerEvent(7, soCloudCardAsk);
    ask.str1 = QStringLiteral("123456");
    // The two post numbers go different ways: 7 is sent to the service as postid, 2 is handed to
    // the handler with the card.
    ask.localPostId = 2;
    QueueServerEvent(ask);
    QueueServerEvent(Payment(7, 150));
    TServerData change = MakeServerEvent(7, soCloudCardChange);
    change.str1 = QStringLiteral("123456");
    change.data2 = -80;
    QueueServerEvent(change);
    link.start();
    // The queue may be empty before the handler has been called, so both are waited for.
    ASSERT_TRUE(WaitFor([&] { return link.Queue().Count() == 0 && !found.isEmpty(); }));
    link.Stop();

    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].first, 2);
    const TRFIDCard& card = found[0].second;
    EXPECT_EQ(card.Number, 123456u);
    // The card is made from the answer and not from the station's database, hence a DB_Id of -1.
    // The discount of 15 becomes Bonus, with cutBonus as the use type.
    EXPECT_EQ(card.DB_Id, -1);
    EXPECT_EQ(card.Summa, 0);
    EXPECT_EQ(card.Bonus, 15);
    EXPECT_EQ(card.IsActive, 1);
    EXPECT_EQ(card.UseType, int(cutBonus));
    EXPECT_EQ(card.Name, QStringLiteral("Иван"));

    const auto cardRequests = cards.Requests();
    ASSERT_EQ(cardRequests.size(), 2u);
    EXPECT_EQ(cardRequests[0].Method, "GET");
    EXPECT_EQ(cardRequests[0].Param("usn"), "123456");
    EXPECT_EQ(QString::fromStdString(cardRequests[0].Param("clientid")), kClientCode);
    EXPECT_EQ(QString::fromStdString(cardRequests[0].Param("pointid")), kStationKey);
    EXPECT_EQ(cardRequests[0].Param("postid"), "7");
    // The update key is the last part of the path, so the log has to mask the URL as well as the
    // parameters.
    EXPECT_EQ(cardRequests[1].Path, "/carwash/card/update/Other-Key-9");
    EXPECT_EQ(QString::fromStdString(cardRequests[1].Param("pointid")), kStationKey);
    EXPECT_EQ(cardRequests[1].Param("usn"), "123456");
    EXPECT_EQ(cardRequests[1].Param("postid"), "7");
    EXPECT_EQ(cardRequests[1].Param("value"), "-80");

    const auto eventRequests = events.Requests();
    ASSERT_EQ(eventRequests.size(), 1u);
    EXPECT_EQ(eventRequests[0].Path, "/carwash/events/");
    EXPECT_EQ(QString::fromStdString(eventRequests[0].Param("clientShortId")), kClientCode);
    EXPECT_EQ(QString::fromStdString(eventRequests[0].Param("pointShortId")), kStationKey);
    const QJsonArray sent = BatchEvents(eventRequests[0]);
    // One event: neither the card requests nor a start event are in this batch.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].toObject().value("data2").toInt(), 150);

    const QString log = DebugLog();
    EXPECT_TRUE(log.contains("Response: Card:c-1 Summa:0 Bonus:15 IsActive:1"));
    EXPECT_TRUE(log.contains("Response: ResCode:200 ResErr:ok"));
    EXPECT_FALSE(log.contains(kStationKey));
    EXPECT_FALSE(log.contains("Other-Key-9"));
}

TEST_F(ServerLinkTest, AnUntrustedCertificateFailsTheCardRequest) {
    TTempFolder certs;
    // Two separate authorities: the peer's certificate comes from one, and the link is told to
    // trust the other. The prefixes keep their files apart in the shared folder.
    const TThrowawayCa served = MakeThrowawayCa(certs.Path(), "served-");
    const TThrowawayCa trusted = MakeThrowawayCa(certs.Path(), "trusted-");
    ASSERT_FALSE(served.CaFile.isEmpty());
    ASSERT_FALSE(trusted.CaFile.isEmpty());
    TScriptedPeer cards(
        [](const TPeerRequest&) -> TScriptedPeer::TAnswer {
            return {200, R"({"balance":"100","enabled":"true"})"};
        },
        served.ServerCertFile, served.ServerKeyFile);
    Configure(2, {});
    Config.Update([&](TConfigData& c) {
        c.ServerCardsHost = cards.Host();
        c.ServerCaFile = trusted.CaFile;
    });
    TConnectThread link(FastTimings());
    bool applied = false;
    link.SetCloudCardHandler([&](int, const TRFIDCard&) { applied = true; });
    TServerData ask = MakeServerEvent(1, soCloudCardAsk);
    ask.str1 = QStringLiteral("55");
    QueueServerEvent(ask);
    link.start();
    ASSERT_TRUE(WaitFor([&] { return link.Counters().CountFault >= 2; }));
    link.Stop();
    // Runs calls still queued for this thread, so a handler call that was posted late would be
    // seen.
    QCoreApplication::processEvents();
    EXPECT_FALSE(applied);
    // TLS fails in the handshake, before an HTTP request is sent, so the peer records none and the
    // card number does not leave the station.
    EXPECT_EQ(cards.RequestCount(), 0u);
    const TServerLinkCounters counters = link.Counters();
    EXPECT_EQ(counters.CountSuccess, 0);
    EXPECT_TRUE(ServerStateText(&counters).endsWith(", ош. \"Error\""));
    EXPECT_EQ(link.Queue().Count(), 1);
}

// The three numbers read all/success/fault. A TimeLastSuccess of 0 and an empty LastError each
// leave their part out, and 09:07:30 is shown as 09:07, with the seconds cut off.
TEST(ServerStateText, LabelAndHint) {
    EXPECT_EQ(ServerStateText(nullptr), "Сервер: нет данных");
    EXPECT_EQ(ServerStateInitialText(), "Сервер: нет связи");
    TServerLinkCounters counters;
    counters.CountAll = 5;
    counters.CountSuccess = 3;
    counters.CountFault = 2;
    EXPECT_EQ(ServerStateText(&counters), "Сервер: (5/3/2)");
    EXPECT_EQ(ServerStateHint(&counters), "Обновление сервера: всего 5, успеш. 3, неуд. 2");
    counters.TimeLastSuccess = date_time::Encode(2026, 3, 1, 9, 7, 30);
    counters.LastError = "NoResource";
    EXPECT_EQ(ServerStateText(&counters), "Сервер: (5/3/2) посл 09:07, ош. \"NoResource\"");
    EXPECT_EQ(ServerStateHint(&counters),
              "Обновление сервера: всего 5, успеш. 3, неуд. 2, время послед. успеш. 09:07, "
              "послед. ош. \"NoResource\"");
}

} // namespace
