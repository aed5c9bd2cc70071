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

// For a program that holds its program folder's instance lock: the engine's lock folder
// becomes one of this program folder alone (DefaultFirebirdLockDir, "-" and the folder's
// key), whatever FIREBIRD_LOCK said, and what is left in it is removed. No other process
// uses those files, and shared state that a killed run left there (a lock held by a
// process that is gone) would make every later start wait forever. Call before the
// first call into the client library. Returns the folder, empty when no private folder
// could be made (the default one serves then).
QString UseProgramFirebirdLockDir(const QString& programDir);

// UseProgramFirebirdLockDir for the life of a program: the folder and the engine's files
// in it are removed when the program ends (after its databases are closed, while it still
// holds the program folder's instance lock), so that runs leave nothing in /tmp.
class TProgramFirebirdLockDir {
 public:
  explicit TProgramFirebirdLockDir(const QString& programDir) : dir_(UseProgramFirebirdLockDir(programDir)) {}
  ~TProgramFirebirdLockDir();
  TProgramFirebirdLockDir(const TProgramFirebirdLockDir&) = delete;
  TProgramFirebirdLockDir& operator=(const TProgramFirebirdLockDir&) = delete;

 private:
  QString dir_;
};

}  // namespace shelvix
