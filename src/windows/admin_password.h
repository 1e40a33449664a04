#pragma once

#include <QString>

class TDataBlock;

// The administrator password panel " Пароль администратора ": sets the
// first password (with the factory code while there is no administrator
// account) or replaces the present one (with the old password, or with the
// master code, which the operation log records).
class TAdminPassword {
public:
    struct TResult {
        bool Changed = false;
        QString Message; // an error box unless Changed, else an information box
    };

    explicit TAdminPassword(TDataBlock& AData) : FData(AData) {}

    TResult Change(const QString& AOldPassword, const QString& ANewPassword,
                   const QString& ARepeatPassword);

private:
    TDataBlock& FData;
};
