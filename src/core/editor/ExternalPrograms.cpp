#include "editor/ExternalPrograms.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>

namespace shelvix {

namespace {

// Every descriptor of this process above the standard three is marked close-on-exec, so
// a program started from here does not inherit the reference database's open file and the
// engine's locks: a reader or an editor left running would otherwise keep the next start
// of the program from opening its database. This process itself never execs, so the mark
// changes nothing for it. (Marking in the parent serves the detached start too, which
// runs no code of ours in the child.)
void MarkDescriptorsCloseOnExec() {
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  rlimit limit{};
  const long last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                        ? long(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                        : 4096;
  for (int fd = 3; fd < last; ++fd) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

}  // namespace

bool ProgramExists(const QString& program) {
  const QString p = program.trimmed();
  if (p.isEmpty()) return false;
  if (p.contains(QLatin1Char('/'))) return QFileInfo(p).isFile();
  return !QStandardPaths::findExecutable(p).isEmpty();
}

bool EditAndWait(const QString& program, const QString& file, const QString& parameters,
                 const std::function<bool()>& keepWaiting) {
  QProcess process;
  QStringList arguments = QProcess::splitCommand(parameters);
  arguments << file;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setWorkingDirectory(QFileInfo(file).absolutePath());
  MarkDescriptorsCloseOnExec();
  process.start(program.trimmed(), arguments);
  if (!process.waitForStarted(-1)) return false;
  while (!process.waitForFinished(100)) {
    if (process.state() == QProcess::NotRunning) break;
    if (keepWaiting && !keepWaiting()) {
      process.terminate();
      if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
      }
      return true;
    }
  }
  return process.exitStatus() == QProcess::NormalExit;
}

bool StartProgram(const QString& program, const QStringList& files, const QString& parameters) {
  QProcess process;
  process.setProgram(program.trimmed());
  process.setArguments(QProcess::splitCommand(parameters) + files);
  if (!files.isEmpty()) process.setWorkingDirectory(QFileInfo(files.constFirst()).absolutePath());
  MarkDescriptorsCloseOnExec();
  return process.startDetached();
}

}  // namespace shelvix
