/*
 * Reads the Password and Server keys of the INI file's DATABASE group, falling back to the values
 * a default TDatabaseSettings holds, and adds only the keys the file lacks.
 */
#include "refdb/DatabaseSettings.h"

#include <QSettings>

namespace shelvix {

namespace {
const QString kGroup = QStringLiteral("DATABASE");
const QString kPassword = QStringLiteral("Password");
const QString kServer = QStringLiteral("Server");
}  // namespace

TDatabaseSettings ReadDatabaseSettings(const QString& iniFile) {
  TDatabaseSettings s;
  QSettings ini(iniFile, QSettings::IniFormat);
  ini.beginGroup(kGroup);
  s.Password = ini.value(kPassword, s.Password).toString();
  // Trimmed, so a server name of spaces alone reads as empty.
  s.Server = ini.value(kServer, s.Server).toString().trimmed();
  ini.endGroup();
  return s;
}

bool AddMissingDatabaseSettings(const QString& iniFile, const TDatabaseSettings& settings) {
  QSettings ini(iniFile, QSettings::IniFormat);
  ini.beginGroup(kGroup);
  bool changed = false;
  if (!ini.contains(kPassword)) {
    ini.setValue(kPassword, settings.Password);
    changed = true;
  }
  if (!ini.contains(kServer)) {
    ini.setValue(kServer, settings.Server);
    changed = true;
  }
  ini.endGroup();
  // When both keys were present the file is not written and the call counts as a success.
  if (!changed) return true;
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace shelvix
