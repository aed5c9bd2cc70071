#include "base/UserFolder.h"

#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/NewFile.h"
#include "text/Util.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>

namespace shelvix {

namespace {

using TDigests = QMap<QString, QString>;  // relative path → sha256 in hex

// State a program folder gathers when it runs in place: never a file of the install.
bool IsProgramState(const QString& name, bool topLevel) {
  if (name.endsWith(QLatin1String(".ini")) || name.endsWith(QLatin1String(".fdb")) ||
      name.endsWith(QLatin1String(".lock")))
    return true;
  return topLevel &&
         (name == QLatin1String("LOGS") || name == QLatin1String("TEMP") || name == QLatin1String("startimport.xml") ||
          name == QLatin1String(kInstalledMarker) || name == QLatin1String(kInstalledCopiesManifest));
}

// Every installed file below root (relative path → absolute path), folders walked, the
// state of a program that ran in place left out.
void CollectInstalled(const QString& root, const QString& rel, QMap<QString, QString>* files) {
  const QFileInfoList entries =
      QDir(root + rel).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  for (const QFileInfo& fi : entries) {
    const QString name = fi.fileName();
    if (IsProgramState(name, rel.isEmpty()) || !fi.exists()) continue;
    if (fi.isDir() && !fi.isSymLink()) CollectInstalled(root, rel + name + QLatin1Char('/'), files);
    else files->insert(rel + name, root + rel + name);
  }
}

QString Digest(const QString& path) {
  QFile f;
  if (!OpenNativeForReading(f, path)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

bool IsLink(const QString& path) {
  struct stat st {};
  return ::lstat(NativePath(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}
bool IsPlainFile(const QString& path) {
  struct stat st {};
  return ::lstat(NativePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
bool ExistsNoFollow(const QString& path) {
  struct stat st {};
  return ::lstat(NativePath(path).constData(), &st) == 0;
}
QString LinkTarget(const QString& path) {
  QByteArray buf(4096, Qt::Uninitialized);
  const ssize_t n = ::readlink(NativePath(path).constData(), buf.data(), size_t(buf.size()));
  return n < 0 ? QString() : QFile::decodeName(buf.left(n));
}

// Puts a new entry at path through a hidden sibling that is renamed over it, so the
// old entry stays whole until the new one is complete.
template <typename Make>
bool ReplaceThroughSibling(const QString& path, const QString& suffix, Make make, QString* why) {
  const QString dir = DirectoryOf(path);
  const QString temp = dir + UniqueFileName(dir, QLatin1Char('.') + FileNameOf(path) + suffix);
  if (!make(temp, why)) return false;
  if (std::rename(NativePath(temp).constData(), NativePath(path).constData()) != 0) {
    *why = SystemErrorText(errno);
    ::unlink(NativePath(temp).constData());
    return false;
  }
  if (!SyncFolderEntries(dir)) {
    *why = QStringLiteral("не удалось записать на диск папку ") + dir;
    return false;
  }
  return true;
}

bool PlaceLink(const QString& target, const QString& path, QString* why) {
  return ReplaceThroughSibling(
      path, QStringLiteral(".link"),
      [&](const QString& temp, QString* err) {
        if (::symlink(NativePath(target).constData(), NativePath(temp).constData()) == 0) return true;
        *err = SystemErrorText(errno);
        return false;
      },
      why);
}

bool PlaceCopy(const QString& source, const QString& path, QString* why) {
  if (!ExistsNoFollow(path)) return CopyFileSafely(source, path, why);
  return ReplaceThroughSibling(
      path, QStringLiteral(".part"),
      [&](const QString& temp, QString* err) { return CopyFileSafely(source, temp, err); }, why);
}

TDigests ReadManifest(const QString& path) {
  TDigests digests;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return digests;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // "<64 hex digits>  <relative path>", the layout of sha256sum.
    if (line.size() < 67 || line.mid(64, 2) != QLatin1String("  ")) continue;
    digests.insert(line.mid(66), line.left(64).toLower());
  }
  return digests;
}

bool WriteManifest(const QString& path, const TDigests& digests, QString* why) {
  QByteArray text =
      "# Копии установленных файлов в этой папке: контрольная сумма (SHA-256) установленного\n"
      "# файла, с которого сделана копия, и имя копии. Копию, которую вы не меняли, Shelvix\n"
      "# обновляет при обновлении программы; изменённую оставляет, кладя новую версию рядом (.new).\n";
  for (auto it = digests.constBegin(); it != digests.constEnd(); ++it)
    text += it.value().toLatin1() + "  " + it.key().toUtf8() + '\n';
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) {
    *why = f.errorString();
    return false;
  }
  // QSaveFile::commit does not look at the flush of its buffer: checked here.
  if (f.write(text) != text.size() || !f.flush()) {
    *why = f.errorString();
    f.cancelWriting();
    return false;
  }
  if (!f.commit()) {
    *why = f.errorString();
    return false;
  }
  return true;
}

class TRefresher {
 public:
  TRefresher(QString programDir, QString dataDir, QString userDir, TFolderRefresh* result)
      : programDir_(std::move(programDir)),
        dataDir_(std::move(dataDir)),
        userDir_(std::move(userDir)),
        result_(result) {}

  void Run(const QString& systemDicDir) {
    QMap<QString, QString> installed;
    CollectInstalled(programDir_, QString(), &installed);
    if (dataDir_ != programDir_) CollectInstalled(dataDir_, QString(), &installed);
    const QString manifestPath = userDir_ + QLatin1String(kInstalledCopiesManifest);
    const TDigests recorded = ReadManifest(manifestPath);
    digests_ = recorded;
    bool hasDic = false;
    for (auto it = installed.constBegin(); it != installed.constEnd(); ++it) {
      hasDic = hasDic || it.key().startsWith(QLatin1String("Dic/"));
      const QString path = userDir_ + it.key();
      if (!QDir().mkpath(DirectoryOf(path))) {
        Error(QStringLiteral("Не могу создать папку ") + DirectoryOf(path));
        continue;
      }
      if (IsEditableDataFile(it.key())) RefreshCopy(it.key(), it.value(), path);
      else RefreshLink(it.value(), path);
    }
    // A record of a file no longer installed goes; the copy stays the person's.
    for (auto it = digests_.begin(); it != digests_.end();)
      it = installed.contains(it.key()) ? std::next(it) : digests_.erase(it);
    RemoveStaleLinks(QString());
    if (!hasDic) RemoveOldDictionaryCopies(systemDicDir);
    if (digests_ != recorded) {
      QString why;
      if (!WriteManifest(manifestPath, digests_, &why))
        Error(QStringLiteral("Не могу записать файл ") + manifestPath + QStringLiteral(": ") + why);
    }
  }

 private:
  void Error(const QString& text) { result_->Errors.append(text); }
  void Note(const QString& text) { result_->Notes.append(text); }

  bool IsOurs(const QString& target) const { return target.startsWith(programDir_) || target.startsWith(dataDir_); }

  void RefreshLink(const QString& source, const QString& path) {
    QString why;
    if (IsLink(path)) {
      if (LinkTarget(path) == source) return;
    } else if (IsPlainFile(path)) {
      // A copy an earlier version made: the installed file is read from now on. Bytes that
      // differ from it (an older version, or the person's change) are kept aside.
      if (!SameFileContent(path, source)) {
        const QString dir = DirectoryOf(path);
        const QString aside = dir + UniqueFileName(dir, FileNameOf(path) + QStringLiteral(".old"));
        if (std::rename(NativePath(path).constData(), NativePath(aside).constData()) != 0) {
          Error(QStringLiteral("Не могу переименовать ") + path + QStringLiteral(": ") + SystemErrorText(errno));
          return;
        }
        Note(QStringLiteral("Старая копия ") + path + QStringLiteral(" сохранена как ") + aside +
             QStringLiteral("; теперь читается установленный файл ") + source);
      }
    } else if (ExistsNoFollow(path)) {
      Error(QStringLiteral("На месте файла ") + path + QStringLiteral(" лежит не файл; оставлено как есть"));
      return;
    }
    if (!PlaceLink(source, path, &why))
      Error(QStringLiteral("Не могу создать ссылку ") + path + QStringLiteral(": ") + why);
  }

  // A fresh copy of the installed file, recorded with the installed digest.
  void CopyInstalled(const QString& rel, const QString& source, const QString& path, const QString& installed) {
    QString why;
    if (!PlaceCopy(source, path, &why)) {
      Error(QStringLiteral("Не могу скопировать ") + source + QStringLiteral(" в ") + path + QStringLiteral(": ") +
            why);
      return;
    }
    digests_.insert(rel, installed);
  }

  void RefreshCopy(const QString& rel, const QString& source, const QString& path) {
    const QString installed = Digest(source);
    if (installed.isEmpty()) {
      Error(QStringLiteral("Не могу прочитать установленный файл ") + source);
      return;
    }
    QString why;
    if (IsLink(path)) {
      // A link of an earlier layout (or one that leads nowhere) becomes the copy; a link
      // the person made to a file of their own is theirs.
      const QString target = LinkTarget(path);
      if (QFileInfo::exists(path) && !IsOurs(target)) return;
      CopyInstalled(rel, source, path, installed);
      return;
    }
    if (!ExistsNoFollow(path)) {
      CopyInstalled(rel, source, path, installed);
      return;
    }
    if (!IsPlainFile(path)) {
      Error(QStringLiteral("На месте файла ") + path + QStringLiteral(" лежит не файл; оставлено как есть"));
      return;
    }
    const QString current = Digest(path);
    if (current.isEmpty()) {
      Error(QStringLiteral("Не могу прочитать файл ") + path);
      return;
    }
    const QString recorded = digests_.value(rel);
    if (current == installed) {
      digests_.insert(rel, installed);  // in line with the install (also an adopted old copy)
      DropNewVersion(path, source);
      return;
    }
    if (!recorded.isEmpty() && recorded == installed) return;  // the person's change of an unchanged install
    if (!recorded.isEmpty() && current == recorded) {
      // Never changed by the person: the new installed version replaces it.
      if (!PlaceCopy(source, path, &why)) {
        Error(QStringLiteral("Не могу обновить ") + path + QStringLiteral(": ") + why);
        return;
      }
      digests_.insert(rel, installed);
      return;
    }
    // Changed by the person (or an old copy nobody recorded): kept, the installed version
    // beside it for the person to compare.
    OfferNewVersion(path, source);
  }

  void OfferNewVersion(const QString& path, const QString& source) {
    const QString next = path + QStringLiteral(".new");
    if (IsPlainFile(next) && SameFileContent(next, source)) return;
    QString why;
    if (!PlaceCopy(source, next, &why)) {
      Error(QStringLiteral("Не могу записать ") + next + QStringLiteral(": ") + why);
      return;
    }
    Note(QStringLiteral("Файл ") + path +
         QStringLiteral(" изменён вами и оставлен как есть; новая версия из установки: ") + next);
  }

  // A "<name>.new" the refresh put beside a copy that now equals the install is no longer
  // needed.
  void DropNewVersion(const QString& path, const QString& source) {
    const QString next = path + QStringLiteral(".new");
    if (IsPlainFile(next) && SameFileContent(next, source) && !DeleteFileForced(next))
      Error(QStringLiteral("Не могу удалить ") + next);
  }

  // Links into the install whose target is gone (a file the new version no longer has).
  void RemoveStaleLinks(const QString& rel) {
    const QString dir = userDir_ + rel;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& fi : entries) {
      const QString name = fi.fileName();
      const QString path = dir + name;
      if (IsLink(path)) {
        if (!QFileInfo::exists(path) && IsOurs(LinkTarget(path)) && !QFile::remove(path))
          Error(QStringLiteral("Не могу удалить ссылку ") + path);
        continue;
      }
      if (fi.isDir() && !(rel.isEmpty() && (name == QLatin1String("LOGS") || name == QLatin1String("TEMP"))))
        RemoveStaleLinks(rel + name + QLatin1Char('/'));
    }
  }

  // An earlier layout copied the build's dictionaries (some 17 MB) into the user's
  // folder; the system's are read now. Only exact copies of the system's files go.
  void RemoveOldDictionaryCopies(const QString& systemDicDir) {
    const QString dic = userDir_ + QStringLiteral("Dic/");
    if (IsLink(userDir_ + QStringLiteral("Dic")) || !QFileInfo(dic).isDir()) return;
    int removed = 0;
    const QStringList names = QDir(dic).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
      const QString path = dic + name;
      if (!IsPlainFile(path) || !SameFileContent(path, systemDicDir + name)) continue;
      if (!DeleteFileForced(path)) {
        Error(QStringLiteral("Не могу удалить ") + path);
        continue;
      }
      ++removed;
    }
    if (removed == 0) return;
    const bool empty = QDir(dic).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (empty && !QDir().rmdir(dic)) Error(QStringLiteral("Не могу удалить папку ") + dic);
    Note(QStringLiteral("Удалены копии системных словарей из ") + dic +
         QStringLiteral(" (%1 файлов); словари читаются из ").arg(removed) + systemDicDir);
  }

  const QString programDir_;
  const QString dataDir_;
  const QString userDir_;
  TFolderRefresh* result_;
  TDigests digests_;
};

}  // namespace

bool RefreshUserFolder(const QString& programDir, const QString& dataDir, const QString& userDir,
                       const QString& systemDicDir, TFolderRefresh* result) {
  TFolderRefresh local;
  if (!result) result = &local;
  if (!QDir().mkpath(userDir)) {
    result->Errors.append(QStringLiteral("Не могу создать папку ") + userDir);
    return false;
  }
  TRefresher(programDir, dataDir, userDir, result).Run(systemDicDir);
  return true;
}

QString WorkingFolderFor(const QString& programDir, TFolderRefresh* result) {
  if (!IsInstalledProgramFolder(programDir)) return programDir;
  const QString user = UserDataFolder();
  if (!RefreshUserFolder(programDir, InstalledDataFolder(programDir), user, QLatin1String(kSystemDictionaryFolder),
                         result))
    return programDir;
  return user;
}

}  // namespace shelvix
