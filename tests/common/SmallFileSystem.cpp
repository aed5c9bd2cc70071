/*
 * Mounts a tmpfs of the given size on a temporary folder while the object lives, through the mount
 * and umount commands; Fill and MakeReadOnly work on that folder, and MakeReadOnly returns false
 * when the mount failed.
 */
#include "SmallFileSystem.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>

namespace shelvix::test {

TSmallFileSystem::TSmallFileSystem(qint64 bytes) {
  if (!dir_.isValid()) return;
  mounted_ = QProcess::execute(QStringLiteral("mount"),
                               {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                QStringLiteral("size=%1").arg(bytes), QStringLiteral("tmpfs"), dir_.path()}) == 0;
}

TSmallFileSystem::~TSmallFileSystem() {
  // Lazy unmount (-l) detaches the file system even while a file inside it is still open.
  if (mounted_) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), dir_.path()});
}

bool TSmallFileSystem::MakeReadOnly() const {
  return mounted_ && QProcess::execute(QStringLiteral("mount"),
                                       {QStringLiteral("-o"), QStringLiteral("remount,ro"), dir_.path()}) == 0;
}

bool TSmallFileSystem::Fill() const {
  QFile filler(Path() + QStringLiteral(".filler"));
  if (!filler.open(QIODevice::WriteOnly)) return false;
  const QByteArray block(4096, 'x');
  // Writes 4096-byte blocks until one is cut short or a flush fails, which happens once the file
  // system is full; the result is true whenever the file could be opened.
  while (filler.write(block) == block.size() && filler.flush()) {
  }
  return true;
}

}  // namespace shelvix::test
