/*
 * Tests report mailing from the bottom up: when a report is due, how its state is worded, how the
 * page and its snapshot are computed, how mail headers are encoded, and then deliveries over real
 * SMTP connections to a local TSmtpPeer. TReportScene ties the layers together: it holds device
 * readings, a previous report and the texts expected from them, so MakeReport and the mailed pages
 * are checked against the same strings. The fixture stores that previous report in the database
 * first, and the number of stored snapshots then tells whether a send moved the base for the next
 * report.
 */
#include "../data/database/accounting_fixture.h"
#include "data/config.h"
#include "data/database/log_event_types.h"
#include "services/email_report.h"
#include "services/email_schedule.h"
#include "services/email_state_text.h"
#include "services/email_thread.h"
#include "services/mail_message.h"
#include "services/smtp_client.h"
#include "smtp_peer.h"
#include "support/wait_for.h"
#include "throwaway_ca.h"

#include <QJsonArray>
#include <atomic>

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
    return date_time::Encode(y, mo, d, h, mi, s);
}

// The interval modes compare strictly: exactly 60 minutes after the last report is still too
// early, 61 is late enough. A last-sent time of 0 stands for no report yet and is due at once.
TEST(TEmailScheduleTest, DueAndNotDueAtTheBoundaries) {
    const TDateTime now = At(2026, 6, 15, 12, 0);
    // TDateTime counts in days, so one minute is 1/1440 and "now - 1" in the table is the same
    // time yesterday.
    const double minute = 1.0 / 1440;
    struct TCase {
        int Mode;
        QString Time;
        TDateTime LastSent;
        bool Incassa;
        bool Due;
    };
    // The daily rows hinge on whether the last report precedes today's set time. With 11:59, a
    // report sent at 11:59:30 settles the day, while with 7:05 one sent at 7:04 does not. At 12:00
    // sharp a 12:00 report is not due yet. An empty time is accepted without an error, and blanks
    // around the time are ignored.
    const TCase cases[] = {
        {rsmEveryHour, {}, now - 60 * minute, false, false},
        {rsmEveryHour, {}, now - 61 * minute, false, true},
        {rsmEveryHour, {}, 0, false, true},
        {rsmEvery2Hours, {}, now - 120 * minute, false, false},
        {rsmEvery2Hours, {}, now - 121 * minute, false, true},
        {rsmEvery12Hours, {}, now - 720 * minute, false, false},
        {rsmEvery12Hours, {}, now - 721 * minute, false, true},
        // Daily: once after the set time, also when started later that day.
        {rsmDaily, "11:59", now - 1, false, true},
        {rsmDaily, "11:59", now - 0.5 * minute, false, false},
        {rsmDaily, "12:00", now - 1, false, false},
        {rsmDaily, "", At(2026, 6, 14, 23, 30), false, true},
        {rsmDaily, " 7:05 ", At(2026, 6, 15, 7, 4), false, true},
        {rsmAfterIncassa, {}, 0, false, false},
        {rsmAfterIncassa, {}, now, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(QString("mode %1 time '%2' last %3")
                         .arg(c.Mode)
                         .arg(c.Time)
                         .arg(c.LastSent)
                         .toStdString());
        const TReportDue due = IsReportDue(c.Mode, c.Time, now, c.LastSent, c.Incassa);
        EXPECT_EQ(due.Due, c.Due);
        EXPECT_TRUE(due.Error.isEmpty());
    }
    // LastSent is 0 here, which would make a readable time due, so the false result comes from the
    // unreadable time alone.
    const TReportDue bad = IsReportDue(rsmDaily, "25:99", now, 0, false);
    EXPECT_FALSE(bad.Due);
    EXPECT_EQ(bad.Error, "Некорректное время");
}

// The pair in brackets is attempts/successes. The time of the last success and the error text
// appear only once they are set, so the first counters give just "(3/0)", and a null pointer gives
// the "no data" wording.
TEST(TEmailStateTextTest, CountsLastSuccessAndError) {
    EXPECT_EQ(EmailStateText(nullptr), "Отчет: нет данных");
    TEmailCounters counters;
    counters.CountAll = 3;
    EXPECT_EQ(EmailStateText(&counters), "Отчет: (3/0)");
    EXPECT_EQ(EmailStateHint(&counters), "Отправка отчета: всего 3, успеш. 0");
    counters.CountSuccess = 2;
    counters.TimeLastSuccess = At(2026, 6, 15, 9, 7);
    counters.LastError = "Некорректное время";
    EXPECT_EQ(EmailStateText(&counters), "Отчет: (3/2) посл 09:07, ош. \"Некорректное время\"");
    EXPECT_EQ(EmailStateHint(&counters), "Отправка отчета: всего 3, успеш. 2, время послед. успеш. "
                                         "09:07, послед. ош. \"Некорректное время\"");
}

// Two wash posts (the second not heard from lately), an exchange terminal
// and a vacuum post, against a previous report an hour old.
struct TReportScene {
    TDateTime Now = At(2026, 6, 15, 12, 0);
    TReportReadings Readings;
    // The base that differences are taken from. Ticket 65530 and the vacuum's noncleared
    // 4294967290 sit just below their wrap points, and the empty "exch" list leaves the exchange
    // terminal without a base, so it counts from zero.
    QString Previous =
        R"({"dev":[{"id":1,"cleared":200,"noncleared":10000,"money":4,"ticket":65530,"paper":9},)"
        R"({"id":2,"cleared":7,"noncleared":8,"money":1,"ticket":2,"paper":3}],"exch":[],)"
        R"("dust":[{"id":1,"cleared":50,"noncleared":4294967290}],"time":"15.06.2026 11:00:00"})";

    TReportScene() {
        // The age of each reading decides whether it is shown: ten seconds old counts as current,
        // a hundred seconds old is expected to come out as dashes.
        const TDateTime fresh = Now - 10 / date_time::kSecondsPerDay;
        const TDateTime stale = Now - 100 / date_time::kSecondsPerDay;
        TReportDeviceReading post;
        post.SummaCleared = 500;
        post.TimeUpdateSummaCleared = fresh;
        post.SummaNoneCleared = 10500;
        post.TimeUpdateSummaNoneCleared = fresh;
        post.HasCounters = true;
        post.DevMoneyCounter = 10;
        post.DevTicketCounter = 2; // wrapped past 65535
        // 0xFFFF is treated as no reading: the cell shows "-" and the new snapshot keeps the
        // previous 9 instead of storing 65535.
        post.DevPaperCounter = 0xFFFF;
        post.TimeUpdateCounters = fresh;
        // The coin, token and note columns show money, not pieces: the counter difference times
        // this price. Six more coins at 10 give 60.
        post.ConfigPriceMoney = 10;
        post.ConfigPriceTicket = 50;
        post.ConfigPricePaper = 100;
        TReportDeviceReading quiet = post;
        // The quiet post copies every value of the first and differs only in the age of its
        // readings, so any difference in its row is due to staleness.
        quiet.TimeUpdateSummaCleared = quiet.TimeUpdateSummaNoneCleared = quiet.TimeUpdateCounters =
            stale;
        TReportDeviceReading exch;
        exch.SummaCleared = 1000;
        exch.TimeUpdateSummaCleared = fresh;
        exch.SummaNoneCleared = 2000;
        exch.TimeUpdateSummaNoneCleared = fresh;
        exch.HasCounters = true;
        exch.DevMoneyCounter = 3;
        exch.DevTicketCounter = 0;
        exch.DevPaperCounter = 1;
        exch.TimeUpdateCounters = fresh;
        exch.ConfigPriceMoney = 5;
        exch.ConfigPriceTicket = 10;
        exch.ConfigPricePaper = 100;
        TReportDeviceReading dust;
        dust.SummaCleared = 40; // cleared since
        dust.TimeUpdateSummaCleared = fresh;
        dust.SummaNoneCleared = 5; // wrapped past 2^32
        dust.TimeUpdateSummaNoneCleared = fresh;
        Readings.Dev = {post, quiet};
        Readings.Exch = {exch};
        Readings.Dust = {dust};
    }

    // Builds the expected page from rows whose cells are separated by '|'. The line breaks and the
    // creation time are part of the comparison, so a change in the report's markup has to be
    // repeated here.
    static QString Html(const QStringList& ARows, bool ACollection) {
        QStringList lines{"<html>", "<body>", "<h1>Отчет о работе мойки</h1>"};
        if (ACollection) {
            lines << "<div style=\"color: red;\">После предыдущего отчета была проведена "
                     "инкассация! Все данные ниже (кроме необнуляемых счетчиков) указаны после "
                     "инкассации!</div>";
        }
        lines << "<table>"
              << "<tr>"
              << "<th>Уст-во</th>"
              << "<th>Обнул. счетчик</th>"
              << "<th>Необнул. счетчик</th>"
              << "<th>Монет</th>"
              << "<th>Жетон</th>"
              << "<th>Купюр</th>"
              << "</tr>";
        for (const QString& row : ARows) {
            lines << "<tr>";
            for (const QString& cell : row.split('|')) {
                lines << "<td>" + cell + "</td>";
            }
            lines << "</tr>";
        }
        lines << "</table>"
              << "<p>Время создания отчета: 12:00 15.06.26</p>"
              << "</body>"
              << "</html>";
        return lines.join('\n');
    }

    // Post 1: 500-200=300, 10500-10000=500, (10-4)*10=60 and, across the 16-bit wrap,
    // (2+65536-65530)*50=400. For the vacuum post, 40 is below the earlier 50, so the counter was
    // cleared in between and 40 is shown as it stands; its noncleared value wraps at 2^32, giving
    // 5+4294967296-4294967290=11.
    static QString Differences() {
        return Html(
            {"1|300|500|60|400|-", "2|---|---|-|-|-", "Р1|1000|2000|15|0|100", "П1|40|11|-|-|-"},
            false);
    }

    // After a collection the clearable counters no longer relate to the previous report, so they
    // are shown whole: 500, 10*10=100 and 2*50=100. The noncleared column runs on through a
    // collection and still shows the difference of 500.
    static QString AfterCollection() {
        return Html(
            {"1|500|500|100|100|-", "2|---|---|-|-|-", "Р1|1000|2000|15|0|100", "П1|40|11|-|-|-"},
            true);
    }

    // The base for the next report. Values without a usable reading are carried over from the
    // previous snapshot: paper 9 for post 1 and the entire entry of post 2. Their next difference
    // therefore reaches back to the last value that was really read.
    static QString Snapshot() {
        return R"({"dev":[{"id":1,"cleared":500,"noncleared":10500,"money":10,"ticket":2,"paper":9},)"
               R"({"id":2,"cleared":7,"noncleared":8,"money":1,"ticket":2,"paper":3}],)"
               R"("exch":[{"id":1,"cleared":1000,"noncleared":2000,"money":3,"ticket":0,"paper":1}],)"
               R"("dust":[{"id":1,"cleared":40,"noncleared":5}],"time":"15.06.2026 12:00:00"})";
    }
};

// MakeReport's lines start at the table or the collection notice, without the page frame. Adding
// the frame here lets the same expected text serve for the mailed page too.
QString BodyOf(const QStringList& ALines) {
    return (QStringList{"<html>", "<body>", "<h1>Отчет о работе мойки</h1>"} + ALines +
            QStringList{"</body>", "</html>"})
        .join('\n');
}

TEST(TEmailReportTest, DifferencesWrapsAndStaleValues) {
    TReportScene scene;
    // The three numbers are how many posts, exchange terminals and vacuum posts exist now.
    const TReportSnapshot previous = ParseReportSnapshot(scene.Previous, 2, 1, 1);
    EXPECT_EQ(previous.Time, At(2026, 6, 15, 11, 0));
    const TEmailReport report = MakeReport(scene.Readings, previous, false, scene.Now);
    EXPECT_EQ(BodyOf(report.Lines), TReportScene::Differences());
    EXPECT_EQ(report.SnapshotText, TReportScene::Snapshot());

    // Same readings and same base as above; only the collection flag changes, so it alone accounts
    // for the other page.
    const TEmailReport collected = MakeReport(scene.Readings, previous, true, scene.Now);
    EXPECT_EQ(BodyOf(collected.Lines), TReportScene::AfterCollection());
}

TEST(TEmailReportTest, FirstReportAndUnreadableSnapshotStartFromZero) {
    TReportReadings one;
    one.Dev = {TReportDeviceReading{}};
    one.Dev[0].HasCounters = true;
    // Nothing stored, broken JSON, and valid JSON that is an array instead of an object must all
    // behave like a first report: time 0 and zeros as the base, without a failure.
    for (const QString& stored : {QString(), QString("{not json"), QString("[1,2]")}) {
        const TReportSnapshot previous = ParseReportSnapshot(stored, 1, 0, 0);
        EXPECT_EQ(previous.Time, 0);
        const TEmailReport report = MakeReport(one, previous, false, At(2026, 1, 2, 3, 4, 5));
        EXPECT_EQ(report.SnapshotText,
                  R"({"dev":[{"id":1,"cleared":0,"noncleared":0,"money":0,"ticket":0,"paper":0}],)"
                  R"("exch":[],"dust":[],"time":"02.01.2026 03:04:05"})");
    }
    // Elements naming devices that do not exist are passed over.
    const TReportSnapshot extra = ParseReportSnapshot(
        R"({"dev":[{"id":0,"cleared":5},{"id":3,"cleared":6},{"id":1,"cleared":7}]})", 1, 0, 0);
    // The size follows the device count passed in, not the stored list. Ids start at 1, so with
    // one post both 0 and 3 fall outside, and id 1 lands at index 0.
    ASSERT_EQ(extra.Dev.size(), 1);
    EXPECT_EQ(extra.Dev[0].clearedSumma, 7);
}

TEST(TMailMessageTest, HeadersCannotBeInjectedAndLongSubjectsFold) {
    // Line breaks are removed rather than treated as separators, so the smuggled "Bcc:" stays
    // inside one malformed address and cannot begin a header of its own. Empty entries between
    // commas are dropped.
    EXPECT_EQ(SplitRecipients(" a@b.ru, ,c@d.ru\r\nBcc: e@f.ru,"),
              (QStringList{"a@b.ru", "c@d.ruBcc: e@f.ru"}));
    const QByteArray subject = EncodeHeaderWord(QString("Отчет ").repeated(20) + "\r\nBcc: x@y");
    EXPECT_FALSE(subject.contains("\r\nBcc"));
    for (const QByteArray& line : subject.split('\n')) {
        // An encoded word may be at most 75 characters long. Splitting at '\n' leaves the '\r' and
        // the leading blank of a folded line, which trimmed() takes off before measuring.
        EXPECT_LE(line.trimmed().size(), 75);
    }
    EXPECT_EQ(EncodeHeaderWord("Report"), "Report");
}

// Runs the mail thread against the accounting test database and a throwaway certificate authority.
// Config is shared by the whole process, so each test changes it through Settings and TearDown
// puts the saved copy back.
class TEmailFixture : public TAccountingTest {
protected:
    void SetUp() override {
        // Taken before the base class sets up, so TearDown returns to the configuration as it
        // stood before either set-up ran.
        FSaved = Config.Snapshot();
        TAccountingTest::SetUp();
        Ca = MakeThrowawayCa(Folder.Path(), "smtp");
        ASSERT_FALSE(Ca.CaFile.isEmpty());
        // The scene stamped its readings relative to 12:00 when it was constructed, and this
        // assignment does not restamp them. The fixture clock has to agree with that moment for
        // the readings to count as current and for the expected page to match.
        Devices.Scene.Now = Clock.NowValue();
        // This is the first stored snapshot: a later count of 1 means the base did not move, 2
        // that a report was stored.
        ASSERT_TRUE(Block->RegisterReportValues(Devices.Scene.Previous));
    }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        TAccountingTest::TearDown();
    }

    // Stands in for the devices. The mail thread calls it while the test reads the count, hence
    // the atomic; a request changes no readings, because the scene is already complete.
    struct TSceneDevices : TEmailDevices {
        TReportScene Scene;
        std::atomic<int> Requests{0};
        void RequestCounters() override { ++Requests; }
        TReportReadings Readings() override { return Scene.Readings; }
    };

    // The values are deliberately untidy: blanks around the port, an empty recipient, a trailing
    // newline and a line break in the subject. Each delivery thus also checks that the thread
    // cleans what an operator may have typed.
    void Settings(int APort, const QString& APassword, int AMode) {
        Config.Update([&](TConfigData& c) {
            c.SendReportToEmail = 1;
            c.ReportEmail = "station@wash.test";
            c.ReportEmailPassword = APassword;
            c.ReportEmailServer = "127.0.0.1";
            c.ReportEmailPort = " " + QString::number(APort) + " ";
            c.ReportEmailSubj = "Отчет мойки\r\nBcc: spy@wash.test";
            c.ReportEmailRx = " owner@wash.test, ,boss@wash.test\n";
            c.ReportSendMode = AMode;
            c.EmailCaFile = Ca.CaFile;
        });
    }

    // Call Settings first, because the thread starts working at once. The tests call Stop before
    // they examine the results, so that no further attempt changes them meanwhile.
    std::unique_ptr<TEmailThread> StartThread() {
        auto thread = std::make_unique<TEmailThread>(*Block, Devices, TEmailTimings{0, 20, 1, 50});
        thread->start();
        return thread;
    }

    // The peer accepts only the given login and is handed the certificate in every mode. The port
    // check is an EXPECT because a fatal assertion cannot be used in a function that returns a
    // value.
    std::unique_ptr<TSmtpPeer> Peer(TSmtpPeer::TMode AMode, const QString& APassword) {
        auto peer = std::make_unique<TSmtpPeer>(Folder.File("peer"), AMode, Ca.ServerCertFile,
                                                Ca.ServerKeyFile, "station@wash.test", APassword);
        EXPECT_GT(peer->Port(), 0);
        return peer;
    }

    int Snapshots() { return Value("SELECT COUNT(*) FROM REPORT_DATA").toInt(); }
    // The log entry for a mailed report is what the delivery tests wait for as the sign of
    // success.
    int MailedEntries() {
        return Value("SELECT COUNT(*) FROM LOGS WHERE EVENT_TYPE = ?", {int(letReportMailed)})
            .toInt();
    }
    // Mail lines end in CR LF while the expected page is joined with '\n', so the CRs and the
    // outer blank space are removed before comparing.
    static QString Html(const QJsonObject& AMessage) {
        return AMessage.value("html").toString().remove('\r').trimmed();
    }

    std::shared_ptr<const TConfigData> FSaved;
    TThrowawayCa Ca;
    TSceneDevices Devices;
};

TEST_F(TEmailFixture, ScheduledReportGoesThroughStartTlsWithLogin) {
    auto peer = Peer(TSmtpPeer::TMode::StartTls, "s3cret");
    Settings(peer->Port(), "s3cret", rsmEveryHour);
    auto thread = StartThread();
    ASSERT_TRUE(WaitFor([&] { return MailedEntries() == 1; }, 20000));
    thread->Stop();

    const QList<QJsonObject> messages = peer->Messages();
    ASSERT_EQ(messages.size(), 1);
    const QJsonObject& message = messages.first();
    EXPECT_TRUE(message.value("tls").toBool());
    EXPECT_EQ(message.value("login").toString(), "station@wash.test");
    EXPECT_EQ(message.value("from").toString(), "station@wash.test");
    EXPECT_EQ(message.value("to").toArray(), (QJsonArray{"owner@wash.test", "boss@wash.test"}));
    // The line break is gone and the rest remains, so the attempted Bcc is plain subject text and
    // the recipient list above stays at two.
    EXPECT_EQ(message.value("subject").toString(), "Отчет мойкиBcc: spy@wash.test");
    EXPECT_EQ(message.value("content_type").toString(), "text/html");
    EXPECT_EQ(message.value("charset").toString(), "windows-1251");
    EXPECT_EQ(message.value("transfer_encoding").toString(), "base64");
    EXPECT_LE(message.value("max_line").toInt(), 78);
    EXPECT_EQ(Html(message), TReportScene::Differences());

    EXPECT_EQ(Devices.Requests.load(), 1);
    // The stored base from SetUp plus the one written for this report.
    EXPECT_EQ(Snapshots(), 2);
    EXPECT_EQ(Block->GetLastRegisterReport(), TReportScene::Snapshot());
    const TEmailCounters counters = thread->Counters();
    EXPECT_EQ(counters.CountAll, 1);
    EXPECT_EQ(counters.CountSuccess, 1);
    EXPECT_EQ(counters.TimeLastSuccess, Clock.NowValue());
    // The password must not reach the debug log, even though it was used for the login.
    EXPECT_TRUE(DebugLogLines().filter("s3cret").isEmpty());
}

// A failed send must leave the stored base alone. The second half then expects the same
// differences against 11:00 as a first successful send would give, so nothing counted during the
// outage is lost.
TEST_F(TEmailFixture, ServerDownKeepsTheBaseAndTheNextReportCoversBothPeriods) {
    Settings(ClosedPort(), QString(), rsmEveryHour);
    auto thread = StartThread();
    ASSERT_TRUE(
        WaitFor([&] { return !DebugLogLines().filter("SMTP NOT connected ").isEmpty(); }, 20000));
    thread->Stop();
    EXPECT_EQ(Snapshots(), 1);
    EXPECT_EQ(MailedEntries(), 0);
    // Not an exact count: the thread may have tried again between the log line and Stop.
    EXPECT_GE(thread->Counters().CountAll, 1);
    EXPECT_EQ(thread->Counters().CountSuccess, 0);

    // Plain SMTP without a login is allowed.
    auto peer = Peer(TSmtpPeer::TMode::Plain, "unused");
    Settings(peer->Port(), QString(), rsmEveryHour);
    // The new thread is started before the assignment destroys the old one, so the Stop above is
    // what keeps two of them from running side by side.
    thread = StartThread();
    ASSERT_TRUE(WaitFor([&] { return MailedEntries() == 1; }, 20000));
    thread->Stop();
    ASSERT_EQ(peer->Messages().size(), 1);
    EXPECT_FALSE(peer->Messages().first().value("tls").toBool());
    EXPECT_EQ(Html(peer->Messages().first()), TReportScene::Differences());
    EXPECT_EQ(Block->GetLastRegisterReport(), TReportScene::Snapshot());
}

// A password is configured but the peer offers no TLS. The send has to fail before the login,
// which the empty login list proves, instead of passing the password in clear text or mailing
// without it.
TEST_F(TEmailFixture, NoLoginWithoutTls) {
    auto peer = Peer(TSmtpPeer::TMode::Plain, "s3cret");
    Settings(peer->Port(), "s3cret", rsmEveryHour);
    auto thread = StartThread();
    ASSERT_TRUE(WaitFor([&] { return !DebugLogLines().filter("SMTP error 3 ").isEmpty(); }, 20000));
    thread->Stop();
    EXPECT_TRUE(peer->Messages().isEmpty());
    EXPECT_TRUE(peer->Logins().isEmpty());
    EXPECT_EQ(Snapshots(), 1);
    EXPECT_EQ(MailedEntries(), 0);
}

TEST_F(TEmailFixture, ReportAfterACollectionShowsTheClearedCountersAsTheyStand) {
    auto peer = Peer(TSmtpPeer::TMode::StartTls, "s3cret");
    Settings(peer->Port(), "s3cret", rsmAfterIncassa);
    const int smena = Block->GetCurrentSmena();
    ASSERT_GT(smena, 0);
    ASSERT_EQ(Block->EndSmenaDB(smena, 0), 1);
    auto thread = StartThread();
    // In this mode no interval makes a report due; this call is the trigger, so it has to follow
    // the start of the thread.
    thread->ReportAfterIncassa();
    ASSERT_TRUE(WaitFor([&] { return MailedEntries() == 1; }, 20000));
    thread->Stop();
    ASSERT_EQ(peer->Messages().size(), 1);
    EXPECT_EQ(Html(peer->Messages().first()), TReportScene::AfterCollection());
    EXPECT_EQ(Devices.Requests.load(), 0); // the collection has just read them
    EXPECT_EQ(thread->Counters().CountAll, 1);
    EXPECT_EQ(thread->Counters().CountSuccess, 1);
}

// Drives TSmtpClient directly, reusing one client for a failed, a refused and an accepted send, so
// an earlier outcome must not spoil the next.
TEST_F(TEmailFixture, ImplicitTlsChecksTheCertificateAndReadsRefusals) {
    auto peer = Peer(TSmtpPeer::TMode::Tls, "s3cret");
    TSmtpSettings settings;
    settings.Host = "127.0.0.1";
    settings.Port = peer->Port();
    settings.ImplicitTls = true;
    settings.User = "station@wash.test";
    settings.Password = "s3cret";
    const QByteArray message =
        BuildHtmlMail("station@wash.test", {"owner@wash.test"}, "Тема", "<p>тест</p>",
                      QDateTime(QDate(2026, 6, 15), QTime(12, 0)));
    TSmtpClient client;

    // The system's authorities do not know the test's own.
    EXPECT_EQ(client.Send(settings, "station@wash.test", {"owner@wash.test"}, message).Outcome,
              TSmtpOutcome::Failed);
    settings.CaFile = Ca.CaFile;
    // The envelope recipient is passed apart from the message, so the same text can be sent to an
    // address the peer refuses. The reply arrives split into code, enhanced code and text.
    const TSmtpResult refused =
        client.Send(settings, "station@wash.test", {"refuse@wash.test"}, message);
    EXPECT_EQ(refused.Outcome, TSmtpOutcome::Refused);
    EXPECT_EQ(refused.ReplyCode, 550);
    EXPECT_EQ(refused.EnhancedCode, "5.1.1");
    EXPECT_EQ(refused.ReplyText, "No such user");

    EXPECT_EQ(client.Send(settings, "station@wash.test", {"owner@wash.test"}, message).Outcome,
              TSmtpOutcome::Accepted);
    // One message in total: neither the untrusted connection nor the refused recipient left
    // anything behind.
    ASSERT_EQ(peer->Messages().size(), 1);
    EXPECT_TRUE(peer->Messages().first().value("tls").toBool());
    EXPECT_EQ(peer->Messages().first().value("subject").toString(), "Тема");
    EXPECT_EQ(peer->Messages().first().value("html").toString().trimmed(), "<p>тест</p>");
}

} // namespace
