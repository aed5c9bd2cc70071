/*
 * Gathers a run's folder options from the settings and checks them against each other and against
 * the program's own folders. Paths are compared in the resolved, slash-ended form that
 * ResolvedFolder gives, so IsSameOrInside, the conflict checks and the de-duplication all see one
 * folder behind different spellings. RunFolders feeds OutputFoldersInsideInput, and
 * ProgramFolderKey ties the editor's scratch folder to one program folder and one user.
 */
#include "base/RunFolders.h"

#include "text/Util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>

namespace shelvix {

namespace {

// An empty path and "/" both mean an option left unset; NormalizeDirSetting turns an empty entry
// into "/".
bool IsSet(const QString& dir) { return !dir.isEmpty() && dir != QLatin1String("/"); }

QString Slashed(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

}  // namespace

bool IsOwnPrivateFolder(const QString& dir) {
  struct stat st {};
  // lstat, not stat, is used, so a link to a folder is judged as the link itself and fails the
  // S_ISDIR test; a path that does not exist also gives false.
  if (lstat(QFile::encodeName(dir).constData(), &st) != 0) return false;
  // Mode & 077 is zero only when group and others have no read, write or execute bit: 0700 passes,
  // 0750 fails.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

QString ProgramFolderKey(const QString& programDir) {
  // The key is the first 12 hex digits of the MD5 of the resolved path, so two spellings of one
  // folder give one key.
  return QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(ResolvedFolder(programDir)), QCryptographicHash::Md5)
          .toHex()
          .left(12));
}

std::vector<TRunFolder> RunFolders(const TMySettings& s) {
  // Input comes first, then the outputs; unlike BookOutputFolders, the same path may appear under
  // several options.
  std::vector<TRunFolder> all = {
      {s.InDir, TMainTab::Processing, "edtDirFrom"},
      {s.OutDir, TMainTab::Processing, "edtPthToValid"},
      {s.OutDirWarn, TMainTab::Processing, "edtPthToWarn"},
      {s.OutDirTrash, TMainTab::Processing, "edtPthToTrash"},
  };
  if (s.DoValidation) all.push_back({s.OutDirNonValid, TMainTab::Processing, "edtPthToNonValid"});
  if (s.DoBackUp) all.push_back({s.BackupPath, TMainTab::Settings, "edtBackupPath"});
  if (s.DoProcessFilesForLangs) all.push_back({s.PathForOtherLangsFiles, TMainTab::Tags, "edtPthOtherLangs"});
  if (s.DuplicatesMode >= 2) all.push_back({s.OutDirDuplicates, TMainTab::Settings, "edtPthDuplicates"});
  // Unset folders are dropped after the optional ones are added, so an option that is on but has
  // no folder takes no part.
  std::erase_if(all, [](const TRunFolder& f) { return !IsSet(f.path); });
  return all;
}

std::vector<TRunFolder> BookOutputFolders(const TMySettings& s) {
  std::vector<TRunFolder> all = {
      {s.OutDir, TMainTab::Processing, "edtPthToValid"},
      {s.OutDirWarn, TMainTab::Processing, "edtPthToWarn"},
      {s.OutDirTrash, TMainTab::Processing, "edtPthToTrash"},
  };
  if (s.DoValidation) all.push_back({s.OutDirNonValid, TMainTab::Processing, "edtPthToNonValid"});
  if (s.DoProcessFilesForLangs) all.push_back({s.PathForOtherLangsFiles, TMainTab::Tags, "edtPthOtherLangs"});
  if (s.DuplicatesMode >= 2) all.push_back({s.OutDirDuplicates, TMainTab::Settings, "edtPthDuplicates"});
  std::vector<TRunFolder> unique;
  QStringList seen;
  for (const TRunFolder& f : all) {
    // Resolved paths are compared, so a folder and a link to it count as one, and only the first
    // option naming it is kept.
    if (!IsSet(f.path) || seen.contains(ResolvedFolder(f.path))) continue;
    seen << ResolvedFolder(f.path);
    unique.push_back(f);
  }
  return unique;
}

QString WhyFolderNotWritable(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  int error = 0;
  // W_OK and X_OK are tested together because creating an entry in a folder needs both write and
  // search permission.
  if (::access(path.constData(), W_OK | X_OK) != 0) {
    error = errno;
  } else {
    // A file without a name, gone when closed, tries what the permission bits do not
    // tell (a file system that refuses the user's files, say a network one). File
    // systems that cannot make such a file answer so, and the access check stands.
    const int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) error = errno;
  }
  // Error 0 gives the empty answer; EACCES or EPERM, EROFS and any other errno each get their own
  // message, the last with the system's text for it.
  switch (error) {
    case 0: return {};
    case EACCES:
    case EPERM: return QStringLiteral("Нет прав на запись в директорию ") + dir;
    case EROFS: return QStringLiteral("Директория ") + dir + QStringLiteral(" находится на диске только для чтения");
    default:
      return QStringLiteral("Не могу записывать в директорию ") + dir + QStringLiteral(": ") + SystemErrorText(error);
  }
}

QStringList AllFolderOptions(const TMySettings& s) {
  // The duplicates folder counts only when DuplicatesMode is 2 or more; otherwise an empty string
  // is listed, and IsSet drops it. Repeated paths are all kept.
  QStringList all;
  for (const QString& dir :
       {s.InDir, s.OutDir, s.OutDirNonValid, s.OutDirWarn, s.OutDirTrash, s.BackupPath, s.PathForOtherLangsFiles,
        s.DuplicatesMode >= 2 ? s.OutDirDuplicates : QString()})
    if (IsSet(dir)) all.append(dir);
  return all;
}

QString ResolvedFolder(const QString& dir) {
  const QFileInfo info(dir);
  // canonicalFilePath is empty for a path that does not exist; the cleaned absolute path is used
  // instead, e.g. "out/../new" under /home/u gives "/home/u/new/".
  const QString canonical = info.canonicalFilePath();
  return Slashed(canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical);
}

bool IsSameOrInside(const QString& inner, const QString& outer) {
  // The trailing slash on both sides keeps the prefix test to whole folders: "/a/bc/" does not
  // start with "/a/b/". Equal folders count as inside.
  return ResolvedFolder(inner).startsWith(ResolvedFolder(outer));
}

QString ScratchFolderConflict(const QString& folder, const QString& programDir, const QStringList& scratchDirs) {
  // Only equality with the program folder is refused here; a folder below it is refused only when
  // it falls within one of scratchDirs.
  if (ResolvedFolder(folder) == ResolvedFolder(programDir))
    return QStringLiteral("Директория ") + folder +
           QStringLiteral(" - это директория программы. Выберите другую директорию.");
  for (const QString& scratch : scratchDirs) {
    if (IsSameOrInside(folder, scratch))
      return QStringLiteral("Директория ") + folder +
             QStringLiteral(" находится внутри служебной директории программы ") + scratch +
             QStringLiteral(", которая очищается. Выберите другую директорию.");
    if (IsSameOrInside(scratch, folder))
      return QStringLiteral("Директория ") + folder + QStringLiteral(" содержит служебную директорию программы ") +
             scratch + QStringLiteral(", которая очищается. Выберите другую директорию.");
  }
  return {};
}

QStringList OutputFoldersInsideInput(const TMySettings& s) {
  const QString input = ResolvedFolder(s.InDir);
  QStringList inside;
  for (const TRunFolder& f : RunFolders(s)) {
    const QString dir = ResolvedFolder(f.path);
    // RunFolders lists the input itself, which dir != input leaves out; a folder named by several
    // options is listed once.
    if (dir != input && dir.startsWith(input) && !inside.contains(dir)) inside.append(dir);
  }
  return inside;
}

QString PrivateEditorScratchFolder(const QString& programDir) {
  const QString base = Slashed(QDir::tempPath());
  const QString dir = base + QStringLiteral("Shelvix_TMP-%1-%2").arg(geteuid()).arg(ProgramFolderKey(programDir));
  // The result of mkdir is ignored because the folder may already exist; IsOwnPrivateFolder
  // decides whether it may serve.
  mkdir(QFile::encodeName(dir).constData(), 0700);
  if (IsOwnPrivateFolder(dir)) return Slashed(dir);
  // The name is taken by something that is not ours alone: a fresh folder of this process.
  QByteArray pattern = QFile::encodeName(base + QStringLiteral("Shelvix_TMP-XXXXXX"));
  // mkdtemp replaces XXXXXX with a unique suffix in place and creates the folder with mode 0700.
  if (mkdtemp(pattern.data())) return Slashed(QFile::decodeName(pattern));
  // No private folder can be made there: the program's own scratch space serves.
  return Slashed(programDir) + QStringLiteral("TEMP/Shelvix_TMP/");
}

}  // namespace shelvix
