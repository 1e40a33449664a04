#include "data/database/db_connection.h"
#include "support/temp_folder.h"
#include "support/test_database.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

QString LinkLogText(const QString& dataFolder) {
    QString text;
    for (const QFileInfo& file :
         QDir(dataFolder + "logs").entryInfoList({"linklog*.log"}, QDir::Files)) {
        QFile log(file.absoluteFilePath());
        if (log.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(log.readAll());
        }
    }
    return text;
}

// The built station as a separate process on its own data folder.
TEST(StationProcess, SecondStartActivatesTheFirstAndTermStopsCleanly) {
    TTempFolder data;
    ASSERT_EQ(CreateBaseDatabase(data.File("database.fdb")), "");
    QFile config(data.File("config.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                 "<config><data use_logs=\"1\"/></config>\r\n");
    config.close();

    QProcess station;
    station.setProgram(VIRESKA_BINARY);
    station.setArguments({"--data-dir", data.Path()});
    station.start();
    ASSERT_TRUE(station.waitForStarted());
    // The start work writes the version to the link log 3 s after the
    // database opened.
    ASSERT_TRUE(WaitFor([&] { return LinkLogText(data.Path()).contains("Версия "); }, 30000))
        << LinkLogText(data.Path()).toStdString();

    QProcess second;
    second.setProgram(VIRESKA_BINARY);
    second.setArguments({"--data-dir", data.Path()});
    second.start();
    ASSERT_TRUE(second.waitForFinished(10000)) << "a second start ends at once";
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(station.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(20000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 0);

    TDbConnection sql;
    QString error;
    ASSERT_TRUE(sql.Open({data.File("database.fdb"), "SYSDBA", QString()}, &error))
        << error.toStdString();
    const auto rows = sql.Select("SELECT EVENT_TYPE, INFO FROM LOGS ORDER BY ID");
    ASSERT_TRUE(rows.has_value());
    ASSERT_GE(rows->size(), 2);
    EXPECT_EQ(rows->first().value(1).toString(), "СТАРТ");
    EXPECT_EQ(rows->last().value(0).toInt(), 2);
    EXPECT_EQ(rows->last().value(1).toString(), "СТОП");
    EXPECT_TRUE(LinkLogText(data.Path()).contains("STOP"));
}

// A data folder that cannot be created (a file stands where a folder of its
// path should be): the program says it cannot work and ends.
TEST(StationProcess, UnusableDataFolderEndsWithTheInternalErrorBox) {
    TTempFolder parent;
    QFile blocker(parent.File("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    QProcess station;
    station.setProgram(VIRESKA_BINARY);
    station.setArguments({"--data-dir", parent.File("blocker") + "/data"});
    station.setProcessChannelMode(QProcess::SeparateChannels);
    station.start();
    ASSERT_TRUE(station.waitForStarted());
    QByteArray errors;
    ASSERT_TRUE(WaitFor(
        [&] {
            errors += station.readAllStandardError();
            return QString::fromUtf8(errors).contains(
                "Внутренняя ошибка или не найдена база данных программы!");
        },
        20000))
        << errors.toStdString();
    // The box is up; closing it (here by SIGTERM, like its button) ends the process.
    ::kill(static_cast<pid_t>(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(10000));
    EXPECT_EQ(station.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(station.exitCode(), 1);
}

} // namespace
