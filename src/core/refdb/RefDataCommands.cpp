/*
 * Wraps each reference import and export in a frame that clears the stop flag, sets InProcess and
 * the busy state and names the work in the status line, then lifts InProcess and the busy state
 * when the frame's scope ends, also when an exception leaves it. The final status text is set only
 * after the frame is gone, so it replaces the working text and tells how the run ended.
 */
#include "refdb/RefDataCommands.h"

#include "base/RunState.h"
#include "base/UserInterface.h"
#include "refdb/DataModule.h"

namespace shelvix {

namespace {

// InProcess and the busy state for the time of one command, restored also when it fails.
class TBusyFrame {
 public:
  TBusyFrame(TDataModule1& dm, TUserInterface& ui, const QString& status) : ui_(ui) {
    // Cleared before the work starts, so a stop requested during an earlier run does not end this
    // one at once.
    dm.stopping = false;
    RunState.InProcess = true;
    ui_.SetBusy(true);
    ui_.SetStatusText(status);
  }
  ~TBusyFrame() {
    RunState.InProcess = false;
    ui_.SetBusy(false);
  }
  TBusyFrame(const TBusyFrame&) = delete;
  TBusyFrame& operator=(const TBusyFrame&) = delete;

 private:
  TUserInterface& ui_;
};

template <class F>
bool FramedImport(TDataModule1& dm, TUserInterface& ui, F&& import) {
  bool ok = false;
  {
    TBusyFrame frame(dm, ui, QStringLiteral("Импорт справочников"));
    ok = import();
  }
  // Read after the frame has closed, so the flag is still the one the import left; a plain finish
  // clears the status line.
  ui.SetStatusText(dm.stopping ? QStringLiteral("Импорт прерван") : QString());
  return ok;
}

}  // namespace

bool RunRefImport(TDataModule1& dm, TUserInterface& ui, const QString& file, int tables, int overMode) {
  return FramedImport(dm, ui, [&] { return dm.ImportData(file, tables, overMode); });
}

void RunImportOnStart(TDataModule1& dm, TUserInterface& ui) {
  FramedImport(dm, ui, [&] {
    dm.ImportOnStart();
    return true;
  });
}

bool RunRefExport(TDataModule1& dm, TUserInterface& ui, const QString& file, int tables) {
  bool ok = false;
  {
    TBusyFrame frame(dm, ui, QStringLiteral("Экспорт справочников"));
    ok = dm.ExportData(file, tables);
  }
  ui.SetStatusText(ok ? QStringLiteral("Экспорт завершен") : QStringLiteral("Экспорт прерван"));
  return ok;
}

}  // namespace shelvix
