#pragma once
// The database options of "Shelvix.ini", section [DATABASE]:
//   User=SYSDBA          the database user a server database is opened as (a user of
//                        its own is safer than SYSDBA, see docs/database.md)
//   Password=quillbank   password of that user when a server database is opened (and of
//                        SYSDBA when the embedded database file is created)
// A file that holds the password is written readable by its owner alone.
//   Server=              empty: the embedded file "shelvixdata.fdb" beside the program;
//                        otherwise a server database as "host:path" (or "host/port:path")

#include <QString>

namespace shelvix {

struct TDatabaseSettings {
  QString User = QStringLiteral("SYSDBA");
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
// A warning when users other than the owner may read the file (which holds the password
// once AddMissingDatabaseSettings has run); empty otherwise.
QString PasswordFileWarning(const QString& iniFile);

}  // namespace shelvix
