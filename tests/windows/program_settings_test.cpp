/*
 * Checks an editable copy of the program settings: loading it from Config, validating what was
 * typed, and saving it to both the XML file and Config. Values travel as text under their
 * configuration keys and turn into stored numbers on Save, which answers Saved, Refused or
 * WriteFailed. A failed save must leave Config unchanged, so tests look at the global Config after
 * Save as well as at its result. The parameterised suites run one rule over many fields or
 * currencies, and the last test compares the settings table with the attributes a saved file
 * really holds.
 */
#include "data/config.h"
#include "data/config_reader.h"
#include "data/cp1251.h"
#include "support/temp_folder.h"
#include "windows/program_settings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Config holds the defaults with its folders in a fresh data folder; put
// back afterwards.
class ProgramSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        FSaved = Config.Snapshot();
        // Starting from the defaults keeps values left in Config by other tests out of the
        // expectations, and the folder change keeps file output inside the temporary folder.
        Config.Update([this](TConfigData& c) {
            c = DefaultConfigData();
            c.DeviceData = {DefaultDeviceData()};
            c.XMLConfigFilePath = Folder.Path();
            c.XMLConfigFileName = "config.xml";
        });
    }
    void TearDown() override {
        Config.Update([this](TConfigData& c) { c = *FSaved; });
    }

    QString Path() const { return Folder.File("config.xml"); }

    // Reads back what was really written, decoding the Windows-1251 bytes before parsing, so the
    // checks on the file do not rely on Config. A file that is missing or does not parse fails the
    // test here.
    TConfigAttributes FileAttributes() const {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        TConfigAttributes attributes;
        QString error;
        EXPECT_TRUE(ParseConfigXml(DecodeCp1251(file.readAll()), &attributes, &error));
        return attributes;
    }

    // Builds a new copy from the current Config. Tests call it to begin editing, and again after
    // Save to see what a reopened form would show.
    TProgramSettings Loaded() const {
        TProgramSettings settings;
        settings.Load(*Config.Snapshot());
        return settings;
    }

    TTempFolder Folder;

private:
    std::shared_ptr<const TConfigData> FSaved;
};

struct TRefusedCase {
    const char* Key;
    const char* Value;
    const char* Named; // what the message names
};

// GoogleTest finds this function by its name and parameter type and uses it to print the failing
// case, for example devices_count=0.
void PrintTo(const TRefusedCase& c, std::ostream* out) {
    *out << c.Key << "=" << c.Value;
}

class RefusedValueTest : public ProgramSettingsTest,
                         public testing::WithParamInterface<TRefusedCase> {};

// A bad value keeps everything from being stored, the good ones with it, and
// the message names the field.
TEST_P(RefusedValueTest, NothingIsStoredAndTheFieldIsNamed) {
    const TRefusedCase& c = GetParam();
    TProgramSettings settings = Loaded();
    // A valid change is made beside the bad one, so the test can tell a refusal of the whole set
    // from one that merely skips the bad field.
    settings.SetValue("station_title", "Новая станция");
    settings.SetValue(c.Key, c.Value);
    QString message;
    EXPECT_EQ(settings.Save(Path(), &message), TProgramSettings::TSaveResult::Refused);
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.Named))) << message.toStdString();
    EXPECT_EQ(Config->StationTitle, "");
    EXPECT_FALSE(QFile::exists(Path()));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedValueTest,
    testing::Values(TRefusedCase{"device_link_timeout", "abc", "Таймаут связи, мс"},
                    TRefusedCase{"device_link_timeout", "19", "Таймаут связи, мс"},
                    TRefusedCase{"defence_time", "61", "Время, сек"},
                    TRefusedCase{"devices_count", "0", "Количество постов"},
                    TRefusedCase{"server_period", "29", "Периодичность отправки"},
                    TRefusedCase{"backup_count", "1", "Количество копий"},
                    TRefusedCase{"period_data_store", "1001", "Длительность хранения данных"},
                    TRefusedCase{"broadcast_code", "256", "Код широковещательного опроса"},
                    TRefusedCase{"rfid_card_summa_once", "5.5", "Сумма единовременного списания"},
                    TRefusedCase{"rfid_card_summa_once", "-1", "Сумма единовременного списания"},
                    TRefusedCase{"valuta_code", "ABCD", "Код своей валюты"},
                    TRefusedCase{"service_code_1", "12345", "Сервисный код 1"},
                    TRefusedCase{"master_code", "12345a", "Мастер-код"},
                    TRefusedCase{"report_send_time", "25:00", "Время отправки"},
                    TRefusedCase{"report_email_port", "smtp", "Порт"},
                    TRefusedCase{"type_fr", "9", "Тип"}));

TEST_F(ProgramSettingsTest, BadRowsOfTheTablesAreRefusedWithTheirPlace) {
    TProgramSettings settings = Loaded();
    // The calls take zero-based positions while the messages count from one: post 0 is reported as
    // 1, level 2 as 3 and program 4 as 5.
    settings.SetPostRow(0, {"0", ""});
    settings.BonusExch().push_back({"100", "x", "5", 0});
    settings.SetRobotBonus(2, 4, "много");
    const QStringList problems = settings.Problems();
    // The problems come in a fixed order: posts, then the terminal bonuses, then the robot
    // bonuses. Each bad row yields exactly one message.
    ASSERT_EQ(problems.size(), 3) << problems.join('\n').toStdString();
    EXPECT_TRUE(problems[0].contains("пост 1"));
    EXPECT_TRUE(problems[1].contains("Бонусы разменников") && problems[1].contains("строка 1"));
    EXPECT_TRUE(problems[2].contains("3 уровня") && problems[2].contains("программа 5"));
}

struct TAmountCase {
    int Valuta;
    int DotPos;
    const char* Typed;
    int Stored;
    const char* Shown; // what a reload shows
};

class AmountFieldTest : public ProgramSettingsTest,
                        public testing::WithParamInterface<TAmountCase> {};

// The amount fields are typed in the display unit of the currency.
TEST_P(AmountFieldTest, StoresTheDisplayValueInStoredUnits) {
    const TAmountCase& c = GetParam();
    // The currency has to be in place before Loaded() runs, because both the text shown and the
    // conversion on Save depend on it.
    Config.Update([&c](TConfigData& cfg) {
        cfg.Valuta = c.Valuta;
        cfg.ValutaDotPos = c.DotPos;
        cfg.ValutaCode = "XYZ";
    });
    TProgramSettings settings = Loaded();
    for (const char* key : {"rfid_card_summa_once", "rfid_card_summa_dust", "cashback_param",
                            "company_card_service_daily_value"}) {
        settings.SetValue(key, c.Typed);
    }
    ASSERT_EQ(settings.Save(Path()), TProgramSettings::TSaveResult::Saved);
    EXPECT_EQ(Config->RFIDCardSummaOnce, c.Stored);
    EXPECT_EQ(Config->RFIDCardSummaDust, c.Stored);
    EXPECT_EQ(Config->CashbackParam, c.Stored);
    EXPECT_EQ(Config->CompanyCardServiceDailyValue, c.Stored);
    // The file holds the stored unit, not the typed text, so 5.5 typed under Valuta 1 must appear
    // there as 55.
    EXPECT_EQ(FileAttributes().value("rfid_card_summa_once"), QString::number(c.Stored));
    EXPECT_EQ(Loaded().Value("cashback_param"), c.Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Currencies, AmountFieldTest,
    testing::Values(TAmountCase{1, 0, "5.5", 55, "5.5"}, TAmountCase{7, 0, "0,3", 3, "0.3"},
                    TAmountCase{1, 0, "5.55", 56, "5.6"}, TAmountCase{0, 0, "50", 50, "50"},
                    TAmountCase{2, 3, "7", 7, "7"}, TAmountCase{8, 2, "1.25", 125, "1.25"},
                    TAmountCase{9, 0, "12", 12, "12"}));

TEST_F(ProgramSettingsTest, ShortRetentionIsRaisedToTheMinimum) {
    // Zero stays zero, while 1 and 20 are raised to 30 without a refusal. At the other end there
    // is no such correction: 1001 is refused in RefusedValueTest.
    for (const auto& [typed, stored] : std::vector<std::pair<QString, int>>{
             {"20", 30}, {"1", 30}, {"0", 0}, {"30", 30}, {"365", 365}}) {
        TProgramSettings settings = Loaded();
        settings.SetValue("period_data_store", typed);
        ASSERT_EQ(settings.Save(Path()), TProgramSettings::TSaveResult::Saved);
        EXPECT_EQ(Config->PeriodDataStore, stored) << typed.toStdString();
    }
}

TEST_F(ProgramSettingsTest, SecretsAreNeverLoadedAndAnEmptyFieldKeepsThem) {
    Config.Update([](TConfigData& c) {
        c.ReportEmailPassword = "mail-secret";
        c.VideoAuthPassword.clear();
    });
    TProgramSettings settings = Loaded();
    // The value reads as empty although a password is stored; HasStoredSecret is the way to learn
    // that one exists without revealing it.
    EXPECT_EQ(settings.Value("report_email_password"), "");
    EXPECT_TRUE(settings.HasStoredSecret("report_email_password"));
    EXPECT_TRUE(settings.HasStoredSecret("db_password")); // its default
    EXPECT_FALSE(settings.HasStoredSecret("video_auth_password"));
    // Only this secret is typed. The mail password stays empty in the form, and Save must take
    // that as no change, in Config and in the file alike.
    settings.SetValue("video_auth_password", "new-video");
    ASSERT_EQ(settings.Save(Path()), TProgramSettings::TSaveResult::Saved);
    EXPECT_EQ(Config->ReportEmailPassword, "mail-secret");
    EXPECT_EQ(Config->VideoAuthPassword, "new-video");
    EXPECT_EQ(FileAttributes().value("report_email_password"), "mail-secret");
}

TEST_F(ProgramSettingsTest, AFileThatCannotBeWrittenLeavesConfigAsItWas) {
    TProgramSettings settings = Loaded();
    settings.SetValue("station_title", "Новая станция");
    // The subfolder does not exist, so the file cannot be created. The new title must then be
    // absent from Config too, or the running program and its file would disagree.
    EXPECT_EQ(settings.Save(Folder.File("missing/config.xml")),
              TProgramSettings::TSaveResult::WriteFailed);
    EXPECT_EQ(Config->StationTitle, "");
}

TEST_F(ProgramSettingsTest, PostRowsGrowWithTheCountAndAreStored) {
    Config.Update([](TConfigData& c) {
        c.DevicesCount = 2;
        c.DeviceData = {DefaultDeviceData(), DefaultDeviceData()};
        c.DeviceData[0].NetAddr = 5;
        c.ComPort = "ttyS0";
    });
    TProgramSettings settings = Loaded();
    ASSERT_EQ(settings.PostRows().size(), 2u);
    EXPECT_EQ(settings.PostRows()[0].Address, "5");
    EXPECT_EQ(settings.PostRows()[1].Address, "2"); // none set: its number
    // Raising the count adds rows numbered by position, so the fourth gets address 4. Keeping rows
    // when the count drops means that what was typed in them survives a count lowered and raised
    // again.
    settings.SetDevicesCount(4);
    settings.SetDevicesCount(3); // lowering removes no row
    ASSERT_EQ(settings.PostRows().size(), 4u);
    EXPECT_EQ(settings.PostRows()[3].Address, "4");
    // The number of posts to store is given through the setting itself, apart from the rows kept
    // for editing.
    settings.SetValue("devices_count", "4");
    settings.SetValue("use_many_com_ports", "1");
    settings.SetPostRow(3, {"9", "ttyUSB3"});
    ASSERT_EQ(settings.Save(Path()), TProgramSettings::TSaveResult::Saved);
    ASSERT_EQ(Config->DeviceData.size(), 4u);
    EXPECT_EQ(Config->DeviceData[0].NetAddr, 5);
    EXPECT_EQ(Config->DeviceData[3].NetAddr, 9);
    EXPECT_EQ(Config->DeviceData[3].COMPortName, "ttyUSB3");
    const TConfigAttributes file = FileAttributes();
    EXPECT_EQ(file.value("devices_count"), "4");
    // Attribute names count posts from one, so row 3 is written as device_addr_4 and
    // device_com_port_4.
    EXPECT_EQ(file.value("device_addr_4"), "9");
    EXPECT_EQ(file.value("device_com_port_4"), "ttyUSB3");
}

TEST_F(ProgramSettingsTest, AnUnlistedChoiceIsKeptAndEmptyTiersAreDropped) {
    Config.Update([](TConfigData& c) {
        c.ReportSendMode = 9;
        c.UseExchBonus = 1;
        c.BonusExchCount = 2;
        c.BonusExchItems = {{0, 99, 5, 0}, {100, 0, 10, 1}};
    });
    TProgramSettings settings = Loaded();
    // 9 matches no listed choice, so the form shows nothing for it. Saving without a new choice
    // must keep 9 rather than overwrite it with the blank.
    EXPECT_EQ(settings.Value("report_send_mode"), "");
    // Blanking the first of two tiers removes it on Save: the count drops to 1 and the tier
    // starting at 100 moves up to index 0.
    settings.BonusExch()[0] = TBonusTierRow{};
    ASSERT_EQ(settings.Save(Path()), TProgramSettings::TSaveResult::Saved);
    EXPECT_EQ(Config->ReportSendMode, 9);
    ASSERT_EQ(Config->BonusExchCount, 1);
    EXPECT_EQ(Config->BonusExchItems[0].SummaMin, 100);
    EXPECT_EQ(Config->BonusExchItems[0].BonusType, 1);
}

TEST_F(ProgramSettingsTest, DependentFieldsFollowTheirSwitches) {
    TProgramSettings settings = Loaded();
    // Visibility is worked out from the values now in the editable copy, so each SetValue takes
    // effect at once, without a Save. The key has to exist, because the lookup result is
    // dereferenced unchecked.
    const auto shown = [&settings](const char* key) {
        return settings.IsVisible(*FindProgramSetting(key));
    };
    settings.SetValue("type_fr", "1");
    EXPECT_TRUE(shown("com_port_fr"));
    EXPECT_FALSE(shown("com_port_index_fr"));
    settings.SetValue("type_fr", "4");
    EXPECT_FALSE(shown("com_port_fr"));
    EXPECT_TRUE(shown("speed_fr"));
    settings.SetValue("cashback_type", "1");
    EXPECT_TRUE(shown("cashback_period"));
    // The caption depends on the switch as well: type 1 adds the hint that 0 turns the minimum
    // off, and type 2 drops it.
    EXPECT_EQ(settings.Caption(*FindProgramSetting("cashback_param")),
              "Мин. сумма (0 - не учитывать)");
    settings.SetValue("cashback_type", "2");
    EXPECT_FALSE(shown("cashback_period"));
    EXPECT_EQ(settings.Caption(*FindProgramSetting("cashback_param")), "Мин. сумма");
}

TEST(ProgramSettingsTable, EveryKeyIsAStoredAttributeOnce) {
    // Each key is written by the configuration file under that name.
    TConfigData config = DefaultConfigData();
    // This test has no fixture, so the lambda puts the defaults into Config, saves them and
    // restores the earlier snapshot itself. SaveConfig takes its data from the global Config,
    // which is why the swap must come first.
    const TConfigAttributes attributes = [&config] {
        TTempFolder folder;
        const auto saved = Config.Snapshot();
        Config.Update([&config](TConfigData& c) { c = config; });
        SaveConfig(folder.File("config.xml"));
        Config.Update([&saved](TConfigData& c) { c = *saved; });
        QFile file(folder.File("config.xml"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        TConfigAttributes read;
        QString error;
        ParseConfigXml(DecodeCp1251(file.readAll()), &read, &error);
        return read;
    }();
    QStringList seen;
    for (const TProgramSetting& s : ProgramSettings()) {
        // A key spelt differently from the file's attribute fails here, and a key listed twice
        // fails on the next line. Both messages print the key.
        EXPECT_TRUE(attributes.contains(s.Key)) << s.Key.toStdString();
        EXPECT_FALSE(seen.contains(s.Key)) << s.Key.toStdString();
        seen << s.Key;
    }
}

} // namespace
