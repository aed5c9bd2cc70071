#include "CliRunner.h"

#include "TestFiles.h"
#include "TestPaths.h"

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

TCliResult RunCli(const QString& program, const QString& workDir, const QStringList& args, int timeoutMs) {
  QProcess p;
  p.setWorkingDirectory(workDir);
  p.start(program, args);
  p.waitForFinished(timeoutMs);
  TCliResult r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
  if (!r.out.isEmpty() && r.out.last().isEmpty()) r.out.removeLast();
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

}  // namespace shelvix::test
