/*
 * Decides whether a protected action may go on by asking for a login and password and testing
 * them. The checks share AskCredentials and fall back on AdministratorRule, which tries the
 * administrator account and then the service codes. Each check clears the service mode first, so
 * the flag describes the latest check. A prompt must be set beforehand, or a check that has to ask
 * fails.
 */
#include "data/access_control.h"

#include "data/clock.h"
#include "data/password_hash.h"

#include <openssl/crypto.h>

namespace {

bool SameText(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // CRYPTO_memcmp takes a time that does not depend on where the bytes differ. It reads the same
    // count from both sides, so the sizes are compared first.
    return x.size() == y.size() &&
           CRYPTO_memcmp(x.constData(), y.constData(), static_cast<size_t>(x.size())) == 0;
}

} // namespace

TAccessControl::TAccessControl(TUserDirectory& users, TServiceCodes codes)
    : FUsers(users), FCodes(std::move(codes)) {}

void TAccessControl::SetLoginPrompt(TLoginPrompt* prompt) {
    FPrompt = prompt;
}

void TAccessControl::SetServiceCodes(TServiceCodes codes) {
    FCodes = std::move(codes);
}

void TAccessControl::Reset() {
    FServiceMode = false;
    FLastTimedCheckMs.reset();
}

bool TAccessControl::AskCredentials(QString& login, QString& password) {
    login = QStringLiteral("Admin");
    password.clear();
    if (FPrompt == nullptr || !FPrompt->Execute(login, password)) {
        return false;
    }
    login = login.trimmed();
    password = password.trimmed();
    return true;
}

TAccessControl::TCodeMatch TAccessControl::MatchServiceCode(const QString& password) const {
    // The time part is read now, after the dialog was confirmed.
    const QString time = CurrentClock().Now().toString(QStringLiteral("HHmm"));
    // At 09:05 the expected text is the code followed by 0905. An empty code is skipped, since
    // otherwise the time alone would match.
    if (!FCodes.First.isEmpty() && SameText(password, FCodes.First + time)) {
        return TCodeMatch::First;
    }
    if (!FCodes.Second.isEmpty() && SameText(password, FCodes.Second + time)) {
        return TCodeMatch::Second;
    }
    return TCodeMatch::None;
}

bool TAccessControl::AdministratorRule(const QString& login, const QString& password) {
    if (password.isEmpty()) {
        return false;
    }
    const TUser admin = FUsers.GetUserDataByRole(kRoleAdministrator);
    // Id 0 means there is no such account, so its empty fields must not be compared.
    if (admin.Id >= 1 && login == admin.Name && VerifyPassword(password, admin.Password)) {
        return true;
    }
    switch (MatchServiceCode(password)) {
    case TCodeMatch::First:
        return true;
    case TCodeMatch::Second:
        FServiceMode = true;
        return true;
    case TCodeMatch::None:
        break;
    }
    return false;
}

bool TAccessControl::IsActionAccessAllow(int accessNeed) {
    FServiceMode = false;
    QString login;
    QString password;
    if (!AskCredentials(login, password) || login.isEmpty() || password.isEmpty()) {
        return false;
    }
    const TUser user = FUsers.GetUserDataByLogin(login, password);
    // One shared bit is enough: a need of 6 is met by flags of 2.
    if (user.Id > 0 && ((user.AccessFlags & accessNeed) != 0 || user.Role == kRoleAdministrator)) {
        return true;
    }
    return AdministratorRule(login, password);
}

bool TAccessControl::IsActionAdminAllow() {
    FServiceMode = false;
    QString login;
    QString password;
    if (!AskCredentials(login, password)) {
        return false;
    }
    if (!login.isEmpty() && !password.isEmpty()) {
        const TUser user = FUsers.GetUserDataByLogin(login, password);
        if (user.Id > 0 && user.Role == kRoleAdministrator) {
            return true;
        }
    }
    return AdministratorRule(login, password);
}

bool TAccessControl::IsActionAdminTimeAllow() {
    FServiceMode = false;
    const qint64 now = CurrentClock().MonotonicMs();
    // Monotonic time keeps the window independent of changes to the wall clock. A remembered pass
    // does not extend it: 179999 ms after the successful check still passes, 180000 ms asks again.
    if (FLastTimedCheckMs && now - *FLastTimedCheckMs < kAdminTimeWindowMs) {
        return true;
    }
    QString login;
    QString password;
    if (!AskCredentials(login, password) || login.isEmpty() || password.isEmpty()) {
        return false;
    }
    if (!AdministratorRule(login, password)) {
        return false;
    }
    // Read again because the dialog may have stayed open for long; the window runs from the
    // success.
    FLastTimedCheckMs = CurrentClock().MonotonicMs();
    return true;
}
