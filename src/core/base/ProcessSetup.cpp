#include "base/ProcessSetup.h"

#include "install/DataFolder.h"

#include <langinfo.h>
#include <QCoreApplication>
#include <QDir>
#include <clocale>
#include <cstring>

namespace shelvix {

void EnsureUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C.utf8");
}

QString ProgramFolder() {
  QString dir = QDir::cleanPath(QCoreApplication::applicationDirPath());
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  // An installed program works in the user's data folder (install/DataFolder.h).
  return WorkingFolderFor(dir);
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
