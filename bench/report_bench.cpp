// The summary and annual reports over a large ledger, against the same reads
// run by Firebird's own isql on the same file.
//
// The database gets 2 million ledger rows and 1 million log rows spread over
// the three years 2023-2025 (filled by isql inside the engine). Then, for
// the year 2024, the program times its own collection (month by month, as
// the windows do) and isql running the same two reads over the whole year
// (the ledger totals per device, operation, payment type and month, and the
// counted log entries). Goal: the program within 1.2 x isql.
//
// Usage: report_bench [FOLDER]  (a fresh folder under /tmp by default)
#include "data/clock.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/local_time_zone.h"
#include "support/test_database.h"
#include "windows/reports/report_collection.h"
#include "windows/reports/report_slots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Times the program's yearly report collection against Firebird's command-line client reading the
// same database file. A missing database is created, opened once through the data block, and
// filled by an isql script; an existing one is used as it is. The isql reads run first, then the
// data block connects and the collection is timed over the same year, and the ratio of the two
// times is printed. Database errors go to stderr, since no window is there to show them.
class TSilentMessages : public TDataBlockMessages {
public:
    void ShowDatabaseError(const QString& text) override {
        std::fprintf(stderr, "database: %s\n", qPrintable(text));
    }
    void ShowSystemError(const QString& text) override {
        std::fprintf(stderr, "system: %s\n", qPrintable(text));
    }
};

// Firebird's client is installed as isql-fb on some systems, where plain isql can be the unixODBC
// tool, so the specific name is tried first. Empty when neither is found; main checks that before
// any script is run.
QString Isql() {
    for (const char* name : {"isql-fb", "isql"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty()) {
            return path;
        }
    }
    return {};
}

// Runs an isql script on the file; its wall time in ms, or -1.
qint64 RunIsql(const QString& file, const QString& body) {
    QProcess isql;
    isql.setProgram(Isql());
    // The -b option makes isql stop at the first error and return a failing exit code, which the
    // check below depends on.
    isql.setArguments({QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-m")});
    // Rows are still fetched and formatted by isql, but they do not pile up in this process.
    isql.setStandardOutputFile(QProcess::nullDevice());
    // Started before the process, so the result includes isql's start and its connection.
    QElapsedTimer timer;
    timer.start();
    isql.start();
    // SET NAMES has to precede CONNECT, as it applies to connections made after it; the scripts
    // hold Cyrillic text sent as UTF-8.
    const QString script = QStringLiteral("SET NAMES UTF8;\nCONNECT '") + file +
                           QStringLiteral("' USER 'SYSDBA';\n") + body + QStringLiteral("\n");
    isql.write(script.toUtf8());
    // End of input is what makes isql exit after the last statement; without it the unlimited wait
    // below would never return.
    isql.closeWriteChannel();
    isql.waitForFinished(-1);
    if (isql.exitCode() != 0) {
        std::fprintf(stderr, "isql: %s\n", isql.readAllStandardError().constData());
        return -1;
    }
    return timer.elapsed();
}

// Values derive from the row number, so every fill is identical. Ledger row 11 goes to device 200
// with operation 6, payment type 4 and sum 21, at 517 seconds (11 * 47) into 2023. Rows lie 47
// seconds apart, log rows 89; both products stay below the 94,608,000 seconds of 1095 days, so
// times do not wrap. One log row in four gets event type 11, which the yearly read must skip. SET
// TERM lets the block contain semicolons.
const char* kFill = R"(SET TERM ^;
EXECUTE BLOCK AS
  DECLARE I INTEGER = 0;
  DECLARE DEV INTEGER;
  DECLARE OPS INTEGER;
BEGIN
  WHILE (I < 2000000) DO BEGIN
    DEV = MOD(I, 12);
    IF (DEV = 10) THEN DEV = 100;
    IF (DEV = 11) THEN DEV = 200;
    OPS = MOD(I, 7);
    INSERT INTO PAYMENTS (CREATED_TIME, SUMMA, OPERATION, PAY_TYPE, DEVICE_ID, NET_ADDR)
    VALUES (DATEADD(MOD(:I * 47, 94608000) SECOND TO TIMESTAMP '2023-01-01 00:00:00'),
            10 + MOD(:I, 500), DECODE(:OPS, 0, 1, 1, 2, 2, 3, 3, 4, 4, 6, 9), 1 + MOD(:I, 4),
            :DEV, 1 + MOD(:I, 29));
    I = I + 1;
  END
  I = 0;
  WHILE (I < 1000000) DO BEGIN
    DEV = MOD(I, 12);
    IF (DEV = 10) THEN DEV = 100;
    IF (DEV = 11) THEN DEV = 200;
    OPS = MOD(I, 4);
    INSERT INTO LOGS (CREATED_TIME, EVENT_TYPE, USER_ID, INFO)
    VALUES (DATEADD(MOD(:I * 89, 94608000) SECOND TO TIMESTAMP '2023-01-01 00:00:00'),
            DECODE(:OPS, 0, 4, 1, 3, 2, 9, 11), :DEV,
            DECODE(:OPS,
              0, 'Успешное списание в счет оплаты ' || (10 + MOD(:I, 90)) || ' RUB на Пост №1 с RFID-карты №' || (1000 + MOD(:I, 5000)) || ' Итого на карте: 100 RUB',
              1, 'Успешный возврат ' || (10 + MOD(:I, 90)) || ' RUB на RFID-карту №' || (1000 + MOD(:I, 5000)) || ' Итого на карте: 100 RUB',
              2, 'Успешное начисление ' || (10 + MOD(:I, 90)) || ' RUB на RFID-карту №' || (1000 + MOD(:I, 5000)) || ' Итого на карте: 100 RUB',
              'Состояние: 5'));
    I = I + 1;
  END
END^
SET TERM ;^
COMMIT;)";

// The search texts must stay in step with those written by the fill, or the log read finds
// nothing. Operations 1, 4 and 9 cover four of every seven ledger rows.
const char* kYearReads =
    R"(SELECT DEVICE_ID, OPERATION, PAY_TYPE, EXTRACT(MONTH FROM CREATED_TIME), SUM(SUMMA)
FROM PAYMENTS WHERE CREATED_TIME BETWEEN '2024-01-01 00:00:00' AND '2024-12-31 23:59:59'
AND OPERATION IN (1, 4, 9) GROUP BY 1, 2, 3, 4;
SELECT ID, CREATED_TIME, EVENT_TYPE, USER_ID, INFO FROM LOGS
WHERE CREATED_TIME BETWEEN '2024-01-01 00:00:00' AND '2024-12-31 23:59:59' AND (
(EVENT_TYPE = 4 AND INFO CONTAINING 'Успешное списание в счет оплаты ') OR
(EVENT_TYPE = 3 AND INFO CONTAINING 'Успешный возврат ') OR
(EVENT_TYPE = 9 AND INFO CONTAINING 'Успешное начисление ')) ORDER BY CREATED_TIME, ID;)";

} // namespace

int main(int argc, char** argv) {
    // As the station does at start.
    local_time_zone::KeepLoaded();
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // A folder given by the caller keeps its database, so later runs skip the fill; the temporary
    // one is removed at exit.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(QStringLiteral("database.fdb"));
    if (Isql().isEmpty()) {
        std::fprintf(stderr, "isql-fb not found\n");
        return 1;
    }
    // Ten posts, one exchange and one dust device make twelve, as many as the distinct device
    // numbers in the fill: 0 to 9, 100 and 200.
    Config.Update([&](TConfigData& c) {
        c.DataFilePath = folder;
        c.XMLConfigFilePath = folder;
        c.UseLogs = 0;
        c.Valuta = 0;
        c.DevicesCount = 10;
        c.UseExchange = 1;
        c.ExchangeCount = 1;
        c.UseDust = 1;
        c.DustCount = 1;
    });
    TSilentMessages messages;
    TDataBlockSettings settings;
    settings.DataFolder = folder;
    // No retention purge: the bench data lie years back.
    settings.PeriodDataStore = 0;
    if (!QFile::exists(file)) {
        const QString error = CreateBaseDatabase(file);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        {
            // The enclosing block destroys this object before isql opens the file for the fill.
            TDataBlock upgrade(settings, messages);
            upgrade.SetWaitFunction([](int) {});
            upgrade.DataModuleCreate();
        }
        std::printf("filling 2,000,000 ledger rows and 1,000,000 log rows...\n");
        std::fflush(stdout);
        const qint64 fill = RunIsql(file, QString::fromUtf8(kFill));
        if (fill < 0) {
            return 1;
        }
        std::printf("filled in %.1f s\n", fill / 1000.0);
    }

    // A failure gives -1 and does not end the run: the collection is still timed and only the
    // ratio is left out.
    const qint64 isqlMs = RunIsql(file, QString::fromUtf8(kYearReads));
    std::printf("isql-fb, year 2024, ledger totals + counted log entries: %lld ms\n",
                static_cast<long long>(isqlMs));

    TDataBlock data(settings, messages);
    data.SetWaitFunction([](int) {});
    data.DataModuleCreate();
    if (!data.IsConnected()) {
        return 1;
    }
    QList<int> devices;
    for (const TReportSlot& slot : ConfiguredReportSlots(*Config.Snapshot())) {
        devices << slot.LedgerId;
    }
    // Both ends are inclusive and must match the dates in kYearReads, or the two timings cover
    // different rows.
    const TDateTime from = date_time::FromQDateTime(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    const TDateTime to =
        date_time::FromQDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
    // The collection takes a cancel flag; nothing sets it here, so it runs to the end.
    std::atomic<bool> stop{false};
    // Connecting and listing the devices are done by now, so only building and collecting the
    // summary is timed.
    QElapsedTimer timer;
    timer.start();
    TMoneySummary summary(devices);
    CollectMoneySummary(data, from, to, summary, stop);
    const qint64 ownMs = timer.elapsed();
    std::printf("report collection, year 2024 (summary and annual report read the same): %lld "
                "ms, total %lld\n",
                static_cast<long long>(ownMs), static_cast<long long>(summary.Total().Total));
    if (isqlMs > 0) {
        // For example, 1200 ms against 1000 ms for isql prints 1.20, just within the goal.
        std::printf("ratio: %.2f (goal <= 1.20)\n", double(ownMs) / double(isqlMs));
    }
    return 0;
}
