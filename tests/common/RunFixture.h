#pragma once
// A whole run of the program's core in one process: a program folder that can start,
// an input tree and the run folders in a temporary folder, and the run's log, codes and
// files afterwards. Rows of data-driven run tests share the columns and the checks.

#include "InputTree.h"
#include "ScriptedInterface.h"
#include "run/ShelvixCore.h"

#include <QMap>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace shelvix::test {

// Makes dir a program folder that runs books: the schema, the genre list and the
// database scripts of the built program (the database is created at the first start).
void PrepareRunProgramFolder(const QString& dir);

// Writes a settings profile for a run below root: the run folders (see TRunFixture),
// LangDetectMode 0, then the "KEY=VALUE" lines of settings, one per line.
void WriteRunProfile(const QString& profile, const QString& root, const QString& settings);

// A program folder made once and shared by the runs of a test program.
class TSharedProgramFolder {
 public:
  TSharedProgramFolder();
  QString Path() const { return path_; }

 private:
  QTemporaryDir dir_;
  QString path_;
};

// The person at the program: records the code each walked file left behind, and may
// show the book editor.
class TRunInterface : public TScriptedInterface {
 public:
  QMap<QString, int> codes;  // walked file → LastErrorCode after it
  bool editor = false;
  std::function<int(TEditorState&)> dialog;  // the editor's answer, as the number of a TCorrectResult

  void SetStatusText(const QString& text) override;
  void RepaintProgress() override;
  bool CanShowEditor() const override { return editor; }
  TCorrectResult ShowCorrectDialog(TEditorState& state) override {
    return dialog ? static_cast<TCorrectResult>(dialog(state)) : TCorrectResult::MoveToSuspicious;
  }

 private:
  QString current_;
  int seenDone_ = 0;
};

// Run folders: in/, out/, invalid/, warn/, trash/, backup/, other/ below Root().
class TRunFixture {
 public:
  explicit TRunFixture(const QString& programDir);
  ~TRunFixture();

  QString Root() const { return root_; }
  // "@R@" becomes the root folder (without its trailing "/"), "@T@" the scratch folder.
  QString Expand(QString text) const;
  // Each item "relative path=description" (see InputTree.h).
  void AddInputs(const QStringList& inputs);

  // Writes a settings profile (the run folders and "KEY=VALUE" lines, one per line, after
  // Expand), starts the core with it and runs once. True when the run went through
  // (also when it failed on the way: see Start()).
  bool Run(const QString& settings);
  // How the last run ended.
  TRunStart Start() const { return start_; }

  TRunInterface& UI() { return ui_; }
  TShelvixCore& Core() { return *core_; }
  // The log lines between the run header and the summary. Of a validation error only its
  // first line (": ошибка валидации ") and its position line ("Строка …") are kept.
  QStringList BookLines() const;
  // Files below the root but the profile, looked into archives.
  QMap<QString, QByteArray> Files() const;

  // What differs between the book lines and the expected ones (CompareLines, after
  // Expand), with the whole log; empty when they agree.
  QString LogMismatch(const QStringList& expected) const;
  // What differs between the files and the expected ones ("path", "path=description"
  // for the same bytes, "prefix*" for one or more files whose path starts so; after
  // Expand); empty when they agree.
  QString FilesMismatch(const QStringList& expected) const;

 private:
  QTemporaryDir dir_;
  QString root_;
  QString program_;
  TRunInterface ui_;
  std::unique_ptr<TShelvixCore> core_;
  TRunStart start_ = TRunStart::NotStarted;
};

// Log lines compared without regard to order: an expected line ending in "*" matches
// every line that starts with the text before it. Returns what is missing and what is
// left over, or an empty text when both sides agree.
QString CompareLines(const QStringList& expected, const QStringList& actual);

// The columns of a data-driven run:
//   inputs     QStringList  "relative path=description"
//   settings   QString      "KEY=VALUE" lines
//   files      QStringList  every file afterwards (see TRunFixture::FilesMismatch)
//   log        QStringList  the book lines of the log, any order ("*" as in CompareLines)
//   codes      QStringList  "walked file=code"
//   processed  int          ProcessedCount
void AddRunColumns();
// Runs the current row and checks every column; also that every walked file was counted.
void VerifyRunRow(const QString& programDir);

}  // namespace shelvix::test
