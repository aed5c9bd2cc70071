/*
 * Collects statement text as lines, prepares one TFbStatement lazily (on Prepare, SetParam or
 * ExecQuery) and steps through its rows one at a time, keeping the current row in row_. Any change
 * to the text drops the prepared statement, and with it the parameter values, so parameters must
 * be set after the text is complete. ExecQuery fetches the first row at once, so Eof and Field
 * describe it right after execution, and count_ counts the rows fetched so far.
 */
#include "db/FbQuery.h"

#include "db/DatabaseError.h"
#include "db/FbConnection.h"
#include "db/FbStatement.h"

namespace shelvix {

TFbQuery::TFbQuery(TFbConnection& connection, TFbTransaction* transaction)
    : connection_(connection), transaction_(transaction) {}

TFbQuery::~TFbQuery() = default;

// With no transaction given, the connection's default transaction is looked up on every call
// rather than kept.
TFbTransaction& TFbQuery::Transaction() { return transaction_ ? *transaction_ : connection_.DefaultTransaction(); }

void TFbQuery::Clear() {
  lines_.clear();
  statement_.reset();
  Close();
}

void TFbQuery::Add(const QString& line) {
  lines_ << line;
  statement_.reset();
  Close();
}

void TFbQuery::SetSql(const QString& sql) {
  Clear();
  lines_ << sql;
}

void TFbQuery::Prepare() {
  // A statement whose attachment is gone is prepared again from the current text; values set on
  // the old one are not carried over.
  if (statement_ && !statement_->Valid()) statement_.reset();  // prepared on an earlier connection
  if (statement_) return;
  statement_ = std::make_unique<TFbStatement>(connection_, Sql(), &Transaction());
}

void TFbQuery::SetParam(const QString& name, const QVariant& value) {
  Prepare();
  statement_->SetParam(name, value);
}

void TFbQuery::ExecQuery() {
  Prepare();
  row_.clear();
  count_ = 0;
  eof_ = true;
  statement_->Execute(Transaction());
  // CursorOpen is also true when a non-select returned a row, so that row becomes the current one
  // here as well.
  if (statement_->CursorOpen()) Next();
}

void TFbQuery::Next() {
  if (!statement_) {
    eof_ = true;
    return;
  }
  if (statement_->Fetch(row_)) {
    ++count_;
    eof_ = false;
  } else {
    row_.clear();
    eof_ = true;
  }
}

void TFbQuery::Close() {
  if (statement_) statement_->Close();
  row_.clear();
  eof_ = true;
  count_ = 0;
}

QStringList TFbQuery::Columns() const { return statement_ ? statement_->Columns() : QStringList(); }

QVariant TFbQuery::Field(int index) const {
  if (index < 0 || index >= row_.size())
    throw TDatabaseError(QStringLiteral("reading column %1 of ").arg(index) + Sql().simplified(),
                         eof_ ? QStringLiteral("there is no current row") : QStringLiteral("no such column"));
  return row_[index];
}

QVariant TFbQuery::FieldByName(const QString& name) const {
  // TFbStatement upper-cases column aliases, so the name is upper-cased to match them; "id" finds
  // column ID.
  const int index = static_cast<int>(Columns().indexOf(name.toUpper()));
  if (index < 0)
    throw TDatabaseError(QStringLiteral("reading column ") + name + QStringLiteral(" of ") + Sql().simplified(),
                         QStringLiteral("no such column"));
  return Field(index);
}

}  // namespace shelvix
