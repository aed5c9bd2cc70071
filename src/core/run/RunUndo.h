#pragma once
// Taking a run back. While a run goes, TUndoRecord writes down what it changes in the
// folders: the outputs it writes, the inputs it moves into outputs, the folders it makes,
// and the inputs it would delete, which it moves into a keep folder of the run instead
// (a rename on the input's file system, no copying). UndoRun reads such a record and
// puts everything back that is still as the run left it. Each line is written before
// the step it names, so a killed run's record is complete too.
//
// The runs live in <program folder>/UNDO/<yyyyMMdd_hhmmss>/: the record "undo.txt" and,
// when the input lies on the program folder's file system, the kept inputs in "kept/";
// otherwise the kept inputs go to "<input folder>/.shelvix-kept/<run>/".

#include "base/RunLog.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace shelvix {

// The folder below the input folder that holds kept inputs when the program folder lies
// on another file system; the walk of a run never enters it.
inline constexpr const char* kKeptInInputFolder = ".shelvix-kept";

class TUndoRecord {
 public:
  // Starts the record of a new run below undoRoot (<program folder>/UNDO/), keeping
  // deleted inputs of inputDir on inputDir's file system. False with *error in Russian.
  bool Start(const QString& undoRoot, const QString& inputDir, QString* error);
  bool Active() const { return file_.isOpen(); }
  QString RunDir() const { return runDir_; }
  QString KeepDir() const { return keepDir_; }

  // A complete output of the run at path.
  void Output(const QString& path);
  // An input renamed into its output.
  void MovedInput(const QString& input, const QString& output);
  // A folder the run made (the deepest last).
  void Folder(const QString& dir);
  // Moves an input the run is done with into the keep folder instead of deleting it.
  // False with *why when it cannot be moved there (another file system below the input
  // folder): the caller deletes it as before.
  bool Keep(const QString& input, QString* why);

  int KeptFiles() const { return keptFiles_; }
  qint64 KeptBytes() const { return keptBytes_; }

 private:
  void Write(const QStringList& fields);

  QString runDir_;
  QString keepDir_;
  QFile file_;
  int keptFiles_ = 0;
  qint64 keptBytes_ = 0;
};

// An input a run is done with: kept by undo when there is one (and it can be kept there),
// deleted otherwise. When it could not be kept, *note says why in Russian.
bool KeepOrDeleteInput(TUndoRecord* undo, const QString& path, QString* note);

// A kept run as the person is told of it: "от <date and time it started>" (the folder's
// name when it is not a time).
QString UndoRunTitle(const QString& name);

// The runs that can be taken back, oldest first (folder names below undoRoot).
QStringList UndoableRuns(const QString& undoRoot);

// Removes the kept runs beyond the newest `keep` (their kept inputs are deleted for good)
// and the keep folders they had below the input folder.
void PruneUndoableRuns(const QString& undoRoot, int keep);

struct TUndoResult {
  int Restored = 0;  // inputs put back
  int Removed = 0;   // outputs removed
  int Left = 0;      // outputs changed since the run, or places taken: left and logged
  bool Complete() const { return Left == 0; }
};

// Takes the run recorded in runDir back and logs every step; the run's folder goes when
// everything was put back, otherwise it stays with what could not be. Runs are taken
// back newest first: a later run may have kept inputs an earlier one left.
TUndoResult UndoRun(const QString& runDir, TRunLog& log);

}  // namespace shelvix
