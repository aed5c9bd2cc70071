#include "CliInterface.h"

#include "run/ShelvixCore.h"

#include <QCoreApplication>
#include <cstdio>

namespace shelvix::cli {

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
extern "C" void OnStopSignal(int) { gStopSignal = 1; }

void Print(std::FILE* stream, const QString& text) {
  std::fputs(text.toUtf8().constData(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

void PrintError(const QString& text) { Print(stderr, text); }
}  // namespace

void TCliInterface::ShowMessage(TMessageKind kind, const QString& text) {
  Print(kind == TMessageKind::Information ? stdout : stderr, text);
}

bool TCliInterface::AskYesNo(const QString& text) {
  PrintError(text + QStringLiteral(" -> Нет"));
  return false;
}

void TCliInterface::ShowSettingsError(TMainTab, const QString&, const QString& message) { PrintError(message); }

void TCliInterface::ProcessMessages() {
  QCoreApplication::processEvents();
  if (gStopSignal && *core_) {
    gStopSignal = 0;
    (*core_)->RequestStop();
  }
}

bool TCliInterface::StopSignalled() { return gStopSignal != 0; }

void TCliInterface::InstallStopSignals() {
  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);
}

}  // namespace shelvix::cli
