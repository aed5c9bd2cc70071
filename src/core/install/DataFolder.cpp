#include "install/DataFolder.h"

#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace shelvix {

namespace {

// The program's executables, which stay where they were installed.
bool IsProgramBinary(const QFileInfo& fi) { return fi.isExecutable() && !fi.isDir(); }

bool FillFrom(const QString& from, const QString& to, QString* error) {
  if (!QDir().mkpath(to)) {
    if (error) *error = QStringLiteral("Не могу создать папку ") + to;
    return false;
  }
  QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  while (it.hasNext()) {
    it.next();
    const QFileInfo fi = it.fileInfo();
    const QString target = to + fi.fileName();
    // State of a program that ran in place never becomes a default.
    const QString name = fi.fileName();
    if (name == QLatin1String("LOGS") || name == QLatin1String("TEMP") || name == QLatin1String(kInstalledMarker) ||
        name.endsWith(QLatin1String(".lock")) || name.endsWith(QLatin1String(".ini")) ||
        name.endsWith(QLatin1String(".fdb")))
      continue;
    if (fi.isDir() && !fi.isSymLink()) {
      if (!FillFrom(fi.filePath(), target + QLatin1Char('/'), error)) return false;
      continue;
    }
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) continue;
    const bool ok =
        IsProgramBinary(fi) ? QFile::link(fi.absoluteFilePath(), target) : QFile::copy(fi.filePath(), target);
    if (!ok) {
      if (error) *error = QStringLiteral("Не могу создать файл ") + target;
      return false;
    }
    // Installed files are read-only; the user's copies are the user's to edit.
    if (!IsProgramBinary(fi)) QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
  }
  return true;
}

}  // namespace

QString UserDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(base) + QStringLiteral("/shelvix/");
}

QString WorkingFolderFor(const QString& programDir, QString* error) {
  if (!QFileInfo::exists(programDir + QLatin1String(kInstalledMarker)) &&
      ::access(QFile::encodeName(programDir).constData(), W_OK) == 0)
    return programDir;
  const QString user = UserDataFolder();
  if (!FillFrom(programDir, user, error)) return programDir;
  return user;
}

}  // namespace shelvix
