/*
 * Core of the program, from start-up to close. Startup makes the program folders, reads the three
 * settings files and the command line, and only then empties the scratch folder and names the log.
 * StartRun checks the folders and the database, then Go equips a fresh TBookAnalizer with a
 * schema, workers, report, duplicate check and undo record, walks the input folder and writes the
 * summary. BA_ exists only while Go runs and is reset before it returns. MySettings and RunState
 * are shared by every step, and Close writes the settings back.
 */
#include "run/ShelvixCore.h"

#include "base/NativeNames.h"
#include "base/NewFile.h"
#include "base/RunFolders.h"
#include "base/RunState.h"
#include "checks/BodyText.h"
#include "editor/EditorState.h"
#include "naming/PerlNamingScript.h"
#include "model/BookIdentifiers.h"
#include "refdb/DataModule.h"
#include "refdb/LookupLists.h"
#include "refdb/SpellCheck.h"
#include "run/BookAnalizer.h"
#include "run/BookPreparer.h"
#include "run/RunDuplicates.h"
#include "run/RunReport.h"
#include "run/RunUndo.h"
#include "text/HunspellDicList.h"
#include "text/Util.h"

#include <unistd.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <exception>

namespace shelvix {

namespace {

// Names of the settings files in the program folder. Close takes CurSettingsFileName_ as a profile
// whenever it differs from CurDir_ + kCurSettingsIni.
const QString kCurSettingsIni = QStringLiteral("CurSettings.ini");
const QString kProgramIni = QStringLiteral("Shelvix.ini");
const QString kSearchIni = QStringLiteral("CurSearch.ini");

// Appends "/" only when it is missing: "a/b" gives "a/b/" and "a/b/" stays as it is. Folder paths
// here are joined by plain concatenation, so they need the trailing slash.
QString WithSlash(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

}  // namespace

// CurDir_ is cleaned and ends with "/": "/opt/x/../y" gives "/opt/y/". The log starts as
// LogShelvix_last.txt in LOGS/; NameLogFile may rename it once the command line is known.
TShelvixCore::TShelvixCore(const QString& programDir, TUserInterface& ui)
    : ui_(ui),
      CurDir_(WithSlash(QDir::cleanPath(programDir))),
      EditorTmpDir_(PrivateEditorScratchFolder(CurDir_)),
      Editor_(std::make_unique<TEditorState>()) {
  RunState.TotalFiles = 0;
  RunState.DoneFiles = 0;
  Log_.SetLogFile(CurDir_ + QStringLiteral("LOGS/"), QStringLiteral("LogShelvix_last.txt"));
  Editor_->Log = &Log_;
  DataModule_ = std::make_unique<TDataModule1>(CurDir_, ui_, Log_);
}

// rmdir removes only an empty folder and its result is not checked, so a scratch folder with files
// in it stays.
TShelvixCore::~TShelvixCore() {
  // The editor's scratch folder is made at every start; an empty one is not left behind.
  ::rmdir(QFile::encodeName(EditorTmpDir_).constData());
}

// Both scratch folders: Close empties each of them, and CheckRunDirectories keeps run folders out
// of them.
QStringList TShelvixCore::ScratchDirs() const { return {TempDir(), EditorTmpDir()}; }

// Refuses, logs and returns false without touching anything when any folder option of the settings
// is dir itself or lies inside it; otherwise empties dir.
bool TShelvixCore::ClearScratchFolder(const QString& dir) {
  // A folder of the settings inside the scratch folder holds the person's files, not ours.
  for (const QString& option : AllFolderOptions(MySettings)) {
    if (IsSameOrInside(option, dir)) {
      Log_.WriteLogStr(
          QStringLiteral("Служебная директория ") + dir + QStringLiteral(" не очищена: в ней находится ") + option, 2);
      return false;
    }
  }
  return ClearScratch(dir);
}

// The folder itself is removed only after emptying it succeeded. ENOENT counts as success, because
// the folder is gone either way.
bool TShelvixCore::ClearScratch(const QString& dir, bool removeFolder) {
  QString error;
  bool ok = ClearDirectory(dir, &error);
  if (ok && removeFolder && ::rmdir(QFile::encodeName(dir).constData()) != 0 && errno != ENOENT) {
    error = QStringLiteral("не могу удалить ") + dir + QStringLiteral(": ") + SystemErrorText(errno);
    ok = false;
  }
  if (!ok)
    Log_.WriteLogStr(QStringLiteral("Не могу очистить временную папку ") + dir + QStringLiteral(": ") + error, 2);
  return ok;
}

// The temp, zip and log folders are required: the first one that cannot be made is shown and
// start-up ends. The editor's scratch folder is made without a check.
bool TShelvixCore::CreateProgramDirectories() {
  for (const QString& dir : {TempDir(), ZipTempDir(), Log_.LogDir()}) {
    if (!QDir().mkpath(dir)) {
      ui_.ShowMessage(TMessageKind::Error, QStringLiteral("Не могу создать директорию ") + dir);
      return false;
    }
  }
  QDir().mkpath(EditorTmpDir());
  return true;
}

// The steps follow a fixed order. CurSettingsFileName_ is set first, and cleared again when
// start-up fails so that Close writes nothing back. The three files are read before the command
// line, so /I= overrides the current settings. Scratch is emptied only after that, so the folders
// it guards are final.
bool TShelvixCore::Startup(const QStringList& arguments) {
  StartTime_ = QDateTime::currentDateTime();
  Log_.WriteLogStr(TRunLog::NowText() + QStringLiteral(" Старт программы"));
  CurSettingsFileName_ = CurDir_ + kCurSettingsIni;

  if (!CreateProgramDirectories()) {
    CurSettingsFileName_.clear();  // nothing was read, so nothing is written back
    return false;
  }

  // A warning for each settings file that WhyNotRegularFile gives a reason for. The reads below
  // still follow.
  for (const QString& name : {kProgramIni, kCurSettingsIni, kSearchIni}) {
    if (const QString kind = WhyNotRegularFile(CurDir_ + name); !kind.isEmpty())
      ui_.ShowMessage(TMessageKind::Warning,
                      QStringLiteral("Файл настроек ") + CurDir_ + name + QStringLiteral(" не прочитан: ") + kind);
  }
  // Without Shelvix.ini the program settings are reset to their defaults. The other two files are
  // read in any case.
  if (QFileInfo::exists(CurDir_ + kProgramIni)) ReadProgramIni(CurDir_ + kProgramIni, Program_);
  else Program_ = TProgramSettings{};
  ReadSettingsFile(CurDir_ + kCurSettingsIni, MySettings);
  ReadSearchFile(CurDir_ + kSearchIni, SearchSettings);
  OnStartupSettingsRead();
  // Needs LangDetectMode, so it comes after the settings files are read.
  LoadLanguageModels();

  if (!EvaluateCommandLine(arguments)) return false;
  // Emptied once the settings are known, so that no folder of theirs is emptied with it.
  ClearScratchFolder(TempDir());
  QDir().mkpath(ZipTempDir());

  // After the command line, because /R switches packet mode and /L= changes the log folder.
  NameLogFile();
  LoadGenresFile();
  // Without the reference database the program cannot work: start-up ends (the data
  // module has shown the engine's message).
  if (ConnectDatabaseAtStartup && !DataModule_->Connect()) return false;
  Log_.WriteLogStr(QString());
  return true;
}

// Each argument is matched case-insensitively by its first three characters; unknown arguments are
// ignored. Later arguments win: /i="my.ini" reads CurDir_ + "my.ini", and a second /I= reads its
// own file over it.
bool TShelvixCore::EvaluateCommandLine(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    const QString head = arg.left(3).toUpper();
    if (head == QLatin1String("/I=")) {
      QString file = arg.mid(3);
      // Quotes are stripped only when they are at both ends. The size check keeps a lone '"' from
      // becoming an empty name.
      if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2);
      if (QFileInfo(file).isRelative()) file = CurDir_ + file;
      // Set before the check, and cleared on failure, so Close never writes to a file that could
      // not be read.
      CurSettingsFileName_ = file;
      const QString kind = WhyNotRegularFile(file);
      // The kind of the path decides the message: empty means "not found", otherwise it gives the
      // reason the file was not read.
      if (QFileInfo(file).isFile()) {
        ReadSettingsFile(file, MySettings);
        ui_.SettingsChangedByProgram();
        Log_.WriteLogStr(QStringLiteral("Использован файл настроек ") + file);
      } else {
        ui_.ShowMessage(TMessageKind::Error,
                        QStringLiteral("ini-файл ") + Quoted(file) +
                            (kind.isEmpty() ? QStringLiteral(" не найден!") : QStringLiteral(" не прочитан: ") + kind));
        CurSettingsFileName_.clear();
        return false;
      }
    } else if (head == QLatin1String("/L=")) {
      // The log folder must already exist; it is not created. The log keeps its current file name.
      const QString dir = WithSlash(arg.mid(3));
      if (!QFileInfo(dir).isDir()) {
        ui_.ShowMessage(TMessageKind::Error,
                        QStringLiteral("Путь к журналам ") + Quoted(dir) + QStringLiteral(" не найден!"));
        return false;
      }
      Log_.SetLogFile(dir, Log_.LogFileName());
    } else if (arg.compare(QLatin1String("/R"), Qt::CaseInsensitive) == 0) {
      IsPacketMode_ = true;
    }
  }
  return true;
}

// In packet mode each start gets its own log named after the start time (yyyyMMdd_HHmmss).
// Otherwise LogShelvix_last.txt is reused, and DoOverwriteLog deletes it first.
void TShelvixCore::NameLogFile() {
  const QString name = IsPacketMode_
                           ? QStringLiteral("LogShelvix_") + StartTime_.toString(QStringLiteral("yyyyMMdd_HHmmss")) +
                                 QStringLiteral(".txt")
                           : QStringLiteral("LogShelvix_last.txt");
  Log_.SetLogFile(Log_.LogDir(), name);
  if (MySettings.DoOverwriteLog && QFileInfo::exists(Log_.LogFilePath())) QFile::remove(Log_.LogFilePath());
}

// Without the genres file the genre check is switched off in the settings, and the interface is
// told they changed.
void TShelvixCore::LoadGenresFile() {
  const QString file = CurDir_ + QStringLiteral("genres.rus.txt");
  if (QFileInfo::exists(file)) {
    OnGenresFileFound(file);
    return;
  }
  ui_.ShowMessage(TMessageKind::Warning, QStringLiteral("Не могу найти файл ") + file);
  MySettings.DoCheckGenres = false;
  ui_.SettingsChangedByProgram();
}

// Mode 0 means no detection. A missing table forces mode 0. LanguageModelsLoaded_ keeps whether
// loading worked, and StartRun tries again when it did not.
void TShelvixCore::LoadLanguageModels() {
  if (MySettings.LangDetectMode == 0) return;
  const QString table = CurDir_ + QStringLiteral("LM/LangTable.txt");
  if (!QFileInfo::exists(table)) {
    MySettings.LangDetectMode = 0;
    ui_.SettingsChangedByProgram();
    ui_.ShowMessage(TMessageKind::Warning, QStringLiteral("Не могу найти ") + table +
                                               QStringLiteral("! Определение языка будет заблокировано!"));
    return;
  }
  LanguageModelsLoaded_ = OnLanguageTableFound(table);
}

// The profile becomes the current settings file, and its folder is remembered for the next file
// dialog.
void TShelvixCore::OpenSettingsProfile(const QString& fileName) {
  ReadSettingsFile(fileName, MySettings);
  MySettings.IniDlgDir = WithSlash(QFileInfo(fileName).absolutePath());
  CurSettingsFileName_ = fileName;
  Log_.WriteLogStr(QStringLiteral("Текущий файл настроек ") + fileName);
}

// The name becomes current even when writing fails, so Close tries that file again.
bool TShelvixCore::SaveSettingsProfile(const QString& fileName) {
  MySettings.IniDlgDir = WithSlash(QFileInfo(fileName).absolutePath());
  CurSettingsFileName_ = fileName;
  QString error;
  const bool ok = WriteSettingsFile(fileName, MySettings, &error);
  Log_.WriteLogStr(QStringLiteral("Текущий файл настроек ") + fileName);
  if (!ok) ui_.ShowMessage(TMessageKind::Error, error);
  return ok;
}

// Three stages, in order: required folders and masks, then run folders lying in scratch, then
// folders books cannot be written into. The first failure is logged, shown at its control, and
// returns false.
bool TShelvixCore::CheckRunDirectories() {
  struct TCheck {
    bool failed;
    TMainTab tab;
    const char* control;
    const char* message;
  };
  const TMySettings& s = MySettings;
  // A run that does not start says why in the log as well as on the screen.
  const auto refuse = [this](TMainTab tab, const char* control, const QString& why) {
    Log_.WriteLogStr(why, 2);
    ui_.ShowSettingsError(tab, QString::fromLatin1(control), why);
    return false;
  };
  // Some rows apply only with their option on. The invalid-books folder is needed only with
  // DoValidation, and the duplicates folder only when DuplicatesMode is 2 or more.
  const TCheck checks[] = {
      {!IsDirSet(s.InDir), TMainTab::Processing, "edtDirFrom", "Не указана или не существует директория для обработки"},
      {!IsDirSet(s.OutDir), TMainTab::Processing, "edtPthToValid",
       "Не указана или не существует директория для выходных fb2 файлов"},
      {s.DoValidation && !IsDirSet(s.OutDirNonValid), TMainTab::Processing, "edtPthToNonValid",
       "Не указана или не существует директория для невалидных fb2 файлов"},
      {!IsDirSet(s.OutDirWarn), TMainTab::Processing, "edtPthToWarn",
       "Не указана или не существует директория для подозрительных fb2 файлов"},
      {!IsDirSet(s.OutDirTrash), TMainTab::Processing, "edtPthToTrash",
       "Не указана или не существует директория - корзина"},
      {s.DoBackUp && !IsDirSet(s.BackupPath), TMainTab::Settings, "edtBackupPath",
       "Не указана или не существует директория для бекапа измененных fb2 файлов"},
      {s.DoRename && s.RenameMask.trimmed().isEmpty(), TMainTab::Settings, "edtOutputRenameMask",
       "Не указана маска переименования fb2 файлов"},
      {s.DoProcessFilesForLangs && !IsDirSet(s.PathForOtherLangsFiles), TMainTab::Tags, "edtPthOtherLangs",
       "Не указана или не существует директория для книг на необрабатываемых языках"},
      {s.DuplicatesMode >= 2 && !IsDirSet(s.OutDirDuplicates), TMainTab::Settings, "edtPthDuplicates",
       "Не указана или не существует директория для дубликатов"},
  };
  for (const TCheck& c : checks)
    if (c.failed) return refuse(c.tab, c.control, QString::fromUtf8(c.message));
  // A run folder may not lie in a scratch folder of the program, which is emptied between runs.
  for (const TRunFolder& folder : RunFolders(s)) {
    const QString conflict = ScratchFolderConflict(folder.path, CurDir_, ScratchDirs());
    if (!conflict.isEmpty()) return refuse(folder.tab, folder.control, conflict);
  }
  // A folder that books cannot be written into would fail every book of that fate, one
  // by one: it is named once, before the first book, and the run does not start.
  for (const TRunFolder& folder : BookOutputFolders(s)) {
    const QString why = WhyFolderNotWritable(folder.path);
    if (!why.isEmpty()) return refuse(folder.tab, folder.control, why);
  }
  return true;
}

// The Preview flag lives only as long as this call: TPreviewEnds clears it on every return and on
// an exception. The result is NotStarted when checks, database or Go fail, Completed when no
// failure was recorded, otherwise Failed or EngineFailed after RunFailedInEngine_.
TRunStart TShelvixCore::StartRun(TRunKind kind) {
  RunState.Preview = kind == TRunKind::Preview;
  struct TPreviewEnds {
    ~TPreviewEnds() { RunState.Preview = false; }
  } previewEnds;
  // Every front end runs with the settings as the window shows them: folders trimmed and
  // ending with "/", values outside their ranges corrected.
  ApplyShownCorrections(MySettings);
  if (!CheckRunDirectories()) return TRunStart::NotStarted;
  // Connects only when no connection is open yet.
  if (!DataModule_->Connected() && !DataModule_->Connect()) return TRunStart::NotStarted;
  // Language detection is on but an earlier load failed, so loading is tried again before the run.
  if (MySettings.LangDetectMode != 0 && !LanguageModelsLoaded_) LoadLanguageModels();
  if (!Go()) return TRunStart::NotStarted;
  if (RunFailure_.isEmpty()) return TRunStart::Completed;
  return RunFailedInEngine_ ? TRunStart::EngineFailed : TRunStart::Failed;
}

// Every call requests a stop, but only the first reason is kept and logged: a second FailRun
// during the same run only stops again.
void TShelvixCore::FailRun(const QString& why, bool inEngine) {
  RunState.StopRequested = true;
  if (!RunFailure_.isEmpty()) return;
  RunFailure_ = why;
  RunFailedInEngine_ = inEngine;
  Log_.WriteLogStr(why, 2);
}

// Does nothing without a duplicate check. An exception from BeginRun becomes the error text. The
// failure comes before the walk, so the stop request keeps CountAndWalk from reaching
// WalkDirectory.
void TShelvixCore::BeginIndexRun() {
  TRunDuplicates* duplicates = BA_->Duplicates();
  if (!duplicates) return;
  QString error;
  try {
    if (duplicates->BeginRun(CurDir_ + QStringLiteral("bookindex.pending"), TempDir(),
                             [this](const QString& line) { Log_.WriteLogStr(line, 1); }, &error))
      return;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  FailRun(QStringLiteral("Индекс книг недоступен (") + error + QStringLiteral("): обработка не начата"));
}

// Fails the run only when nothing else failed, no book was processed and at least one write
// failed. Example: 0 processed and 3 write failures give "ошибок записи: 3". A run with no books
// and no failures is not a failure.
void TShelvixCore::CheckSomethingWritten() {
  if (!RunFailure_.isEmpty() || RunState.ProcessedCount > 0 || BA_->WriteFailures() == 0) return;
  RunFailure_ = QStringLiteral("Ни одна книга не записана (ошибок записи: ") + QString::number(BA_->WriteFailures()) +
                QStringLiteral("), книги остались на месте");
  Log_.WriteLogStr(RunFailure_, 2);
}

void TShelvixCore::WriteRunHeader() {
  // A blank line parts this run from earlier log entries, but only when the log does not already
  // end with one.
  if (!Log_.LastLine().isEmpty()) Log_.WriteLogStr(QString());
  Log_.WriteLogStr(TRunLog::NowText());
  Log_.WriteLogStr((MySettings.DoDelInpFiles ? QStringLiteral("Перемещение") : QStringLiteral("Копирование")) +
                   QStringLiteral(" fb2 из ") + MySettings.InDir + QStringLiteral(" в ") + MySettings.OutDir);
  if (RunState.Preview)
    Log_.WriteLogStr(
        QStringLiteral("Предпросмотр: книги не записываются, не перемещаются и не удаляются, "
                       "справочник не меняется"));
  Log_.WriteLogStr(QString());
}

// A last line of whitespace only counts as empty, so the summary never follows two blank lines.
void TShelvixCore::WriteRunSummary() {
  RunState.LastErrorCode = TRunError::None;
  QString last = Log_.LastLine();
  while (!last.isEmpty() && last.front().isSpace()) last.remove(0, 1);
  if (!last.isEmpty()) Log_.WriteLogStr(QString());
  Log_.WriteLogStr((RunState.StopRequested ? QStringLiteral("Прервано ") : QStringLiteral("закончено ")) +
                   TRunLog::NowText());
  Log_.WriteLogStr(QStringLiteral("Обработано fb2 файлов - ") + QString::number(RunState.ProcessedCount));
  Log_.WriteLogStr(FateCountsLine());
  if (RunState.Preview)
    Log_.WriteLogStr(
        QStringLiteral("Это был предпросмотр: ничего не записано, не перемещено и не удалено, "
                       "справочник не изменён"));
}

// The fate counts in a fixed order. The number of asks is added only in a preview that had any.
QString TShelvixCore::FateCountsLine() {
  const auto part = [](const char* label, int count) {
    return QString::fromUtf8(label) + QStringLiteral(" - ") + QString::number(count);
  };
  const auto books = [&part](const char* label, TBookFate fate) {
    return part(label, RunState.BookCounts[size_t(fate)]);
  };
  return QStringLiteral("Итог: ") +
         QStringList{books("принятых", TBookFate::Accepted),
                     books("невалидных", TBookFate::Invalid),
                     books("подозрительных", TBookFate::Suspicious),
                     books("на других языках", TBookFate::OtherLanguage),
                     books("в корзину", TBookFate::Trash),
                     books("пропущенных", TBookFate::Skipped),
                     part("оставленных архивов", RunState.KeptArchiveCount)}
             .join(QStringLiteral(", ")) +
         (RunState.Preview && RunState.AskedCount > 0
              ? QStringLiteral(", спросит - ") + QString::number(RunState.AskedCount)
              : QString());
}

// Later setup steps are guarded by ok, and the run itself happens only when ok stays true. The
// cleanup at the end always runs. The return value says only whether the run started; failures
// during the walk stay in RunFailure_ for StartRun.
bool TShelvixCore::Go() {
  ui_.RepaintProgress();
  RunState.InProcess = true;
  ui_.SetBusy(true);
  BA_ = std::make_unique<TBookAnalizer>(*this);
  BA_->XML().SetPreserveWhiteSpace(false);
  BA_->XML().SetIndentStr(QStringLiteral("\t"));

  // Without its naming script the extended rename mode is switched off for the run and
  // restored afterwards.
  const bool savedExtendedMode = MySettings.DoRenameExtendedMode;
  if (MySettings.DoRename && MySettings.DoRenameExtendedMode && !LoadNamingScript()) {
    Log_.WriteLogStr(QStringLiteral("Не могу инициализировать Perl. Расширенный режим отлючен!"), 2);
    MySettings.DoRenameExtendedMode = false;
  }
  DataModule_->Lists.LoadForRun(CurDir_, Log_);
  DataModule_->PrepareSpelling();
  PrepareEditor();

  bool ok = true;
  // A missing schema file is only logged here; StartRun then reports NotStarted.
  if (MySettings.DoValidation && !QFileInfo::exists(CurDir_ + QStringLiteral("FictionBook.xsd"))) {
    Log_.WriteLogStr(QStringLiteral("Не могу найти файл ") + CurDir_ + QStringLiteral("FictionBook.xsd"), 2);
    ok = false;
  }
  if (ok && MySettings.DoValidation) {
    try {
      auto schema = std::make_shared<TXmlSchemaCache>(CurDir_ + QStringLiteral("FictionBook.xsd"),
                                                      QString::fromLatin1(kFb2NamespaceUri));
      // The analysis passes edit a book's description only: a book the workers found
      // valid is checked again in its description, with a body of one empty paragraph.
      schema->AllowPartChecks(QStringLiteral("description"),
                              {QStringLiteral("body"), QStringLiteral("section"), QStringLiteral("p")});
      BA_->SetSchemaCache(std::move(schema));
    } catch (const TXmlError& e) {
      Log_.WriteLogStr(QStringLiteral("Обработка невозможна - ") + e.Message(), 2);
      ok = false;
    }
  }
  // Workers prepare books only when BookThreads is not 1; with 1 no preparer is set up.
  if (ok && MySettings.BookThreads != 1) {
    // Where every book's language is detected, the workers detect it as they load.
    TPrepareOptions options;
    options.Threads = TBookPreparer::WorkersFor(MySettings.BookThreads);
    options.PreserveWhiteSpace = BA_->XML().PreserveWhiteSpace();
    if (MySettings.LangDetectMode == 2 && LanguageModelsLoaded_)
      options.Detection = TPrepareDetection{&Editor().LD, LanguageTextSize(MySettings)};
    // The letter-case check opens the dictionary of each book's language: it starts
    // opening as soon as a worker has read the language a book declares, some books
    // before the run checks it.
    if (MySettings.SpellCheckCaseMode == int(TCaseMode::Dictionary)) {
      THunspellDicList& dictionaries = DataModule().DicList();
      const TLookupTable& replacements = DataModule().Lists.LUTLang;
      // Books of a language the run does not process never reach the check.
      const std::optional<QStringList> processed =
          MySettings.DoProcessFilesForLangs
              ? std::optional<QStringList>(MySettings.ProcessFilesLangs.split(QLatin1Char(',')))
              : std::nullopt;
      // Captures references to the data module's dictionaries and lookup table, and a copy of the
      // language list. Example: a declared "RU" is looked up as "ru". An empty lookup result keeps
      // the declared language, lowercased.
      options.Loaded = [&dictionaries, &replacements, processed](const TXmlDocument& book) {
        const QString declared = GetFB2Language(book);
        const QString replaced = replacements.Value(declared.toLower());
        const QString lang = (replaced.isEmpty() ? declared : replaced).toLower();
        if (!processed || processed->contains(lang)) dictionaries.Prefetch(lang);
      };
    }
    // Text digests are made only when the duplicate check is on.
    options.DigestText = MySettings.DuplicatesMode != 0;
    // The workers take the schema's verdict on each book; the run checks again only
    // what it edited.
    if (MySettings.DoValidation) options.Schema = BA_->SharedSchemaCache();
    BA_->SetPreparer(std::make_unique<TBookPreparer>(std::move(options)));
  }

  // The run's results as data, when asked for: a report that cannot be made keeps the run
  // from starting.
  TRunReport report;
  ReportFailure_.clear();
  // An override set in code wins over the trimmed ReportFile setting.
  const QString reportFile = ReportFileOverride_.isEmpty() ? MySettings.ReportFile.trimmed() : ReportFileOverride_;
  if (ok && !reportFile.isEmpty()) {
    QString error;
    if (report.Open(reportFile, &error)) {
      BA_->SetReport(&report);
    } else {
      Log_.WriteLogStr(error, 2);
      ui_.ShowMessage(TMessageKind::Error, error);
      ok = false;
    }
  }

  // The duplicate check reads the book index and keeps it up with the books placed.
  if (ok && MySettings.DuplicatesMode != 0) {
    if (DataModule().Connected()) {
      BA_->SetDuplicates(std::make_unique<TRunDuplicates>(DataModule().pFIBDatabase1, MySettings, RunState.Preview));
    } else {
      const QString why = QStringLiteral("Проверка дубликатов невозможна: нет базы данных справочника");
      Log_.WriteLogStr(why, 2);
      ui_.ShowMessage(TMessageKind::Error, why);
      ok = false;
    }
  }

  // What a real run changes is kept for taking it back; the oldest kept runs go first.
  TUndoRecord undo;
  if (ok && !RunState.Preview) {
    PruneUndoableRuns(UndoRoot(), MySettings.KeepRuns - 1);
    QString error;
    if (MySettings.KeepRuns > 0 && !undo.Start(UndoRoot(), MySettings.InDir, &error)) {
      Log_.WriteLogStr(error, 2);
      ui_.ShowMessage(TMessageKind::Error, error);
      ok = false;
    } else if (undo.Active()) {
      BA_->SetUndo(&undo);
    }
  }

  // True by default, so a run that never started shows no save error.
  QString saveError;
  bool saved = true;
  if (ok) {
    RunState.StopRequested = false;
    RunState.AskedCount = 0;
    RunFailure_.clear();
    RunFailedInEngine_ = false;
    LogSaveFailed_ = false;
    ForgetNativeNames();
    ClearScratchFolder(TempDir());
    QDir().mkpath(ZipTempDir());
    // Rebuilt for each run from the current settings.
    SkippedDirs_ = OutputFoldersInsideInput(MySettings);
    // Kept inputs are never taken for new ones, wherever the input folder lies.
    SkippedDirs_ << ResolvedFolder(MySettings.InDir + QLatin1String(kKeptInInputFolder)) << ResolvedFolder(UndoRoot());
    RunState.ArcCounter = 0;
    RunState.ProcessedCount = 0;
    RunState.BookCounts = {};
    RunState.KeptArchiveCount = 0;
    RunState.TotalFiles = 0;
    RunState.DoneFiles = 0;
    RunState.LastErrorCode = TRunError::None;

    WriteRunHeader();
    // Without an editor to ask, a doubtful book goes to the folder for suspicious books.
    Editor_->BadNameMode = ui_.CanShowEditor() ? BadNameModeOf(MySettings.BadNameMode) : TBadNameMode::MoveToSuspicious;
    // A preview's new identifiers are not counted: the real run gives the same ones.
    const qint64 idCount = Program_.IdCount;
    // A preview walks without output syncing, journal or book index, and puts the identifier
    // counter back.
    if (RunState.Preview) {
      CountAndWalk(TFb2WorkMode::fwmDoCheck);
      Program_.IdCount = idCount;
    } else {
      // Outputs are synced in groups, and what a killed run left half done is finished
      // first.
      const TScopedOutputObserver observe(&BA_->Durability());
      BA_->Durability().SetBetweenSyncs([this] { ui_.ProcessMessages(); });
      BA_->Durability().Resume(MySettings);
      BeginIndexRun();
      CountAndWalk(TFb2WorkMode::fwmDoCheck);
      BA_->Durability().Finish();
      BA_->EndIndexRun();
    }
    // Comes before the summary, so a run that wrote nothing is logged first.
    CheckSomethingWritten();
    // Before the summary, which stays the log's last lines.
    if (undo.KeptFiles() > 0)
      Log_.WriteLogStr(QStringLiteral("Для отмены обработки сохранено входных файлов - %1, %2 МБ")
                           .arg(undo.KeptFiles())
                           .arg(QString::number(double(undo.KeptBytes()) / (1024 * 1024), 'f', 1)));
    WriteRunSummary();
    // A failed report is logged and shown at the end, but does not change ok.
    if (!reportFile.isEmpty() && !report.Finish(ReportSummary())) {
      ReportFailure_ = report.Failure();
      Log_.WriteLogStr(ReportFailure_, 2);
    }
    saved = Log_.SaveLog(&saveError);
  }

  // Cleanup runs whether or not the run started.
  MySettings.DoRenameExtendedMode = savedExtendedMode;
  // The external programs may have been changed in the editor during the run.
  Program_.TextRead = Editor_->pthReader;
  Program_.TextEdit = Editor_->pthEditor;
  Program_.TextEdit2 = Editor_->pthEditor2;
  Program_.TextCompare = Editor_->pthCompare;
  RunState.InProcess = false;
  ui_.SetBusy(false);
  // Drops the analyzer's pointers to report and undo, which are locals of Go.
  BA_.reset();
  ui_.RepaintProgress();
  UnloadNamingScript();
  if (!RunFailure_.isEmpty()) ui_.ShowMessage(TMessageKind::Error, RunFailure_);
  if (!saved) ui_.ShowMessage(TMessageKind::Error, saveError);
  if (!ReportFailure_.isEmpty()) ui_.ShowMessage(TMessageKind::Error, ReportFailure_);
  // True even when the walk failed; StartRun reads RunFailure_ for that.
  return ok;
}

// An empty name means the newest run. Only the newest run can be taken back. With runs [A, B]: "A"
// gives "first undo B", "C" gives "no saved run C", and an empty list gives "nothing to undo".
bool TShelvixCore::UndoRun(const QString& name) {
  const QStringList runs = UndoableRuns(UndoRoot());
  const QString run = name.isEmpty() ? (runs.isEmpty() ? QString() : runs.last()) : name;
  // Newest first: a later run may have kept inputs that this one left.
  if (run.isEmpty() || runs.isEmpty() || runs.last() != run) {
    const QString why = run.isEmpty() ? QStringLiteral("Нет обработки, которую можно отменить")
                        : !runs.contains(run)
                            ? QStringLiteral("Нет сохранённой обработки ") + run
                            : QStringLiteral("Сначала отмените более позднюю обработку ") + runs.last();
    Log_.WriteLogStr(why, 2);
    ui_.ShowMessage(TMessageKind::Error, why);
    return false;
  }
  RunState.InProcess = true;
  ui_.SetBusy(true);
  if (!Log_.LastLine().isEmpty()) Log_.WriteLogStr(QString());
  Log_.WriteLogStr(TRunLog::NowText());
  // The run folder is UndoRoot() + name + "/", as UndoableRuns lists the names.
  const TUndoResult result = shelvix::UndoRun(UndoRoot() + run + QLatin1Char('/'), Log_);
  QString saveError;
  const bool saved = Log_.SaveLog(&saveError);
  RunState.InProcess = false;
  ui_.SetBusy(false);
  if (!saved) ui_.ShowMessage(TMessageKind::Error, saveError);
  // A partial undo is a warning that gives the number of files left. The call returns true only
  // when everything was put back and the log was saved.
  if (!result.Complete())
    ui_.ShowMessage(TMessageKind::Warning,
                    QStringLiteral("Обработка отменена не полностью: оставлено файлов - %1 (подробности в журнале)")
                        .arg(result.Left));
  return result.Complete() && saved;
}

// The report's closing summary. "failure" is JSON null when the run had none.
QJsonObject TShelvixCore::ReportSummary() const {
  QJsonObject books;
  for (const TBookFate fate : {TBookFate::Accepted, TBookFate::Invalid, TBookFate::Suspicious, TBookFate::OtherLanguage,
                               TBookFate::Trash, TBookFate::Skipped})
    books.insert(ReportFateName(fate), RunState.BookCounts[size_t(fate)]);
  return QJsonObject{
      {QStringLiteral("processed"), RunState.ProcessedCount},
      {QStringLiteral("books"), books},
      {QStringLiteral("kept-archives"), RunState.KeptArchiveCount},
      {QStringLiteral("asks"), RunState.AskedCount},
      {QStringLiteral("preview"), RunState.Preview},
      {QStringLiteral("stopped"), RunState.StopRequested},
      {QStringLiteral("failure"), RunFailure_.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(RunFailure_)},
  };
}

// Copies the external programs' paths and parameters, trimmed, into the editor state. After the
// run Go copies back the four program paths but not the parameters.
void TShelvixCore::PrepareEditor() {
  TEditorState& e = *Editor_;
  e.BeforeCloseDlg = false;
  e.pthReader = Program_.TextRead.trimmed();
  e.pthEditor = Program_.TextEdit.trimmed();
  e.pthEditor2 = Program_.TextEdit2.trimmed();
  e.pthCompare = Program_.TextCompare.trimmed();
  e.pthParamReader = Program_.ParamRead.trimmed();
  e.pthParamEditor = Program_.ParamEdit.trimmed();
  e.pthParamEditor2 = Program_.ParamEdit2.trimmed();
  e.pthParamCompare = Program_.ParamCompare.trimmed();
  e.tmpPath = EditorTmpDir();
  e.GenresInSession.clear();
}

// Folders are walked into; a symbolic link to a folder is neither counted nor walked, so
// a link loop cannot make a run endless.
void TShelvixCore::CountAndWalk(TFb2WorkMode mode) {
  // Counting runs only with DoProgress and only fills TotalFiles. Exceptions are logged rather
  // than thrown, and a stop during counting skips the walk.
  if (MySettings.DoProgress) {
    ui_.SetStatusText(QStringLiteral("Подсчет количества файлов к обработке"));
    try {
      CountFiles(MySettings.InDir);
    } catch (const std::exception& e) {
      Log_.WriteLogStr(QStringLiteral("Runtime Error ") + QString::fromUtf8(e.what()), 2);
    }
  }
  if (RunState.StopRequested) return;
  try {
    WalkDirectory(MySettings.InDir, static_cast<int>(mode));
  } catch (const std::exception& e) {
    Log_.WriteLogStr(QStringLiteral("Runtime Error ") + QString::fromUtf8(e.what()), 2);
  }
}

// Counts files only. Folders are entered with DoSubDir and when not skipped. Messages are
// processed after each entry so that a stop can take effect.
void TShelvixCore::CountFiles(const QString& dir) {
  if (RunState.StopRequested) return;
  QList<TFolderEntry> entries;
  ListFolder(dir, &entries);
  for (const TFolderEntry& e : entries) {
    if (e.Kind == TFolderEntry::Folder) {
      if (MySettings.DoSubDir && !IsSkippedDir(dir + e.Name)) CountFiles(dir + e.Name + QLatin1Char('/'));
    } else if (e.Kind == TFolderEntry::File) {
      ++RunState.TotalFiles;
    }
    ui_.ProcessMessages();
    if (RunState.StopRequested) return;
  }
}

// Saves once 4096 unsaved lines have piled up: with 5000 lines and CurLogPos 1000 the gap is 4000,
// so nothing is saved yet. After one failure, saving stops for the rest of the run; Go resets the
// flag.
void TShelvixCore::SaveLogInStrides() {
  constexpr qsizetype kStride = 4096;
  if (LogSaveFailed_ || Log_.Lines().size() - Log_.CurLogPos() < kStride) return;
  // A failed save is reported by the save at the end of the run, which tries again.
  if (Log_.SaveLog()) Log_.ReleaseSaved();
  else LogSaveFailed_ = true;
}

// A folder that cannot be listed is logged. The loop then goes over whatever entries ListFolder
// gave.
void TShelvixCore::WalkDirectory(const QString& dir, int workMode) {
  if (RunState.StopRequested) return;
  QList<TFolderEntry> entries;
  if (!ListFolder(dir, &entries)) Log_.WriteLogStr(QStringLiteral("не могу прочитать директорию ") + dir, 2);
  // The next books of the folder go to the workers while the run decides this one.
  TBookPreparer* preparer = BA_ && workMode == int(TFb2WorkMode::fwmDoCheck) ? BA_->Preparer() : nullptr;
  qsizetype ahead = 0;
  // ahead never moves back. From the entry after the current one, .fb2 files (any case) are
  // submitted while the preparer has room, and the next call goes on where this one stopped.
  auto prepareAhead = [&](qsizetype from) {
    if (!preparer) return;
    for (ahead = std::max(ahead, from); ahead < entries.size() && preparer->HasRoom(); ++ahead) {
      const TFolderEntry& next = entries[ahead];
      if (next.Kind == TFolderEntry::File && next.Name.endsWith(QLatin1String(".fb2"), Qt::CaseInsensitive))
        preparer->Submit(dir + next.Name);
    }
  };
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const TFolderEntry& e = entries[i];
    if (e.Kind == TFolderEntry::Folder) {
      if (MySettings.DoSubDir && !IsSkippedDir(dir + e.Name)) WalkDirectory(dir + e.Name + QLatin1Char('/'), workMode);
      if (RunState.StopRequested) break;
    } else if (e.Kind == TFolderEntry::File) {
      RunState.LastErrorCode = TRunError::None;
      const QString path = dir + e.Name;
      ui_.SetStatusText(path);
      ui_.RepaintProgress();
      bool fb2find = false;
      // Before DoFile, so the workers read ahead while this book is decided.
      prepareAhead(i + 1);
      BA_->DoFile(path, 0, false, static_cast<TFb2WorkMode>(workMode), fb2find);
      // A prepared copy the analyzer did not take for this path is not kept.
      if (preparer) preparer->Discard(path);
      BA_->Durability().SyncIfDue();
      SaveLogInStrides();
      // Every file counts, fb2 or not, matching TotalFiles from CountFiles.
      ++RunState.DoneFiles;
      ui_.RepaintProgress();
      if (RunState.StopRequested) break;
    }
    ui_.ProcessMessages();
  }
  ui_.SetStatusText(QString());
}

// Compared by resolved path, so a differently written path to a skipped folder is still skipped.
bool TShelvixCore::IsSkippedDir(const QString& dir) const {
  return !SkippedDirs_.isEmpty() && SkippedDirs_.contains(ResolvedFolder(dir));
}

// The data module gets its own stop flag as well.
void TShelvixCore::RequestStop() {
  RunState.StopRequested = true;
  DataModule_->stopping = true;
}

// Steps in order, and the first failing write returns false, leaving later files and the log
// unwritten. A profile is rewritten unless KeepSettingsProfile is set, and CurSettings.ini is
// written as well. An empty file name, after a failed start-up or /I=, skips the settings.
bool TShelvixCore::Close(QString* error) {
  auto fail = [&](const QString& message) {
    if (error) *error = message;
    return false;
  };
  QString message;
  if (!CurSettingsFileName_.isEmpty()) {
    const bool profile = CurSettingsFileName_ != CurDir_ + kCurSettingsIni;
    if (!(profile && KeepSettingsProfile) && !WriteSettingsFile(CurSettingsFileName_, MySettings, &message))
      return fail(message);
    if (profile && !WriteSettingsFile(CurDir_ + kCurSettingsIni, MySettings, &message)) return fail(message);
  }
  if (!WriteSearchFile(CurDir_ + kSearchIni, SearchSettings, &message)) return fail(message);
  if (!WriteProgramIni(CurDir_ + kProgramIni, Program_, &message)) return fail(message);
  DataModule_->Disconnect();  // reports its own failure; closing goes on

  // Each scratch folder is emptied unless a settings folder lies inside it.
  for (const QString& dir : ScratchDirs()) ClearScratchFolder(dir);
  if (!Log_.LastLine().isEmpty()) Log_.WriteLogStr(QString());
  Log_.WriteLogStr(TRunLog::NowText() + QStringLiteral(" Завершение программы"));
  Log_.WriteLogStr(QString());
  if (!Log_.SaveLog(&message)) return fail(message);
  return true;
}

}  // namespace shelvix
