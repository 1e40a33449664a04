/*
 * Runs the daily database archive against real files, both through the data block and through
 * TDatabaseBackup directly. The tests prepare a backup folder, run the backup and check which
 * files are left, what it returned and, for one archive, that the packed bytes equal the database
 * file. The expected names end in year, month and day, and those for today rest on the fixture
 * clock standing at 15 June 2026. Failure cases check that a backup that cannot be made leaves the
 * start of the block working.
 */
#include "data/database/backup.h"
#include "database_fixture.h"

#include <QDir>
#include <QFile>
#include <zip.h>

namespace {

// ASSERT_TRUE returns from this helper only: a file that cannot be opened marks the test as
// failed, but the calling test goes on.
void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An unreadable file and an empty one both give an empty array, so a caller that compares contents
// has to rule out the empty case first.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Content of one entry of a ZIP archive; empty when missing.
QByteArray ZipEntry(const QString& archivePath, const char* entry) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!archive) {
        return {};
    }
    QByteArray content;
    zip_stat_t stat;
    if (zip_stat(archive, entry, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen(archive, entry, 0)) {
            // The buffer takes the unpacked size from the archive's directory; a read that returns
            // any other length clears it, so a partial entry is not compared as if whole.
            content.resize(static_cast<qsizetype>(stat.size));
            if (zip_fread(file, content.data(), stat.size) != static_cast<zip_int64_t>(stat.size)) {
                content.clear();
            }
            zip_fclose(file);
        }
    }
    // Closes the archive and frees the handle without writing anything back, also when the entry
    // was not found.
    zip_discard(archive);
    return content;
}

class TBackupTest : public TDatabaseTest {
protected:
    QString BackupFolder() const { return Folder.File("backup"); }
    // Sorting by name also sorts the archives by date, because the date in the name runs year,
    // month, day; the tests can compare the list directly.
    QStringList BackupFiles() const {
        return QDir(BackupFolder()).entryList(QDir::Files, QDir::Name);
    }
};

TEST_F(TBackupTest, RotationKeepsBackupCountAndAddsTodaysArchive) {
    ASSERT_TRUE(QDir().mkpath(BackupFolder()));
    for (const char* name : {"ARX_DB_260612.ZIP", "ARX_DB_260613.ZIP", "ARX_DB_260614.ZIP"}) {
        WriteFile(BackupFolder() + "/" + name, "old");
    }
    // Not an archive, yet absent from the list expected below: the run has to remove it from the
    // backup folder.
    WriteFile(BackupFolder() + "/note.txt", "short");

    TDataBlockSettings settings = Settings();
    // The two newest old archives stay and today's comes on top, so three files remain: 260612
    // goes, 260613 and 260614 stay, 260615 is new.
    settings.BackupCount = 2;
    auto block = MakeDataBlock(settings);
    EXPECT_TRUE(block->BackupDatabase());
    EXPECT_EQ(BackupFiles(),
              (QStringList{"ARX_DB_260613.ZIP", "ARX_DB_260614.ZIP", "ARX_DB_260615.ZIP"}));
    const QByteArray database = ReadFile(DatabaseFile);
    // Without this check a missing database and a missing archive entry would compare equal as two
    // empty arrays.
    ASSERT_FALSE(database.isEmpty());
    EXPECT_EQ(ZipEntry(BackupFolder() + "/ARX_DB_260615.ZIP", "database.fdb"), database);

    // A second start on the same day thins the folder but makes no archive.
    WriteFile(BackupFolder() + "/ARX_DB_260615.ZIP", "today");
    // Today's archive now counts as one of the two kept, so 260613 goes; the text "today"
    // surviving shows the file was not written again.
    EXPECT_TRUE(block->BackupDatabase());
    EXPECT_EQ(BackupFiles(), (QStringList{"ARX_DB_260614.ZIP", "ARX_DB_260615.ZIP"}));
    EXPECT_EQ(ReadFile(BackupFolder() + "/ARX_DB_260615.ZIP"), "today");
}

TEST_F(TBackupTest, StartMakesTheArchiveBeforeOpening) {
    auto block = MakeDataBlock();
    block->DataModuleCreate();
    EXPECT_TRUE(block->IsConnected());
    EXPECT_EQ(BackupFiles(), QStringList{"ARX_DB_260615.ZIP"});
    // A count below 1 keeps two.
    EXPECT_EQ(TDatabaseBackup(DatabaseFile, BackupFolder(), 0).Run(QDate(2026, 6, 16)), true);
    EXPECT_EQ(TDatabaseBackup(DatabaseFile, BackupFolder(), -3).Run(QDate(2026, 6, 17)), true);
    EXPECT_EQ(TDatabaseBackup(DatabaseFile, BackupFolder(), 0).Run(QDate(2026, 6, 18)), true);
    // Each run keeps two and adds one: after the 17th the folder holds 15, 16 and 17, and the run
    // on the 18th drops the 15th.
    EXPECT_EQ(BackupFiles(),
              (QStringList{"ARX_DB_260616.ZIP", "ARX_DB_260617.ZIP", "ARX_DB_260618.ZIP"}));
}

TEST_F(TBackupTest, FolderThatCannotBeCreatedSkipsTheBackupOnly) {
    // A plain file takes the place of the parent folder, so creating "plain/backup" under it must
    // fail.
    WriteFile(Folder.File("plain"), "a file, not a folder");
    TDataBlockSettings settings = Settings();
    settings.BackupFolder = Folder.File("plain/backup");
    auto block = MakeDataBlock(settings);
    EXPECT_FALSE(block->BackupDatabase());
    block->DataModuleCreate();
    EXPECT_TRUE(block->IsConnected());
    EXPECT_TRUE(Messages.DatabaseErrors.isEmpty());
}

// Here the thinning works in the folder that holds the live database and its settings, so files
// other than archives must survive, unlike note.txt in the rotation test.
TEST_F(TBackupTest, BackupFolderSetToTheDataFolderKeepsItsFiles) {
    WriteFile(Folder.File("config.xml"), "<config/>");
    TDataBlockSettings settings = Settings();
    settings.BackupFolder = Folder.Path();
    auto block = MakeDataBlock(settings);
    EXPECT_TRUE(block->BackupDatabase());
    EXPECT_TRUE(QFile::exists(DatabaseFile));
    EXPECT_TRUE(QFile::exists(Folder.File("config.xml")));
    EXPECT_TRUE(QFile::exists(Folder.File("ARX_DB_260615.ZIP")));
}

} // namespace
