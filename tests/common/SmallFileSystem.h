#pragma once
// A small file system of its own (tmpfs) mounted on a temporary folder while the object
// lives, to see what the program does when a disk is full. Mounting needs the right to
// mount (root in the test machines); IsMounted() tells whether it worked.

#include <QString>
#include <QTemporaryDir>

namespace shelvix::test {

class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(qint64 bytes);
  ~TSmallFileSystem();
  TSmallFileSystem(const TSmallFileSystem&) = delete;
  TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

  bool IsMounted() const { return mounted_; }
  // The mount point, with a trailing "/".
  QString Path() const { return dir_.path() + QLatin1Char('/'); }
  // Fills what is left with one file, so that the next write finds no room.
  bool Fill() const;
  // Mounts it again read-only: nothing can be written into it, not even by root.
  bool MakeReadOnly() const;

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace shelvix::test
