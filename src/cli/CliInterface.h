#pragma once
// The person at a terminal, or nobody: errors and warnings go to standard error,
// information to standard output, questions get the answer that asks nothing and loses
// nothing, Ctrl+C asks the run to stop.

#include "TerminalProgress.h"
#include "base/EventPacer.h"
#include "base/UserInterface.h"

#include <csignal>

namespace shelvix {
class TShelvixCore;
}

namespace shelvix::cli {

class TCliInterface : public TUserInterface {
 public:
  explicit TCliInterface(TShelvixCore** core) : core_(core) {}

  void ShowMessage(TMessageKind kind, const QString& text) override;
  bool AskYesNo(const QString& text) override;
  void ShowSettingsError(TMainTab tab, const QString& controlName, const QString& message) override;
  void ProcessMessages() override;
  void SetStatusText(const QString&) override {}
  void RepaintProgress() override;
  void SetBusy(bool) override {}

  // A log line on stdout or stderr, kept apart from the progress line.
  void PrintLine(std::FILE* stream, const QString& line) { progress_.PrintLine(stream, line); }
  // Ends the progress line of a run.
  void FinishProgress() { progress_.Finish(); }

  // Installs handlers for SIGINT and SIGTERM that request a stop of the running work.
  static void InstallStopSignals();
  // Whether SIGINT or SIGTERM arrived (for work that runs without the core).
  static bool StopSignalled();
  // The last of those signals that arrived; 0 when none did.
  static int LastStopSignal();

 private:
  TShelvixCore** core_;
  TTerminalProgress progress_;
  TEventPacer events_;
};

}  // namespace shelvix::cli
