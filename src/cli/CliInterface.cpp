/*
 * Implements the terminal side of the user interface. Messages go to stdout or stderr through the
 * progress line, and every question is answered no. A SIGINT or SIGTERM sets a flag that
 * ProcessMessages turns into a stop request once a core exists.
 */
#include "CliInterface.h"

#include "base/RunState.h"
#include "run/ShelvixCore.h"

#include <cstdio>

namespace shelvix::cli {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gLastSignal = 0;
extern "C" void OnStopSignal(int signo) {
  gStopSignal = 1;
  gLastSignal = signo;
}

}  // namespace

void TCliInterface::ShowMessage(TMessageKind kind, const QString& text) {
  PrintLine(kind == TMessageKind::Information ? stdout : stderr, text);
}

bool TCliInterface::AskYesNo(const QString& text) {
  PrintLine(stderr, text + QStringLiteral(" -> Нет"));
  return false;
}

void TCliInterface::ShowSettingsError(TMainTab, const QString&, const QString& message) { PrintLine(stderr, message); }

void TCliInterface::ProcessMessages() {
  events_.Pump();
  // core_ points at a pointer that stays null until the core is built. A signal that arrives
  // earlier stays pending here, and StopSignalled still reports it.
  if (gStopSignal && *core_) {
    gStopSignal = 0;
    (*core_)->RequestStop();
  }
}

bool TCliInterface::StopSignalled() { return gStopSignal != 0; }

int TCliInterface::LastStopSignal() { return gLastSignal; }

void TCliInterface::RepaintProgress() { progress_.Show(RunState.DoneFiles, RunState.TotalFiles); }

void TCliInterface::InstallStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

}  // namespace shelvix::cli
