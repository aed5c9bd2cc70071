#include "run/RunUndo.h"

#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/NewFile.h"
#include "text/Util.h"

#include <sys/stat.h>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <cstdio>

namespace shelvix {

namespace {

constexpr const char* kRecordFile = "undo.txt";
constexpr const char* kMagic = "shelvix-undo";

// The fields of a record line: every one is written as the journal writes its paths
// (a path's real bytes, percent-encoded), so names that are not UTF-8 come back.
QList<QString> Fields(const QByteArray& line) {
  QList<QString> fields;
  for (const QByteArray& field : line.split('\t')) fields << DecodedPathField(field);
  return fields;
}

// What tells the file the run wrote from one put there or rewritten since: the file and
// its size (the run itself sets an output's time after writing it, so the time cannot).
QStringList StateOf(const QString& path) {
  const TFileIdentity id = IdentityOfPath(path);
  if (!id.Valid()) return {};
  return {QString::number(id.Device), QString::number(id.Inode), QString::number(id.Size)};
}

bool Exists(const QString& path) { return TFileStatus(path, false).Exists(); }

QString ParentOf(const QString& dir) { return QDir::cleanPath(dir + QStringLiteral("/..")) + QLatin1Char('/'); }

bool SameDevice(const QString& a, const QString& b) {
  struct stat sa {
  }, sb{};
  return ::stat(NativePath(a).constData(), &sa) == 0 && ::stat(NativePath(b).constData(), &sb) == 0 &&
         sa.st_dev == sb.st_dev;
}

bool MoveBack(const QString& from, const QString& to) {
  QDir().mkpath(DirectoryOf(to));
  return ::rename(NativePath(from).constData(), NativePath(to).constData()) == 0;
}

// The keep folder a record names in its first line.
QString KeepDirOf(const QString& runDir) {
  QFile file(runDir + QLatin1String(kRecordFile));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QList<QString> header = Fields(file.readLine().chopped(1));
  return header.size() >= 3 && header[0] == QLatin1String(kMagic) ? header[2] : QString();
}

void RemoveRun(const QString& runDir) {
  const QString keepDir = KeepDirOf(runDir);
  // Only a keep folder of this run's own name below an input folder goes with it, whatever
  // a damaged record says.
  const QString ownKeep = QLatin1Char('/') + QLatin1String(kKeptInInputFolder) + QLatin1Char('/') +
                          QDir(runDir).dirName() + QLatin1Char('/');
  if (keepDir.endsWith(ownKeep) && !keepDir.startsWith(runDir)) {
    QDir(keepDir).removeRecursively();
    QDir().rmdir(ParentOf(keepDir));  // the input folder's .shelvix-kept, when now empty
  }
  QDir(runDir).removeRecursively();
}

}  // namespace

bool TUndoRecord::Start(const QString& undoRoot, const QString& inputDir, QString* error) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
  QString name = stamp;
  for (int n = 2; QFileInfo::exists(undoRoot + name); ++n) name = stamp + QLatin1Char('_') + QString::number(n);
  runDir_ = undoRoot + name + QLatin1Char('/');
  if (!QDir().mkpath(runDir_)) {
    if (error) *error = QStringLiteral("Не могу создать папку для отмены обработки ") + runDir_;
    return false;
  }
  keepDir_ = SameDevice(inputDir, runDir_)
                 ? runDir_ + QStringLiteral("kept/")
                 : inputDir + QLatin1String(kKeptInInputFolder) + QLatin1Char('/') + name + QLatin1Char('/');
  file_.setFileName(runDir_ + QLatin1String(kRecordFile));
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
    if (error)
      *error = QStringLiteral("Не могу создать файл ") + file_.fileName() + QStringLiteral(": ") + file_.errorString();
    return false;
  }
  Write({QString::fromLatin1(kMagic), QStringLiteral("1"), keepDir_});
  return true;
}

void TUndoRecord::Write(const QStringList& fields) {
  if (!file_.isOpen()) return;
  QByteArrayList encoded;
  for (const QString& f : fields) encoded << EncodedPathField(f);
  // Written through at once: the line is on its way before the step it names.
  file_.write(encoded.join('\t') + '\n');
  file_.flush();
}

void TUndoRecord::Output(const QString& path) { Write(QStringList{QStringLiteral("O"), path} + StateOf(path)); }

void TUndoRecord::MovedInput(const QString& input, const QString& output) {
  Write(QStringList{QStringLiteral("M"), input, output} + StateOf(output));
}

void TUndoRecord::Folder(const QString& dir) { Write({QStringLiteral("F"), dir}); }

bool TUndoRecord::Keep(const QString& input, QString* why) {
  if (!QDir().mkpath(keepDir_)) {
    if (why) *why = QStringLiteral("не могу создать ") + keepDir_;
    return false;
  }
  // Numbered, so that no name of the input can be too long or taken twice.
  const QString kept = keepDir_ + QString::number(keptFiles_ + 1);
  const qint64 size = TFileStatus(input, false).Size();
  Write({QStringLiteral("K"), input, kept});
  if (::rename(NativePath(input).constData(), NativePath(kept).constData()) != 0) {
    if (why) *why = SystemErrorText(errno);
    return false;
  }
  ++keptFiles_;
  keptBytes_ += std::max<qint64>(size, 0);
  return true;
}

bool KeepOrDeleteInput(TUndoRecord* undo, const QString& path, QString* note) {
  QString why;
  if (undo && undo->Active() && undo->Keep(path, &why)) return true;
  // Where it cannot be kept (a folder of the input on another file system) it goes as
  // it always did; a failing delete the caller reports.
  if (!DeleteFileForced(path)) return false;
  if (!why.isEmpty() && note) *note = path + QStringLiteral(" удалён без сохранения для отмены обработки: ") + why;
  return true;
}

QString UndoRunTitle(const QString& name) {
  const QDateTime started = QDateTime::fromString(name.left(15), QStringLiteral("yyyyMMdd_hhmmss"));
  return started.isValid() ? QStringLiteral("от ") + TRunLog::TimeText(started, QLocale::system()) : name;
}

QStringList UndoableRuns(const QString& undoRoot) {
  QStringList runs;
  for (const QString& name : QDir(undoRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (QFileInfo::exists(undoRoot + name + QLatin1Char('/') + QLatin1String(kRecordFile))) runs << name;
  return runs;
}

void PruneUndoableRuns(const QString& undoRoot, int keep) {
  const QStringList runs = UndoableRuns(undoRoot);
  for (qsizetype i = 0; i + std::max(keep, 0) < runs.size(); ++i) RemoveRun(undoRoot + runs[i] + QLatin1Char('/'));
}

TUndoResult UndoRun(const QString& runDir, TRunLog& log) {
  TUndoResult result;
  QFile file(runDir + QLatin1String(kRecordFile));
  if (!file.open(QIODevice::ReadOnly)) {
    log.WriteLogStr(QStringLiteral("Не могу прочитать ") + file.fileName() + QStringLiteral(": ") + file.errorString(),
                    2);
    ++result.Left;
    return result;
  }
  QList<QStringList> entries;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    // A line a kill cut off names no step that was taken.
    if (!line.endsWith('\n')) break;
    entries << Fields(line.chopped(1));
  }
  log.WriteLogStr(QStringLiteral("Отмена обработки ") + UndoRunTitle(QDir(runDir).dirName()));
  const auto left = [&](const QString& text) {
    log.WriteLogStr(text, 1);
    ++result.Left;
  };
  for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
    const QStringList& e = *it;
    if (e.size() >= 2 && e[0] == QLatin1String("O")) {
      if (!Exists(e[1])) continue;  // gone again in the run (an equal book found), or since
      if (StateOf(e[1]) != e.mid(2)) {
        left(QStringLiteral("изменён после обработки, оставлен: ") + e[1]);
      } else if (DeleteFileForced(e[1])) {
        ++result.Removed;
      } else {
        left(QStringLiteral("не могу удалить ") + e[1]);
      }
    } else if (e.size() >= 3 && e[0] == QLatin1String("M")) {
      if (!Exists(e[2])) continue;
      if (StateOf(e[2]) != e.mid(3)) left(QStringLiteral("изменён после обработки, оставлен: ") + e[2]);
      else if (Exists(e[1]))
        left(QStringLiteral("на месте ") + e[1] + QStringLiteral(" уже есть файл; книга оставлена в ") + e[2]);
      else if (MoveBack(e[2], e[1])) ++result.Restored;
      else left(QStringLiteral("не могу вернуть ") + e[2] + QStringLiteral(" в ") + e[1]);
    } else if (e.size() >= 3 && e[0] == QLatin1String("K")) {
      if (!Exists(e[2])) continue;  // the run was killed before it moved the input
      if (Exists(e[1]))
        left(QStringLiteral("на месте ") + e[1] + QStringLiteral(" уже есть файл; входной файл оставлен в ") + e[2]);
      else if (MoveBack(e[2], e[1])) ++result.Restored;
      else left(QStringLiteral("не могу вернуть ") + e[2] + QStringLiteral(" в ") + e[1]);
    } else if (e.size() >= 2 && e[0] == QLatin1String("F")) {
      QDir().rmdir(e[1]);  // only when empty
    }
  }
  log.WriteLogStr(QStringLiteral("Отмена закончена: возвращено файлов - %1, удалено - %2, оставлено - %3. "
                                 "Изменения справочника не отменяются.")
                      .arg(result.Restored)
                      .arg(result.Removed)
                      .arg(result.Left));
  file.close();
  if (result.Complete()) RemoveRun(runDir);
  return result;
}

}  // namespace shelvix
