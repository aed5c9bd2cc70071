#pragma once
// The bridge to the naming script's Perl interpreter. The interpreter lives in the host
// process "shelvix-perl" beside the program, started once per run and spoken to over a
// pipe: whatever a script does (exit, die, exec, fork, endless loops, signal handlers,
// megabytes of output), the program goes on. The host closes itself in before any
// script runs (src/perlhost/HostBox.h): no processes, no programs, no file changes, an
// address space and a processor time limit. It runs in a process group of its own, and
// the group is killed whenever the host goes. A script that runs longer than the time
// limit is stopped; the next evaluation needs a new PerlRun.

#include <QByteArray>
#include <QString>
#include <memory>

class QDeadlineTimer;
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
  // Starts an interpreter (ending one that runs); false when it cannot be started, with
  // the reason in PerlLastError.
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

  // Longest time one evaluation may take, in milliseconds; the same, in whole seconds
  // rounded up, is its processor time limit.
  void SetTimeLimit(int milliseconds) { timeLimitMs_ = milliseconds; }
  int TimeLimit() const { return timeLimitMs_; }
  // Processor time, in seconds, one interpreter may use in its whole life: the kernel
  // ends it there even if it hides from the per-evaluation limit. Takes effect with the
  // next PerlRun.
  void SetCpuBudget(int seconds) { cpuBudgetS_ = seconds; }
  // Whether the running interpreter has still a whole evaluation's processor time left
  // of its budget; a caller renews one that has not with PerlRun.
  bool CpuBudgetLeft() const;
  // Address space of the interpreter.
  static constexpr qint64 kMemoryLimit = 512ll << 20;

 private:
  // One request and its reply; false (the host ended, the reply is malformed or late)
  // ends the host and leaves the reason in failure_.
  bool Exchange(char command, const QByteArray& payload, QByteArray& reply);
  // Reads one reply before the deadline; false (with failure_) ends the host.
  bool ReadReply(const QDeadlineTimer& deadline, QByteArray& reply);
  // The host's processor time limit: what it has used and one evaluation's limit.
  void ArmCpuLimit();
  int CpuLimitSeconds() const { return (timeLimitMs_ + 999) / 1000; }
  // Why the host ended, for the message of a failed evaluation.
  QString EndReason(bool timedOut) const;
  // Kills the host's process group, then the host.
  void Kill();
  void KillGroup();

  QString hostProgram_;
  std::unique_ptr<QProcess> host_;
  QString lastError_;
  QString failure_;
  int timeLimitMs_ = 10000;
  int cpuBudgetS_ = 1000;
  qint64 hostPid_ = 0;  // also its process group
};

}  // namespace shelvix
