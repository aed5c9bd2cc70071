#include "db/DatabaseSettings.h"

#include "base/IniFile.h"

namespace shelvix {

namespace {
const QString kGroup = QStringLiteral("DATABASE");
const QString kPassword = QStringLiteral("Password");
const QString kServer = QStringLiteral("Server");
}  // namespace

TDatabaseSettings ReadDatabaseSettings(const QString& iniFile) {
  TDatabaseSettings s;
  const TIniFile ini(iniFile);
  s.Password = ini.Value(kGroup, kPassword, s.Password);
  s.Server = ini.Value(kGroup, kServer, s.Server);
  return s;
}

bool AddMissingDatabaseSettings(const QString& iniFile, const TDatabaseSettings& settings) {
  TIniFile ini(iniFile);
  bool changed = false;
  for (const auto& [key, value] : {std::pair{kPassword, settings.Password}, std::pair{kServer, settings.Server}}) {
    if (ini.Contains(kGroup, key)) continue;
    ini.SetValue(kGroup, key, value);
    changed = true;
  }
  return !changed || ini.Save();
}

}  // namespace shelvix
