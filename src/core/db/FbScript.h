#pragma once
// Runs SQL scripts: statements separated by ";" (or the terminator SET TERM sets).

#include <QString>

namespace shelvix {

class TFbConnection;

class TFbScript {
 public:
  explicit TFbScript(TFbConnection& connection) : connection_(connection) {}

  // Runs every statement in a transaction of its own, committing after each statement
  // that changes metadata, at every COMMIT and at the end; commands meant only for an
  // interactive SQL tool are skipped. On a failure the transaction is rolled back and a
  // TDatabaseError names the file (or "script"), the statement's line and the engine's
  // message.
  void RunFile(const QString& fileName);
  void RunText(const QString& script, const QString& source = QStringLiteral("script"));

 private:
  TFbConnection& connection_;
};

}  // namespace shelvix
