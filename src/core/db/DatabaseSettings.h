#pragma once
// The database options of "Shelvix.ini", section [DATABASE]:
//   Password=quillbank   password of the user SYSDBA when the database file is created,
//                        and when a server database is opened
//   Server=              empty: the embedded file "shelvixdata.fdb" beside the program;
//                        otherwise a server database as "host:path" (or "host/port:path")

#include <QString>

namespace shelvix {

struct TDatabaseSettings {
  QString Password = QStringLiteral("quillbank");
  QString Server;

  bool UsesServer() const { return !Server.trimmed().isEmpty(); }
  bool operator==(const TDatabaseSettings&) const = default;
};

// Missing keys give their defaults.
TDatabaseSettings ReadDatabaseSettings(const QString& iniFile);
// Writes the keys that the file does not have yet, with the given values, so a person
// finds them there; keys present are left as they are. False when the file cannot be
// written.
bool AddMissingDatabaseSettings(const QString& iniFile, const TDatabaseSettings& settings);

}  // namespace shelvix
