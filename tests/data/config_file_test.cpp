/*
 * Exercises loading and saving of the station configuration as a windows-1251 XML file, using real
 * files in a temporary folder. A test either writes a file by hand and loads it, or changes the
 * process-wide Config, saves it and then looks at the bytes or loads them again. LoadConfig leaves
 * its result in Config, so the checks work on a snapshot taken after the load. The fixture holds
 * the earlier configuration and puts it back at the end, which keeps the tests independent of
 * their order.
 */
#include "data/app_paths.h"
#include "data/config.h"
#include "data/config_keys.h"
#include "data/cp1251.h"
#include "data/text_logs.h"
#include "support/temp_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a test that must
// tell the two apart has to check for existence itself.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The function returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper
// but not the test that called it, which goes on with whatever file is there.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A configuration file in windows-1251 whose "data" element has the given
// attribute text.
void WriteConfigFile(const QString& path, const QString& attributes) {
    // The attribute text goes into the file as it stands, without escaping. Callers must therefore
    // write special characters as XML references, and can use this to place exact ones such as
    // "&#13;".
    WriteBytes(path,
               EncodeCp1251(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                                           "<config>\n  <data ") +
                            attributes + QStringLiteral("/>\n</config>\n")));
}

// Sets every field the key tables name to a value of its own (within its
// type's range), so that a round trip shows each field stored and read.
class TFillVisitor : public TKeyVisitor {
public:
    // The values come from a counter and not from a file, so the walk is told that this is no
    // load.
    bool Loading() const override { return false; }

protected:
    void Number(const QString&, qint64& value, qint64, qint64, qint64 max, unsigned) override {
        // The result lies between 1 and max, so a filled number is never 0 and a field that was
        // lost on the way shows up. With max 255 and the counter at 300 the value is 1 + 45 = 46;
        // with max 1 it is 1 whatever the counter says. max must not be 0, as it is the divisor.
        value = 1 + (FNext++ % max);
    }
    void Text(const QString&, QString& value, const QString&, unsigned) override {
        // Besides Cyrillic letters the text holds "<", "&", the quote and ">", so the round trip
        // also fails if a value is written without XML escaping or is not unescaped on reading.
        value = QStringLiteral("Текст №%1 <&\">").arg(FNext++);
    }

private:
    // Numbers and texts draw on the same counter, so two text fields cannot receive the same
    // string and a mix-up of their keys is noticed.
    qint64 FNext = 1;
};

// Every test works on the process-wide Config and leaves it as it found it.
class ConfigFileTest : public testing::Test {
protected:
    // The restore in TearDown relies on this snapshot keeping its contents while later updates
    // change Config.
    void SetUp() override { FSaved = Config.Snapshot(); }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
        // The log is closed here as well, because a failed ASSERT can leave a test before its own
        // Close. TearDown runs before the fixture's members are destroyed, so the log is no longer
        // open when FFolder goes.
        Logs().Close();
    }

    QString Path() const { return FFolder.File("config.xml"); }

    // Returns the state after the load and drops the list of problems; tests that need that list
    // call LoadConfig themselves. The returned pointer keeps its data alive, so two results can be
    // held side by side.
    std::shared_ptr<const TConfigData> Load(const QString& attributes) {
        WriteConfigFile(Path(), attributes);
        LoadConfig(Path());
        return Config.Snapshot();
    }

    TTempFolder FFolder;
    std::shared_ptr<const TConfigData> FSaved;
};

TEST_F(ConfigFileTest, MissingFileIsCreatedAsSkeletonAndGivesTheDefaults) {
    ASSERT_FALSE(QFile::exists(Path()));
    const QStringList problems = LoadConfig(Path());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();

    // Either kind of line end is accepted and blank lines are skipped. The skeleton has no "data"
    // element, so a second load of it finds no values either.
    EXPECT_EQ(
        QString::fromLatin1(ReadAll(Path())).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts),
        QStringList(
            {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", "<config>", "</config>"}));

    const auto c = Config.Snapshot();
    // Both numbers are 64 bits wide so that fields of different integer types fit into one table.
    // The name is printed on failure, since the loop's line number would not tell which field is
    // wrong.
    struct TExpected {
        const char* Name;
        int64_t Actual;
        int64_t Documented;
    };
    const std::vector<TExpected> expected = {
        {"DevicesCount", c->DevicesCount, 1},
        {"RFIDCardSummaOnce", c->RFIDCardSummaOnce, 50},
        {"RFIDCardSummaDust", c->RFIDCardSummaDust, 10},
        {"BroadcastCode", c->BroadcastCode, 174},
        {"PeriodDataStore", c->PeriodDataStore, 365},
        {"TimeWaitLinkRx", c->TimeWaitLinkRx, 150},
        {"TimeWaitBroadcastRx", c->TimeWaitBroadcastRx, 30},
        {"TimeBroadcastTx", c->TimeBroadcastTx, 100},
        {"NDS", c->NDS, 5},
        {"DelaySummaToPost", c->DelaySummaToPost, 4},
        {"TimeWaitAddNewCard", c->TimeWaitAddNewCard, 20},
        {"DefenceTime", c->DefenceTime, 5},
        {"DefenceCount", c->DefenceCount, 5},
        {"BackupCount", c->BackupCount, 2},
        {"ComPortRFIDSpeed", c->ComPortRFIDSpeed, 7},
        {"TestModeTime", c->TestModeTime, 120},
        {"DeviceLinkTimeout", c->DeviceLinkTimeout, 20},
        {"ShowRFIDBalance", c->ShowRFIDBalance, 1},
        {"AutoScreenPosition", c->AutoScreenPosition, 1},
        {"MinSummaDelta", c->MinSummaDelta, 1},
        {"UseLogs", c->UseLogs, 0},
        {"ExchangeCount", c->ExchangeCount, 0},
        {"DustCount", c->DustCount, 0},
        {"BonusExchCount", c->BonusExchCount, 0},
    };
    for (const TExpected& e : expected) {
        EXPECT_EQ(e.Actual, e.Documented) << e.Name;
    }
    EXPECT_EQ(c->DatabaseUser, "SYSDBA");
    EXPECT_EQ(c->DatabasePassword, "fjordlamp");
    EXPECT_TRUE(c->BonusExchItems.empty());

    // The default count of devices is 1, so the list must hold one record, itself filled with
    // defaults. The assertion stops the test before the record is accessed in an empty list.
    ASSERT_EQ(c->DeviceData.size(), 1u);
    const TDeviceData& post = c->DeviceData[0];
    EXPECT_EQ(post.ConfigMDBSumma, 10);
    EXPECT_EQ(post.ConfigMDBSummaDec, 10);
    EXPECT_EQ(post.ConfigMDBMulti1, 2);
    EXPECT_EQ(post.ConfigMDBMulti2, 3);
    EXPECT_EQ(post.ConfigSlaveSpeed, 1);
    EXPECT_EQ(post.ConfigInvertorSpeed, 1);
    EXPECT_EQ(post.ConfigFont, 1);
    EXPECT_EQ(post.ConfigIsShowBalance, 1);
    EXPECT_EQ(post.NetAddr, 0);
}

TEST_F(ConfigFileTest, DeviceDefaultsOfNewRecords) {
    const TExchDeviceData terminal = DefaultExchDeviceData();
    EXPECT_EQ(terminal.ConfigMDBSumma, 10);
    EXPECT_EQ(terminal.ConfigMDBSummaDec, 10);
    const TDustDeviceData vacuum = DefaultDustDeviceData();
    const QStringList captions(vacuum.Captions.begin(), vacuum.Captions.begin() + 8);
    EXPECT_EQ(captions, QStringList({"Пауза", "Хол. вода", "Тепл. вода", "Пена под давл.", "Пена",
                                     "Воск", "Осмос", "Воздух"}));
    // Eight captions have a default text; the next element exists but stays empty.
    EXPECT_TRUE(vacuum.Captions[8].isEmpty());
}

TEST_F(ConfigFileTest, EveryFieldRoundTripsThroughTheFile) {
    TConfigData filled = DefaultConfigData();
    // The lists get their records before the walk, because a walk over empty lists would leave the
    // keys of posts, terminals and tiers unfilled. Sizes of 2 and 3 also show whether values of
    // one record end up in another.
    filled.DeviceData.resize(2);
    filled.ExchData.resize(2);
    filled.DustData.resize(2);
    filled.BonusExchItems.resize(2);
    filled.BonusPostItems.resize(3);
    TFillVisitor fill;
    WalkConfigKeys(filled, fill);
    // Counts must describe the lists; write-only fields read back as 0.
    filled.DevicesCount = 2;
    filled.ExchangeCount = 2;
    filled.DustCount = 2;
    filled.BonusExchCount = 2;
    filled.BonusPostCount = 3;
    // With RFID switched off the load would turn the filled UseRFIDCom back into 0, and the final
    // comparison would fail.
    filled.UseRFID = 1;
    filled.SpecRFID = 0;
    for (auto& d : filled.DeviceData) {
        d.ConfigSpecRFID = 0;
        // This text has a line break, which the filled ones lack. It uses CR LF because that form
        // survives a load unchanged; a lone LF would come back as CR LF and differ from the value
        // saved.
        d.ConfigAdText = "Строка 1\r\nСтрока 2";
    }
    for (auto& d : filled.ExchData) {
        d.ConfigSpecRFID = 0;
    }
    for (auto& d : filled.DustData) {
        d.ConfigSpecRFID = 0;
    }

    Config.Update([&filled](TConfigData& c) { c = filled; });
    ASSERT_EQ(SaveConfig(Path()), kConfigSaved);
    // Config is emptied between saving and loading. Otherwise a field that the load skips would
    // still hold its old value and the comparison would pass.
    Config.Update([](TConfigData& c) { c = TConfigData{}; });
    const QStringList problems = LoadConfig(Path());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();

    // The whole structure is compared, so a field that takes part in the comparison but not in the
    // key tables must keep its default on both sides.
    EXPECT_TRUE(*Config.Snapshot() == filled);
}

TEST_F(ConfigFileTest, CyrillicTextsAreStoredAsWindows1251AndReadBack) {
    Config.Update([](TConfigData& c) {
        c = DefaultConfigData();
        c.StationTitle = "Мойка «Ёлочка» №5";
        c.DeviceData[0].Title = "Пост один";
        c.DeviceData[0].ConfigAdText = "Добро пожаловать!\r\nЦены снижены";
        // Count and list are set together, as the saved file must describe as many records as its
        // count announces.
        c.DustCount = 1;
        c.DustData = {DefaultDustDeviceData()};
        c.DustData[0].Captions[6] = "Пылесос";
        // The second face lies outside the 16-bit range and takes two code units in a QString, yet
        // it must come back as one "?" and not two.
        c.ExchWindowCaption = "Смайл ☺ и 😀";
    });
    ASSERT_EQ(SaveConfig(Path()), kConfigSaved);

    const QByteArray bytes = ReadAll(Path());
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    // "Мойка" in windows-1251, and no UTF-8 sequence of it.
    EXPECT_TRUE(bytes.contains(QByteArray("\xCC\xEE\xE9\xEA\xE0")));
    // D0 9C is the UTF-8 form of the first letter of the title, so finding it would mean the text
    // was written in the wrong encoding under a windows-1251 declaration.
    EXPECT_FALSE(bytes.contains(QByteArray("\xD0\x9C")));
    // The literal is split before "5" because a hexadecimal escape takes in as many digits as
    // follow: "\xB95" would be read as one escape and not as the byte B9 and a digit.
    EXPECT_TRUE(bytes.contains(QByteArray("\xAB\xA8\xEB\xEE\xF7\xEA\xE0\xBB \xB9"
                                          "5")));

    Config.Update([](TConfigData& c) { c = TConfigData{}; });
    LoadConfig(Path());
    const auto c = Config.Snapshot();
    EXPECT_EQ(c->StationTitle, "Мойка «Ёлочка» №5");
    ASSERT_EQ(c->DeviceData.size(), 1u);
    EXPECT_EQ(c->DeviceData[0].Title, "Пост один");
    EXPECT_EQ(c->DeviceData[0].ConfigAdText, "Добро пожаловать!\r\nЦены снижены");
    ASSERT_EQ(c->DustData.size(), 1u);
    EXPECT_EQ(c->DustData[0].Captions[6], "Пылесос");
    EXPECT_EQ(c->DustData[0].Captions[0], "Пауза");
    // Characters the code page lacks are stored as "?".
    EXPECT_EQ(c->ExchWindowCaption, "Смайл ? и ?");
}

TEST_F(ConfigFileTest, AdTextLineEndsComeBackAsCrLf) {
    // The breaks are written as character references because an XML parser turns a literal line
    // break inside an attribute into a space.
    const auto c = Load("devices_count=\"1\" exchange_count=\"1\" dust_count=\"1\" "
                        "device_ad_text_1=\"a&#10;b&#13;&#10;c&#13;d\" "
                        "exch_ad_text_1=\"x&#10;&#10;y\" dust_ad_text_1=\"one&#13;&#10;two\"");
    ASSERT_EQ(c->DeviceData.size(), 1u);
    // The lone LF after "a" gains a CR, the CR LF after "b" is not doubled, and the lone CR after
    // "c" stays as it is.
    EXPECT_EQ(c->DeviceData[0].ConfigAdText, "a\r\nb\r\nc\rd");
    EXPECT_EQ(c->ExchData.at(0).ConfigAdText, "x\r\n\r\ny");
    EXPECT_EQ(c->DustData.at(0).ConfigAdText, "one\r\ntwo");
}

TEST_F(ConfigFileTest, BadIntegerInTheMiddleTakesOnlyItsOwnDefault) {
    QString error;
    // The log is opened by the test before the load, so that messages about refused values land in
    // the temporary folder, where they can be read back.
    ASSERT_TRUE(Logs().Open(FFolder.Path(), true, &error)) << error.toStdString();
    // Good and bad values alternate, so a load that stopped at the first bad one, or fell back to
    // defaults altogether, would fail on the values after it.
    const auto c = Load("use_logs=\"1\" devices_count=\"2\" report_email_password=\"Секрет42\" "
                        "test_mode_time=\"12a\" nds_fr=\"7\" broadcast_code=\"300\" "
                        "period_data_store=\"30\" device_addr_1=\"\" device_addr_2=\"7\" "
                        "device_price_pena_2=\"-1\" device_title_2=\"Второй\" "
                        "device_bonus_time_start2_1=\"-5\" device_bonus_time_stop2_1=\"22\"");
    // Closed before it is read, so that what was logged is in the file. The file name must still
    // be available after closing.
    Logs().Close();

    EXPECT_EQ(c->UseLogs, 1);
    EXPECT_EQ(c->TestModeTime, 120);  // refused: default
    EXPECT_EQ(c->NDS, 7);             // read after the refused one
    EXPECT_EQ(c->BroadcastCode, 174); // does not fit a byte: default
    EXPECT_EQ(c->PeriodDataStore, 30);
    EXPECT_EQ(c->ReportEmailPassword, "Секрет42");
    ASSERT_EQ(c->DeviceData.size(), 2u);
    // An empty value counts as a bad integer, not as a missing one: the address takes its default
    // 0 and the key is expected in the log.
    EXPECT_EQ(c->DeviceData[0].NetAddr, 0);
    EXPECT_EQ(c->DeviceData[1].NetAddr, 7);
    EXPECT_EQ(c->DeviceData[1].ConfigPricePena, 0);
    EXPECT_EQ(c->DeviceData[1].Title, "Второй");
    // The bonus hours read negative as 0.
    EXPECT_EQ(c->DeviceData[0].ConfigBonusTimeStart2, 0);
    EXPECT_EQ(c->DeviceData[0].ConfigBonusTimeStop2, 22);

    const QString log = QString::fromUtf8(ReadAll(Logs().DebugLogFileName()));
    // The keys are searched with their quotes, so that a longer key that merely contains one of
    // these names cannot satisfy the check.
    for (const char* key : {"\"test_mode_time\"", "\"broadcast_code\"", "\"device_addr_1\"",
                            "\"device_price_pena_2\""}) {
        EXPECT_TRUE(log.contains(key)) << key << " not in the debug log:\n" << log.toStdString();
    }
    EXPECT_FALSE(log.contains("\"nds_fr\""));
    // The password was read correctly, yet its value must not reach the debug log.
    EXPECT_FALSE(log.contains("Секрет42"));
}

// A count that fits 32 bits but lies outside its range is moved to the nearest bound, unlike the
// byte field above, where 300 is refused and the default taken. So 30 devices become 29 and -3
// become 0.
TEST_F(ConfigFileTest, CountsAreClampedToTheAddressRanges) {
    struct TCase {
        QString Attributes;
        int Devices, Exchange, Dust, ExchTiers;
    };
    const std::vector<TCase> cases = {
        {"devices_count=\"-3\" exchange_count=\"-1\" dust_count=\"-100\"", 0, 0, 0, 0},
        {"devices_count=\"30\" exchange_count=\"6\" dust_count=\"22\"", 29, 5, 21, 0},
        {"devices_count=\"2147483647\" exchange_count=\"5\" dust_count=\"21\" "
         "bonus_exch_count=\"1000000\"",
         29, 5, 21, kMaxBonusTiers},
        // Not a 32-bit number at all: refused, the default stays.
        {"devices_count=\"99999999999999999999\" bonus_exch_count=\"-2\"", 1, 0, 0, 0},
    };
    for (const TCase& t : cases) {
        const auto c = Load(t.Attributes);
        SCOPED_TRACE(t.Attributes.toStdString());
        EXPECT_EQ(c->DevicesCount, t.Devices);
        EXPECT_EQ(c->ExchangeCount, t.Exchange);
        EXPECT_EQ(c->DustCount, t.Dust);
        EXPECT_EQ(c->BonusExchCount, t.ExchTiers);
        // The list sizes must follow the clamped count and not the one in the file; with
        // 2147483647 devices a list sized from the raw value would exhaust memory.
        EXPECT_EQ(c->DeviceData.size(), static_cast<std::size_t>(t.Devices));
        EXPECT_EQ(c->ExchData.size(), static_cast<std::size_t>(t.Exchange));
        EXPECT_EQ(c->DustData.size(), static_cast<std::size_t>(t.Dust));
        EXPECT_EQ(c->BonusExchItems.size(), static_cast<std::size_t>(t.ExchTiers));
    }
}

TEST_F(ConfigFileTest, SpecRfidIsNeverReadAndComReaderNeedsRfid) {
    struct TCase {
        QString Attributes;
        int UseRFIDCom;
    };
    // The last case leaves out "use_rfid", which then has its default and counts as switched off.
    const std::vector<TCase> cases = {
        {"use_rfid=\"0\" use_com_rfid=\"1\"", 0},
        {"use_rfid=\"1\" use_com_rfid=\"1\"", 1},
        {"use_com_rfid=\"1\"", 0},
    };
    for (const TCase& t : cases) {
        const auto c = Load(t.Attributes + " spec_rfid=\"1\" devices_count=\"1\" "
                                           "exchange_count=\"1\" dust_count=\"1\" "
                                           "device_spec_rfid_1=\"1\" exch_spec_rfid_1=\"1\" "
                                           "dust_spec_rfid_1=\"1\" short_rfid_number=\"1\"");
        SCOPED_TRACE(t.Attributes.toStdString());
        EXPECT_EQ(c->UseRFIDCom, t.UseRFIDCom);
        EXPECT_EQ(c->SpecRFID, 0);
        // This neighbouring attribute is read normally, which shows that the zeros around it come
        // from ignoring the special keys and not from a load that failed.
        EXPECT_EQ(c->ShortRFIDNumber, 1);
        EXPECT_EQ(c->DeviceData.at(0).ConfigSpecRFID, 0);
        EXPECT_EQ(c->ExchData.at(0).ConfigSpecRFID, 0);
        EXPECT_EQ(c->DustData.at(0).ConfigSpecRFID, 0);
    }
}

TEST_F(ConfigFileTest, SwitchedOnBonusListWithoutTiersGetsTheDefaultTiers) {
    // The exchange list gives its count as 0 and the post list gives none; both must lead to the
    // default tiers. The three percentages become the third number of the three tiers, so 5, 7 and
    // 10 go to the sums 0 to 199, 200 to 499 and from 500, where the upper sum is stored as 0.
    const auto c = Load("use_exch_bonus=\"1\" bonus_exch_count=\"0\" bonus_percent_limit1=\"5\" "
                        "bonus_percent_limit2=\"7\" bonus_percent_limit3=\"10\" "
                        "use_post_bonus=\"1\" bonus_percent_limit_post1=\"1\" "
                        "bonus_percent_limit_post2=\"2\" bonus_percent_limit_post3=\"3\"");
    EXPECT_EQ(c->BonusExchCount, 3);
    EXPECT_EQ(c->BonusExchItems,
              std::vector<TBonusPostItem>({{0, 199, 5, 0}, {200, 499, 7, 0}, {500, 0, 10, 0}}));
    EXPECT_EQ(c->BonusPostCount, 3);
    EXPECT_EQ(c->BonusPostItems,
              std::vector<TBonusPostItem>({{0, 199, 1, 0}, {200, 499, 2, 0}, {500, 0, 3, 0}}));

    // Switched off: no tiers. Configured tiers are read as they are, missing
    // values as 0.
    const auto off = Load("use_exch_bonus=\"0\" bonus_percent_limit1=\"5\" use_post_bonus=\"1\" "
                          "bonus_post_count=\"2\" bonus_post_summa_min_1=\"10\" "
                          "bonus_post_summa_max_1=\"20\" bonus_post_value_1=\"3\" "
                          "bonus_post_type_1=\"1\" bonus_post_value_2=\"9\"");
    EXPECT_EQ(off->BonusExchCount, 0);
    EXPECT_TRUE(off->BonusExchItems.empty());
    EXPECT_EQ(off->BonusPostItems, std::vector<TBonusPostItem>({{10, 20, 3, 1}, {0, 0, 9, 0}}));
}

TEST_F(ConfigFileTest, UnreadableFileGivesEveryDefault) {
    // The first file breaks off after values that look valid, and these must not survive. The
    // third is well-formed XML, but an "options" element stands before "data", which is enough to
    // give the defaults.
    const std::vector<QByteArray> files = {
        "<?xml version=\"1.0\"?>\n<config><data devices_count=\"3\" use_logs=\"1\">",
        "<config><data devices_count=\"3\" devices_count=\"4\"/></config>",
        "<config><options devices_count=\"3\"/><data devices_count=\"4\"/></config>",
        "not xml at all",
        "",
    };
    const TConfigData defaults = DefaultConfigData();
    for (const QByteArray& bytes : files) {
        WriteBytes(Path(), bytes);
        // A count that is neither the default nor in the files is set first, so a load that fails
        // and leaves Config untouched does not pass.
        Config.Update([](TConfigData& c) { c.DevicesCount = 9; });
        LoadConfig(Path());
        const auto c = Config.Snapshot();
        EXPECT_EQ(c->DevicesCount, 1) << bytes.toStdString();
        EXPECT_EQ(c->UseLogs, 0) << bytes.toStdString();
        EXPECT_TRUE(c->DeviceData == defaults.DeviceData) << bytes.toStdString();
    }
}

TEST_F(ConfigFileTest, LoadKeepsThePathsAndSetConfigPathsFollowsTheDataFolder) {
    // The paths are set before the load, since the point is that replacing the configuration with
    // the file's contents does not reset them.
    SetConfigPaths(TAppPaths{"/opt/vireska/", FFolder.Path()});
    LoadConfig(Path());
    const auto c = Config.Snapshot();
    EXPECT_EQ(c->ProgramPath, "/opt/vireska/");
    EXPECT_EQ(c->XMLConfigFilePath, FFolder.Path());
    EXPECT_EQ(c->DataFilePath, FFolder.Path());
    EXPECT_EQ(c->XMLConfigFileName, "config.xml");
    EXPECT_EQ(c->XMLConfigFilePath + c->XMLConfigFileName, Path());
}

TEST_F(ConfigFileTest, SaveWritesOwnerOnlyAndFailsWithoutTouchingTheFile) {
    WriteBytes(Path(), "old");
    // The old file starts out readable by group and others, so the check below shows that saving
    // narrows the rights of an existing file instead of inheriting them.
    QFile::setPermissions(Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
    Config.Update([](TConfigData& c) { c.ReportEmailPassword = "pw"; });
    ASSERT_EQ(SaveConfig(Path()), kConfigSaved);
    const QFileDevice::Permissions permissions = QFileInfo(Path()).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));

    // A file its owner may not write is left as it is.
    const QByteArray before = ReadAll(Path());
    QFile::setPermissions(Path(), QFileDevice::ReadOwner);
    // The title is changed so that a save which did write would alter the bytes and be noticed in
    // the comparison.
    Config.Update([](TConfigData& c) { c.StationTitle = "changed"; });
    EXPECT_EQ(SaveConfig(Path()), kConfigSaveFailed);
    EXPECT_EQ(ReadAll(Path()), before);

    // A folder that does not exist is an error and is not created on the way.
    EXPECT_EQ(SaveConfig(FFolder.File("missing/config.xml")), kConfigSaveFailed);
    EXPECT_FALSE(QFile::exists(FFolder.File("missing/config.xml")));
}

} // namespace
