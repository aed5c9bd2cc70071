// The content search: the walk of a run in the mode fwmDoFind, each book tested against
// the search's conditions and delivered into the search's output folder, plain or as ZIP.

#include "base/FileOps.h"
#include "base/NativeNames.h"
#include "base/RunFolders.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "run/BookAnalizer.h"
#include "run/RunUndo.h"
#include "run/ShelvixCore.h"
#include "search/ContentSearch.h"
#include "text/Util.h"

#include <QDir>
#include <exception>

namespace shelvix {

namespace {

// The run options that a search temporarily replaces, and puts back afterwards.
struct TRunOptionsBackup {
  QString InDir, OutDir;
  bool DoSubDir;
  int OutFileMode;
  bool DoDelInpFiles, DoDelInpFromArc;

  explicit TRunOptionsBackup(const TMySettings& s)
      : InDir(s.InDir),
        OutDir(s.OutDir),
        DoSubDir(s.DoSubDir),
        OutFileMode(s.OutFileMode),
        DoDelInpFiles(s.DoDelInpFiles),
        DoDelInpFromArc(s.DoDelInpFromArc) {}
  void Restore(TMySettings& s) const {
    s.InDir = InDir;
    s.OutDir = OutDir;
    s.DoSubDir = DoSubDir;
    s.OutFileMode = OutFileMode;
    s.DoDelInpFiles = DoDelInpFiles;
    s.DoDelInpFromArc = DoDelInpFromArc;
  }
};

}  // namespace

bool TShelvixCore::GoCond(const TMySearchSettings& search) {
  TContentSearch conditions(search.Expressions, search.DoLowerCase, search.DoOrMode);
  if (!conditions.IsValid()) {
    for (const QString& error : conditions.Errors()) Log_.WriteLogStr(error, 2);
    ui_.ShowMessage(TMessageKind::Error, conditions.Errors().join(QLatin1Char('\n')));
    return false;
  }
  // Found books that could not be written would fail one by one: said once, before.
  if (const QString why = WhyFolderNotWritable(search.OutDir); !why.isEmpty()) {
    Log_.WriteLogStr(why, 2);
    ui_.ShowMessage(TMessageKind::Error, why);
    return false;
  }

  ui_.RepaintProgress();
  RunState.InProcess = true;
  ui_.SetBusy(true);
  BA_ = std::make_unique<TBookAnalizer>(*this);
  BA_->Search = &conditions;
  const TRunOptionsBackup backup(MySettings);

  RunState.StopRequested = false;
  RunFailure_.clear();
  RunFailedInEngine_ = false;
  ForgetNativeNames();
  ClearScratchFolder(TempDir());
  QDir().mkpath(ZipTempDir());
  RunState.LastErrorCode = TRunError::None;
  RunState.ArcCounter = 0;
  RunState.ProcessedCount = 0;
  RunState.TotalFiles = 0;
  RunState.DoneFiles = 0;

  if (!Log_.LastLine().isEmpty()) Log_.WriteLogStr(QString());
  Log_.WriteLogStr(TRunLog::NowText());
  Log_.WriteLogStr(QStringLiteral("Поиск fb2 в ") + search.InDir + QStringLiteral(" с ") +
                   (search.DoDelInpFiles ? QStringLiteral("перемещением") : QStringLiteral("копированием")) +
                   QStringLiteral(" в ") + search.OutDir);
  Log_.WriteLogStr(QStringLiteral("Условия поиска:"));
  for (const QString& expression : search.Expressions) Log_.WriteLogStr(expression);
  for (const QString& skipped : conditions.Skipped())
    Log_.WriteLogStr(QStringLiteral("Условие без ") + QLatin1Char('"') + QLatin1Char('=') + QLatin1Char('"') +
                         QStringLiteral(" пропущено: ") + skipped,
                     1);
  Log_.WriteLogStr(QString());

  MySettings.InDir = search.InDir;
  MySettings.OutDir = search.OutDir;
  MySettings.DoSubDir = search.DoSubDir;
  MySettings.OutFileMode = search.OutFileMode;
  MySettings.DoDelInpFiles = search.DoDelInpFiles;
  MySettings.DoDelInpFromArc = search.DoDelInpFromArc;
  // The output folder inside the input folder is not searched: books delivered there
  // are not met again.
  SkippedDirs_ = OutputFoldersInsideInput(MySettings);
  // Kept inputs are never taken for new ones, wherever the input folder lies.
  SkippedDirs_ << ResolvedFolder(MySettings.InDir + QLatin1String(kKeptInInputFolder)) << ResolvedFolder(UndoRoot());

  try {
    // Deliveries are synced in groups and journaled as the outputs of a run are; what a
    // killed run or search left half done is finished first.
    const TScopedOutputObserver observe(&BA_->Durability());
    BA_->Durability().SetBetweenSyncs([this] { ui_.ProcessMessages(); });
    BA_->Durability().Resume(MySettings);
    CountAndWalk(TFb2WorkMode::fwmDoFind);
    BA_->Durability().Finish();
  } catch (...) {
    backup.Restore(MySettings);
    throw;
  }

  RunState.LastErrorCode = TRunError::None;
  QString last = Log_.LastLine();
  while (!last.isEmpty() && last.front().isSpace()) last.remove(0, 1);
  if (!last.isEmpty()) Log_.WriteLogStr(QString());
  Log_.WriteLogStr((RunState.StopRequested ? QStringLiteral("Прервано ") : QStringLiteral("закончено ")) +
                   TRunLog::NowText());
  Log_.WriteLogStr(QStringLiteral("Найдено fb2 файлов - ") + QString::number(RunState.ProcessedCount));
  QString saveError;
  const bool saved = Log_.SaveLog(&saveError);

  backup.Restore(MySettings);
  SkippedDirs_.clear();
  RunState.InProcess = false;
  ui_.SetBusy(false);
  BA_.reset();
  ui_.RepaintProgress();
  if (!RunFailure_.isEmpty()) ui_.ShowMessage(TMessageKind::Error, RunFailure_);
  if (!saved) ui_.ShowMessage(TMessageKind::Error, saveError);
  return true;
}

bool TBookAnalizer::DoFb2FileForFind(const QString& fn, int level, bool inner) {
  const TMySettings& s = MySettings;
  TRunLog& log = core_.Log();
  const QString target = s.OutDir;

  // The book is only read: its tree is not changed, and the copy is made from the file.
  if (!Search || LoadFB2File(fn, TXmlLoad::ReadOnly) != 0) {
    RunState.LastErrorCode = TRunError::NotABook;
    return false;
  }
  QString limitPattern;
  const TSearchOutcome outcome = Search->FindInCurrentXml(FXML, &limitPattern);
  if (outcome == TSearchOutcome::LimitReached)
    log.WriteLogStr(LogIndent(level) + FileNameOf(fn) + QStringLiteral(": шаблон ") + limitPattern +
                        QStringLiteral(" превысил предел поиска, книга пропущена"),
                    1);
  if (outcome != TSearchOutcome::Found) {
    RunState.LastErrorCode = TRunError::NotABook;
    return false;
  }

  // A delivery is journaled and placed as a book of a run is: the same bytes already
  // delivered are not delivered again, and a moved input goes only once its delivery is
  // on disk, so that a search killed and started again neither loses nor doubles a book.
  const bool moveInput = inner || s.DoDelInpFiles;
  TBookRun book = BookOf(fn, level, inner);
  book.targetDir = target;
  if (!inner && preparedVersion_) book.inputVersion = *preparedVersion_;
  const TExpectOutput expect(Durability(), ReplacedBy(book));
  bool result = false;
  if (s.OutFileMode == 0) {
    QString error;
    bool written = false;
    bool renamed = false;
    if (const QString same = SameFileAmongVariants(target, FileNameOf(fn), fn); !same.isEmpty()) {
      TakeExistingOutput(book, same);
      written = true;
    } else {
      book.outName = UniqueFileName(target, FileNameOf(fn));
      const QString outPath = target + book.outName;
      if (moveInput) {
        // A link is not moved itself: its book is copied and the link removed.
        bool crossDevice = false;
        renamed = !TFileStatus(fn, false).IsSymLink() && RenameFile(fn, outPath, &crossDevice, &error);
        if (renamed && inner) Durability().RecordExisting(outPath);  // done when its archive goes
        written = renamed || CopyFileSafely(fn, outPath, &error);
      } else {
        // The book stays where it is: its copy needs no sync.
        written = CopyFileSafely(fn, outPath, &error, /*durable=*/false);
      }
    }
    if (written) {
      if (moveInput && !renamed) RemoveReplacedInput(book, fn);
      ++RunState.ProcessedCount;
      result = true;
    } else {
      log.WriteLogStr(LogIndent(level) + QStringLiteral("не могу записать ") + target + book.outName +
                          (error.isEmpty() ? QString() : QStringLiteral(": ") + error),
                      2);
      RunState.LastErrorCode = TRunError::NotWritten;
      StopIfDiskFull(error);
    }
  } else {
    const QString zipBase = FileNameOf(fn) + QStringLiteral(".zip");
    book.outName = UniqueFileName(target, zipBase);
    core_.FileNameForArc.clear();
    // Synced only when the book leaves its place.
    result = CompressFile(target + book.outName, fn, QString(), false, false, /*durable=*/moveInput);
    if (result) {
      KeepEarlierSameOutput(book, zipBase);
      if (moveInput) RemoveReplacedInput(book, fn);
    }
  }
  const QString outName = book.outName;
  if (result) log.WriteLogStr(LogIndent(level) + FileNameOf(fn) + QStringLiteral(": найден - ") + target + outName);
  return result;
}

}  // namespace shelvix
