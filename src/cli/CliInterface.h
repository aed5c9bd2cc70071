#pragma once
// The person at a terminal, or nobody: errors and warnings go to standard error,
// information to standard output, questions get the answer that asks nothing and loses
// nothing, Ctrl+C asks the run to stop.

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
  void RepaintProgress() override {}
  void SetBusy(bool) override {}

  // Installs handlers for SIGINT and SIGTERM that request a stop of the running work.
  static void InstallStopSignals();
  // Whether SIGINT or SIGTERM arrived (for work that runs without the core).
  static bool StopSignalled();

 private:
  TShelvixCore** core_;
};

}  // namespace shelvix::cli
