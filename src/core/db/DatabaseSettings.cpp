/*
 * Reads the [DATABASE] keys of an ini file through TIniFile, adds the keys it lacks, and checks
 * who may read the file.
 */
#include "db/DatabaseSettings.h"

#include "base/IniFile.h"

#include <sys/stat.h>
#include <QFile>

namespace shelvix {

namespace {
const QString kGroup = QStringLiteral("DATABASE");
const QString kUser = QStringLiteral("User");
const QString kPassword = QStringLiteral("Password");
const QString kServer = QStringLiteral("Server");
}  // namespace

TDatabaseSettings ReadDatabaseSettings(const QString& iniFile) {
  TDatabaseSettings s;
  const TIniFile ini(iniFile);
  // The struct's member defaults act as the fallback for each missing key.
  s.User = ini.Value(kGroup, kUser, s.User);
  s.Password = ini.Value(kGroup, kPassword, s.Password);
  s.Server = ini.Value(kGroup, kServer, s.Server);
  return s;
}

bool AddMissingDatabaseSettings(const QString& iniFile, const TDatabaseSettings& settings) {
  TIniFile ini(iniFile);
  bool changed = false;
  for (const auto& [key, value] : {std::pair{kUser, settings.User}, std::pair{kPassword, settings.Password},
                                   std::pair{kServer, settings.Server}}) {
    if (ini.Contains(kGroup, key)) continue;
    ini.SetValue(kGroup, key, value);
    changed = true;
  }
  // The file is saved only when a key was added. When every key is present, the result is true
  // without a write.
  return !changed || ini.Save();
}

QString PasswordFileWarning(const QString& iniFile) {
  struct stat st {};
  // An unreadable file, or one with neither the group nor the other read bit, gives no warning.
  // Mode 0600 gives none, mode 0640 gives one.
  if (::stat(QFile::encodeName(iniFile).constData(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0) return {};
  return QStringLiteral("Файл ") + iniFile +
         QStringLiteral(" с паролем базы данных могут читать другие пользователи; при следующей записи программа "
                        "оставит его доступным только владельцу (chmod 600 ") +
         iniFile + QStringLiteral(" - сразу)");
}

}  // namespace shelvix
