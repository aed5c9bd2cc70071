#include "install/DataFolder.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace shelvix {

QString UserDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
  return QDir::cleanPath(base) + QStringLiteral("/shelvix/");
}

QString InstalledDataFolder(const QString& programDir) {
  // <prefix>/lib/shelvix/ → <prefix>/share/shelvix/, as Debian and other Qt programs lay
  // out architecture-independent data; any prefix works the same.
  const QString dir = QDir::cleanPath(programDir);
  if (dir.endsWith(QLatin1String("/lib/shelvix"))) {
    const QString data = dir.chopped(int(qstrlen("/lib/shelvix"))) + QStringLiteral("/share/shelvix/");
    if (QFileInfo(data).isDir()) return data;
  }
  return programDir;
}

bool IsEditableDataFile(const QString& relativePath) {
  // The naming scripts and the lookup lists are the person's to adapt; every other
  // installed file is read as installed.
  static const QStringList editable = {
      QStringLiteral("Perl/BookName.pl"),    QStringLiteral("Perl/InitData.pl"),
      QStringLiteral("lut_lang.txt"),        QStringLiteral("lut_dottedword.txt"),
      QStringLiteral("lut_hyphenword.txt"),  QStringLiteral("validisbn.txt"),
      QStringLiteral("invalidid.txt"),
  };
  return editable.contains(relativePath);
}

bool IsInstalledProgramFolder(const QString& programDir) {
  return QFileInfo::exists(programDir + QLatin1String(kInstalledMarker)) ||
         ::access(QFile::encodeName(programDir).constData(), W_OK) != 0;
}

}  // namespace shelvix
