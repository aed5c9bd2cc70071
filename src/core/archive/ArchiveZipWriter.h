#pragma once
// Writes a new ZIP file through libarchive: deflate, names in UTF-8 with the format's
// UTF-8 flag. The ZIP is written as an unnamed file in its target folder, flushed to
// disk and only then linked under its name, so a half-written ZIP never appears in the
// folder, not even after the program was killed; a ZIP that cannot be completed is
// dropped.

#include "archive/ArchiveTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace shelvix {

class TZipWriter {
 public:
  using FailureHook = std::function<void(const TArchiveFailure& failure)>;

  TZipWriter();
  // An unfinished ZIP is abandoned: its unnamed file is dropped.
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  // Called for each file that cannot be added and when the ZIP cannot be written.
  void SetFailureHook(FailureHook hook) { failureHook_ = std::move(hook); }
  // Off: Finish does not sync the ZIP (a copy of files that stay, which a crash cannot
  // lose). On by default.
  void SetDurable(bool durable) { durable_ = durable; }

  // New: a ZIP for a free name. Replace: a ZIP that takes the place of an existing
  // one at Finish (renamed over it, always synced), the old one readable until then.
  enum class TTarget { New, Replace };
  // Starts a new ZIP that will appear as zipPath when Finish succeeds. A New target
  // refuses an existing zipPath (aecTargetExists); the folder of zipPath must exist.
  bool Create(const QString& zipPath, TTarget target = TTarget::New);
  bool IsCreated() const;

  // The name under which the next added file is stored instead of its own; used once.
  void SetNextStoredName(const QString& name) { nextStoredName_ = name; }

  // Adds one file. With storeFolders its stored name is its path relative to baseDir
  // (which must hold it), otherwise its file name alone.
  bool AddFile(const QString& file, const QString& baseDir = QString(), bool storeFolders = false);
  // Adds the files of folder, and of its subfolders when recurse, in name order.
  // Stored names as for AddFile. Symbolic links are not followed; empty folders are not
  // stored. False when any file could not be added.
  bool AddFolder(const QString& folder, const QString& baseDir, bool storeFolders, bool recurse);
  // Adds a file held in memory under storedName, with the modification time given (none
  // when invalid).
  bool AddData(const QString& storedName, const QByteArray& bytes, const QDateTime& modified = {});
  int AddedCount() const { return added_; }

  // Completes the ZIP, flushes it to disk and renames it into place: under the path of
  // Create, or under asPath in the same folder when given (a name known only at the end).
  // False, with a failure report, when that fails; the unfinished file is then dropped.
  bool Finish(const QString& asPath = QString());
  // Drops the ZIP being written.
  void Abandon();

 private:
  struct TOutput;
  bool WriteEntry(const QString& file, const QString& storedName);
  // The header of an entry of size bytes; false (reported) when it cannot be written.
  bool WriteHeader(const QString& storedName, qint64 size, const QDateTime& modified);
  // Completes the entry begun by WriteHeader with written bytes of data.
  bool FinishEntry(const QString& source, qint64 written, qint64 size);
  void Report(int code, const QString& item, const QString& detail);

  FailureHook failureHook_;
  std::unique_ptr<TOutput> output_;
  QString nextStoredName_;
  int added_ = 0;
  bool durable_ = true;
};

}  // namespace shelvix
