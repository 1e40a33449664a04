// Operator accounts, the access checks over them and the advertising link.
#include "data/ad_link_file.h"
#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/sql_values.h"
#include "data/password_hash.h"

using namespace sql_values;

// When several accounts share a role, the one with the lowest USER_ID is returned. A failed query
// and a role nobody has both give the same default TUser, so the caller cannot tell them apart.
TUser TDataBlock::GetUserDataByRole(int ARole) {
    TUser user;
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT FIRST 1 USER_ID, NAME, PASSWORD, ACCESS_FLAGS FROM USERS "
                       "WHERE ROLE = ? ORDER BY USER_ID"),
        {ARole});
    if (!rows || rows->isEmpty()) {
        return user;
    }
    const TSqlRow& row = rows->first();
    user.Id = Int(row[0]);
    user.Name = Text(row[1]);
    user.Password = Text(row[2]);
    user.Role = ARole;
    user.AccessFlags = Int(row[3]);
    return user;
}

// NAME is not taken to be unique: the rows are tried in USER_ID order and the first whose password
// verifies wins. A failed query is treated like an unknown name, and both return a default TUser.
TUser TDataBlock::GetUserDataByLogin(const QString& ALogin, const QString& APassword) {
    TUser found;
    // InsertUser can store an account with no password; this early return means such an account
    // cannot be entered with an empty one.
    if (APassword.isEmpty()) {
        return found;
    }
    // The password checks run outside the database lock: each takes a while.
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT USER_ID, NAME, PASSWORD, ROLE, ACCESS_FLAGS FROM USERS "
                       "WHERE NAME = ? ORDER BY USER_ID"),
        {ALogin});
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        const QString stored = Text(row[2]);
        if (VerifyPassword(APassword, stored)) {
            found = TUser{Int(row[0]), Text(row[1]), stored, Int(row[3]), Int(row[4])};
            break;
        }
    }
    // Two cases end here: no row matched, or the stored password is already a hash and needs no
    // conversion.
    if (found.Id <= 0 || IsPasswordHash(found.Password)) {
        return found;
    }
    // A clear password left by an older database is replaced by its hash on
    // the first successful login (unless the row changed meanwhile). Should
    // that fail, the login stands and the hash is made next time.
    const QString hash = HashPassword(APassword);
    if (!hash.isEmpty() &&
        FConnection.Exec(
            QStringLiteral("UPDATE USERS SET PASSWORD = ? WHERE USER_ID = ? AND PASSWORD = ?"),
            {hash, found.Id, found.Password})) {
        found.Password = hash;
    }
    return found;
}

// Returns 1 when the row was stored and 0 when it was not; the result is not the new USER_ID. If
// hashing fails, nothing is inserted, so neither a clear password nor an accidentally blank one
// reaches the table.
int TDataBlock::InsertUser(const TUser& ANewUser) {
    QString stored;
    if (!ANewUser.Password.isEmpty()) {
        stored = HashPassword(ANewUser.Password);
        if (stored.isEmpty()) {
            return 0;
        }
    }
    const bool ok = FConnection.Exec(
        QStringLiteral("INSERT INTO USERS (NAME, ROLE, PASSWORD, ACCESS_FLAGS, UPDATED_TIME) "
                       "VALUES (?, ?, ?, ?, ?)"),
        {ANewUser.Name, ANewUser.Role, stored, ANewUser.AccessFlags, Now()});
    return ok ? 1 : 0;
}

// The statement and its values grow together. Placeholders are filled by position, so each
// optional column must be appended in the same step as its value, with USER_ID last. With a new
// password and role 2 the order is name, flags, time, hash, 2, id. A result of 1 means the
// statement ran, not that a row had this id.
int TDataBlock::UpdateUser(const TUser& ANewUser) {
    QString sql = QStringLiteral("UPDATE USERS SET NAME = ?, ACCESS_FLAGS = ?, UPDATED_TIME = ?");
    TSqlParams params{ANewUser.Name, ANewUser.AccessFlags, Now()};
    // An empty password means "keep the present one", so this method cannot clear a password. In
    // the same way a role of 0 or less leaves ROLE as it is.
    if (!ANewUser.Password.isEmpty()) {
        const QString hash = HashPassword(ANewUser.Password);
        if (hash.isEmpty()) {
            return 0;
        }
        sql += QStringLiteral(", PASSWORD = ?");
        params.append(hash);
    }
    if (ANewUser.Role > 0) {
        sql += QStringLiteral(", ROLE = ?");
        params.append(ANewUser.Role);
    }
    sql += QStringLiteral(" WHERE USER_ID = ?");
    params.append(ANewUser.Id);
    return FConnection.Exec(sql, params) ? 1 : 0;
}

// Deleting an id that does not exist also returns 1, because only a failed statement gives 0.
int TDataBlock::DeleteUser(int AUserId) {
    return FConnection.Exec(QStringLiteral("DELETE FROM USERS WHERE USER_ID = ?"), {AUserId}) ? 1
                                                                                              : 0;
}

// Appends to the list without clearing it and returns the number of rows added, which can be less
// than the list's size. The password field is left empty, so stored hashes do not travel with the
// listing. A failed query returns 0, like an empty table.
int TDataBlock::GetAllUsers(QList<TUser>& AUsers) {
    const std::optional<TSqlRows> rows = FConnection.Select(
        QStringLiteral("SELECT USER_ID, NAME, ROLE, ACCESS_FLAGS FROM USERS ORDER BY USER_ID"));
    int count = 0;
    for (const TSqlRow& row : rows.value_or(TSqlRows{})) {
        AUsers.append(TUser{Int(row[0]), Text(row[1]), QString(), Int(row[2]), Int(row[3])});
        ++count;
    }
    return count;
}

void TDataBlock::SetLoginPrompt(TLoginPrompt* APrompt) {
    FAccess.SetLoginPrompt(APrompt);
}

// The access checks below call this first, so service codes changed in the configuration count
// from the next check on.
void TDataBlock::UseConfiguredServiceCodes() {
    const auto config = Config.Snapshot();
    FAccess.SetServiceCodes({config->ServiceCode1, config->ServiceCode2});
}

bool TDataBlock::IsActionAccessAllow(int AAccessNeed) {
    UseConfiguredServiceCodes();
    return FAccess.IsActionAccessAllow(AAccessNeed);
}

bool TDataBlock::IsActionAdminAllow() {
    UseConfiguredServiceCodes();
    return FAccess.IsActionAdminAllow();
}

bool TDataBlock::IsActionAdminTimeAllow() {
    UseConfiguredServiceCodes();
    return FAccess.IsActionAdminTimeAllow();
}

QString TDataBlock::GetAdLinkDecripted() {
    const auto config = Config.Snapshot();
    return TAdLinkFile(config->XMLConfigFilePath, config->AdLinkPassphrase).Read();
}

// Uses the same path and passphrase settings as GetAdLinkDecripted; if the two methods drew on
// different ones, the written link could not be read back.
int TDataBlock::SetAdLinkEncripted(const QString& AStr) {
    const auto config = Config.Snapshot();
    return TAdLinkFile(config->XMLConfigFilePath, config->AdLinkPassphrase).Write(AStr);
}
