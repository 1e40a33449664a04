#pragma once

#include "data/user.h"

#include <QString>
#include <QtGlobal>
#include <optional>

// What the access checks need from the operator accounts.
class TUserDirectory {
public:
    virtual ~TUserDirectory() = default;

    // The first account with the role; `Id` 0 when there is none.
    virtual TUser GetUserDataByRole(int role) = 0;

    // The account with this login whose password matches; `Id` 0 otherwise.
    virtual TUser GetUserDataByLogin(const QString& login, const QString& password) = 0;
};

// The modal login dialog "Ввод пароля": returns true only when the operator
// confirms, with both texts trimmed.
class TLoginPrompt {
public:
    virtual ~TLoginPrompt() = default;
    virtual bool Execute(QString& login, QString& password) = 0;
};

// The two service codes: six digits each, completed at the moment of the check
// by the local time as "hhnn".
struct TServiceCodes {
    QString First;
    QString Second;
};

// The three access checks every protected operator action goes through, with
// the service-mode flag and the memory of the last timed administrator check.
class TAccessControl {
public:
    // How long a successful timed administrator check is remembered.
    static constexpr qint64 kAdminTimeWindowMs = 3 * 60 * 1000;

    TAccessControl(TUserDirectory& users, TServiceCodes codes);

    void SetLoginPrompt(TLoginPrompt* prompt);
    void SetServiceCodes(TServiceCodes codes);

    // A right-bit check: a user holding any bit of `accessNeed`, or an
    // administrator, passes; otherwise the administrator rule decides.
    bool IsActionAccessAllow(int accessNeed);

    // An administrator check.
    bool IsActionAdminAllow();

    // An administrator check remembered for three minutes.
    bool IsActionAdminTimeAllow();

    // Set by a successful check with the second service code.
    bool IsServiceMode() const { return FServiceMode; }

    // Forgets the service mode and the last timed check.
    void Reset();

private:
    enum class TCodeMatch { None, First, Second };

    bool AskCredentials(QString& login, QString& password);
    bool AdministratorRule(const QString& login, const QString& password);
    TCodeMatch MatchServiceCode(const QString& password) const;

    TUserDirectory& FUsers;
    TServiceCodes FCodes;
    TLoginPrompt* FPrompt = nullptr;
    bool FServiceMode = false;
    std::optional<qint64> FLastTimedCheckMs;
};
