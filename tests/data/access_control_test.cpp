/*
 * Tests who passes the access checks and how passwords are stored. A scripted dialog supplies
 * login and password, an in-memory user list answers the lookups, and a manual clock stands in for
 * the real one because service codes and the timed check depend on the time. A test sets the texts
 * with Type, calls a check, then looks at the result, the service mode or the number of dialogs
 * shown. The last test covers password hashing alone.
 */
#include "data/access_control.h"
#include "data/clock.h"
#include "data/password_hash.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Accounts kept in memory; passwords stored hashed as the database keeps them.
class TUserList : public TUserDirectory {
public:
    void Add(int id, const QString& name, const QString& password, int role, int flags) {
        FUsers.push_back({id, name, HashPassword(password), role, flags});
    }
    // The first account with the role is returned; a default TUser means there is none.
    TUser GetUserDataByRole(int role) override {
        for (const TUser& u : FUsers) {
            if (u.Role == role) {
                return u;
            }
        }
        return {};
    }
    TUser GetUserDataByLogin(const QString& login, const QString& password) override {
        for (const TUser& u : FUsers) {
            // The stored hash cannot be compared with a fresh one, because each hash has its own
            // salt; VerifyPassword has to do it. An account with the right name but another
            // password does not end the search.
            if (u.Name == login && VerifyPassword(password, u.Password)) {
                return u;
            }
        }
        return {};
    }

private:
    std::vector<TUser> FUsers;
};

// Answers the login dialog with prepared texts and counts how often it opened.
class TScriptedLogin : public TLoginPrompt {
public:
    bool Execute(QString& login, QString& password) override {
        ++Shown;
        // Each opening must offer "Admin" as login and an empty password, so nothing typed earlier
        // may be carried over. This is checked even when the dialog is then cancelled.
        EXPECT_EQ(login, "Admin");
        EXPECT_TRUE(password.isEmpty());
        // On cancel both strings stay as they came in.
        if (Cancel) {
            return false;
        }
        login = Login;
        password = Password;
        return true;
    }
    QString Login;
    QString Password;
    bool Cancel = false;
    int Shown = 0;
};

class AccessControlTest : public testing::Test {
protected:
    void SetUp() override {
        InstallClock(&FClock);
        FAccess.SetLoginPrompt(&FLogin);
    }
    // The clock is installed globally, so it is taken out before FClock is destroyed with the
    // fixture; otherwise later tests would use a dead object.
    void TearDown() override { InstallClock(nullptr); }

    void Type(const QString& login, const QString& password) {
        FLogin.Login = login;
        FLogin.Password = password;
    }

    // The time 09:05 is what makes "0905" the valid ending of a service code throughout these
    // tests.
    TManualClock FClock{QDateTime(QDate(2025, 3, 10), QTime(9, 5, 30))};
    TUserList FUsers;
    TScriptedLogin FLogin;
    // Declared after FUsers, which it is built on. The two strings are the beginnings of the
    // service codes.
    TAccessControl FAccess{FUsers, {"111111", "222222"}};
};

enum class TCheck { Access4, Admin, AdminTime };

struct TAccessCase {
    const char* Name;
    bool WithAdmin;
    TCheck Check;
    QString Login;
    QString Password;
    bool Allowed;
    bool ServiceMode;
};

TEST_F(AccessControlTest, Matrix) {
    // A service code is one of the two beginnings plus hours and minutes: "111111" and 09:05 give
    // "1111110905", while the ending 0904 is refused. Only the second beginning switches service
    // mode on.
    const TAccessCase cases[] = {
        {"no admin: first code", false, TCheck::Admin, "x", "1111110905", true, false},
        {"no admin: second code sets service mode", false, TCheck::Admin, "x", "2222220905", true,
         true},
        {"no admin: wrong password", false, TCheck::Admin, "Admin", "secret", false, false},
        {"no admin: code of the previous minute", false, TCheck::Admin, "x", "1111110904", false,
         false},
        {"admin password with admin login", true, TCheck::Admin, "Admin", "secret", true, false},
        {"admin password with another login", true, TCheck::Admin, "Kassir", "secret", false,
         false},
        {"admin: empty password", true, TCheck::Admin, "Admin", "", false, false},
        {"admin exists: service code still passes", true, TCheck::Admin, "x", "1111110905", true,
         false},
        {"right bit 4", true, TCheck::Access4, "Inkas", "p4", true, false},
        {"role 1 without the bit", true, TCheck::Access4, "Admin", "secret", true, false},
        {"neither bit nor role", true, TCheck::Access4, "Kassir", "p1", false, false},
        {"neither: service code passes", true, TCheck::Access4, "Kassir", "2222220905", true, true},
        {"access: empty login refused", true, TCheck::Access4, "", "secret", false, false},
        {"timed: admin password", true, TCheck::AdminTime, "Admin", "secret", true, false},
        {"timed: user password", true, TCheck::AdminTime, "Kassir", "p1", false, false},
    };
    for (const auto& c : cases) {
        // Users and access object are new for each row, so neither service mode nor a remembered
        // timed check reaches the next one. The dialog is shared, but Type overwrites both of its
        // texts.
        TUserList users;
        if (c.WithAdmin) {
            // The administrator has no right bits, so passing the Access4 check rests on the role
            // alone.
            users.Add(1, "Admin", "secret", kRoleAdministrator, 0);
        }
        users.Add(2, "Kassir", "p1", kRoleUser, kAccessCash);
        users.Add(3, "Inkas", "p4", kRoleUser, kAccessIncassa | kAccessReports);
        TAccessControl access(users, {"111111", "222222"});
        access.SetLoginPrompt(&FLogin);
        Type(c.Login, c.Password);
        bool allowed = false;
        switch (c.Check) {
        case TCheck::Access4:
            allowed = access.IsActionAccessAllow(kAccessIncassa);
            break;
        case TCheck::Admin:
            allowed = access.IsActionAdminAllow();
            break;
        case TCheck::AdminTime:
            allowed = access.IsActionAdminTimeAllow();
            break;
        }
        EXPECT_EQ(allowed, c.Allowed) << c.Name;
        EXPECT_EQ(access.IsServiceMode(), c.ServiceMode) << c.Name;
    }
}

TEST_F(AccessControlTest, CancelledDialogRefusesAndClearsServiceMode) {
    // The second service code first turns the mode on, so that the cancelled dialog has something
    // to clear.
    Type("x", "2222220905");
    ASSERT_TRUE(FAccess.IsActionAdminAllow());
    ASSERT_TRUE(FAccess.IsServiceMode());
    FLogin.Cancel = true;
    EXPECT_FALSE(FAccess.IsActionAdminAllow());
    EXPECT_FALSE(FAccess.IsServiceMode());
}

TEST_F(AccessControlTest, TimedCheckIsRememberedForThreeWholeMinutes) {
    FUsers.Add(1, "Admin", "secret", kRoleAdministrator, 0);
    Type("Admin", "secret");
    ASSERT_TRUE(FAccess.IsActionAdminTimeAllow());
    EXPECT_EQ(FLogin.Shown, 1);

    // From here a dialog would fail, so a pass can only come from the remembered check.
    Type("Admin", "wrong");
    // One millisecond short of three minutes: 179999 ms after the successful login.
    FClock.Advance(3 * 60 * 1000 - 1);
    EXPECT_TRUE(FAccess.IsActionAdminTimeAllow());
    EXPECT_EQ(FLogin.Shown, 1) << "no dialog inside the window";

    // Now exactly 180000 ms have passed and the dialog opens again. The pass one millisecond
    // earlier did not extend the window, or this check would succeed.
    FClock.Advance(1);
    EXPECT_FALSE(FAccess.IsActionAdminTimeAllow());
    EXPECT_EQ(FLogin.Shown, 2);
}

TEST_F(AccessControlTest, PlainAdminCheckDoesNotOpenTheTimedWindow) {
    FUsers.Add(1, "Admin", "secret", kRoleAdministrator, 0);
    Type("Admin", "secret");
    ASSERT_TRUE(FAccess.IsActionAdminAllow());
    // With an open window the timed check would pass without a dialog; the cancel makes it fail if
    // it has to ask.
    FLogin.Cancel = true;
    EXPECT_FALSE(FAccess.IsActionAdminTimeAllow());
}

TEST(PasswordHash, SaltedAndVerified) {
    const QString a = HashPassword("пароль");
    const QString b = HashPassword("пароль");
    ASSERT_TRUE(IsPasswordHash(a));
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_FALSE(a.contains("пароль"));
    EXPECT_TRUE(VerifyPassword("пароль", a));
    // Only the case of the first letter differs, which is enough to fail.
    EXPECT_FALSE(VerifyPassword("Пароль", a));
    // An empty password is refused even against its own hash, so an account with no password
    // cannot be entered.
    EXPECT_FALSE(VerifyPassword("", HashPassword("")));
    // A clear password left by an older database still compares, exactly.
    EXPECT_FALSE(IsPasswordHash("1234"));
    // Text that is not in hash form is compared literally and in full; a longer input with the
    // same beginning fails.
    EXPECT_TRUE(VerifyPassword("1234", "1234"));
    EXPECT_FALSE(VerifyPassword("12345", "1234"));
    // A damaged hash is not taken for one (and so only matches itself literally).
    EXPECT_FALSE(IsPasswordHash("pbkdf2-sha256$0$AAAA$AAAA"));
    EXPECT_FALSE(IsPasswordHash("pbkdf2-sha256$100$@@$AAAA"));
}

} // namespace
