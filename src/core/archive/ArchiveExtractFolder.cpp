/*
 * Creates the folders and files of an extraction under one folder held open as a descriptor,
 * resolving each path part with openat relative to it. OpenParent walks every component but the
 * last, optionally creating each, and opens each with O_NOFOLLOW, so a link placed in the tree
 * stops the walk. MakeDirectories, CreateFile and RemoveFile then act on the last component
 * through the parent descriptor it returns. A failed constructor leaves error_ set and dir_
 * invalid.
 */
#include "archive/ArchiveExtractFolder.h"

#include "text/Util.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace shelvix {
namespace {

QString SystemError(const QString& what, const QString& name) {
  // errno is read here, so this must be called directly after the failing call.
  return QStringLiteral("%1 %2: %3").arg(what, name, SystemErrorText(errno));
}

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

}  // namespace

TExtractFolder::TExtractFolder(const QString& dir) {
  if (!QDir().mkpath(dir)) {
    error_ = QStringLiteral("cannot create the folder %1").arg(dir);
    return;
  }
  // Only the root is opened without O_NOFOLLOW, so the extraction folder itself may be reached
  // through a link.
  dir_.Reset(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_.IsValid()) error_ = SystemError(QStringLiteral("cannot open the folder"), dir);
}

TUniqueFd TExtractFolder::OpenParent(const QStringList& components, bool create, QString* error) {
  // Working on a duplicate lets each step replace current without ever closing dir_.
  TUniqueFd current(::dup(dir_.Get()));
  if (!current.IsValid()) {
    if (error) *error = SystemError(QStringLiteral("cannot use the folder"), QStringLiteral("."));
    return {};
  }
  // components must not be empty; with one component the loop is skipped and the root's duplicate
  // is returned.
  for (int i = 0; i + 1 < components.size(); ++i) {
    const QByteArray part = QFile::encodeName(components[i]);
    // An existing entry is accepted here; the openat below then decides whether it is a real
    // folder.
    if (create && ::mkdirat(current.Get(), part.constData(), 0755) != 0 && errno != EEXIST) {
      if (error) *error = SystemError(QStringLiteral("cannot create the folder"), components.mid(0, i + 1).join('/'));
      return {};
    }
    TUniqueFd next(::openat(current.Get(), part.constData(), kDirFlags));
    if (!next.IsValid()) {
      // ELOOP or ENOTDIR: a link or a file sits where a folder belongs.
      if (error) *error = SystemError(QStringLiteral("not a folder"), components.mid(0, i + 1).join('/'));
      return {};
    }
    current = std::move(next);
  }
  return current;
}

bool TExtractFolder::MakeDirectories(const QStringList& components, QString* error) {
  TUniqueFd parent = OpenParent(components, true, error);
  if (!parent.IsValid()) return false;
  const QByteArray last = QFile::encodeName(components.last());
  if (::mkdirat(parent.Get(), last.constData(), 0755) != 0 && errno != EEXIST) {
    if (error) *error = SystemError(QStringLiteral("cannot create the folder"), components.join('/'));
    return false;
  }
  // Opening the folder confirms that an existing entry of that name is a folder and not a link.
  TUniqueFd made(::openat(parent.Get(), last.constData(), kDirFlags));
  if (!made.IsValid()) {
    if (error) *error = SystemError(QStringLiteral("not a folder"), components.join('/'));
    return false;
  }
  return true;
}

TUniqueFd TExtractFolder::CreateFile(const QStringList& components, QString* error) {
  TUniqueFd parent = OpenParent(components, true, error);
  if (!parent.IsValid()) return {};
  const QByteArray last = QFile::encodeName(components.last());
  TUniqueFd file(::openat(parent.Get(), last.constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  if (!file.IsValid()) {
    if (error) *error = SystemError(QStringLiteral("cannot create"), components.join('/'));
    return {};
  }
  struct stat st {};
  // fstat checks the opened descriptor itself, so the type tested is that of the file that will be
  // written.
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = QStringLiteral("not a regular file: %1").arg(components.join('/'));
    return {};
  }
  // Back to blocking writes once it is known to be a plain file (O_NONBLOCK only kept a
  // named pipe in the way from hanging the open).
  ::fcntl(file.Get(), F_SETFL, ::fcntl(file.Get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

void TExtractFolder::RemoveFile(const QStringList& components) {
  TUniqueFd parent = OpenParent(components, false, nullptr);
  // Flag 0 removes only non-folders; a failure is ignored, and no folders are created on the way.
  if (parent.IsValid()) ::unlinkat(parent.Get(), QFile::encodeName(components.last()).constData(), 0);
}

}  // namespace shelvix
