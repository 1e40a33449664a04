/*
 * Keeps the operator accounts in memory together with the selected one, and writes changes to the
 * database. The selection is held by id and not by row, so it survives a reload in Refresh. Save
 * and Delete check the last-holder rule against the loaded list, so Refresh has to run before
 * them.
 */
#include "windows/operator_accounts.h"

#include "data/database/data_block.h"

namespace {

// An administrator counts as a holder even with the setup bit cleared.
bool HoldsSetupRight(const TUser& AUser) {
    return AUser.Role == kRoleAdministrator || (AUser.AccessFlags & kAccessProgramSetup) != 0;
}

} // namespace

QStringList AccessFlagCaptions() {
    return {QStringLiteral("Настройки программы"),  QStringLiteral("Настройка оборудования"),
            QStringLiteral("Инкассация"),           QStringLiteral("Просмотр отчетов"),
            QStringLiteral("Операции с наличными"), QStringLiteral("Операции с RFID-картами")};
}

void TOperatorAccounts::Refresh() {
    FUsers.clear();
    FData.GetAllUsers(FUsers);
    // A selected account that is gone from the new list turns the selection into a new entry.
    if (!Selected()) {
        FSelectedId = -1;
    }
}

void TOperatorAccounts::Select(int ARow) {
    FSelectedId = ARow >= 0 && ARow < FUsers.size() ? FUsers[ARow].Id : -1;
}

int TOperatorAccounts::SelectedRow() const {
    for (int i = 0; i < FUsers.size(); ++i) {
        if (FUsers[i].Id == FSelectedId) {
            return i;
        }
    }
    return -1;
}

// The pointer leads into FUsers and is invalid after the next Refresh.
const TUser* TOperatorAccounts::Selected() const {
    const int row = SelectedRow();
    return row >= 0 ? &FUsers[row] : nullptr;
}

int TOperatorAccounts::OtherSetupHolders(int AExceptId) const {
    int count = 0;
    for (const TUser& user : FUsers) {
        if (user.Id != AExceptId && HoldsSetupRight(user)) {
            ++count;
        }
    }
    return count;
}

QString TOperatorAccounts::Save(const QString& AName, const QString& APassword, int AAccessFlags) {
    const QString name = AName.trimmed();
    if (name.isEmpty()) {
        return QStringLiteral("Не указано имя пользователя!");
    }
    const TUser* selected = Selected();
    if (!selected) {
        FData.InsertUser(TUser{0, name, APassword, kRoleUser, AAccessFlags});
        Refresh();
        return {};
    }
    TUser changed = *selected;
    changed.Name = name;
    changed.Password = APassword;
    changed.AccessFlags = AAccessFlags;
    changed.Role = 0; // kept as it is
    // The check needs its own copy: changed has Role 0, so an administrator in it would look like
    // someone losing the right.
    TUser after = *selected;
    after.AccessFlags = AAccessFlags;
    // Refuses only when this account holds the right now, would lose it, and nobody else has it.
    // With a second holder the same change passes.
    if (HoldsSetupRight(*selected) && !HoldsSetupRight(after) &&
        OtherSetupHolders(selected->Id) == 0) {
        return QStringLiteral("Право «Настройки программы» нельзя снять с последней учетной "
                              "записи, у которой оно есть!");
    }
    FData.UpdateUser(changed);
    Refresh();
    return {};
}

QString TOperatorAccounts::Delete() {
    const TUser* selected = Selected();
    if (!selected) {
        return {};
    }
    if (selected->Role == kRoleAdministrator) {
        return QStringLiteral("Учетную запись администратора удалить нельзя!");
    }
    if (HoldsSetupRight(*selected) && OtherSetupHolders(selected->Id) == 0) {
        return QStringLiteral("Нельзя удалить последнюю учетную запись с правом «Настройки "
                              "программы»!");
    }
    // The id is used before Refresh refills the list that selected points into.
    FData.DeleteUser(selected->Id);
    FSelectedId = -1;
    Refresh();
    return {};
}
