#pragma once
// A query whose text is built at run time: lines are added, parameters set by name,
// then it is executed; a select's rows are read one after another.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace shelvix {

class TFbConnection;
class TFbStatement;
class TFbTransaction;

class TFbQuery {
 public:
  // Runs in `transaction`, or in the connection's default transaction.
  explicit TFbQuery(TFbConnection& connection, TFbTransaction* transaction = nullptr);
  ~TFbQuery();
  TFbQuery(const TFbQuery&) = delete;
  TFbQuery& operator=(const TFbQuery&) = delete;

  // Statement text. Changing it drops the prepared statement and the parameter values.
  void Clear();
  void Add(const QString& line);
  void SetSql(const QString& sql);
  QString Sql() const { return lines_.join(QLatin1Char('\n')); }

  // Preparing a prepared query does nothing; one prepared on a connection that has been
  // closed since is prepared anew (its parameter values are gone).
  void Prepare();
  bool Prepared() const { return statement_ != nullptr; }

  // Parameter values (the query is prepared first when needed).
  void SetParam(const QString& name, const QVariant& value);
  void SetParamInt(const QString& name, qint64 value) { SetParam(name, value); }
  void SetParamText(const QString& name, const QString& value) { SetParam(name, value); }

  // Runs the statement. A select is opened and positioned on its first row (Eof() when
  // it returned none).
  void ExecQuery();
  bool Eof() const { return eof_; }
  void Next();
  // Rows read so far (the current one included).
  int RecordCount() const { return count_; }
  void Close();  // ends an open result; the statement stays prepared

  QStringList Columns() const;
  QVariant Field(int index) const;
  QVariant FieldByName(const QString& name) const;  // throws for an unknown column
  QString FieldAsString(int index) const { return Field(index).toString(); }
  QString FieldByNameAsString(const QString& name) const { return FieldByName(name).toString(); }

 private:
  TFbTransaction& Transaction();

  TFbConnection& connection_;
  TFbTransaction* transaction_;
  QStringList lines_;
  std::unique_ptr<TFbStatement> statement_;
  QVariantList row_;
  bool eof_ = true;
  int count_ = 0;
};

}  // namespace shelvix
