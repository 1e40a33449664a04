/*
 * Checks a typed password pair and writes the administrator's new password through the data block.
 * Change tests the form fields first, then looks up the administrator, and that lookup decides
 * which secret the old-password field must match. Each refusal returns before any write.
 */
#include "windows/admin_password.h"

#include "data/config.h"
#include "data/database/data_block.h"
#include "data/database/log_event_types.h"
#include "data/password_hash.h"

namespace {

// A code of the settings matches the typed text (an empty code never does).
bool IsCode(const QString& ATyped, const QString& ACode) {
    return !ACode.isEmpty() && VerifyPassword(ATyped, ACode);
}

} // namespace

TAdminPassword::TResult TAdminPassword::Change(const QString& AOldPassword,
                                               const QString& ANewPassword,
                                               const QString& ARepeatPassword) {
    if (AOldPassword.isEmpty()) {
        return {false, QStringLiteral("Не указан старый пароль!")};
    }
    if (ANewPassword.isEmpty()) {
        return {false, QStringLiteral("Не задан новый пароль!")};
    }
    if (ANewPassword != ARepeatPassword) {
        return {false, QStringLiteral("Новый пароль - различный в полях ввода!")};
    }
    // Both codes are read from one configuration snapshot, so a settings change during the call
    // cannot mix old and new values.
    const auto config = Config.Snapshot();
    const TUser admin = FData.GetUserDataByRole(kRoleAdministrator);
    // An Id below 1 means no administrator account was found. Only the factory code is accepted
    // here, and the account is inserted with Id 0; the master code works only in the branch below.
    if (admin.Id < 1) {
        if (!IsCode(AOldPassword, config->FactoryCode)) {
            return {false, QStringLiteral("Указан неверный пароль администратора!")};
        }
        const TUser created{0, QStringLiteral("Admin"), ANewPassword, kRoleAdministrator, 0};
        if (FData.InsertUser(created) != 1) {
            return {false, QStringLiteral("Ошибка при создании пользователя!")};
        }
        return {true, QStringLiteral("Пароль изменен успешно.")};
    }
    const bool byPassword = VerifyPassword(AOldPassword, admin.Password);
    // The master code is tried only after the password fails, so the reset entry below is logged
    // only when the code was really needed.
    const bool byMasterCode = !byPassword && IsCode(AOldPassword, config->MasterCode);
    if (!byPassword && !byMasterCode) {
        return {false, QStringLiteral("Указан неверный старый пароль администратора!")};
    }
    TUser changed = admin;
    changed.Password = ANewPassword;
    changed.Role = 0; // kept as it is
    if (FData.UpdateUser(changed) != 1) {
        return {false, QStringLiteral("Ошибка при изменении пользователя!")};
    }
    if (byMasterCode) {
        FData.AddLogDB(
            letAdminPwdReset,
            QStringLiteral("Пароль администратора \"%1\" сброшен мастер-кодом").arg(admin.Name),
            admin.Id);
    }
    return {true, QStringLiteral("Пароль изменен успешно.")};
}
