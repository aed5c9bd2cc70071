// The main window's content search, housekeeping commands and the clean close on SIGTERM
// and SIGHUP.

#include "base/RunState.h"
#include "base/Settings.h"
#include "housekeeping/EmptyDirs.h"
#include "mainwindow/LibraryExportDlg.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SearchDlg.h"
#include "run/RunUndo.h"
#include "ui_MainWindow.h"
#include "widgets/ProgramIcon.h"

#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QUrl>
#include <csignal>

namespace shelvix {

namespace {

// The signal handler only writes the signal's number into a pipe; the window reads it
// in its event loop (the one thing a handler may safely do).
int gSignalPipe[2] = {-1, -1};

// Saves and restores errno because write() can change it under the interrupted code. The signal
// number goes into the pipe as one byte. The result is ignored: the write end is non-blocking, so
// if the pipe is full the byte is dropped rather than blocking the handler, and one unread byte is
// enough to wake the reader.
extern "C" void OnCloseSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

// The toolbar button btnGoCond and the menu item miGoCond both lead to the same search handler.
void TForm1::ConnectCommands() {
  connect(ui->btnGoCond, &QAction::triggered, this, &TForm1::btnGoCondClick);
  connect(ui->miGoCond, &QAction::triggered, this, &TForm1::btnGoCondClick);
  connect(ui->miDelEmptyDir, &QAction::triggered, this, &TForm1::miDelEmptyDirClick);
  connect(ui->miUndoRun, &QAction::triggered, this, &TForm1::miUndoRunClick);
  connect(ui->miBookIndex, &QAction::triggered, this, &TForm1::miBookIndexClick);
  connect(ui->miDuplicates, &QAction::triggered, this, &TForm1::miDuplicatesClick);
  connect(ui->miLibraryExport, &QAction::triggered, this, &TForm1::miLibraryExportClick);
  connect(ui->miReadme, &QAction::triggered, this, &TForm1::miReadmeClick);
  connect(ui->miHistory, &QAction::triggered, this, &TForm1::miHistoryClick);
  connect(ui->miInvalidId, &QAction::triggered, this, &TForm1::miInvalidIdClick);
  connect(ui->miISBN, &QAction::triggered, this, &TForm1::miISBNClick);
  // The four text-file items are enabled here and are not among the actions SetCommandStates
  // switches, so they stay usable during a run.
  for (QAction* action : {ui->miReadme, ui->miHistory, ui->miInvalidId, ui->miISBN}) action->setEnabled(true);
  setWindowIcon(ProgramIcon());
}

// While work is in progress, the search, housekeeping and export commands are disabled together so
// none of them can start a second job.
void TForm1::SetCommandStates(bool inProcess) {
  for (QAction* action : {ui->btnGoCond, ui->miGoCond, ui->miDelEmptyDir, ui->miUndoRun, ui->miBookIndex, ui->miDuplicates,
                           ui->miLibraryExport})
    action->setEnabled(!inProcess);
}

void TForm1::btnGoCondClick() {
  // A click during any run or job is ignored silently.
  if (busy_ || RunState.InProcess) return;
  // The run options are copied from the controls first, so the search starts from what the window
  // shows.
  ControlsToSettings();
  TfrmSearchDlg dialog(this);
  dialog.LoadSettings(SearchSettings);
  if (dialog.exec() != QDialog::Accepted) return;
  ShowFirstPage();
  // SearchSettings changes only when the dialog is accepted; cancelling leaves it as it was.
  dialog.SaveSettings(SearchSettings);
  core_.GoCond(SearchSettings);
  // The run options the search borrowed are the window's again.
  ControlsToSettings();
}

void TForm1::miDelEmptyDirClick() {
  if (busy_ || RunState.InProcess) return;
  const QString start = ui->edtDirFrom->text().trimmed();
  QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Удалить пустые папки"), start);
  if (folder.isEmpty()) return;
  // A trailing slash is added, so both the question and DeleteEmptyDirs get a folder path ending
  // in '/'.
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  if (!AskYesNo(QStringLiteral("Удалить пустые папки в") + QLatin1Char('\n') + folder + QStringLiteral(" ?"))) return;

  ShowFirstPage();
  // The stop flag is cleared before InProcess is set, so a stop left over from an earlier job does
  // not end this one at once.
  RunState.StopRequested = false;
  RunState.InProcess = true;
  SetBusy(true);
  SetStatusText(QStringLiteral("Удаление пустых папок в ") + folder);
  ProcessMessages();
  TEmptyDirCleaner cleaner(core_.CurDir());
  cleaner.processMessages = [this] { ProcessMessages(); };
  cleaner.stopRequested = [] { return RunState.StopRequested; };
  // Level 2 is the level the export hook below uses for errors.
  cleaner.onProblem = [this](const QString& text) { core_.Log().WriteLogStr(text, 2); };
  cleaner.DeleteEmptyDirs(folder);
  RunState.InProcess = false;
  SetBusy(false);
  // The job counts as stopped if the cleaner reports it or if the flag was raised after its last
  // check.
  SetStatusText(EmptyDirsResultText(cleaner.Stopped() || RunState.StopRequested, cleaner.DeletedCount()));
}

void TForm1::miLibraryExportClick() {
  if (busy_ || RunState.InProcess) return;
  TLibraryExportDlg dialog(this);
  // The source folder is taken from edtPthToValid only while nothing is remembered; after that the
  // dialog's last value is kept.
  if (libraryExport_.SourceDir.isEmpty()) libraryExport_.SourceDir = ui->edtPthToValid->text().trimmed();
  dialog.SetOptions(libraryExport_);
  if (dialog.exec() != QDialog::Accepted) return;
  // The remembered options are saved before SchemaFile is set, so only the copy passed to the
  // exporter carries the schema path.
  libraryExport_ = dialog.Options();
  TLibraryExportOptions options = libraryExport_;
  options.SchemaFile = core_.CurDir() + QStringLiteral("FictionBook.xsd");

  ShowFirstPage();
  RunState.StopRequested = false;
  RunState.InProcess = true;
  SetBusy(true);
  SetStatusText(QStringLiteral("Экспорт библиотеки в ") + options.LibraryDir);
  // A range of 0 to 0 shows a busy indicator until the first progress hook sets a real maximum.
  QProgressDialog progress(QStringLiteral("Экспорт библиотеки в ") + options.LibraryDir, QStringLiteral("&Остановить"),
                           0, 0, this);
  progress.setWindowTitle(QStringLiteral("Экспорт библиотеки (INPX)"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(0);
  // Without these two calls, reaching the maximum would reset or hide the dialog before the
  // explicit close below.
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.show();
  ProcessMessages();

  TLibraryExport exporter(options);
  QString lastError;
  // lastError keeps only the latest error line; it becomes the message for NotStarted and Failed,
  // and stays empty if no error line came.
  exporter.SetLineHook([this, &lastError](TMessageKind kind, const QString& line) {
    // Log levels map Error to 2, Warning to 1 and anything else to 0.
    core_.Log().WriteLogStr(line, kind == TMessageKind::Error ? 2 : kind == TMessageKind::Warning ? 1 : 0);
    if (kind == TMessageKind::Error) lastError = line;
  });
  exporter.SetProgressHook([this, &progress](int done, int total) {
    progress.setMaximum(total);
    progress.setValue(done);
    progress.setLabelText(QStringLiteral("Экспорт библиотеки: %1 из %2 файлов").arg(done).arg(total));
    ProcessMessages();
  });
  // The export stops on either the dialog's stop button or RunState.StopRequested, which
  // CloseOnSignal can cause through the core.
  exporter.SetStopRequest([&progress] { return progress.wasCanceled() || RunState.StopRequested; });
  const TLibraryExportOutcome outcome = exporter.Run();
  progress.close();
  RunState.InProcess = false;
  SetBusy(false);

  const TLibraryExportCounts& n = exporter.Counts();
  switch (outcome) {
    case TLibraryExportOutcome::Done:
      SetStatusText(QStringLiteral("Экспорт библиотеки закончен"));
      // Any skipped book turns the summary into a warning. For example, Present 120, Added 5,
      // Deleted 2, Skipped 1 gives a warning that shows all four counts.
      ShowMessage(n.Skipped > 0 ? TMessageKind::Warning : TMessageKind::Information,
                  QStringLiteral("Библиотека выгружена в %1\nКниг в каталоге - %2, новых - %3, отмечено удалёнными - "
                                 "%4, пропущено - %5 (см. журнал)")
                      .arg(exporter.CatalogueFile())
                      .arg(n.Present)
                      .arg(n.Added)
                      .arg(n.Deleted)
                      .arg(n.Skipped));
      break;
    case TLibraryExportOutcome::Stopped:
      SetStatusText(QStringLiteral("Экспорт библиотеки остановлен"));
      ShowMessage(TMessageKind::Warning,
                  QStringLiteral("Экспорт библиотеки остановлен; прежний каталог остался как был"));
      break;
    case TLibraryExportOutcome::NotStarted:
    case TLibraryExportOutcome::Failed:
      SetStatusText(QStringLiteral("Экспорт библиотеки не удался"));
      ShowMessage(TMessageKind::Error, lastError);
      break;
  }
}

void TForm1::miUndoRunClick() {
  if (busy_ || RunState.InProcess) return;
  const QStringList runs = UndoableRuns(core_.UndoRoot());
  if (runs.isEmpty()) {
    ShowMessage(TMessageKind::Information, QStringLiteral("Нет обработки, которую можно отменить"));
    return;
  }
  // The question names the list's last entry; which run is taken back is left to core_.UndoRun.
  if (!AskYesNo(QStringLiteral("Отменить обработку ") + UndoRunTitle(runs.last()) +
                QStringLiteral("?\nЗаписанные ею файлы будут удалены, входные файлы возвращены на места. "
                               "Изменения справочника не отменяются.")))
    return;
  ShowFirstPage();
  core_.UndoRun();
}

void TForm1::OpenProgramFile(const QString& name) {
  const QString path = core_.CurDir() + name;
  // A missing file is reported separately from a file that the desktop cannot open.
  if (!QFileInfo(path).isFile()) {
    ShowMessage(TMessageKind::Error, QStringLiteral("Не могу найти файл ") + path);
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    ShowMessage(TMessageKind::Error, QStringLiteral("Не могу открыть файл ") + path);
}

void TForm1::miReadmeClick() { OpenProgramFile(QStringLiteral("readme.txt")); }
void TForm1::miHistoryClick() { OpenProgramFile(QStringLiteral("history.txt")); }
void TForm1::miInvalidIdClick() { OpenProgramFile(QStringLiteral("invalidid.txt")); }
void TForm1::miISBNClick() { OpenProgramFile(QStringLiteral("validisbn.txt")); }

void TForm1::InstallCloseSignals() {
  // The pipe and its notifier are made only once; later calls just reinstall the handlers.
  if (gSignalPipe[0] < 0) {
    // O_NONBLOCK keeps the handler's write from blocking and ends the read loop when the pipe is
    // empty. If pipe2 fails, no handler is installed and the signals keep their earlier behaviour.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
      char bytes[16];
      // All pending bytes are drained, so several signals that arrive together lead to a single
      // CloseOnSignal.
      while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
      }
      CloseOnSignal();
    });
  }
  // After the database library set up its own: ours are the ones that count.
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void TForm1::CloseOnSignal() {
  // During a run or job, the close is deferred: the flag is set and the core is asked to stop.
  if (busy_ || RunState.InProcess) {
    // closeEvent would ask; a session that ends does not wait for an answer.
    closeAfterRun_ = true;
    core_.RequestStop();
    return;
  }
  // close() goes through closeEvent like a user's close, so settings and the log are written
  // there.
  close();
}

}  // namespace shelvix
