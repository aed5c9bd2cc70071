#pragma once
// The bridge to the naming script's Perl interpreter. The interpreter lives in the host
// process "shelvix-perl" beside the program, started once per run and spoken to over a
// pipe: whatever a script does (exit, die, exec, fork, endless loops, signal handlers,
// megabytes of output), the program goes on. A script that runs longer than the time
// limit is stopped; the next evaluation needs a new PerlRun.

#include <QByteArray>
#include <QString>
#include <memory>

class QProcess;

namespace shelvix {

class TPerlBridge {
 public:
  // hostProgram: the path of shelvix-perl.
  explicit TPerlBridge(QString hostProgram);
  ~TPerlBridge();
  TPerlBridge(const TPerlBridge&) = delete;
  TPerlBridge& operator=(const TPerlBridge&) = delete;

  // Whether the interpreter can be had at all: the host program is there and runs.
  bool PerlLibLoad() const;
  // Starts an interpreter (ending one that runs); false when it cannot be started.
  bool PerlRun();
  bool Running() const;
  // Evaluates the code in the running interpreter; PerlLastError tells how it went.
  void PerlEvalCode(const QString& code);
  // The error of the last evaluation; empty when it succeeded.
  QString PerlLastError() const { return lastError_; }
  // The value of the package variable $name after the last evaluation; empty when it is
  // not set or no interpreter runs.
  QString PerlEvalVar(const QString& name);
  // Ends the interpreter.
  void PerlStop();

  // Longest time one evaluation may take, in milliseconds.
  void SetTimeLimit(int milliseconds) { timeLimitMs_ = milliseconds; }
  int TimeLimit() const { return timeLimitMs_; }

 private:
  // One request and its reply; false (the host ended, the reply is malformed or late)
  // ends the host and leaves the reason in failure_.
  bool Exchange(char command, const QByteArray& payload, QByteArray& reply);
  void Kill();

  QString hostProgram_;
  std::unique_ptr<QProcess> host_;
  QString lastError_;
  QString failure_;
  int timeLimitMs_ = 10000;
};

}  // namespace shelvix
