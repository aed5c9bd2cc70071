/*
 * Path helpers and file-level steps of the pipeline, built on Qt and POSIX calls. UniqueFileName
 * and SameFileAmongVariants walk the same sequence of names made by NumberedFileName, so a caller
 * can first look for an identical file and then pick a free name. CopyFileSafely writes through
 * QSaveFile so the target appears only on commit. RenameFile uses std::rename and reports EXDEV so
 * the caller can fall back to a copy.
 */
#include "app/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace shelvix {

QString FileNameOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? path : path.mid(slash + 1);
}

QString DirectoryOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // "a/b.fb2" gives "a/"; a bare name gives an empty string.
  return slash < 0 ? QString() : path.left(slash + 1);
}

QString NumberedFileName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only a dot after the first character splits, so ".hidden" with 1 gives ".hidden.1", and
  // "book.fb2" with 2 gives "book.2.fb2".
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  return stem + QLatin1Char('.') + QString::number(n) + ext;
}

QString UniqueFileName(const QString& dir, const QString& name) {
  auto taken = [&dir](const QString& candidate) {
    const QFileInfo info(dir + candidate);
    // exists() follows links, so a dangling link is counted as taken through isSymLink.
    return info.exists() || info.isSymLink();
  };
  if (!taken(name)) return name;
  // No upper bound: the loop ends only at the first free number.
  for (int n = 1;; ++n) {
    const QString candidate = NumberedFileName(name, n);
    if (!taken(candidate)) return candidate;
  }
}

bool SameFileContent(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  if (stat(QFile::encodeName(a).constData(), &sa) != 0 || stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  // Differing sizes settle the answer before any byte is read.
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode) || sa.st_size != sb.st_size) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return false;  // one file under two names
  QFile fa(a), fb(b);
  if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly)) return false;
  constexpr qint64 kBlock = 1 << 16;
  for (;;) {
    const QByteArray ba = fa.read(kBlock);
    const QByteArray bb = fb.read(kBlock);
    if (ba != bb) return false;
    // A read error also yields an empty block, so equality needs both files at their end.
    if (ba.isEmpty()) return fa.atEnd() && fb.atEnd();
  }
}

QString SameFileAmongVariants(const QString& dir, const QString& name, const QString& file, const QString& stopAt) {
  for (int n = 0;; ++n) {
    const QString candidate = n == 0 ? name : NumberedFileName(name, n);
    // stopAt is tested before the file, ending the search without comparing that name.
    if (candidate == stopAt) return {};
    const QFileInfo info(dir + candidate);
    if (!info.exists() && !info.isSymLink()) return {};
    if (SameFileContent(dir + candidate, file)) return candidate;
  }
}

bool CopyFileSafely(const QString& source, const QString& target, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // QSaveFile would replace an existing target on commit, so presence is refused beforehand.
  if (QFileInfo::exists(target)) return fail(QStringLiteral("файл уже существует"));
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return fail(in.errorString());
  QSaveFile out(target);
  // Without the fallback, a folder where no temporary file can be made fails instead of being
  // written in place.
  out.setDirectWriteFallback(false);
  if (!out.open(QIODevice::WriteOnly)) return fail(out.errorString());
  QByteArray block(1 << 16, Qt::Uninitialized);
  for (;;) {
    const qint64 n = in.read(block.data(), block.size());
    if (n < 0) {
      out.cancelWriting();
      return fail(in.errorString());
    }
    if (n == 0) break;
    if (out.write(block.constData(), n) != n) {
      out.cancelWriting();
      return fail(out.errorString());
    }
  }
  // The time goes onto the unnamed file before it gets its name; buffered bytes first,
  // or their write would set the time anew.
  const QDateTime modified = in.fileTime(QFileDevice::FileModificationTime);
  if (!out.flush() || !out.setFileTime(modified, QFileDevice::FileModificationTime)) {
    out.cancelWriting();
    return fail(out.errorString());
  }
  // commit is the step that gives the finished file its target name.
  if (!out.commit()) return fail(out.errorString());
  return true;
}

bool RenameFile(const QString& source, const QString& target, bool* crossDevice, QString* error) {
  *crossDevice = false;
  // std::rename on POSIX replaces an existing target, so it is refused here, dangling links
  // included.
  if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
    if (error) *error = QStringLiteral("файл уже существует");
    return false;
  }
  const QByteArray from = QFile::encodeName(source);
  const QByteArray to = QFile::encodeName(target);
  if (std::rename(from.constData(), to.constData()) == 0) return true;
  *crossDevice = errno == EXDEV;
  if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
  return false;
}

bool DeleteFileForced(const QString& path) {
  QFileInfo info(path);
  if (!info.exists() && !info.isSymLink()) return true;
  // Only the owner's write bit is added; a link is removed without touching its target.
  if (!info.isSymLink()) QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner);
  return QFile::remove(path);
}

bool SetFileModificationTime(const QString& path, const QDateTime& time) {
  QFile f(path);
  // ExistingOnly keeps a missing path from being created just to set its time.
  if (!f.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return false;
  return f.setFileTime(time, QFileDevice::FileModificationTime);
}

}  // namespace shelvix
