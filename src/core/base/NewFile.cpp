/*
 * Makes new output files that get their final name only once written: an unnamed O_TMPFILE file in
 * the target's folder, or else a hidden random name beside the target. Link gives the file a name
 * that must be free, through a hard link that fails on a taken name, while Replace renames it over
 * a target that may exist. A per-thread observer, installed by TScopedOutputObserver, is told
 * before and after each Link and takes over its syncs. Drop, run on every failure and by the
 * destructor, closes the descriptor and removes any hidden name.
 */
#include "base/NewFile.h"

#include "base/NativeNames.h"
#include "text/Util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace shelvix {

namespace {

// Per thread: an observer installed on one thread sees only the files that thread links.
thread_local TOutputObserver* gObserver = nullptr;

QString FolderOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
  return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString NameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// A hidden name beside the target for a file on its way there.
QString HiddenName(const QString& target) {
  // The target "book.fb2" with the random value 0x1f gives ".book.fb2.0000001f.tmp": eight
  // lowercase hex digits, the form IsTemporaryNameOf recognises.
  return QStringLiteral(".%1.%2.tmp")
      .arg(NameOf(target))
      .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool SyncFd(int fd, bool dataOnly) {
  int r;
  do {
    r = dataOnly ? ::fdatasync(fd) : ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

// Opens path read-only with the extra flags given and syncs it.
bool SyncPath(const QString& path, int flags, bool dataOnly) {
  const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const bool ok = SyncFd(fd, dataOnly);
  ::close(fd);
  return ok;
}

}  // namespace

TFileIdentity IdentityOfFd(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size)};
}

TFileIdentity IdentityOfPath(const QString& path) {
  struct stat st {};
  // A missing entry gives an invalid identity, and so does a link or any other entry that is not a
  // regular file.
  if (::lstat(NativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size)};
}

TOutputObserver* CurrentOutputObserver() { return gObserver; }

// The previous observer is saved so that scopes nest; the destructor puts it back.
TScopedOutputObserver::TScopedOutputObserver(TOutputObserver* observer) : previous_(gObserver) { gObserver = observer; }

TScopedOutputObserver::~TScopedOutputObserver() { gObserver = previous_; }

TNewFile::~TNewFile() { Drop(); }

void TNewFile::Drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Only a hidden name needs removing; an unnamed file vanishes when its descriptor closes.
  if (!temporary_.isEmpty()) ::unlink(temporary_.constData());
  temporary_.clear();
}

bool TNewFile::Open(const QString& target, QString* error) {
  Drop();
  target_ = target;
  const QByteArray folder = NativePath(FolderOf(target));
  // The unnamed file is named later through /proc/self/fd, so O_TMPFILE is tried only when that
  // folder can be searched; otherwise, or when this open fails, the hidden name is used.
  if (::access("/proc/self/fd", X_OK) == 0) fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
    temporary_ = folder + '/' + QFile::encodeName(HiddenName(target));
    fd_ = ::open(temporary_.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      temporary_.clear();
      // A name clash tries another random name, up to 100 times; any other error stops at once.
      if (errno != EEXIST) break;
    }
  }
  if (fd_ < 0) {
    if (error) *error = SystemErrorText(errno);
    return false;
  }
  return true;
}

bool TNewFile::Link(QString* error, TSync sync) {
  TOutputObserver* observer = CurrentOutputObserver();
  bool told = false;
  auto fail = [&] {
    // errno is taken before the observer call and Drop, which may change it, and put back for the
    // caller.
    const int number = errno;
    if (told) observer->NotLinked(target_);
    if (error) *error = SystemErrorText(number);
    Drop();
    errno = number;
    return false;
  };
  // With an observer the data is not synced here: the observer does that after Linked.
  if (!observer && sync == TSync::Yes && !SyncFd(fd_, true)) return fail();
  if (observer) {
    observer->BeforeLink(target_, IdentityOfFd(fd_));
    told = true;
  }
  const QByteArray to = NativePath(target_);
  if (temporary_.isEmpty()) {
    // The unnamed file is reached through its /proc/self/fd entry; AT_SYMLINK_FOLLOW makes linkat
    // link the file that the entry leads to, not the entry itself.
    const QByteArray from = "/proc/self/fd/" + QByteArray::number(fd_);
    if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) != 0) return fail();
  } else {
    // A hard link fails on a taken name, where a rename would replace the file.
    if (::link(temporary_.constData(), to.constData()) != 0) return fail();
    ::unlink(temporary_.constData());
    temporary_.clear();
  }
  ::close(fd_);
  fd_ = -1;
  if (observer) observer->Linked(target_);
  else if (sync == TSync::Yes) SyncFolderEntries(FolderOf(target_));
  return true;
}

bool TNewFile::Replace(QString* error) {
  auto fail = [&](int number) {
    if (error) *error = SystemErrorText(number);
    Drop();
    errno = number;
    return false;
  };
  if (fd_ < 0) return fail(EBADF);
  // The data is synced before any rename, so the target never comes to name a file whose data is
  // not yet synced.
  if (!SyncFd(fd_, true)) return fail(errno);
  const QByteArray folder = NativePath(FolderOf(target_));
  if (temporary_.isEmpty()) {
    // The unnamed file gets a hidden name first: a rename needs a name to move.
    const QByteArray from = "/proc/self/fd/" + QByteArray::number(fd_);
    // Attempts run from 0 to 100; any error other than EEXIST fails at once.
    for (int attempt = 0; temporary_.isEmpty(); ++attempt) {
      const QByteArray hidden = folder + '/' + QFile::encodeName(HiddenName(target_));
      if (::linkat(AT_FDCWD, from.constData(), AT_FDCWD, hidden.constData(), AT_SYMLINK_FOLLOW) == 0)
        temporary_ = hidden;
      else if (errno != EEXIST || attempt == 100) return fail(errno);
    }
  }
  const int fd = std::exchange(fd_, -1);
  // An EINTR from close is not taken as a failure, and the rename goes ahead.
  if (::close(fd) != 0 && errno != EINTR) return fail(errno);
  // If the rename fails, fail calls Drop, which removes the hidden name and leaves the target as
  // it was.
  if (::rename(temporary_.constData(), NativePath(target_).constData()) != 0) return fail(errno);
  temporary_.clear();
  // The rename has already happened here, so a failure is reported with the new file in place;
  // Drop then has nothing left to remove.
  if (!SyncFolderEntries(FolderOf(target_))) return fail(errno);
  return true;
}

bool IsTemporaryNameOf(const QString& fileName, const QString& targetName) {
  const QString head = QLatin1Char('.') + targetName + QLatin1Char('.');
  if (!fileName.startsWith(head) || !fileName.endsWith(QLatin1String(".tmp"))) return false;
  // For "book.fb2" the head is ".book.fb2." (10 characters), and the text between it and ".tmp"
  // must be exactly eight lowercase hex digits.
  const QStringView digits = QStringView(fileName).mid(head.size(), fileName.size() - head.size() - 4);
  return digits.size() == 8 && std::all_of(digits.begin(), digits.end(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
         });
}

bool WriteFileReplacing(const QString& path, const QByteArray& bytes, QString* error) {
  TNewFile file;
  if (!file.Open(path, error)) return false;
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    // Writing goes on in a loop because write may put fewer bytes than asked.
    const ssize_t put = ::write(file.Fd(), data, size_t(left));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that puts zero bytes makes no progress; it is reported as ENOSPC so that the loop
      // ends.
      if (error) *error = SystemErrorText(put < 0 ? errno : ENOSPC);
      return false;  // the unfinished file goes with `file`
    }
    data += put;
    left -= put;
  }
  return file.Replace(error);
}

// O_DIRECTORY makes the open fail on anything but a folder. The folder gets a full fsync, since
// its entries are what must reach the disk.
bool SyncFolderEntries(const QString& dir) { return SyncPath(dir, O_DIRECTORY, false); }

// O_NOFOLLOW makes the open fail on a final symbolic link, so a link's target is never synced;
// only the data is synced (fdatasync).
bool SyncFileData(const QString& path) { return SyncPath(path, O_NOFOLLOW, true); }

}  // namespace shelvix
