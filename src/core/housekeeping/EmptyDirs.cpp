/*
 * Removes empty folders from the bottom up, working through file descriptors. DeleteEmptyDirs
 * opens the top folder without following links and hands it to Clean. Clean recurses with openat
 * into each subfolder and removes a child with unlinkat once that child's Clean reports it empty.
 * Each Clean call takes over its descriptor and closes it. Stop is polled after each entry, and
 * once stopped_ is set every level reports non-empty, so nothing more is removed.
 */
#include "housekeeping/EmptyDirs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QList>
#include <cerrno>
#include <cstring>

namespace shelvix {

namespace {

QString ErrnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The names of a folder ("." and ".." aside), read from a duplicate of its handle.
bool ListNames(int fd, QList<QByteArray>* names) {
  // fdopendir takes over the duplicate, and closedir closes it, so the caller's fd stays open for
  // the *at calls.
  const int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return false;
  }
  ::rewinddir(d);
  // readdir returns null both at the end and on error, and clearing errno beforehand tells the two
  // apart.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names->append(QByteArray(e->d_name));
  }
  const bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

}  // namespace

TEmptyDirCleaner::TEmptyDirCleaner(QString protectedDir) : protected_(std::move(protectedDir)) {
  struct stat st {};
  // If the protected folder cannot be stat'ed, hasProtected_ stays false.
  if (!protected_.isEmpty() && ::stat(QFile::encodeName(protected_).constData(), &st) == 0) {
    hasProtected_ = true;
    protectedDev_ = st.st_dev;
    protectedIno_ = st.st_ino;
  }
}

bool TEmptyDirCleaner::Stop() {
  if (processMessages) processMessages();
  // stopped_ is never reset, so a later false answer does not resume the work.
  if (stopRequested && stopRequested()) stopped_ = true;
  return stopped_;
}

void TEmptyDirCleaner::Problem(const QString& text) {
  if (onProblem) onProblem(text);
}

bool TEmptyDirCleaner::DeleteEmptyDirs(const QString& dir) {
  QString path = dir;
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    Problem(QStringLiteral("не могу открыть папку ") + path + QStringLiteral(": ") + ErrnoText(errno));
    return false;
  }
  // The path handed down always ends in "/", so a child's path is built by appending its name.
  return Clean(fd, path == QLatin1String("/") ? path : path + QLatin1Char('/'));
}

// Takes over fd. path ends with "/".
bool TEmptyDirCleaner::Clean(int fd, const QString& path) {
  struct stat self {};
  // Matching by device and inode catches the protected folder under any path, both as the start
  // folder and as any subfolder.
  if (::fstat(fd, &self) == 0 && hasProtected_ && self.st_dev == protectedDev_ && self.st_ino == protectedIno_) {
    Problem(QStringLiteral("папка программы не очищается: ") + path);
    ::close(fd);
    return false;
  }
  QList<QByteArray> names;
  if (!ListNames(fd, &names)) {
    Problem(QStringLiteral("не могу прочитать папку ") + path + QStringLiteral(": ") + ErrnoText(errno));
    ::close(fd);
    return false;
  }
  bool empty = true;
  for (const QByteArray& name : names) {
    if (stopped_) break;
    struct stat st {};
    // The check does not follow links: links, files and vanished names keep the folder and are
    // never entered.
    if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) {
      empty = false;  // a file, a link, a pipe, or something that vanished meanwhile
    } else {
      const QString childPath = path + QFile::decodeName(name) + QLatin1Char('/');
      const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) {
        Problem(QStringLiteral("не могу открыть папку ") + childPath + QStringLiteral(": ") + ErrnoText(errno));
        empty = false;
      } else if (Clean(child, childPath) && !stopped_) {
        // AT_REMOVEDIR removes only an empty folder, so anything created in it since the check
        // makes this fail with a problem.
        if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) == 0) {
          ++deleted_;
        } else {
          Problem(QStringLiteral("не могу удалить папку ") + childPath + QStringLiteral(": ") + ErrnoText(errno));
          empty = false;
        }
      } else {
        empty = false;
      }
    }
    Stop();
  }
  if (stopped_) empty = false;
  // Listed again: whatever is there now (also what appeared meanwhile) keeps the folder.
  if (empty) {
    QList<QByteArray> rest;
    if (!ListNames(fd, &rest) || !rest.isEmpty()) empty = false;
  }
  ::close(fd);
  return empty && !stopped_;
}

// Example: stopped with 3 deleted gives "Удаление прервано. Удалено папок: 3".
QString EmptyDirsResultText(bool stopped, int deleted) {
  return (stopped ? QStringLiteral("Удаление прервано. ") : QString()) + QStringLiteral("Удалено папок: ") +
         QString::number(deleted);
}

}  // namespace shelvix
