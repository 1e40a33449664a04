#pragma once

#include "data/user.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDataBlock;

// Captions of the right bits, node i of the rights tree being bit i.
QStringList AccessFlagCaptions();

// The operator accounts panel: the list of accounts, the selected one (or a
// new one being entered) and its saving and deleting. The administrator
// account is never deleted, and the last account holding the program
// settings right (an administrator holds it by role) keeps it.
class TOperatorAccounts {
public:
    explicit TOperatorAccounts(TDataBlock& AData) : FData(AData) {}

    // Reads the accounts again; the selection is kept by its key.
    void Refresh();
    const QList<TUser>& Users() const { return FUsers; }

    // Remembers the account of that row; a row outside the list starts a
    // new account.
    void Select(int ARow);
    // A new account is being entered.
    void New() { FSelectedId = -1; }
    int SelectedId() const { return FSelectedId; }
    int SelectedRow() const;
    const TUser* Selected() const;

    // Inserts the new account (role "user") or updates the selected one (an
    // empty password keeps the stored one), then refreshes. Returns why it
    // was refused; empty when it was written or the database failed.
    QString Save(const QString& AName, const QString& APassword, int AAccessFlags);
    // Deletes the selected account, then refreshes. Returns why it was
    // refused; empty otherwise.
    QString Delete();

private:
    // Accounts other than `AExceptId` that hold the program settings right.
    int OtherSetupHolders(int AExceptId) const;

    TDataBlock& FData;
    QList<TUser> FUsers;
    int FSelectedId = -1;
};
