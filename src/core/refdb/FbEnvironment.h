#pragma once
// The process environment the embedded Firebird engine needs.

#include <QString>

namespace shelvix {

// Gives the engine a per-user lock folder: sets FIREBIRD_LOCK (unless the environment
// already names one) and creates the folder with owner-only rights. Must run before the
// first call into the client library; later calls change nothing. Returns the folder;
// throws TDatabaseError when it cannot be made.
QString PrepareFirebirdEnvironment();

// The folder PrepareFirebirdEnvironment chooses when FIREBIRD_LOCK is not set:
// "shelvix-firebird-<user id>" in XDG_RUNTIME_DIR when that exists, else in the system's
// temporary folder.
QString DefaultFirebirdLockDir();

}  // namespace shelvix
