#pragma once
// The main window: toolbar, menus, the four option pages with the run log, and the status
// bar with its progress panel. The work itself is done by TShelvixCore; the window shows
// the options, copies them back, and answers the core's questions with real dialogs.

#include "base/EventPacer.h"
#include "base/UserInterface.h"
#include "library/LibraryExport.h"
#include "run/ShelvixCore.h"
#include "widgets/WindowPlacement.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;

namespace Ui {
class TForm1;
}

namespace shelvix {

class TForm2;
class TProgressPanel;

class TForm1 : public QMainWindow, public TUserInterface {
  Q_OBJECT

 public:
  explicit TForm1(const QString& programDir, QWidget* parent = nullptr);
  ~TForm1() override;

  // Start-up, once, after the window was shown: core start-up, the options into the
  // controls, and in packet mode one run followed by closing the window.
  void Start(const QStringList& arguments);
  // The program's exit status (base/ExitCodes.h): start-up failed, a packet run that did
  // not start or failed, settings or log not written at close; 0 otherwise.
  int ExitCode() const { return exitCode_; }

  // MySettings and the program values of the core into the controls, then the enabled
  // states; and back.
  void SettingsToControls();
  void ControlsToSettings();

  TShelvixCore& Core() { return core_; }

  // TUserInterface
  void ShowMessage(TMessageKind kind, const QString& text) override;
  bool AskYesNo(const QString& text) override;
  void ShowSettingsError(TMainTab tab, const QString& controlName, const QString& message) override;
  void ProcessMessages() override;
  void SetStatusText(const QString& text) override;
  void RepaintProgress() override;
  void SetBusy(bool busy) override;
  void SettingsChangedByProgram() override;
  // The book editor: shown unless the program runs in packet mode, where nobody is asked.
  bool CanShowEditor() const override;
  TCorrectResult ShowCorrectDialog(TEditorState& state) override;
  // The book editor window, made at its first use; null before.
  TForm2* EditorWindow() const { return form2_; }

 public slots:
  void btnSetOpenClick();
  void btnSetSaveAsClick();
  void btnGoClick();
  // The same run as a preview: fates and target paths in the log, nothing changed.
  void btnPreviewClick();
  void btnStopClick();
  void miAboutClick();
  // Reference data: import and export through their dialogs, the statistics window.
  void miImportClick();
  void miExportClick();
  void miStatsClick();
  // The start-up import of "startimport.xml", framed like an import; for the window's
  // first activation, when the database is connected.
  void ImportOnStart();
  void ImportOnFirstActivation();
  // Content search (btnGoCond, miGoCond, F8) through the search dialog.
  void btnGoCondClick();
  // Deleting empty folders below a chosen folder.
  void miDelEmptyDirClick();
  // "Экспорт библиотеки (INPX)…": the export dialog, then the export with its progress.
  void miLibraryExportClick();
  // "Отменить последнюю обработку": after a question, the last kept run is taken back.
  void miUndoRunClick();
  // "Индекс книг…": a chosen folder into the book index, with the file count in the
  // status bar, stoppable, problems into the log, the summary at the end.
  void miBookIndexClick();
  // "Дубликаты…": the duplicates dialog over the book index.
  void miDuplicatesClick();
  // The program's text files, opened with the desktop's program for them.
  void miReadmeClick();
  void miHistoryClick();
  void miInvalidIdClick();
  void miISBNClick();
  // SIGTERM or SIGHUP: the work in progress stops after its book, then the window
  // closes as at a normal close (settings and log written).
  void CloseOnSignal();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The first activation after start-up runs the start-up import of reference data.
  void changeEvent(QEvent* event) override;

 private slots:
  // Option dependencies: enabled states follow the boxes they depend on.
  void cbxOutputRenameClick();
  void cbxWorkValidClick();
  void cbxInputDelClick();
  void cbxWorkAutorNameClick();
  void cbxWorkEmptyIdClick();
  void cbxBackupClick();
  void cbxWorkSeriesNameClick();
  void cbxADChangeClick();
  void rgLangDetectClick();
  void cbxDoSuspiciousCoverClick();
  void cbxProcessFilesForLangsClick();
  void cbxRestrictFb2FileNameClick();
  void cbxDoShowCoverInfoClick();
  void cbxDuplicatesClick();
  // A document author nickname is never left blank.
  void edtDA_NicknameChange();
  // Option couplings: user clicks tick or untick related boxes.
  void cbxDoCheckTrimClick();
  void cbxRemoveQuotationClick();

 private:
  // A run or a preview with the settings as the window shows them.
  void StartRun(TRunKind kind);
  void ConnectHandlers();
  // The commands of the search and housekeeping items (MainWindowCommands.cpp).
  void ConnectCommands();
  void SetCommandStates(bool inProcess);
  // Our handlers for SIGTERM and SIGHUP, installed after the database library's own.
  void InstallCloseSignals();
  void OpenProgramFile(const QString& name);
  // The reference database is connected, or connecting it now works (the data module
  // shows why not).
  bool DatabaseReady();
  // Shelvix.ini of the program folder: the window's and the dialogs' places.
  QString ProgramIniFile() const;
  void RunEnabledStateHandlers();
  void SetButtonState();
  // Window colour for enabled edits, button face for disabled ones.
  void SetEditEnabled(QLineEdit* edit, bool enabled);
  void ShowFirstPage();
  // The size, position and page the window had when it last closed, kept in Shelvix.ini.
  void RestorePlacement();
  void SavePlacement();
  // Before a run the status bar says whether the books will be moved or copied.
  void ShowTransferMode();
  // The "..." button beside a directory or program path edit.
  void BrowseClick(QToolButton* button);

  std::unique_ptr<Ui::TForm1> ui;
  TProgressPanel* progressPanel_ = nullptr;
  QLabel* statusText_ = nullptr;
  TShelvixCore core_;
  bool started_ = false;
  bool instart = true;  // the start-up import is still due
  bool busy_ = false;
  TEventPacer events_;
  bool closed_ = false;
  bool closeAfterRun_ = false;  // closing was asked for during a run: close when it ends
  int exitCode_ = 0;
  TRunStart lastRun_ = TRunStart::Completed;  // how the last run started and ended
  TWindowPlacement placement_;
  TForm2* form2_ = nullptr;  // owned as a child of the window
  QString indexFolder_;      // the folder indexed last in this session
  QMetaObject::Connection followFocus_;  // option pages scroll to the focused control
  TLibraryExportOptions libraryExport_;  // what the export dialog showed last
};

}  // namespace shelvix
