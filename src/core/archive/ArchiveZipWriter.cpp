#include "archive/ArchiveZipWriter.h"

#include "archive/ArchiveNames.h"
#include "archive/ArchiveSource.h"
#include "base/NativeNames.h"
#include "base/NewFile.h"
#include "base/ProcessSetup.h"
#include "text/Util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace shelvix {
namespace {

struct TWriteArchiveDeleter {
  void operator()(archive* a) const { archive_write_free(a); }
};
using TWriteArchivePtr = std::unique_ptr<archive, TWriteArchiveDeleter>;

struct TEntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};
using TEntryPtr = std::unique_ptr<archive_entry, TEntryDeleter>;

QString SystemError() { return SystemErrorText(errno); }

// Renames without replacing an existing file.
bool RenameNoReplace(const QByteArray& from, const QByteArray& to) {
  if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot rename without replacing: a hard link fails on an existing name.
  if (::link(from.constData(), to.constData()) != 0) return false;
  ::unlink(from.constData());
  return true;
}

// An unnamed file in folder (O_TMPFILE), which only gets a name when it is complete, so
// nothing of it is left when the process dies first. Invalid when the file system cannot
// make one or /proc, through which it is named, is missing.
TUniqueFd OpenUnnamedFile(const QString& folder) {
  if (::access("/proc/self/fd", X_OK) != 0) return {};
  return TUniqueFd(::open(NativePath(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644));
}

// Gives an unnamed file its name; fails with EEXIST rather than replace a file.
bool LinkUnnamedFile(int fd, const QByteArray& to) {
  const QByteArray from = "/proc/self/fd/" + QByteArray::number(fd);
  return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool SyncFolder(const QString& folder) {
  TUniqueFd dir(::open(NativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.IsValid() && ::fsync(dir.Get()) == 0;
}

}  // namespace

// The ZIP being written: its unnamed file (or, where the file system cannot make one, its
// temporary file) and the libarchive writer on it.
struct TZipWriter::TOutput {
  QString FinalPath;
  QString TempPath;  // empty for an unnamed file
  TUniqueFd File;
  std::unique_ptr<TNewFile> Replacing;  // a ZIP that replaces FinalPath: its file instead of File
  TWriteArchivePtr Archive;             // declared after File, so it is freed first
  bool Broken = false;                  // a write failed part-way: the ZIP cannot be completed

  int Fd() const { return Replacing ? Replacing->Fd() : File.Get(); }

  // Gives the complete ZIP its final name, never replacing a file; errno tells why not.
  bool PutInPlace() {
    const QByteArray target = NativePath(FinalPath);
    if (TempPath.isEmpty()) return LinkUnnamedFile(File.Get(), target);
    return ::close(File.Release()) == 0 && RenameNoReplace(NativePath(TempPath), target);
  }

  ~TOutput() {
    Archive.reset();
    File.Reset();
    if (!TempPath.isEmpty()) ::unlink(NativePath(TempPath).constData());
  }
};

TZipWriter::TZipWriter() = default;
TZipWriter::~TZipWriter() = default;

bool TZipWriter::IsCreated() const { return static_cast<bool>(output_); }

void TZipWriter::Report(int code, const QString& item, const QString& detail) {
  if (failureHook_) failureHook_(TArchiveFailure{code, item, detail});
}

void TZipWriter::Abandon() { output_.reset(); }

bool TZipWriter::Create(const QString& zipPath, TTarget kind) {
  Abandon();
  EnsureUtf8Locale();  // names reach libarchive in the C library's code set
  added_ = 0;
  nextStoredName_.clear();
  const QFileInfo target(zipPath);
  if (kind == TTarget::New && TFileStatus(zipPath, false).Exists()) {
    Report(aecTargetExists, zipPath, {});
    return false;
  }
  auto output = std::make_unique<TOutput>();
  output->FinalPath = target.absoluteFilePath();
  if (kind == TTarget::Replace) {
    output->Replacing = std::make_unique<TNewFile>();
    QString why;
    if (!output->Replacing->Open(output->FinalPath, &why)) {
      Report(aecArchiveWriteFailed, zipPath, QStringLiteral("не могу создать временный файл: ") + why);
      return false;
    }
  } else {
    output->File = OpenUnnamedFile(target.absolutePath());
  }
  if (kind == TTarget::New && !output->File.IsValid()) {
    QByteArray pattern =
        NativePath(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    output->File.Reset(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!output->File.IsValid()) {
      Report(aecArchiveWriteFailed, zipPath, QStringLiteral("cannot create a temporary file: ") + SystemError());
      return false;
    }
    const QByteArray tempName = pattern.mid(pattern.lastIndexOf('/') + 1);
    output->TempPath = target.absolutePath() + QLatin1Char('/') + QFile::decodeName(tempName);
  }
  ::fchmod(output->Fd(), 0644);

  output->Archive.reset(archive_write_new());
  archive* a = output->Archive.get();
  if (!a || archive_write_set_format_zip(a) != ARCHIVE_OK ||
      archive_write_set_options(a, "zip:compression=deflate,zip:hdrcharset=UTF-8") != ARCHIVE_OK ||
      archive_write_set_bytes_in_last_block(a, 1) != ARCHIVE_OK ||
      archive_write_open_fd(a, output->Fd()) != ARCHIVE_OK) {
    Report(aecArchiveWriteFailed, zipPath, a ? ArchiveLibraryError(a) : QStringLiteral("cannot create a ZIP writer"));
    return false;
  }
  output_ = std::move(output);
  return true;
}

bool TZipWriter::AddFile(const QString& file, const QString& baseDir, bool storeFolders) {
  QString stored = std::exchange(nextStoredName_, QString());
  if (!output_) {
    Report(aecArchiveWriteFailed, file, QStringLiteral("no ZIP was created"));
    return false;
  }
  const QFileInfo info(file);
  if (stored.isEmpty()) {
    if (storeFolders) {
      const QDir base(baseDir.isEmpty() ? info.absolutePath() : baseDir);
      stored = base.relativeFilePath(info.absoluteFilePath());
      if (stored.startsWith(QLatin1String("../")) || stored == QLatin1String("..") || QDir::isAbsolutePath(stored)) {
        Report(aecSourceOutsideBase, file, QStringLiteral("base folder ") + base.path());
        return false;
      }
    } else {
      stored = info.fileName();
    }
  }
  QStringList parts;
  QString why;
  if (!SplitSafeArchivePath(stored, &parts, &why)) {
    Report(aecUnsafePath, file, QStringLiteral("stored name \"%1\": %2").arg(stored, why));
    return false;
  }
  return WriteEntry(file, parts.join(QLatin1Char('/')));
}

bool TZipWriter::AddFolder(const QString& folder, const QString& baseDir, bool storeFolders, bool recurse) {
  if (!QFileInfo(folder).isDir()) {
    Report(aecSourceUnreadable, folder, QStringLiteral("not a folder"));
    return false;
  }
  QStringList files;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                  recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
  while (it.hasNext()) {
    const QString path = QFileInfo(it.next()).absoluteFilePath();
    if (output_ && !output_->TempPath.isEmpty() && path == output_->TempPath) continue;  // the ZIP being written
    files << path;
  }
  files.sort();
  bool all = true;
  for (const QString& path : files) all = AddFile(path, baseDir, storeFolders) && all;
  return all;
}

bool TZipWriter::WriteHeader(const QString& storedName, qint64 size, const QDateTime& modified) {
  TEntryPtr entry(archive_entry_new());
  archive_entry_set_pathname_utf8(entry.get(), storedName.toUtf8().constData());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  archive_entry_set_size(entry.get(), size);
  if (modified.isValid()) archive_entry_set_mtime(entry.get(), modified.toSecsSinceEpoch(), 0);
  archive* a = output_->Archive.get();
  if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
    output_->Broken = true;
    Report(aecArchiveWriteFailed, output_->FinalPath, ArchiveLibraryError(a));
    return false;
  }
  return true;
}

bool TZipWriter::FinishEntry(const QString& source, qint64 written, qint64 size) {
  archive* a = output_->Archive.get();
  if (written != size) {
    output_->Broken = true;
    Report(aecSourceUnreadable, source, QStringLiteral("файл изменил размер во время упаковки"));
    return false;
  }
  if (archive_write_finish_entry(a) != ARCHIVE_OK) {
    output_->Broken = true;
    Report(aecArchiveWriteFailed, output_->FinalPath, ArchiveLibraryError(a));
    return false;
  }
  ++added_;
  return true;
}

bool TZipWriter::AddData(const QString& storedName, const QByteArray& bytes, const QDateTime& modified) {
  if (!output_) {
    Report(aecArchiveWriteFailed, storedName, QStringLiteral("no ZIP was created"));
    return false;
  }
  QStringList parts;
  QString why;
  if (!SplitSafeArchivePath(storedName, &parts, &why)) {
    Report(aecUnsafePath, storedName, QStringLiteral("stored name \"%1\": %2").arg(storedName, why));
    return false;
  }
  if (!WriteHeader(parts.join(QLatin1Char('/')), bytes.size(), modified)) return false;
  archive* a = output_->Archive.get();
  // libarchive takes at most what fits its size type at once.
  qint64 written = 0;
  while (written < bytes.size()) {
    const qint64 piece = std::min<qint64>(bytes.size() - written, qint64(1) << 30);
    if (archive_write_data(a, bytes.constData() + written, size_t(piece)) != piece) {
      output_->Broken = true;
      Report(aecArchiveWriteFailed, output_->FinalPath, ArchiveLibraryError(a));
      return false;
    }
    written += piece;
  }
  return FinishEntry(storedName, written, bytes.size());
}

bool TZipWriter::WriteEntry(const QString& file, const QString& storedName) {
  QFile source(file);
  if (!source.open(QIODevice::ReadOnly)) {
    Report(aecSourceUnreadable, file, source.errorString());
    return false;
  }
  const qint64 size = source.size();
  if (!WriteHeader(storedName, size, QFileInfo(file).lastModified())) return false;
  archive* a = output_->Archive.get();
  // From here on a failure leaves an entry that does not match its header.
  qint64 written = 0;
  char buffer[64 * 1024];
  for (;;) {
    const qint64 got = source.read(buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      output_->Broken = true;
      Report(aecSourceUnreadable, file, source.errorString());
      return false;
    }
    if (archive_write_data(a, buffer, size_t(got)) != got) {
      output_->Broken = true;
      Report(aecArchiveWriteFailed, output_->FinalPath, ArchiveLibraryError(a));
      return false;
    }
    written += got;
  }
  return FinishEntry(file, written, size);
}

bool TZipWriter::Finish(const QString& asPath) {
  if (!output_) {
    Report(aecArchiveWriteFailed, {}, QStringLiteral("архив не создан"));
    return false;
  }
  TOutput& out = *output_;
  if (!asPath.isEmpty() && !out.Replacing) out.FinalPath = QFileInfo(asPath).absoluteFilePath();
  const QString target = out.FinalPath;
  auto fail = [&](const QString& detail) {
    Report(aecArchiveWriteFailed, target, detail);
    Abandon();
    return false;
  };
  if (out.Broken) {  // the failed entry was reported: the ZIP goes without a second line
    Abandon();
    return false;
  }
  if (archive_write_close(out.Archive.get()) != ARCHIVE_OK) return fail(ArchiveLibraryError(out.Archive.get()));
  out.Archive.reset();
  if (out.Replacing) {
    // Synced and renamed over the old ZIP, whatever observer the thread has.
    QString why;
    if (!out.Replacing->Replace(&why)) return fail(QStringLiteral("не могу заменить архив: ") + why);
    output_.reset();
    return true;
  }
  // An output observer of the thread syncs the ZIP later, with other outputs.
  TOutputObserver* observer = CurrentOutputObserver();
  if (!observer && durable_ && ::fsync(out.File.Get()) != 0)
    return fail(QStringLiteral("не могу записать на диск: ") + SystemError());
  if (observer) observer->BeforeLink(target, IdentityOfFd(out.File.Get()));
  if (!out.PutInPlace()) {
    const int error = errno;
    if (observer) observer->NotLinked(target);
    errno = error;
    if (errno == EEXIST) {
      Report(aecTargetExists, target, {});
      Abandon();
      return false;
    }
    return fail(QStringLiteral("не могу дать архиву его имя: ") + SystemError());
  }
  out.TempPath.clear();  // now the final file: nothing to remove
  if (observer) {
    observer->Linked(target);
  } else if (durable_ && !SyncFolder(QFileInfo(target).absolutePath())) {
    // The ZIP has its name, but its folder's entry may not be on disk.
    Report(aecArchiveWriteFailed, target, QStringLiteral("не могу записать на диск папку: ") + SystemError());
    output_.reset();
    return false;
  }
  output_.reset();
  return true;
}

}  // namespace shelvix
