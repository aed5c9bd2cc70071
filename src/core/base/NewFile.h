#pragma once
// New output files that get their name only when complete, and the observer a run puts
// over them: it learns of every output just before it is named (to journal it) and just
// after (to sync it later, with others, instead of one by one).

#include <QString>
#include <QtGlobal>

namespace shelvix {

// Which file a name leads to: device, inode and size. A file named after it was noted
// keeps device and inode, so an identity tells a complete output of ours from a file put
// there by someone else.
struct TFileIdentity {
  quint64 Device = 0;
  quint64 Inode = 0;
  qint64 Size = -1;
  bool Valid() const { return Size >= 0; }
  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};
TFileIdentity IdentityOfFd(int fd);
// The entry itself (a link is not followed); invalid when nothing is there.
TFileIdentity IdentityOfPath(const QString& path);

class TOutputObserver {
 public:
  virtual ~TOutputObserver() = default;
  // path is complete (its identity id) and about to get its name.
  virtual void BeforeLink(const QString& path, const TFileIdentity& id) = 0;
  // path has its name; neither its data nor its folder are synced: the observer does it.
  virtual void Linked(const QString& path) = 0;
  // path could not get its name after all (taken meanwhile, a write error).
  virtual void NotLinked(const QString& path) = 0;
};

// The observer of the current thread (null when none: then every new file is synced
// before it gets its name).
TOutputObserver* CurrentOutputObserver();

// Installs an observer for the current thread while it lives.
class TScopedOutputObserver {
 public:
  explicit TScopedOutputObserver(TOutputObserver* observer);
  ~TScopedOutputObserver();
  TScopedOutputObserver(const TScopedOutputObserver&) = delete;
  TScopedOutputObserver& operator=(const TScopedOutputObserver&) = delete;

 private:
  TOutputObserver* previous_;
};

// A new file for a name that must be free: an unnamed file in the target's folder
// (O_TMPFILE), or where the file system cannot make one a hidden temporary name beside
// it. Nothing of it stays when it is not linked, also when the process dies (the hidden
// name aside, which only such file systems see).
class TNewFile {
 public:
  TNewFile() = default;
  ~TNewFile();
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  // False with the reason in *error. The file gets 0666 less the umask.
  bool Open(const QString& target, QString* error);
  int Fd() const { return fd_; }
  // Syncs the data (unless an observer takes that over), tells the observer, gives the
  // file its name (failing on a taken name, errno EEXIST) and syncs its folder (again
  // unless observed). The descriptor is closed. False with the reason in *error.
  // With TSync::No nothing is synced: for a copy whose original stays, which a crash
  // cannot lose.
  enum class TSync { Yes, No };
  bool Link(QString* error, TSync sync = TSync::Yes);
  // Puts the complete file in place of the target, which may exist: its data synced, a
  // hidden name in the folder, a rename over the target, the folder synced. The target
  // is the old file or the new one at every moment. No observer takes part: the file is
  // on disk when this answers true. The descriptor is closed. False with the reason in
  // *error; the target is then as it was, unless only the folder's sync failed.
  bool Replace(QString* error);

 private:
  void Drop();

  int fd_ = -1;
  QString target_;
  QByteArray temporary_;  // the hidden name, when no unnamed file could be made
};

// Whether fileName is a hidden temporary name that TNewFile gives a file for
// targetName ("." + targetName + "." + 8 hex digits + ".tmp"): what a process killed
// while it wrote may leave behind.
bool IsTemporaryNameOf(const QString& fileName, const QString& targetName);

// Writes bytes as the new content of path through TNewFile::Replace: every write
// checked, the file synced and renamed over the old one, the folder synced. False with
// the reason in *error; path is then as it was.
bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error);

// Syncs a folder's entries (a new name in it).
bool SyncFolderEntries(const QString& dir);
// Syncs a file's data.
bool SyncFileData(const QString& path);

}  // namespace shelvix
