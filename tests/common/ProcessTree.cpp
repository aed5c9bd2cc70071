/*
 * Finds the processes below the test process by reading /proc. ProcessTable parses each
 * /proc/PID/stat, and Descendants follows parent links breadth-first from getpid().
 * LiveDescendants reaps zombies that are direct children. LeftoverProcesses polls it until nothing
 * is left or time runs out, then sends SIGKILL to each remaining process and its group.
 * AdoptOrphans keeps orphaned grandchildren inside the tree, where the walk finds them.
 */
#include "ProcessTree.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiMap>
#include <QThread>

namespace shelvix::test {

namespace {

struct TProcess {
  qint64 pid = 0;
  qint64 ppid = 0;
  qint64 pgid = 0;
  // The one-letter process state from stat, such as 'Z' for a zombie.
  char state = '?';
  QString name;
};

// /proc/PID/stat: "pid (name) state ppid pgrp ...", the name may hold blanks and ")".
QList<TProcess> ProcessTable() {
  QList<TProcess> table;
  const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
  for (const QString& pid : pids) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly)) continue;  // ended meanwhile
    const QByteArray stat = file.readAll();
    // The name lies between the first "(" and the last ")", so a ")" inside it cannot shift the
    // fields. Those fields start two bytes after the last ")", past its blank.
    const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
    if (open < 0 || close < open) continue;
    const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
    if (rest.size() < 3 || rest[0].isEmpty()) continue;
    // rest[0] is the state letter, rest[1] the parent pid, rest[2] the process group.
    table.append({pid.toLongLong(), rest[1].toLongLong(), rest[2].toLongLong(), rest[0][0],
                  QString::fromUtf8(stat.mid(open + 1, close - open - 1))});
  }
  return table;
}

QList<TProcess> Descendants() {
  const QList<TProcess> table = ProcessTable();
  QMultiMap<qint64, TProcess> children;
  for (const TProcess& p : table) children.insert(p.ppid, p);
  QList<TProcess> found;
  // Each found pid is queued as a parent in turn, so descendants are found at any depth, all from
  // one snapshot of the table.
  QList<qint64> parents{getpid()};
  while (!parents.isEmpty()) {
    const qint64 parent = parents.takeFirst();
    for (const TProcess& child : children.values(parent)) {
      found.append(child);
      parents.append(child.pid);
    }
  }
  return found;
}

}  // namespace

bool AdoptOrphans() { return prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

QStringList LiveDescendants() {
  QStringList live;
  for (const TProcess& p : Descendants()) {
    // Zombies and dead processes count as ended. Only this process's own children can be reaped,
    // and WNOHANG keeps waitpid from blocking.
    if (p.state == 'Z' || p.state == 'X') {
      if (p.ppid == getpid()) waitpid(static_cast<pid_t>(p.pid), nullptr, WNOHANG);
      continue;
    }
    live.append(QString::number(p.pid) + QLatin1Char(' ') + p.name);
  }
  return live;
}

QStringList LeftoverProcesses(int waitMs) {
  QElapsedTimer timer;
  timer.start();
  QStringList live = LiveDescendants();
  while (!live.isEmpty() && timer.elapsed() < waitMs) {
    QThread::msleep(50);
    live = LiveDescendants();
  }
  if (live.isEmpty()) return live;
  // A group that forks on would outrun killing one process at a time.
  for (const TProcess& p : Descendants()) {
    // The test's own group is spared, since killing it would end the test itself; each process is
    // also killed one by one.
    if (p.pgid != getpgrp()) ::kill(-static_cast<pid_t>(p.pgid), SIGKILL);
    ::kill(static_cast<pid_t>(p.pid), SIGKILL);
  }
  return live;
}

}  // namespace shelvix::test
