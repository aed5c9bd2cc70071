/*
 * Runs the command-line program from a copy placed in a prepared program folder, either directly
 * or as another user, and gathers its exit code, output lines and error text through one shared
 * Finish step. RunCliAs drops the supplementary groups, then the group, then the user inside the
 * child before the program starts, so the caller must be root.
 */
#include "CliRunner.h"

#include "TestFiles.h"
#include "TestPaths.h"

#include <grp.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace shelvix::test {

QString CopyCliProgram(const QString& folder) {
  const QString program = QDir(folder).filePath(QStringLiteral("shelvix-cli"));
  QDir().mkpath(folder);
  QFile::copy(ProgramDir() + QStringLiteral("shelvix-cli"), program);
  PrepareProgramFolder(folder);
  return program;
}

namespace {

TCliResult Finish(QProcess& p, int timeoutMs) {
  p.waitForFinished(timeoutMs);
  TCliResult r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  // Output ending in a newline would leave an empty last element, so "a\nb\n" yields two lines,
  // not three.
  if (!r.out.isEmpty() && r.out.last().isEmpty()) r.out.removeLast();
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace

TCliResult RunCli(const QString& program, const QString& workDir, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  p.start(program, args);
  return Finish(p, timeoutMs);
}

TCliResult RunCliAs(unsigned id, const QString& program, const QString& workDir, const QStringList& args,
                    int timeoutMs) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
  p.setProcessEnvironment(env);
  // Groups and group are dropped before the user, because after setuid the child could no longer
  // change them; exit code 126 signals that a step failed.
  p.setChildProcessModifier([id] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0) ::_exit(126);
  });
  p.start(program, args);
  TCliResult r = Finish(p, timeoutMs);
  // Hence a program that itself exits with 126 also reads as -1.
  if (r.exitCode == 126) r.exitCode = -1;
  return r;
}

}  // namespace shelvix::test
