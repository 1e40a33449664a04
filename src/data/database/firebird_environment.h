#pragma once

// Prepares the process environment for the embedded Firebird engine before
// the first connection: a lock folder the current account can write to.
// Settings made by the user (FIREBIRD_LOCK) are kept.
void PrepareFirebirdEnvironment();
