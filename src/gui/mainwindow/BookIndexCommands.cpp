// The main window's commands over the book index: filling it from a folder ("Индекс
// книг…") and the duplicates it knows of ("Дубликаты…").

#include "base/RunState.h"
#include "base/Settings.h"
#include "bookindex/BookIndex.h"
#include "bookindex/CollectionIndexer.h"
#include "db/DatabaseError.h"
#include "mainwindow/DuplicatesDlg.h"
#include "mainwindow/MainWindow.h"
#include "refdb/DataModule.h"
#include "ui_MainWindow.h"

#include <QFileDialog>

namespace shelvix {

namespace {

const QString kIndexTitle = QStringLiteral("Индекс книг");

}  // namespace

void TForm1::miBookIndexClick() {
  if (busy_ || RunState.InProcess || !DatabaseReady()) return;
  // The collection is usually where the runs put their books.
  const QString start = indexFolder_.isEmpty() ? ui->edtPthToValid->text().trimmed() : indexFolder_;
  QString folder =
      QFileDialog::getExistingDirectory(this, kIndexTitle + QStringLiteral(": папка с книгами"), start);
  if (folder.isEmpty()) return;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  indexFolder_ = folder;

  RunState.StopRequested = false;
  RunState.InProcess = true;
  SetBusy(true);
  core_.Log().WriteLogStr(kIndexTitle + QStringLiteral(": ") + folder);
  SetStatusText(kIndexTitle + QStringLiteral(": ") + folder);
  ProcessMessages();
  TIndexSummary summary;
  QString failure;
  try {
    TBookIndex index(core_.DataModule().pFIBDatabase1);
    TCollectionIndexer indexer(index, core_.TempDir());
    indexer.SetProgress([this, &indexer](const QString&, int files) {
      SetStatusText(kIndexTitle + QStringLiteral(": просмотрено файлов: %1").arg(files));
      ProcessMessages();
      if (RunState.StopRequested) indexer.RequestStop();
    });
    // Books that cannot be read are errors of the log, named with their path.
    indexer.SetProblem([this](const QString& line) { core_.Log().WriteLogStr(line, 2); });
    summary = indexer.Index(folder);
  } catch (const TDatabaseError& e) {
    failure = QStringLiteral("Не удалось записать индекс книг папки ") + folder +
              QStringLiteral(" в базу данных справочников.\n\nСообщение Firebird: ") + e.EngineText();
  } catch (const std::exception& e) {
    failure = QStringLiteral("Не удалось построить индекс книг папки ") + folder + QStringLiteral(": ") +
              QString::fromUtf8(e.what());
  }
  const bool stopped = RunState.StopRequested;
  RunState.InProcess = false;
  SetBusy(false);

  if (!failure.isEmpty()) {
    core_.Log().WriteLogStr(failure, 2);
    SetStatusText(kIndexTitle + QStringLiteral(": не записан"));
    ShowMessage(TMessageKind::Error, failure);
    return;
  }
  // A stopped walk keeps what it had read; the books it did not reach stay as they were.
  const QString result = (stopped ? kIndexTitle + QStringLiteral(" прерван. ") : QString()) + IndexSummaryText(summary);
  core_.Log().WriteLogStr(result);
  SetStatusText(result);
}

void TForm1::miDuplicatesClick() {
  if (busy_ || RunState.InProcess || !DatabaseReady()) return;
  // The reader as the settings page shows it now.
  ControlsToSettings();
  TfrmDuplicatesDlg dialog(core_.DataModule().pFIBDatabase1, ProgramIniFile(), this);
  dialog.SetReader(core_.Program().TextRead, core_.Program().ParamRead);
  dialog.SetFolder(indexFolder_);
  dialog.ShowDlg();
}

}  // namespace shelvix
