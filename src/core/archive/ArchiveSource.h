#pragma once
// The bytes an archive reader works on: a file, or the part of a file from an offset on
// (the archive inside a self-extracting executable), fed to libarchive through its
// read, skip and seek callbacks.

#include <QString>

#include <archive.h>

namespace shelvix {

// An open file descriptor that closes itself.
class TUniqueFd {
 public:
  TUniqueFd() = default;
  explicit TUniqueFd(int fd) : fd_(fd) {}
  ~TUniqueFd() { Reset(); }
  TUniqueFd(TUniqueFd&& other) noexcept : fd_(other.Release()) {}
  TUniqueFd& operator=(TUniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;

  int Get() const { return fd_; }
  bool IsValid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);

 private:
  int fd_ = -1;
};

class TArchiveSource {
 public:
  // Opens the file for reading; the archive is taken to start at offset.
  TArchiveSource(const QString& fileName, qint64 offset);
  TArchiveSource(const TArchiveSource&) = delete;
  TArchiveSource& operator=(const TArchiveSource&) = delete;

  bool IsOpen() const { return fd_.IsValid(); }
  QString ErrorMessage() const { return error_; }
  // Bytes from the offset to the end of the file.
  qint64 Size() const { return size_; }

  // Hands the callbacks to the archive and opens it (archive_read_open1). The source
  // must outlive the archive.
  int OpenArchive(archive* a);

 private:
  static la_ssize_t ReadCallback(archive* a, void* self, const void** buffer);
  static la_int64_t SkipCallback(archive* a, void* self, la_int64_t request);
  static la_int64_t SeekCallback(archive* a, void* self, la_int64_t offset, int whence);

  TUniqueFd fd_;
  qint64 offset_ = 0;
  qint64 size_ = 0;
  qint64 position_ = 0;  // relative to offset_
  QString error_;
  char buffer_[64 * 1024];
};

}  // namespace shelvix
