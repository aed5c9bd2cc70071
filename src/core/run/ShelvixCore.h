#pragma once
// The non-window part of the main window: program folders, settings files, command line,
// start-up, the batch run and the close sequence. The program's window and the
// command-line front end both drive the program through this class.

#include "base/FileOps.h"
#include "base/RunLog.h"
#include "base/Settings.h"
#include "base/UserInterface.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace shelvix {

class TBookAnalizer;
enum class TFb2WorkMode;
class TEditorState;
class TDataModule1;
class TPerlNamingScript;

// Outcome of starting a run (btnGoClick).
enum class TRunStart {
  Completed,   // the run went through (finished or stopped by the person)
  NotStarted,  // a directory check, the database or a run-start check failed
  Failed,      // the run went through but failed: stopped by a full disk, or no book could be written
  EngineFailed,  // the run stopped because the reference database failed (its connection lost)
};

// A real run, or a preview that decides every book's fate and target path as the run
// would, writing, moving, deleting and storing nothing.
enum class TRunKind { Real, Preview };

class TShelvixCore {
 public:
  TShelvixCore(const QString& programDir, TUserInterface& ui);
  ~TShelvixCore();
  TShelvixCore(const TShelvixCore&) = delete;
  TShelvixCore& operator=(const TShelvixCore&) = delete;

  // Start-up: folders, settings files, command line, log file name, genres file,
  // language models, database. False means the program must close now (the message
  // was shown; the close sequence still runs).
  bool Startup(const QStringList& arguments);
  // False for work that needs no reference data (the command-line search): start-up
  // leaves the database unconnected.
  bool ConnectDatabaseAtStartup = true;
  // The settings file given with /I= is input only (the command line's run): at the end
  // the options go to CurSettings.ini alone.
  bool KeepSettingsProfile = false;
  bool IsPacketMode() const { return IsPacketMode_; }

  // Settings profiles (after the open/save dialogs of the window).
  void OpenSettingsProfile(const QString& fileName);
  bool SaveSettingsProfile(const QString& fileName);
  QString CurSettingsFileName() const { return CurSettingsFileName_; }

  // btnGoClick after the controls were copied into the settings: directory checks,
  // language models, then Go.
  TRunStart StartRun(TRunKind kind = TRunKind::Real);
  // One complete run.
  // One complete run; false when a run-start check failed and nothing was walked.
  bool Go();
  // The content search with these options and expressions (btnGoCondClick after the
  // dialog). False when it did not start: a pattern does not compile (logged and shown).
  bool GoCond(const TMySearchSettings& search);
  // Counting and walking passes (also used by the content search).
  void CountFiles(const QString& dir);
  // Counting (when progress is shown) and walking of the input folder in a work mode;
  // a failure the steps do not catch is logged and ends the walk.
  void CountAndWalk(TFb2WorkMode mode);
  void WalkDirectory(const QString& dir, int workMode);

  // The stop button.
  void RequestStop();
  // Stops the run for a failure that every further book would meet as well (the disk
  // full, the reference database gone): logged at once, shown when the run ends, and the
  // run counts as failed; inEngine tells the database's failure from the disk's.
  void FailRun(const QString& why, bool inEngine = false);
  // Why the last run or search failed; empty when it did not.
  QString RunFailure() const { return RunFailure_; }
  // Where the runs that can be taken back are kept (<program folder>/UNDO/).
  QString UndoRoot() const { return CurDir_ + QStringLiteral("UNDO/"); }
  // Takes back the kept run `name` (empty: the last one); false when there is none or
  // not everything could be put back (logged, shown).
  bool UndoRun(const QString& name = QString());
  // Why the last run's report is incomplete; empty when it was written whole or none was asked for.
  QString ReportFailure() const { return ReportFailure_; }
  // The report file of the next runs instead of the setting ReportFile (the command line's
  // --report).
  void SetReportFile(const QString& path) { ReportFileOverride_ = path; }
  // The book editor's "reload the naming script": unloads and loads it again; false when
  // it could not be loaded (logged).
  bool ReloadNamingScript();

  // Close sequence: settings files, database, scratch folders, closing log lines.
  // False with a message when a step failed (the rest was skipped).
  bool Close(QString* error = nullptr);

  // Loads the language models unless LangDetectMode is 0 (start-up and run start).
  void LoadLanguageModels();
  bool LanguageModelsLoaded() const { return LanguageModelsLoaded_; }

  // When not empty, the name under which the ZIP writer stores its next file.
  QString FileNameForArc;

  TRunLog& Log() { return Log_; }
  TProgramSettings& Program() { return Program_; }
  // The book editor's state: the current book's description model, the genre list and
  // the values that pipeline, checks and editor share.
  TEditorState& Editor() { return *Editor_; }
  // The reference database with its datasets and lookup lists.
  TDataModule1& DataModule() { return *DataModule_; }
  TUserInterface& UI() { return ui_; }

  QString CurDir() const { return CurDir_; }
  QString TempDir() const { return CurDir_ + QStringLiteral("TEMP/"); }
  QString ZipTempDir() const { return TempDir() + QStringLiteral("ZIP/"); }
  // The journal of a moving run (see RunDurability.h).
  QString JournalFile() const { return CurDir_ + QStringLiteral("shelvix.journal"); }
  // The book editor's scratch folder, of this user and this program folder alone.
  QString EditorTmpDir() const { return EditorTmpDir_; }
  // The folders the program empties: TEMP/ and the editor's scratch folder.
  QStringList ScratchDirs() const;
  // Empties a scratch folder (removing it too with removeFolder); a failure is logged
  // with the entry that could not be deleted. True when all went.
  bool ClearScratch(const QString& dir, bool removeFolder = false);

 private:
  bool CreateProgramDirectories();
  // Empties a scratch folder unless a folder of the settings lies inside it; logs why not.
  bool ClearScratchFolder(const QString& dir);
  // A folder the walk does not enter: an output folder of the run inside its input.
  bool IsSkippedDir(const QString& dir) const;
  // Start-up and run-start steps whose data arrive with their subsystems.
  void OnStartupSettingsRead();
  void OnGenresFileFound(const QString& file);
  bool OnLanguageTableFound(const QString& file);
  bool LoadNamingScript();
  void UnloadNamingScript();
  bool EvaluateCommandLine(const QStringList& arguments);
  void NameLogFile();
  void LoadGenresFile();
  bool CheckRunDirectories();
  void WriteRunHeader();
  void WriteRunSummary();
  // A long run writes its log as it goes, a stride of lines at a time: the lines do not
  // pile up in memory, and a run that is killed leaves them on disk.
  void SaveLogInStrides();
  // The summary's second line: the books of the run per fate and the archives kept,
  // "Итог: принятых - N, невалидных - N, …, оставленных архивов - N".
  static QString FateCountsLine();
  // The report's summary object: the counts of the summary line and how the run ended.
  QJsonObject ReportSummary() const;
  void PrepareEditor();
  // After the walk: a run whose books could none of them be written fails.
  // The book index of a run with the duplicate check: caught up after a run that did not
  // end cleanly, and marked as in use; the run fails when it cannot be.
  void BeginIndexRun();
  void CheckSomethingWritten();

  TUserInterface& ui_;
  QString CurDir_;
  QString EditorTmpDir_;
  QStringList SkippedDirs_;
  QString CurSettingsFileName_;
  TProgramSettings Program_;
  TRunLog Log_;
  std::unique_ptr<TEditorState> Editor_;
  std::unique_ptr<TDataModule1> DataModule_;
  std::unique_ptr<TBookAnalizer> BA_;
  std::unique_ptr<TPerlNamingScript> NamingScript_;
  QDateTime StartTime_;
  bool IsPacketMode_ = false;
  QString RunFailure_;  // why the current or last run failed; empty when it did not
  bool RunFailedInEngine_ = false;  // the reference database caused RunFailure_
  QString ReportFailure_;
  QString ReportFileOverride_;
  bool LanguageModelsLoaded_ = false;
  bool LogSaveFailed_ = false;  // in this run: the log waits for the save at its end
};

}  // namespace shelvix
