/*
 * Opens a file once and checks that it is a regular file and that the offset lies within it. It
 * then serves that file to libarchive from the offset on, through static callbacks that recover
 * the object from the callback data pointer. position_ counts from offset_, so libarchive sees an
 * archive that starts at byte 0 and ends at size_. Reads use pread, so the descriptor's own file
 * position is never moved.
 */
#include "archive/ArchiveSource.h"

#include "base/NativeNames.h"

#include <QFile>

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace shelvix {

// Any descriptor held is closed before the new one is taken, so Reset() with no argument just
// closes and leaves the object invalid.
void TUniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

TArchiveSource::TArchiveSource(const QString& fileName, qint64 offset) : offset_(offset) {
  const QByteArray path = NativePath(fileName);
  fd_.Reset(::open(path.constData(), O_RDONLY | O_CLOEXEC));
  if (!fd_.IsValid()) {
    error_ = QStringLiteral("cannot open %1: %2").arg(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error_ = QStringLiteral("%1 is not a regular file").arg(fileName);
    fd_.Reset();
    return;
  }
  // An offset equal to the file size is accepted and gives size_ 0: a 1000-byte file at offset 400
  // gives size_ 600, and at offset 1000 it gives 0.
  if (offset_ < 0 || offset_ > st.st_size) {
    error_ = QStringLiteral("archive offset %1 lies outside %2").arg(offset_).arg(fileName);
    fd_.Reset();
    return;
  }
  size_ = st.st_size - offset_;
}

int TArchiveSource::OpenArchive(archive* a) {
  archive_read_set_callback_data(a, this);
  archive_read_set_read_callback(a, &TArchiveSource::ReadCallback);
  archive_read_set_skip_callback(a, &TArchiveSource::SkipCallback);
  archive_read_set_seek_callback(a, &TArchiveSource::SeekCallback);
  // Restarting at 0 lets a second OpenArchive on the same source read the archive from its first
  // byte again.
  position_ = 0;
  return archive_read_open1(a);
}

la_ssize_t TArchiveSource::ReadCallback(archive* a, void* data, const void** buffer) {
  auto* self = static_cast<TArchiveSource*>(data);
  *buffer = self->buffer_;
  const qint64 left = self->size_ - self->position_;
  if (left <= 0) return 0;
  // Each call reads at most one 64 KiB buffer and never past size_. With 102400 bytes left, it
  // reads 65536 first and then 36864.
  const size_t want = size_t(qMin<qint64>(left, qint64(sizeof self->buffer_)));
  for (;;) {
    // A short read only advances by what came back. A return of 0 from a file that shrank reaches
    // libarchive as the end of data.
    const ssize_t got = ::pread(self->fd_.Get(), self->buffer_, want, self->offset_ + self->position_);
    if (got >= 0) {
      self->position_ += got;
      return got;
    }
    if (errno == EINTR) continue;
    archive_set_error(a, errno, "read error: %s", std::strerror(errno));
    return -1;
  }
}

la_int64_t TArchiveSource::SkipCallback(archive*, void* data, la_int64_t request) {
  auto* self = static_cast<TArchiveSource*>(data);
  if (request <= 0) return 0;
  // The skip is clamped to what is left: asking for 10 with 4 left moves to the end and returns 4.
  const qint64 skipped = qMin<qint64>(request, self->size_ - self->position_);
  self->position_ += skipped;
  return skipped;
}

la_int64_t TArchiveSource::SeekCallback(archive* a, void* data, la_int64_t offset, int whence) {
  auto* self = static_cast<TArchiveSource*>(data);
  qint64 target = -1;
  switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = self->position_ + offset; break;
    case SEEK_END: target = self->size_ + offset; break;
    default: break;
  }
  // The end itself is a valid target. SEEK_END with offset -22 on size 1000 gives 978. An unknown
  // whence leaves -1 and fails here.
  if (target < 0 || target > self->size_) {
    archive_set_error(a, EINVAL, "seek outside the archive");
    return ARCHIVE_FATAL;
  }
  self->position_ = target;
  return target;
}

}  // namespace shelvix
