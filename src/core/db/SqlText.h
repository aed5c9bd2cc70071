#pragma once
// Text-level SQL helpers: named parameters and script splitting. They only read the SQL
// text; quoted strings, quoted identifiers and comments are never taken apart.

#include <QList>
#include <QString>
#include <QStringList>

namespace shelvix {

// A statement with ":NAME" parameters turned into "?" placeholders for the engine.
struct TNamedSql {
  QString Sql;         // the text with every parameter replaced by "?"
  QStringList Params;  // parameter names in placeholder order, upper case; a name may repeat
};

// Finds ":NAME" parameters (a letter or "_" after the colon, then letters, digits, "_"
// and "$") outside string literals (also q'{...}' literals), quoted identifiers and
// comments.
TNamedSql ParseNamedSql(const QString& sql);

// One statement of a script and the line (1-based) on which it starts.
struct TScriptStatement {
  QString Text;
  int Line = 0;
  bool operator==(const TScriptStatement&) const = default;
};

// Splits a script at its terminator (";" unless "SET TERM <new> <old>" changes it); the
// SET TERM commands themselves are consumed. Statements are trimmed; empty ones and
// ones made only of comments are dropped.
QList<TScriptStatement> SplitSqlScript(const QString& script);

// Statements that only an interactive SQL tool understands (SET SQL DIALECT, SET NAMES,
// SET AUTODDL, ...): a script runner skips them.
bool IsClientOnlyCommand(const QString& statement);
// "COMMIT" or "COMMIT WORK": a script runner commits its transaction.
bool IsCommitCommand(const QString& statement);

}  // namespace shelvix
