/*
 * Checks accounts, the decisions about who may perform an action, and the stored advertising link.
 * A scripted prompt takes the place of the login dialog: a test sets the answers with Type, calls
 * a check on the data block, and reads from the number of prompts whether the user was asked. The
 * fixture puts known service codes and a test folder into the configuration and restores the
 * former values afterwards. Passwords are examined both through the block and directly in USERS,
 * which shows when a row is hashed and when it is left alone.
 */
#include "accounting_fixture.h"
#include "data/ad_link_file.h"
#include "data/config.h"
#include "data/password_hash.h"

namespace {

// Answers the login dialog with prepared texts; counts how often it opened.
class TScriptedLogin : public TLoginPrompt {
public:
    bool Execute(QString& login, QString& password) override {
        ++Shown;
        login = Login;
        password = Password;
        return true;
    }
    QString Login;
    QString Password;
    // Separates a remembered decision from a fresh one, which the returned bool alone cannot do.
    int Shown = 0;
};

class TUsersTest : public TAccountingTest {
protected:
    void SetUp() override {
        TAccountingTest::SetUp();
        // Taken before the update below, since TearDown needs the former values.
        FSavedConfig = Config.Snapshot();
        Config.Update([this](TConfigData& c) {
            c.ServiceCode1 = "480613";
            c.ServiceCode2 = "715294";
            c.XMLConfigFilePath = Folder.Path();
        });
        Block->SetLoginPrompt(&Login);
    }

    void TearDown() override {
        // Copies the whole snapshot back, which also covers settings that a single test changes,
        // such as the link passphrase.
        Config.Update([this](TConfigData& c) { c = *FSavedConfig; });
        TAccountingTest::TearDown();
    }

    void AddUser(const QString& name, const QString& password, int role, int flags) {
        // A failed ASSERT leaves only this helper; the calling test continues.
        ASSERT_EQ(Block->InsertUser(TUser{0, name, password, role, flags}), 1);
    }

    QString StoredPassword(const QString& name) {
        return Value("SELECT PASSWORD FROM USERS WHERE NAME = ?", {name}).toString();
    }

    void Type(const QString& login, const QString& password) {
        Login.Login = login;
        Login.Password = password;
    }

    TScriptedLogin Login;

private:
    std::shared_ptr<const TConfigData> FSavedConfig;
};

enum class TCheck { Access4, Admin, AdminTime };

struct TAccessCase {
    const char* Name;
    // False means no account with the administrator role at all, so "Boss" goes as well.
    bool WithAdmin;
    TCheck Check;
    const char* Login;
    const char* Password;
    bool Allowed;
    // Expected state after the check. In the cases below it is true just where the second service
    // code is accepted; the first code allows the action without it.
    bool ServiceMode;
};

// Lets googletest print a case by its name and not as the raw bytes of the struct.
void PrintTo(const TAccessCase& c, std::ostream* out) {
    *out << c.Name;
}

class TAccessMatrixTest : public TUsersTest, public testing::WithParamInterface<TAccessCase> {};

// Accounts in USERS: the administrator "Admin" (unless the case has none),
// a second administrator, a cashier with right bit 4 and a viewer without.
// The clock reads 12:00, so the service codes end in "1200".
TEST_P(TAccessMatrixTest, Decides) {
    const TAccessCase& c = GetParam();
    if (c.WithAdmin) {
        AddUser("Admin", "adm1n", kRoleAdministrator, 0);
    }
    AddUser("Boss", "b0ss", kRoleAdministrator, 0);
    // The quote in the password must pass through storing and checking unchanged.
    AddUser("Kassir", "k4ss'ir", kRoleUser, kAccessIncassa | kAccessCash);
    AddUser("Viewer", "v1ew", kRoleUser, kAccessReports);
    if (!c.WithAdmin) {
        // "Boss" was added in either case, so the table is cleared by role and not by name.
        Exec("DELETE FROM USERS WHERE ROLE = 1");
    }
    Type(c.Login, c.Password);
    bool allowed = false;
    switch (c.Check) {
    case TCheck::Access4:
        allowed = Block->IsActionAccessAllow(kAccessIncassa);
        break;
    case TCheck::Admin:
        allowed = Block->IsActionAdminAllow();
        break;
    case TCheck::AdminTime:
        allowed = Block->IsActionAdminTimeAllow();
        break;
    }
    EXPECT_EQ(allowed, c.Allowed);
    EXPECT_EQ(Block->IsServiceMode(), c.ServiceMode);
    // Whether allowed or refused, one check opens the dialog once and does not ask again.
    EXPECT_EQ(Login.Shown, 1);
}

using C = TCheck;
// A service code is the configured number followed by hour and minute, so at 12:00 an ending of
// 1159 or 1201 is refused: there is no tolerance of a minute either way. It works whatever login
// is typed, while a password must belong to the login beside it, compared with regard to case.
// "Boss" has no flags set and still passes the check for right bit 4, because the administrator
// role is enough.
INSTANTIATE_TEST_SUITE_P(
    Real, TAccessMatrixTest,
    testing::Values(
        TAccessCase{"NoAdminRefusesAPassword", false, C::Admin, "Admin", "adm1n", false, false},
        TAccessCase{"NoAdminFirstCode", false, C::Admin, "Admin", "4806131200", true, false},
        TAccessCase{"NoAdminSecondCode", false, C::Admin, "x", "7152941200", true, true},
        TAccessCase{"AdminLoginAndPassword", true, C::Admin, "Admin", "adm1n", true, false},
        TAccessCase{"AdminPasswordOtherLogin", true, C::Admin, "Kassir", "adm1n", false, false},
        TAccessCase{"AdminPasswordOtherLoginTimed", true, C::AdminTime, "Viewer", "adm1n", false,
                    false},
        TAccessCase{"AdminLoginOtherCase", true, C::Admin, "admin", "adm1n", false, false},
        TAccessCase{"AdminEmptyPassword", true, C::Admin, "Admin", "", false, false},
        TAccessCase{"SecondAdministrator", true, C::Admin, "Boss", "b0ss", true, false},
        TAccessCase{"RightBit4", true, C::Access4, "Kassir", "k4ss'ir", true, false},
        TAccessCase{"RightBit4WrongPassword", true, C::Access4, "Kassir", "k4ss", false, false},
        TAccessCase{"NoRightBit4", true, C::Access4, "Viewer", "v1ew", false, false},
        TAccessCase{"Role1WithoutBit4", true, C::Access4, "Boss", "b0ss", true, false},
        TAccessCase{"CodeForRightBit", true, C::Access4, "Viewer", "4806131200", true, false},
        TAccessCase{"CodeOneMinuteLate", true, C::Admin, "Admin", "4806131159", false, false},
        TAccessCase{"CodeOneMinuteEarly", true, C::AdminTime, "Admin", "7152941201", false, false},
        TAccessCase{"LoginLooksLikeSql", true, C::Access4, "' OR '1'='1", "' OR '1'='1", false,
                    false}),
    [](const testing::TestParamInfo<TAccessCase>& info) { return std::string(info.param.Name); });

TEST_F(TUsersTest, TimedCheckIsRememberedForThreeWholeMinutes) {
    AddUser("Admin", "adm1n", kRoleAdministrator, 0);
    Type("Admin", "adm1n");
    ASSERT_TRUE(Block->IsActionAdminAllow());
    EXPECT_EQ(Login.Shown, 1);
    // The plain administrator check does not count for the timed one.
    Type("Admin", "wrong");
    // The wrong password makes the source of the answer visible: if the earlier success were
    // remembered here, this would be allowed without a prompt.
    EXPECT_FALSE(Block->IsActionAdminTimeAllow());
    EXPECT_EQ(Login.Shown, 2);

    Type("Admin", "adm1n");
    ASSERT_TRUE(Block->IsActionAdminTimeAllow());
    Type("Admin", "wrong");
    // One millisecond short of 180,000, so the success still holds and the prompt count stays at
    // 3. The next millisecond completes the three minutes, and the wrong password is asked for and
    // refused.
    Clock.Advance(3 * 60 * 1000 - 1);
    EXPECT_TRUE(Block->IsActionAdminTimeAllow());
    EXPECT_EQ(Login.Shown, 3);
    Clock.Advance(1);
    EXPECT_FALSE(Block->IsActionAdminTimeAllow());
    EXPECT_EQ(Login.Shown, 4);
}

TEST_F(TUsersTest, PasswordsAreStoredHashed) {
    AddUser("O'Brien", "p@ss 'word'", kRoleUser, kAccessCash);
    const QString stored = StoredPassword("O'Brien");
    EXPECT_TRUE(IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains("p@ss"));

    const TUser user = Block->GetUserDataByLogin("O'Brien", "p@ss 'word'");
    EXPECT_GT(user.Id, 0);
    EXPECT_EQ(user.Name, "O'Brien");
    EXPECT_EQ(user.Role, kRoleUser);
    EXPECT_EQ(user.AccessFlags, kAccessCash);
    // An Id of 0 means no account matched. Login names are compared with regard to case, as the
    // next line shows.
    EXPECT_EQ(Block->GetUserDataByLogin("O'Brien", "p@ss").Id, 0);
    EXPECT_EQ(Block->GetUserDataByLogin("o'brien", "p@ss 'word'").Id, 0);
    // Neither the successful login nor the refused ones have rewritten the stored hash.
    EXPECT_EQ(StoredPassword("O'Brien"), stored);
}

TEST_F(TUsersTest, ClearPasswordIsReplacedByItsHashOnLogin) {
    // A row left by an older database.
    Exec("INSERT INTO USERS (NAME, PASSWORD, ROLE, ACCESS_FLAGS) VALUES (?, ?, 1, 0)",
         {"Admin", "старый'пароль"});
    // A refused login must not touch the row; the clear text gives way to a hash only after the
    // right password was given.
    EXPECT_EQ(Block->GetUserDataByLogin("Admin", "старый").Id, 0);
    EXPECT_EQ(StoredPassword("Admin"), "старый'пароль");

    // Through the administrator check, which looks the login up first.
    Type("Admin", "старый'пароль");
    ASSERT_TRUE(Block->IsActionAdminAllow());
    const QString hash = StoredPassword("Admin");
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_TRUE(VerifyPassword("старый'пароль", hash));
    // The lookup by role must return the new hash and not the clear text from before.
    EXPECT_EQ(Block->GetUserDataByRole(kRoleAdministrator).Password, hash);
    // The hash serves the next logins and is not made again.
    EXPECT_GT(Block->GetUserDataByLogin("Admin", "старый'пароль").Id, 0);
    EXPECT_EQ(StoredPassword("Admin"), hash);
}

TEST_F(TUsersTest, UpdateKeepsWhatIsNotGiven) {
    AddUser("Kassir", "first", kRoleUser, kAccessCash);
    const int id = Block->GetUserDataByLogin("Kassir", "first").Id;
    const QString stored = StoredPassword("Kassir");

    // No password, role 0: both stay.
    ASSERT_EQ(Block->UpdateUser(TUser{id, "Kassa 1", "", 0, kAccessIncassa}), 1);
    EXPECT_EQ(StoredPassword("Kassa 1"), stored);
    TUser user = Block->GetUserDataByLogin("Kassa 1", "first");
    EXPECT_EQ(user.Id, id);
    EXPECT_EQ(user.Role, kRoleUser);
    EXPECT_EQ(user.AccessFlags, kAccessIncassa);

    ASSERT_EQ(Block->UpdateUser(TUser{id, "Kassa 1", "second", kRoleAdministrator, 0}), 1);
    EXPECT_TRUE(IsPasswordHash(StoredPassword("Kassa 1")));
    EXPECT_EQ(Block->GetUserDataByLogin("Kassa 1", "first").Id, 0);
    EXPECT_EQ(Block->GetUserDataByLogin("Kassa 1", "second").Role, kRoleAdministrator);
    EXPECT_EQ(Block->GetUserDataByRole(kRoleAdministrator).Id, id);

    ASSERT_EQ(Block->DeleteUser(id), 1);
    // With the sole administrator deleted, the lookup by role finds nobody and returns Id 0.
    EXPECT_EQ(Block->GetUserDataByRole(kRoleAdministrator).Id, 0);
}

TEST_F(TUsersTest, AccountListCarriesNoPasswordMaterial) {
    AddUser("Admin", "adm1n", kRoleAdministrator, 63);
    AddUser("Kassir", "k4ss", kRoleUser, kAccessIncassa);
    // Starts with one entry to show that accounts are appended: the call returns the 2 it added,
    // while the list then holds 3.
    QList<TUser> users{TUser{}};
    EXPECT_EQ(Block->GetAllUsers(users), 2);
    ASSERT_EQ(users.size(), 3);
    EXPECT_EQ(users[1].Name, "Admin");
    EXPECT_EQ(users[1].Role, kRoleAdministrator);
    EXPECT_EQ(users[1].AccessFlags, 63);
    EXPECT_EQ(users[2].AccessFlags, kAccessIncassa);
    for (const TUser& user : users) {
        EXPECT_TRUE(user.Password.isEmpty());
    }
}

TEST_F(TUsersTest, AdvertisingLinkInTheConfigurationFolder) {
    // No link has been stored yet, which reads as an empty string. An empty link is not accepted
    // for storing either and returns 0.
    EXPECT_EQ(Block->GetAdLinkDecripted(), "");
    EXPECT_EQ(Block->SetAdLinkEncripted(""), 0);
    ASSERT_EQ(Block->SetAdLinkEncripted("https://мойка.рф/?a='1'"), 1);
    EXPECT_EQ(Block->GetAdLinkDecripted(), "https://мойка.рф/?a='1'");
    // Keyed by the configured passphrase.
    EXPECT_EQ(TAdLinkFile(Folder.Path(), Config->AdLinkPassphrase).Read(),
              "https://мойка.рф/?a='1'");
    // The file stays as it was written under the former passphrase, so the block, now using
    // another one, must not get the link back.
    Config.Update([](TConfigData& c) { c.AdLinkPassphrase = "AnotherPassphraseOfTwentySev"; });
    EXPECT_NE(Block->GetAdLinkDecripted(), "https://мойка.рф/?a='1'");
}

} // namespace
