#pragma once
// Process-wide set-up shared by the program and the command-line front end.

#include <QLockFile>
#include <QString>
#include <memory>

namespace shelvix {

// Call right after the application object exists: switches LC_CTYPE to C.UTF-8 when the
// C library's codeset is not UTF-8 (archive entry names and database paths need it).
void EnsureUtf8Locale();

// The program folder of the running executable, with a trailing "/"; for a program
// installed where the user may not write, the user's data folder (install/DataFolder.h).
QString ProgramFolder();

// One running instance per program folder: holds a lock file in the folder.
class TInstanceLock {
 public:
  explicit TInstanceLock(const QString& programDir);
  // False when another instance holds the folder; Message() says so.
  bool Acquire();
  QString Message() const { return message_; }

 private:
  std::unique_ptr<QLockFile> lock_;
  QString message_;
};

}  // namespace shelvix
