#pragma once

#include <QString>

// Operator passwords are stored as salted PBKDF2-HMAC-SHA256 hashes:
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".

// A new hash of the password with a fresh random salt; empty when no random
// salt could be made.
QString HashPassword(const QString& password);

// True when the stored value is a hash made by HashPassword.
bool IsPasswordHash(const QString& stored);

// Checks a typed password against the stored value. A stored hash is compared
// in constant time; a value that is not a hash is a clear password left by an
// older database and is compared as it stands (also in constant time).
// An empty password never matches.
bool VerifyPassword(const QString& password, const QString& stored);
