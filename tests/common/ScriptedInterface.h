#pragma once
// A person replaced by a script: records what the core shows and answers as told.

#include "base/UserInterface.h"

#include <QStringList>
#include <functional>

namespace shelvix::test {

class TScriptedInterface : public TUserInterface {
 public:
  QStringList messages;              // every message box text
  QList<TMessageKind> messageKinds;  // the kind of each, in the same order
  QStringList questions;  // every yes/no question
  bool answerYes = false;
  struct TSettingsError {
    TMainTab tab;
    QString control;
    QString message;
  };
  QList<TSettingsError> settingsErrors;
  int processMessagesCalls = 0;
  std::function<void(int call)> onProcessMessages;  // e.g. press the stop button
  QStringList statusTexts;
  int busyChanges = 0;

  void ShowMessage(TMessageKind kind, const QString& text) override {
    messages << text;
    messageKinds << kind;
  }
  bool AskYesNo(const QString& text) override {
    questions << text;
    return answerYes;
  }
  void ShowSettingsError(TMainTab tab, const QString& control, const QString& message) override {
    settingsErrors.append({tab, control, message});
  }
  void ProcessMessages() override {
    ++processMessagesCalls;
    if (onProcessMessages) onProcessMessages(processMessagesCalls);
  }
  void SetStatusText(const QString& text) override { statusTexts << text; }
  void RepaintProgress() override {}
  void SetBusy(bool) override { ++busyChanges; }
};

}  // namespace shelvix::test
