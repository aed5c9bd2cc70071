/*
 * POSIX helpers behind FileOps.h: folder listing with name decoding, recursive clearing through
 * directory descriptors, numbered unique names, byte comparison, copying into a TNewFile that is
 * named only at the end, renaming, file classification and versions. Paths are turned into bytes
 * through NativePath, so a name that ListFolder decoded and registered maps back to its raw bytes.
 */
#include "base/FileOps.h"

#include "base/NativeNames.h"
#include "base/NewFile.h"
#include "text/Util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace shelvix {

namespace {

// Owns a directory stream opened from a descriptor.
class TDirStream {
 public:
  // On success fdopendir takes over fd; on failure the constructor closes it, so a valid
  // descriptor passed in is always consumed. A negative fd gives a null stream.
  explicit TDirStream(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
    if (fd >= 0 && !dir_) ::close(fd);
  }
  ~TDirStream() {
    if (dir_) ::closedir(dir_);
  }
  TDirStream(const TDirStream&) = delete;
  TDirStream& operator=(const TDirStream&) = delete;
  DIR* Get() const { return dir_; }

 private:
  // Null when the stream could not be opened, so callers must check Get().
  DIR* dir_;
};

// Empties the open directory dirFd (taken over); path names it in messages.
bool ClearOpenDirectory(int dirFd, const QString& path, QString* error) {
  // Fills *error with the entry and the system's reason and returns false, so each failure is a
  // one-line return.
  auto fail = [&](const QString& what, int number) {
    if (error) *error = QStringLiteral("не могу удалить ") + what + QStringLiteral(": ") + SystemErrorText(number);
    return false;
  };
  // The stream owns dirFd from here on, so every return path, recursive failures included, closes
  // it.
  TDirStream stream(dirFd);
  if (!stream.Get()) return fail(path, errno);
  // Every name below is resolved relative to this descriptor rather than a path, so depth does not
  // run into the path length limit.
  const int fd = ::dirfd(stream.Get());
  for (;;) {
    // readdir returns null both at the end and on error, and only errno tells the two apart, so
    // errno is cleared before each call.
    errno = 0;
    const dirent* entry = ::readdir(stream.Get());
    if (!entry) {
      if (errno != 0) return fail(path, errno);
      return true;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const QString child = path + DecodeFileName(name);
    struct stat st {};
    // With AT_SYMLINK_NOFOLLOW a link is examined itself. A link to a folder is therefore not a
    // directory here: it is unlinked, and its target is never entered.
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(child, errno);
    if (S_ISDIR(st.st_mode)) {
      // A folder without rights for its owner is opened after giving them back.
      int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // Only one retry is made, after giving the owner read, write and search rights (0700) on the
      // folder.
      if (sub < 0 && errno == EACCES && ::fchmodat(fd, name, 0700, 0) == 0)
        sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return fail(child, errno);
      // The recursion takes over sub and builds child paths with a trailing "/". Its depth equals
      // the tree's depth.
      if (!ClearOpenDirectory(sub, child + QLatin1Char('/'), error)) return false;
      // The folder can be removed only once the recursive call has emptied it.
      if (::unlinkat(fd, name, AT_REMOVEDIR) != 0) return fail(child, errno);
    } else if (::unlinkat(fd, name, 0) != 0) {
      return fail(child, errno);
    }
  }
}

// What kind of entry a folder listing shows for name; a link to a folder is no folder to
// walk into, so a link loop cannot make a walk endless.
TFolderEntry::TKind EntryKind(int dirFd, const char* name) {
  struct stat st {};
  // An entry that cannot be stat'ed is reported as a plain File.
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return TFolderEntry::File;
  if (S_ISDIR(st.st_mode)) return TFolderEntry::Folder;
  // The second fstatat follows the link. A dangling link, or a link to a non-folder, counts as
  // File.
  if (S_ISLNK(st.st_mode) && ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
    return TFolderEntry::LinkedFolder;
  return TFolderEntry::File;
}

}  // namespace

bool ListFolder(const QString& dir, QList<TFolderEntry>* entries) {
  // Entries are cleared first, so a false return leaves the list empty.
  entries->clear();
  const int fd = ::open(NativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  TDirStream stream(fd);
  if (!stream.Get()) return false;
  QList<QByteArray> raw;
  // All raw names are collected first because the decoded names must know every UTF-8 name of the
  // folder before any is chosen.
  for (const dirent* entry = ::readdir(stream.Get()); entry; entry = ::readdir(stream.Get()))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) raw << QByteArray(entry->d_name);
  // Names that read as UTF-8 keep their text; the others must not take one of those.
  QSet<QString> taken;
  // A name counts as taken when decoding it and encoding back to UTF-8 reproduces its bytes
  // exactly.
  for (const QByteArray& name : raw)
    if (QFile::decodeName(name).toUtf8() == name) taken.insert(QFile::decodeName(name));
  // The folder is given a trailing "/" so the registered path is exactly folder + text.
  const QString folder = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
  for (const QByteArray& name : raw) {
    QString text = QFile::decodeName(name);
    if (text.toUtf8() != name) {
      const QString decoded = DecodeFileName(name);
      text = decoded;
      // The decoded text is numbered until it is free. For example, "a.fb2" already present gives
      // "a.1.fb2", then "a.2.fb2" if that is taken too.
      for (int n = 1; taken.contains(text); ++n) text = NumberedFileName(decoded, n);
      taken.insert(text);
      // The decoded path is mapped to its raw bytes so that later NativePath calls reach the real
      // entry.
      RegisterNativeName(folder + text, NativePath(folder) + name);
    }
    // The kind is looked up with the raw bytes relative to the listing's own descriptor, not by
    // the decoded text.
    entries->append({text, EntryKind(::dirfd(stream.Get()), name.constData())});
  }
  return true;
}

bool ClearDirectory(const QString& dir, QString* error) {
  // The path with a trailing "/" is used only in messages and as the prefix for child names.
  const QString path = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
  const int fd = ::open(NativePath(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A missing directory counts as already empty.
    if (errno == ENOENT) return true;
    if (error) *error = QStringLiteral("не могу открыть папку ") + path + QStringLiteral(": ") + SystemErrorText(errno);
    return false;
  }
  // The descriptor is handed over; ClearOpenDirectory closes it.
  return ClearOpenDirectory(fd, path, error);
}

QString FileNameOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // Without a slash the whole string is the name.
  return slash < 0 ? path : path.mid(slash + 1);
}

QString DirectoryOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // Without a slash the folder is empty, so DirectoryOf(p) + FileNameOf(p) always gives back p.
  return slash < 0 ? QString() : path.left(slash + 1);
}

QString NumberedFileName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The extension starts at the last dot only when dot > 0. For example, "book.fb2",2 gives
  // "book.2.fb2", "a.tar.gz",1 gives "a.tar.1.gz", and ".hidden",1 gives ".hidden.1".
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  return stem + QLatin1Char('.') + QString::number(n) + ext;
}

QString UniqueFileName(const QString& dir, const QString& name) {
  // A candidate counts as taken when TFileStatus reports that something exists at dir + candidate.
  return UniqueFileName(name,
                        [&dir](const QString& candidate) { return TFileStatus(dir + candidate, false).Exists(); });
}

QString UniqueFileName(const QString& name, const std::function<bool(const QString&)>& taken) {
  if (!taken(name)) return name;
  // The loop has no bound; it ends at the first candidate the predicate calls free.
  for (int n = 1;; ++n) {
    const QString candidate = NumberedFileName(name, n);
    if (!taken(candidate)) return candidate;
  }
}

bool SameFileContent(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  // stat follows links, so both the sizes and the inodes compared are those of the link targets.
  if (stat(NativePath(a).constData(), &sa) != 0 || stat(NativePath(b).constData(), &sb) != 0) return false;
  // Non-regular files or different sizes are judged different without reading a byte.
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  // The same device and inode means one file under two names, which by contract is reported as
  // false.
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return false;  // one file under two names
  QFile fa, fb;
  if (!OpenNativeForReading(fa, a) || !OpenNativeForReading(fb, b)) return false;
  // Two blocks read side by side into buffers kept for the whole comparison.
  constexpr qint64 kBlock = 1 << 16;
  std::vector<char> ba(kBlock), bb(kBlock);
  for (;;) {
    const qint64 na = fa.read(ba.data(), kBlock);
    const qint64 nb = fb.read(bb.data(), kBlock);
    // A read error, or blocks of unequal length, counts as a difference.
    if (na < 0 || na != nb || std::memcmp(ba.data(), bb.data(), size_t(na)) != 0) return false;
    // Both reads returned 0 here. atEnd on both confirms a real end rather than a stalled read.
    if (na == 0) return fa.atEnd() && fb.atEnd();
  }
}

QString SameFileAmongVariants(const QString& dir, const QString& name, const QString& file, const QString& stopAt) {
  // n = 0 tries the name itself, then variants 1, 2, … in the same order UniqueFileName uses.
  for (int n = 0;; ++n) {
    const QString candidate = n == 0 ? name : NumberedFileName(name, n);
    // stopAt is checked before existence, so the caller can bound the search at a given variant
    // even when it exists.
    if (candidate == stopAt) return {};
    // Variants after the first free one are never looked at.
    if (!TFileStatus(dir + candidate, false).Exists()) return {};
    if (SameFileContent(dir + candidate, file)) return candidate;
  }
}

bool CopyFileSafely(const QString& source, const QString& target, QString* error, bool durable) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // The target is refused before the source is opened. The new file gets its name only at Link
  // below.
  if (TFileStatus(target, false).Exists()) return fail(QStringLiteral("файл уже существует"));
  QFile in;
  QString why;
  if (!OpenNativeForReading(in, source, &why)) return fail(why);
  TNewFile out;
  if (!out.Open(target, &why)) return fail(why);
  // The kernel copies the bytes itself where it can (no copy through the program's
  // memory); where it cannot for these two files, the bytes go through a buffer.
  bool copied = false;
  for (bool first = true;; first = false) {
    // With null offsets each call advances both descriptors' positions and asks for up to 1 GiB. A
    // return of 0 means the source is exhausted.
    const ssize_t n = ::copy_file_range(in.handle(), nullptr, out.Fd(), nullptr, size_t(1) << 30, 0);
    if (n > 0) continue;
    if (n == 0) {
      copied = true;
      break;
    }
    if (errno == EINTR) continue;
    const bool unsupported = errno == ENOSYS || errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP ||
                             errno == EBADF || errno == ETXTBSY;
    // An unsupported-copy error is accepted only on the very first call, before any byte has
    // moved, and leads to the buffered copy. Any other error fails the copy.
    if (!first || !unsupported) return fail(SystemErrorText(errno));
    break;
  }
  // Some file systems end such a copy early without an error: the sizes must agree, or
  // the copy starts again through the buffer.
  struct stat inStat {
  }, outStat{};
  // When the sizes differ after an in-kernel copy, the target is truncated and both files are
  // rewound. in.seek(0) also resets QFile's own position and buffer so the buffered loop reads
  // from the start.
  if (copied &&
      (::fstat(in.handle(), &inStat) != 0 || ::fstat(out.Fd(), &outStat) != 0 || inStat.st_size != outStat.st_size)) {
    copied = false;
    if (::ftruncate(out.Fd(), 0) != 0 || ::lseek(out.Fd(), 0, SEEK_SET) != 0 ||
        ::lseek(in.handle(), 0, SEEK_SET) != 0 || !in.seek(0))
      return fail(SystemErrorText(errno));
  }
  // A buffer is allocated only when the buffered path will run.
  QByteArray block(copied ? 0 : 1 << 16, Qt::Uninitialized);
  while (!copied) {
    // errno is cleared so FileErrorText can give the system's reason for a failed read.
    errno = 0;
    const qint64 n = in.read(block.data(), block.size());
    if (n < 0) return fail(FileErrorText(in));
    if (n == 0) break;
    // write may write fewer bytes than asked, so it is repeated until the block is done. A return
    // of 0 is reported as a full disk (ENOSPC).
    for (qint64 done = 0; done < n;) {
      const ssize_t w = ::write(out.Fd(), block.constData() + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return fail(SystemErrorText(w < 0 ? errno : ENOSPC));
      done += w;
    }
  }
  // The time goes onto the unnamed file before it gets its name, as a copy on the book's
  // home system keeps it.
  struct stat st {};
  if (::fstat(in.handle(), &st) == 0) {
    // UTIME_OMIT leaves the access time alone, while the modification time is copied from the
    // source with nanoseconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out.Fd(), times);
  }
  // Link gives the file its name, syncing it first only when durable is set.
  if (!out.Link(&why, durable ? TNewFile::TSync::Yes : TNewFile::TSync::No)) return fail(why);
  return true;
}

bool RenameFile(const QString& source, const QString& target, bool* crossDevice, QString* error) {
  *crossDevice = false;
  if (TFileStatus(target, false).Exists()) {
    if (error) *error = QStringLiteral("файл уже существует");
    return false;
  }
  const QByteArray from = NativePath(source);
  const QByteArray to = NativePath(target);
  // Existence was checked above; here std::rename does the move within one file system.
  if (std::rename(from.constData(), to.constData()) == 0) return true;
  *crossDevice = errno == EXDEV;
  if (error) *error = SystemErrorText(errno);
  return false;
}

namespace {

// The kind of an existing path that is not a regular file; empty for a regular file.
QString NotRegularKind(const QByteArray& native, const struct stat& st) {
  // stat follows the whole link chain. ENOENT means it leads nowhere, and other failures such as a
  // loop give the system's text. The target's stat is never a link, so the recursion goes at most
  // one level deep.
  if (S_ISLNK(st.st_mode)) {
    struct stat target {};
    if (::stat(native.constData(), &target) != 0)
      return errno == ENOENT ? QStringLiteral("ссылка ведёт на несуществующий файл") : SystemErrorText(errno);
    return NotRegularKind(native, target);
  }
  if (S_ISREG(st.st_mode)) return {};
  if (S_ISFIFO(st.st_mode)) return QStringLiteral("именованный канал, а не файл");
  if (S_ISSOCK(st.st_mode)) return QStringLiteral("сокет, а не файл");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("устройство, а не файл");
  if (S_ISDIR(st.st_mode)) return QStringLiteral("папка, а не файл");
  return QStringLiteral("не обычный файл");
}

}  // namespace

QString WhyNotRegularFile(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat st {};
  // When nothing is at the path, the result is empty, as for a regular file.
  if (::lstat(native.constData(), &st) != 0) return {};
  return NotRegularKind(native, st);
}

QString WhyNotReadableFile(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat st {};
  // Unlike WhyNotRegularFile, any lstat failure is returned here as the reason.
  if (::lstat(native.constData(), &st) != 0) return SystemErrorText(errno);
  if (const QString kind = NotRegularKind(native, st); !kind.isEmpty()) return kind;
  // The open only tests permission and the descriptor is closed at once; nothing is read.
  const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return SystemErrorText(errno);
  ::close(fd);
  return {};
}

TFileVersion FileVersionOf(const QString& path) {
  struct stat st {};
  // When stat fails, a default TFileVersion (Size -1) is returned, which is invalid.
  if (::stat(NativePath(path).constData(), &st) != 0) return {};
  TFileVersion v;
  v.Device = quint64(st.st_dev);
  v.Inode = quint64(st.st_ino);
  v.Size = qint64(st.st_size);
  // Seconds and nanoseconds are folded into one nanosecond count in 64 bits.
  v.ModifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  v.ChangedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return v;
}

bool DeleteFileForced(const QString& path) {
  const QByteArray native = NativePath(path);
  struct stat st {};
  // When lstat fails, the result is true only if nothing was there.
  if (::lstat(native.constData(), &st) != 0) return errno == ENOENT;
  // A write-protected file is made writable first, as the user's own tools would; one
  // that is writable is left as it is.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) ::chmod(native.constData(), (st.st_mode & 07777) | S_IWUSR);
  // unlink removes a link itself, never its target.
  return ::unlink(native.constData()) == 0;
}

bool SetFileModificationTime(const QString& path, const QDateTime& time) {
  QFile f(path);
  // ExistingOnly keeps the open from creating a file, so a missing path gives false.
  if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
  return f.setFileTime(time, QFileDevice::FileModificationTime);
}

}  // namespace shelvix
