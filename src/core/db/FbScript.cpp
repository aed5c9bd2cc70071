/*
 * Reads a script file as UTF-8 and runs its statements in order through one transaction object,
 * which is committed after metadata changes, at COMMIT lines and at the end, so later statements
 * see tables made earlier.
 */
#include "db/FbScript.h"

#include "db/DatabaseError.h"
#include "db/FbConnection.h"
#include "db/FbStatement.h"
#include "db/SqlText.h"

#include <QFile>

namespace shelvix {

void TFbScript::RunFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TDatabaseError(fileName, QStringLiteral("cannot read the script: ") + file.errorString());
  QByteArray bytes = file.readAll();
  // A UTF-8 byte order mark is dropped so that it does not become part of the first statement's
  // text.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  RunText(QString::fromUtf8(bytes), fileName);
}

void TFbScript::RunText(const QString& script, const QString& source) {
  TFbTransaction transaction(connection_);
  for (const TScriptStatement& s : SplitSqlScript(script)) {
    if (IsClientOnlyCommand(s.Text)) continue;
    try {
      if (IsCommitCommand(s.Text)) {
        transaction.Commit();
        continue;
      }
      // TParamStyle::None sends the text as written, so a ":" in the script is not taken for a
      // named parameter.
      TFbStatement statement(connection_, s.Text, &transaction, TParamStyle::None);
      statement.Execute(transaction);
      statement.Close();
      if (statement.IsDdl()) transaction.Commit();
    } catch (const TDatabaseError& e) {
      // Work committed before the failing statement stays; only the open part is rolled back.
      transaction.Abandon();
      throw TDatabaseError(source + QStringLiteral(", line %1").arg(s.Line), e.EngineText());
    }
  }
  transaction.Commit();
}

}  // namespace shelvix
