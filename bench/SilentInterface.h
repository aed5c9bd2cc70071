#pragma once
// The person of the benchmarks: answers nothing and shows nothing but messages on
// standard error, so a benchmark never waits for anyone.

#include "base/UserInterface.h"

#include <QString>
#include <cstdio>

namespace shelvix {

class TSilentInterface : public TUserInterface {
 public:
  void ShowMessage(TMessageKind, const QString& text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
  bool AskYesNo(const QString&) override { return false; }
  void ShowSettingsError(TMainTab, const QString&, const QString&) override {}
  void ProcessMessages() override {}
  void SetStatusText(const QString&) override {}
  void RepaintProgress() override {}
  void SetBusy(bool) override {}
};

}  // namespace shelvix
