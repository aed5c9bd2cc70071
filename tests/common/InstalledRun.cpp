#include "InstalledRun.h"

#include "CorpusBooks.h"
#include "TestFiles.h"
#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace shelvix::test {

QString PrepareInstalledRun(const QString& dir) {
  for (const char* d : {"in", "out", "invalid", "warn", "trash"}) QDir().mkpath(dir + "/" + d);
  QFile::copy(CorpusBooksDir() + corpus::kValid, dir + "/in/" + corpus::kValid);
  const QString profile = dir + "/profile.ini";
  // The book, Russian, has an English title in title case under a Cyrillic author: the
  // letter-case and alphabet checks would set it aside as doubtful.
  WriteFile(profile, QString("[COMMON]\nInDir=%1/in/\nOutDir=%1/out/\nOutDirNotValid=%1/invalid/\n"
                             "OutDirWarning=%1/warn/\nOutDirTrash=%1/trash/\nDoDelInpFiles=0\nLangDetectMode=0\n"
                             "DoCorrCyrAuthor_NS=0\nDoCorrCyrLang_ANS=0\nSpellCheckCaseMode=0\n")
                         .arg(dir)
                         .toUtf8());
  return profile;
}

TRun Start(const QString& program, const QStringList& args, const QProcessEnvironment& env) {
  QProcess p;
  if (!env.isEmpty()) p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  p.waitForFinished(300000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

}  // namespace shelvix::test
