#include "editor/ExternalPrograms.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace shelvix {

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
  return process.startDetached();
}

}  // namespace shelvix
