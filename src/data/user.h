#pragma once

#include <QString>

// Operator roles of USERS.ROLE.
enum TUserRole : int {
    kRoleAdministrator = 1,
    kRoleUser = 2,
};

// Right bits of USERS.ACCESS_FLAGS, in the order the settings dialog lists them.
enum TAccessFlag : int {
    kAccessProgramSetup = 1,
    kAccessDeviceSetup = 2,
    kAccessIncassa = 4,
    kAccessReports = 8,
    kAccessCash = 16,
    kAccessRFIDCards = 32,
};

// One operator account. `Password` carries the stored value (a salted hash)
// when read from the database, and the typed password when a new account or a
// new password is written.
struct TUser {
    int Id = 0;
    QString Name;
    QString Password;
    int Role = 0;
    int AccessFlags = 0;
};
