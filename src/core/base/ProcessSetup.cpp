#include "base/ProcessSetup.h"

#include "base/UserFolder.h"

#include <langinfo.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <clocale>
#include <cstring>

namespace shelvix {

void EnsureUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

namespace {

// What the refresh of the user's folder has to say goes to standard error and to a log of
// its own in the folder (the run log is not open yet, and the program's window may never
// show standard error).
void ReportFolderRefresh(const QString& folder, const TFolderRefresh& refresh) {
  QStringList lines;
  for (const QString& e : refresh.Errors) lines.append(QStringLiteral("Ошибка: ") + e);
  lines += refresh.Notes;
  if (lines.isEmpty()) return;
  for (const QString& line : lines) std::fprintf(stderr, "%s\n", line.toUtf8().constData());
  const QString logDir = folder + QStringLiteral("LOGS/");
  QFile log(logDir + QStringLiteral("LogShelvix_folder.txt"));
  const QByteArray text = (QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) +
                           lines.join(QStringLiteral("\n                    ")) + QLatin1Char('\n'))
                              .toUtf8();
  if (!QDir().mkpath(logDir) || !log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(text) != text.size() ||
      !log.flush())
    std::fprintf(stderr, "Не могу записать журнал %s\n", log.fileName().toUtf8().constData());
}

}  // namespace

QString ProgramFolder() {
  QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath());
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  // An installed program works in the user's data folder (base/UserFolder.h).
  TFolderRefresh refresh;
  const QString folder = WorkingFolderFor(dir, &refresh);
  ReportFolderRefresh(folder, refresh);
  return folder;
}

TInstanceLock::TInstanceLock(const QString& programDir)
    : lock_(std::make_unique<QLockFile>(programDir + QStringLiteral("shelvix.lock"))) {
  lock_->setStaleLockTime(0);  // a lock is stale only when its process is gone
}

bool TInstanceLock::Acquire() {
  if (lock_->tryLock(0)) return true;
  switch (lock_->error()) {
    case QLockFile::LockFailedError: {
      qint64 pid = 0;
      QString host, app;
      lock_->getLockInfo(&pid, &host, &app);
      message_ =
          QStringLiteral("Shelvix уже запущен из этой папки (процесс %1). Второй экземпляр завершается.").arg(pid);
      return false;
    }
    case QLockFile::PermissionError:
      message_ = QStringLiteral("Нет прав на запись в папку программы ") + lock_->fileName();
      return false;
    default: message_ = QStringLiteral("Не могу заблокировать папку программы: ") + lock_->fileName(); return false;
  }
}

}  // namespace shelvix
