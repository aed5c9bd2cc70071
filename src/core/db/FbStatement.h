#pragma once
// One prepared SQL statement with ":NAME" parameters. Values are always bound: a
// parameter's value never becomes part of the statement text.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace shelvix {

class TFbConnection;
class TFbTransaction;

// How a statement text treats ":NAME": as a parameter, or as it stands (scripts, whose
// triggers, procedures and blocks use ":NAME" for their own variables).
enum class TParamStyle { Named, None };

class TFbStatement {
 public:
  // Prepares the statement on the connection (within `transaction`, or the connection's
  // default one). Throws TDatabaseError with the engine's message and the statement text.
  TFbStatement(TFbConnection& connection, const QString& sql, TFbTransaction* transaction = nullptr,
               TParamStyle style = TParamStyle::Named);
  ~TFbStatement();
  TFbStatement(const TFbStatement&) = delete;
  TFbStatement& operator=(const TFbStatement&) = delete;

  QString Sql() const { return sql_; }
  // False once the connection it was prepared on has been closed; it must be prepared
  // anew (running it throws).
  bool Valid() const;
  // Parameter names, upper case, each once, in order of first appearance.
  QStringList ParamNames() const;
  bool HasParam(const QString& name) const;
  // Sets every placeholder of the name (case is ignored). A null QVariant binds NULL.
  // Strings bind as UTF-8 text, integers as 64-bit integers, bool as BOOLEAN, double,
  // QDate, QTime, QDateTime and QByteArray (binary text) as their SQL counterparts; the
  // engine converts them to the parameter's type. Throws for an unknown name.
  void SetParam(const QString& name, const QVariant& value);
  void ClearParams();  // every parameter back to NULL

  bool IsSelect() const;  // the statement returns rows through a cursor
  bool IsDdl() const;
  QStringList Columns() const;  // result column aliases

  // Runs a statement that returns no cursor (a select is opened instead). A statement that
  // returns one row (EXECUTE PROCEDURE, RETURNING) makes that row the only one to fetch.
  // An update conflict with another transaction is tried again.
  void Execute(TFbTransaction& transaction);
  // Opens the cursor of a select (closing one still open).
  void Open(TFbTransaction& transaction);
  // Next row of the open cursor; false (and the cursor closed) at the end.
  bool Fetch(QVariantList& row);
  void Close();
  bool CursorOpen() const;

 private:
  void ExecuteOnce(TFbTransaction& transaction);
  struct TImpl;
  std::unique_ptr<TImpl> d_;
  QString sql_;
};

}  // namespace shelvix
