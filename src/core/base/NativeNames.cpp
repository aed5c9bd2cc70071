/*
 * Keeps a process-wide table that maps shown paths to the real bytes of names that are not valid
 * UTF-8, and turns each path into the bytes passed to the system calls here. Lookups take a shared
 * lock and changes take an exclusive one, so loading threads read side by side while names are
 * recorded. Decoding a record-file field records its bytes when its text does not re-encode to
 * them, so a later NativePath of the shown path finds them.
 */
#include "base/NativeNames.h"

#include "text/Cp1251.h"
#include "text/Util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QHash>
#include <QStringDecoder>
#include <cerrno>
#include <mutex>
#include <shared_mutex>

namespace shelvix {

namespace {

QHash<QString, QByteArray>& Recorded() {
  static QHash<QString, QByteArray> names;
  return names;
}

// Books are loaded on worker threads while the walk records names.
std::shared_mutex& RecordedLock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace

QByteArray NativePath(const QString& path) {
  const std::shared_lock lock(RecordedLock());
  const QHash<QString, QByteArray>& names = Recorded();
  // With nothing recorded no path can match, so the walk up the folders is skipped.
  if (names.isEmpty()) return QFile::encodeName(path);
  // The path itself, then each folder above it, longest first.
  for (qsizetype end = path.size(); end > 0; end = path.lastIndexOf(QLatin1Char('/'), end - 1)) {
    const auto it = names.constFind(path.left(end));
    if (it != names.constEnd()) return *it + QFile::encodeName(path.mid(end));
  }
  return QFile::encodeName(path);
}

void RegisterNativeName(const QString& path, const QByteArray& native) {
  const std::unique_lock lock(RecordedLock());
  Recorded().insert(path, native);
}

void ForgetNativeNames() {
  const std::unique_lock lock(RecordedLock());
  Recorded().clear();
}

QByteArray EncodedPathField(const QString& path) { return NativePath(path).toPercentEncoding("/"); }

QString DecodedPathField(const QByteArray& field) {
  const QByteArray raw = QByteArray::fromPercentEncoding(field);
  const QString shown = DecodeFileName(raw);
  // Only a name whose text does not give back the same bytes as UTF-8 is recorded; a valid UTF-8
  // field adds nothing to the table.
  if (shown.toUtf8() != raw) RegisterNativeName(shown, raw);
  return shown;
}

QString DecodeFileName(const QByteArray& raw) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(raw);
  // Any invalid sequence sets hasError, and then the whole name is read as Windows-1251, not only
  // the bad part.
  return utf8.hasError() ? FromCp1251(raw) : text;
}

bool OpenNativeForReading(QFile& file, const QString& path, QString* error) {
  const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = SystemErrorText(errno);
    return false;
  }
  // The descriptor is closed here so that a failed open does not keep it.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

TFileStatus::TFileStatus(const QString& path, bool followLinks) {
  const QByteArray native = NativePath(path);
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return;
  exists_ = true;
  isLink_ = S_ISLNK(st.st_mode);
  if (isLink_ && followLinks && ::stat(native.constData(), &st) != 0) {
    exists_ = false;  // a link that leads nowhere: nothing is there to follow
    return;
  }
  isFile_ = S_ISREG(st.st_mode);
  isDir_ = S_ISDIR(st.st_mode);
  size_ = st.st_size;
  // An mtime of 12 s and 345678901 ns gives 12345 ms: the nanoseconds are cut, not rounded.
  modifiedMs_ = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

QDateTime TFileStatus::Modified() const { return exists_ ? QDateTime::fromMSecsSinceEpoch(modifiedMs_) : QDateTime(); }

}  // namespace shelvix
