/*
 * Runs the Perl host as a child QProcess and talks to it over the host's standard input and output
 * with length-prefixed messages. Request frames a command. Exchange raises the processor limit,
 * writes the request and hands one deadline to ReadReply, which takes the answer apart or ends the
 * host. PerlRun starts the host in its own session and waits for one startup reply. Kill and
 * PerlStop end the host and then its process group through hostPid_. failure_ holds why an
 * exchange failed, lastError_ what callers see, and EndReason turns the host's exit into that
 * text.
 */
#include "naming/PerlBridge.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <ctime>

namespace shelvix {

namespace {

// The host's values (src/perlhost/HostProtocol.h).
constexpr quint32 kMaxReply = 64u << 20;
constexpr int kExitOutOfMemory = 86;

// A request is one command byte, the payload length as four bytes lowest first, then the payload.
// For example, 'E' with "abc" gives 'E', 03 00 00 00, "abc", eight bytes in all.
QByteArray Request(char command, const QByteArray& payload) {
  const auto size = static_cast<quint32>(payload.size());
  QByteArray message;
  message.reserve(payload.size() + 5);
  message.append(command);
  for (int shift = 0; shift < 32; shift += 8) message.append(static_cast<char>((size >> shift) & 0xFF));
  message.append(payload);
  return message;
}

// Whole seconds of processor time the process has used, rounded up; -1 when unknown.
long long CpuSecondsOf(qint64 pid) {
  clockid_t clock{};
  timespec used{};
  if (clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 || clock_gettime(clock, &used) != 0) return -1;
  // One is added to the whole seconds, so 40.2 s used gives 41.
  return static_cast<long long>(used.tv_sec) + 1;
}

}  // namespace

TPerlBridge::TPerlBridge(QString hostProgram) : hostProgram_(std::move(hostProgram)) {}

TPerlBridge::~TPerlBridge() { PerlStop(); }

bool TPerlBridge::PerlLibLoad() const {
  const QFileInfo info(hostProgram_);
  // Only the file is checked here; whether the host actually starts is found out by PerlRun.
  return info.isFile() && info.isExecutable();
}

bool TPerlBridge::Running() const { return host_ && host_->state() == QProcess::Running; }

bool TPerlBridge::PerlRun() {
  // Any running host is ended first, so host_ and hostPid_ never refer to two hosts.
  PerlStop();
  lastError_.clear();
  if (!PerlLibLoad()) {
    lastError_ = QStringLiteral("не найдена программа ") + hostProgram_;
    return false;
  }
  host_ = std::make_unique<QProcess>();
  host_->setProcessChannelMode(QProcess::SeparateChannels);
  // The host's error output is discarded; only its standard output carries replies.
  host_->setStandardErrorFile(QProcess::nullDevice());
  // Its own session and process group: the terminal's Ctrl+C is for the program, the
  // program kills the group; and it ends with the program.
  host_->setChildProcessModifier([] {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  // The budget is never below one evaluation's limit. With a 2500 ms limit the cpu limit is 3, and
  // a budget set to 1 is passed as 3.
  host_->start(hostProgram_, {QStringLiteral("--memory-limit=%1").arg(kMemoryLimit),
                              QStringLiteral("--cpu-limit=%1").arg(CpuLimitSeconds()),
                              QStringLiteral("--cpu-budget=%1").arg(std::max(cpuBudgetS_, CpuLimitSeconds()))});
  // Starting and the first reply share one deadline of at least ten seconds, even when the
  // evaluation limit is shorter.
  const QDeadlineTimer deadline(std::max(timeLimitMs_, 10000));
  if (!host_->waitForStarted(static_cast<int>(deadline.remainingTime()))) {
    lastError_ = QStringLiteral("не могу запустить ") + hostProgram_ + QStringLiteral(": ") + host_->errorString();
    host_.reset();
    return false;
  }
  // setsid made this pid also the id of the host's process group, which KillGroup needs after
  // host_ is gone.
  hostPid_ = host_->processId();
  // The host answers once when its box is on and the interpreter made, or tells why not.
  QByteArray reply;
  // When ReadReply fails it has already killed the host.
  if (!ReadReply(deadline, reply)) {
    lastError_ = failure_;
    return false;
  }
  // An empty startup reply means ready; any text is the host's reason for not starting.
  if (!reply.isEmpty()) {
    lastError_ = QString::fromUtf8(reply);
    Kill();
    return false;
  }
  return true;
}

void TPerlBridge::KillGroup() {
  // A negative pid sends the signal to the whole process group, so processes a script left behind
  // die too. With no known pid nothing is sent.
  if (hostPid_ > 0) ::kill(-static_cast<pid_t>(hostPid_), SIGKILL);
}

void TPerlBridge::Kill() {
  if (!host_) return;
  KillGroup();
  host_->kill();
  // Waiting lets QProcess reap the host before the object is destroyed.
  host_->waitForFinished(1000);
  host_.reset();
  hostPid_ = 0;
}

void TPerlBridge::PerlStop() {
  if (!host_) return;
  host_->closeWriteChannel();  // the host ends when its input ends
  // The host gets one second to end on its own; otherwise it is killed, group first.
  if (!host_->waitForFinished(1000)) {
    Kill();
    return;
  }
  // Whatever else is in its group goes with it: the end of a run leaves no process.
  KillGroup();
  host_.reset();
  hostPid_ = 0;
}

// True when the used time or the limits cannot be read, so only a measured shortage asks for a
// restart. For example, with a hard limit of 1000 s, 992 s used and a 10 s evaluation limit, 1002
// is not below 1000, so the result is false.
bool TPerlBridge::CpuBudgetLeft() const {
  if (!Running()) return false;
  rlimit limit{};
  const long long used = CpuSecondsOf(hostPid_);
  if (used < 0 || prlimit(static_cast<pid_t>(hostPid_), RLIMIT_CPU, nullptr, &limit) != 0) return true;
  return limit.rlim_max == RLIM_INFINITY || used + CpuLimitSeconds() < static_cast<long long>(limit.rlim_max);
}

void TPerlBridge::ArmCpuLimit() {
  // The kernel counts processor time over the host's whole life: the soft limit is moved
  // to what it has used plus one evaluation's limit, never past the whole-life limit.
  const long long used = CpuSecondsOf(hostPid_);
  rlimit limit{};
  // When the time or the limit cannot be read, the previous soft limit stays in force.
  if (used < 0 || prlimit(static_cast<pid_t>(hostPid_), RLIMIT_CPU, nullptr, &limit) != 0) return;
  // For example, 40.3 s used gives 41, and with a 10 s evaluation limit the soft limit becomes 51
  // s. A hard limit of 45 s caps it at 45.
  limit.rlim_cur = static_cast<rlim_t>(used + CpuLimitSeconds());
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
  prlimit(static_cast<pid_t>(hostPid_), RLIMIT_CPU, &limit, nullptr);
}

QString TPerlBridge::EndReason(bool timedOut) const {
  // On a timeout the host has not been killed yet, so its exit status says nothing; the elapsed
  // time alone decides.
  if (timedOut) return QStringLiteral("скрипт выполнялся дольше %1 с и был остановлен").arg(timeLimitMs_ / 1000.0);
  // The kernel ends the host with SIGXCPU at its processor time limit.
  if (host_ && host_->state() == QProcess::NotRunning && host_->exitStatus() == QProcess::CrashExit &&
      host_->exitCode() == SIGXCPU)
    return QStringLiteral("скрипт израсходовал больше %1 с процессорного времени и был остановлен")
        .arg(CpuLimitSeconds());
  if (host_ && host_->state() == QProcess::NotRunning && host_->exitStatus() == QProcess::NormalExit &&
      host_->exitCode() == kExitOutOfMemory)
    return QStringLiteral(
               "интерпретатор Perl завершился во время работы скрипта: скрипту не хватило памяти "
               "(предел %1 МБ)")
        .arg(kMemoryLimit >> 20);
  // Every other end, whether another signal or another exit code, gets the general text.
  return QStringLiteral("интерпретатор Perl завершился во время работы скрипта");
}

bool TPerlBridge::ReadReply(const QDeadlineTimer& deadline, QByteArray& reply) {
  QByteArray buffer;
  qint64 expected = -1;
  // The loop runs until the four size bytes and the whole payload are in; expected stays -1 until
  // the size is known.
  while (expected < 0 || buffer.size() < expected + 4) {
    // The loop waits only when nothing is buffered. A failed wait means either the deadline passed
    // or the host closed its output.
    if (host_->bytesAvailable() == 0 && !host_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      const bool timedOut = deadline.hasExpired();
      // When the host ended rather than timed out, waiting for its exit lets EndReason read the
      // exit status.
      if (!timedOut) host_->waitForFinished(1000);
      failure_ = EndReason(timedOut);
      Kill();
      return false;
    }
    buffer += host_->readAll();
    if (expected < 0 && buffer.size() >= 4) {
      const auto* p = reinterpret_cast<const uchar*>(buffer.constData());
      // For example, bytes 05 00 00 00 announce a five-byte reply, so nine bytes are awaited.
      const quint32 size = p[0] | p[1] << 8 | p[2] << 16 | static_cast<quint32>(p[3]) << 24;
      // A size over 64 MiB is treated as a broken stream and is not buffered.
      if (size > kMaxReply) {
        failure_ = QStringLiteral("интерпретатор Perl прислал неверный ответ");
        Kill();
        return false;
      }
      expected = size;
    }
  }
  // More bytes than one reply means the stream is out of step with the requests, so the host is
  // ended.
  if (buffer.size() != expected + 4) {
    failure_ = QStringLiteral("интерпретатор Perl прислал неверный ответ");
    Kill();
    return false;
  }
  reply = buffer.mid(4);
  return true;
}

bool TPerlBridge::Exchange(char command, const QByteArray& payload, QByteArray& reply) {
  failure_.clear();
  if (!Running()) {
    failure_ = QStringLiteral("интерпретатор Perl не запущен");
    return false;
  }
  // The limit is raised before the request is written, so this evaluation gets its full processor
  // time on top of what the host has already used.
  ArmCpuLimit();
  const QDeadlineTimer deadline(timeLimitMs_);
  host_->write(Request(command, payload));
  // If the write does not finish in time, the loop stops waiting. ReadReply then finds the shared
  // deadline expired and reports a timeout.
  while (host_->bytesToWrite() > 0 && Running())
    if (!host_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) break;
  return ReadReply(deadline, reply);
}

void TPerlBridge::PerlEvalCode(const QString& code) {
  QByteArray reply;
  // The reply is the script's error text, and empty means success. A failed exchange shows
  // failure_ instead.
  if (Exchange('E', code.toUtf8(), reply)) lastError_ = QString::fromUtf8(reply);
  else lastError_ = failure_;
}

QString TPerlBridge::PerlEvalVar(const QString& name) {
  QByteArray reply;
  // A failed exchange leaves lastError_ as it was. Only the value is lost, though the host may
  // have been killed.
  if (!Exchange('V', name.toUtf8(), reply)) return {};
  return QString::fromUtf8(reply);
}

}  // namespace shelvix
