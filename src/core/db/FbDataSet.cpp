/*
 * Presents one Firebird table, or a given FROM text, as a cursor over a bounded window of rows,
 * and builds every SQL text from a field definition that the constructor checks and upper-cases.
 * Open, First, Last, Next, Prior, Refresh and the Locate methods fill the window through
 * FetchPage. FetchPage pages by comparing against the order-field values of a boundary row, not by
 * offset. MoveTo, RowAt and RowsFrom instead read numbered row ranges, and RowAt keeps a small
 * least-recently-used cache of pages. Editing runs Append or Edit, then SetValue, then Post, which
 * writes an insert or update, commits when AutoCommit is set, rereads the stored row and reseats
 * the window on it. Prepared statements are cached by SQL text, and subscribers hear DataChanged
 * or CursorMoved notices unless controls are disabled.
 */
#include "db/FbDataSet.h"

#include "db/DatabaseError.h"
#include "db/FbConnection.h"
#include "db/FbStatement.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace shelvix {

namespace {

// RowAt keeps at most this many pages and drops the least recently used one first; with a page
// size of 50 that is up to 800 rows.
constexpr int kPageCacheLimit = 16;

// Parameter names the dataset uses itself; a filter's parameters must not begin so.
const QString kOwnParamPrefix = QStringLiteral("SHX_");

// SHX_K<i> binds the i-th order-field value in keyset conditions. SHX_V<i> binds a value by field
// index in inserts, updates, FetchByKey and Locate. Both use the reserved prefix, so filter
// parameters cannot collide with them.
QString KeyParam(int i) { return QStringLiteral("SHX_K%1").arg(i); }
QString ValueParam(int i) { return QStringLiteral("SHX_V%1").arg(i); }

// A single QChar counts as text, so it compares and locates as a one-character string.
bool IsText(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Exact equality of a stored and a given value: texts case- and blank-sensitive,
// numbers by value, NULL only equals NULL.
bool SameValue(const QVariant& a, const QVariant& b) {
  // An invalid QVariant and a null one both count as NULL.
  const bool an = !a.isValid() || a.isNull();
  const bool bn = !b.isValid() || b.isNull();
  if (an || bn) return an == bn;
  // Once either side is text, both are compared as strings: integer 5 equals "5", but "abc "
  // differs from "abc".
  if (IsText(a) || IsText(b)) return a.toString() == b.toString();
  if (a.metaType().id() == QMetaType::Bool || b.metaType().id() == QMetaType::Bool) return a.toBool() == b.toBool();
  if (a.metaType().id() == QMetaType::Double || b.metaType().id() == QMetaType::Double)
    return a.toDouble() == b.toDouble();
  // toLongLong gives 0 for types without a numeric form, so the string forms must also agree
  // before two such values count as equal.
  return a.toLongLong() == b.toLongLong() && a.toString() == b.toString();
}

// The lowest text whose simple upper case is `upper` character by character: every
// text whose upper case begins with `upper` sorts (by code point) at or after it. Empty
// when the text holds characters outside the basic plane.
QString LowestCaseVariant(const QString& upper) {
  // Built once. For each UTF-16 unit u, the table holds the lowest unit whose toUpper is u, or u
  // itself. Starting every entry at its own value keeps 'A' (0x41) for 'A', because 'a' (0x61) is
  // higher. 'ÿ' (0xFF) uppercases to 'Ÿ' (0x178), so entry 0x178 becomes 0xFF.
  static const std::vector<char16_t> lowest = [] {
    std::vector<char16_t> table(0x10000);
    for (int c = 0; c < 0x10000; ++c) table[c] = static_cast<char16_t>(c);
    for (int c = 0xFFFF; c >= 0; --c) {
      const QChar ch(static_cast<char16_t>(c));
      if (ch.isSurrogate()) continue;
      const char16_t u = ch.toUpper().unicode();
      if (u != c && c < table[u]) table[u] = static_cast<char16_t>(c);
    }
    return table;
  }();
  QString bound;
  bound.reserve(upper.size());
  // Each character is uppercased and then mapped through the table: "smi" gives "SMI", and "ÿ"
  // gives "ÿ" back, because 0x178 maps to 0xFF.
  for (const QChar ch : upper) {
    // The table covers only single units, so a surrogate pair gives up the whole bound and callers
    // then search without one.
    if (ch.isSurrogate()) return QString();
    bound += QChar(lowest[ch.toUpper().unicode()]);
  }
  return bound;
}

}  // namespace

// Accepts only a letter followed by letters, digits, '_' or '$'. Names that pass are put into SQL
// text as they are, unquoted, by the code below.
bool IsSqlIdentifier(const QString& name) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
  return re.match(name).hasMatch();
}

namespace {

// A call that advances a generator by step (an SQL expression); the name is checked,
// never quoted in.
QString GeneratorCall(const QString& generator, const QString& step) {
  if (!IsSqlIdentifier(generator))
    throw TDatabaseError(QStringLiteral("generator ") + generator, QStringLiteral("not a valid name"));
  // The step is an SQL expression placed in the text as given. Inserts pass "1", and GeneratorSql
  // passes a bound parameter.
  return QStringLiteral("gen_id(") + generator + QStringLiteral(", ") + step + QLatin1Char(')');
}

// One text serves every step size, because the step is bound as :STEP. A prepared statement can
// therefore be reused for any step.
QString GeneratorSql(const QString& generator) {
  return QStringLiteral("select ") + GeneratorCall(generator, QStringLiteral("cast(:STEP as bigint)")) +
         QStringLiteral(" from rdb$database");
}

// Binds the step, reads one row and closes the statement before checking the row. An empty result
// becomes a TDatabaseError instead of a value of 0.
qint64 NextGeneratorValue(TFbStatement& st, TFbTransaction& transaction, const QString& generator, qint64 step) {
  st.SetParam(QStringLiteral("STEP"), step);
  st.Open(transaction);
  QVariantList row;
  const bool fetched = st.Fetch(row) && !row.isEmpty();
  st.Close();
  if (!fetched) throw TDatabaseError(QStringLiteral("generator ") + generator, QStringLiteral("returned no value"));
  return row[0].toLongLong();
}

}  // namespace

// Prepares a new statement on each call. PostInsert instead reuses one from the dataset's
// statement cache.
qint64 NextGeneratorValue(TFbConnection& connection, const QString& generator, qint64 step) {
  TFbStatement st(connection, GeneratorSql(generator));
  return NextGeneratorValue(st, connection.DefaultTransaction(), generator, step);
}

// The constructor fails with TDatabaseError on any bad name. Field names are uppercased, and an
// empty Expr means the column of the same name. fieldIndex_ maps each upper-case name to its
// position; a repeated name keeps its last position.
TFbDataSet::TFbDataSet(TFbConnection& connection, TDataSetDef def) : connection_(connection), def_(std::move(def)) {
  const QString where = QStringLiteral("dataset ") + def_.Table;
  if (!IsSqlIdentifier(def_.Table)) throw TDatabaseError(where, QStringLiteral("the table name is not valid"));
  if (def_.Fields.isEmpty()) throw TDatabaseError(where, QStringLiteral("no fields"));
  for (int i = 0; i < def_.Fields.size(); ++i) {
    TFieldDef& f = def_.Fields[i];
    f.Name = f.Name.toUpper();
    if (!IsSqlIdentifier(f.Name)) throw TDatabaseError(where, QStringLiteral("field name not valid: ") + f.Name);
    if (f.Expr.isEmpty()) f.Expr = f.Name;
    fieldIndex_.insert(f.Name, i);
  }
  // Order and key names are uppercased in place and must name dataset fields. Later code looks
  // them up with fieldIndex_.value without checking, and value would fall back to index 0 for a
  // missing name.
  auto checkNames = [&](QStringList& names, const QString& what) {
    for (QString& n : names) {
      n = n.toUpper();
      if (!fieldIndex_.contains(n))
        throw TDatabaseError(where, what + QStringLiteral(" field is not in the dataset: ") + n);
    }
  };
  checkNames(def_.OrderBy, QStringLiteral("order"));
  checkNames(def_.KeyFields, QStringLiteral("key"));
  // Keyset paging needs at least one order field, and updates, deletes and FetchByKey address rows
  // through the key fields.
  if (def_.OrderBy.isEmpty() || def_.KeyFields.isEmpty())
    throw TDatabaseError(where, QStringLiteral("order and key fields are needed"));
  if (!def_.Generator.isEmpty() && !IsSqlIdentifier(def_.Generator))
    throw TDatabaseError(where, QStringLiteral("the generator name is not valid"));
  // The checked definition is kept untouched, so SetSortField always rebuilds from the defined
  // order and expressions and never from an earlier sort.
  definedDef_ = def_;
}

TFbDataSet::~TFbDataSet() = default;

QString TFbDataSet::Where(const QString& operation) const {
  return QStringLiteral("dataset ") + def_.Table + QStringLiteral(", ") + operation;
}

// A page holds at least 2 rows. RowAt numbers its cached pages by page size, so a new size
// invalidates them.
void TFbDataSet::SetPageSize(int rows) {
  pageSize_ = std::max(2, rows);
  // The window limit stays at two pages or more, so TrimWindow never drops rows that Next or Prior
  // has just fetched.
  windowLimit_ = std::max(windowLimit_, 2 * pageSize_);
  InvalidateCaches();
}

// With a page size of 50, SetWindowLimit(60) gives a limit of 100.
void TFbDataSet::SetWindowLimit(int rows) { windowLimit_ = std::max(rows, 2 * pageSize_); }

void TFbDataSet::CheckActive(const char* operation) const {
  if (!Active()) throw TDatabaseError(Where(QString::fromLatin1(operation)), QStringLiteral("the dataset is not open"));
}

// Moving, sorting or filtering while editing posts the pending change first, so it is not lost. A
// failing Post throws and stops the caller's operation.
void TFbDataSet::CheckBrowseMode() {
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) Post();
}

// ---- statement texts ----

QString TFbDataSet::SelectList() const {
  // Fields with an expression are aliased to their name, so result column i is always field i.
  QStringList parts;
  for (const TFieldDef& f : def_.Fields)
    parts << (f.Expr == f.Name ? f.Name : f.Expr + QStringLiteral(" as ") + f.Name);
  return parts.join(QStringLiteral(", "));
}

// The FROM text replaces the table only for reading; inserts, updates and deletes always target
// def_.Table.
QString TFbDataSet::FromText() const { return def_.From.isEmpty() ? def_.Table : def_.From; }

QString TFbDataSet::FieldExpr(const QString& name) const { return def_.Fields[fieldIndex_.value(name)].Expr; }

// The filter and the condition are each bracketed, so an OR inside either cannot bind across the
// joining "and". With neither, the result is empty and no where is written.
QString TFbDataSet::WhereClause(const QString& condition) const {
  QStringList parts;
  if (!filter_.isEmpty()) parts << QLatin1Char('(') + filter_ + QLatin1Char(')');
  if (!condition.isEmpty()) parts << QLatin1Char('(') + condition + QLatin1Char(')');
  return parts.isEmpty() ? QString() : QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
}

QString TFbDataSet::OrderClause(bool reverse) const {
  QStringList parts;
  // Reverse flips the dataset's own direction. FetchPage uses it to read backwards from a key and
  // then restores the row order.
  const bool desc = descending_ != reverse;
  for (const QString& f : def_.OrderBy) parts << FieldExpr(f) + (desc ? QStringLiteral(" desc") : QString());
  return QStringLiteral(" order by ") + parts.join(QStringLiteral(", "));
}

// Rows after (or at) a key in the dataset's order, or before it: an OR of "equal on the
// leading fields, beyond on the next one", led by a bound on the first field so the
// engine can start in the index.
QString TFbDataSet::KeysetCondition(TSide side, int columns) const {
  // Example for order (A, B), ascending, After, two columns: "A >= :SHX_K0 and ((A > :SHX_K0) or
  // (A = :SHX_K0 and B > :SHX_K1))". Before turns each > into <, and descending order flips the
  // signs again. columns may be fewer than the order fields, which LocateNearest uses.
  const bool forward = side != TSide::Before;
  const QString beyond = (forward != descending_) ? QStringLiteral(" > ") : QStringLiteral(" < ");
  const QString beyondOrEqual = (forward != descending_) ? QStringLiteral(" >= ") : QStringLiteral(" <= ");
  QStringList terms;
  for (int i = 0; i < columns; ++i) {
    QStringList parts;
    for (int j = 0; j < i; ++j) parts << FieldExpr(def_.OrderBy[j]) + QStringLiteral(" = :") + KeyParam(j);
    const bool last = i == columns - 1;
    // Only the last comparison is inclusive for AtOrAfter, so a row equal on every given column is
    // kept, while After and Before exclude it.
    const QString& op = (last && side == TSide::AtOrAfter) ? beyondOrEqual : beyond;
    parts << FieldExpr(def_.OrderBy[i]) + op + QLatin1Char(':') + KeyParam(i);
    terms << QLatin1Char('(') + parts.join(QStringLiteral(" and ")) + QLatin1Char(')');
  }
  // The leading bound on the first field adds no rows of its own; every term already implies it.
  return FieldExpr(def_.OrderBy[0]) + beyondOrEqual + QLatin1Char(':') + KeyParam(0) + QStringLiteral(" and (") +
         terms.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

// Positions match KeyParam in KeysetCondition, and the number of values decides how many columns
// the condition uses.
QVariantMap TFbDataSet::KeysetParams(const QVariantList& values) const {
  QVariantMap params;
  for (int i = 0; i < values.size(); ++i) params.insert(KeyParam(i), values[i]);
  return params;
}

// The order-field values of a row act as its position for keyset paging; KeyValues below gives the
// key used for rereading a record.
QVariantList TFbDataSet::OrderValues(const TRow& row) const {
  QVariantList values;
  for (const QString& f : def_.OrderBy) values << row.value(fieldIndex_.value(f));
  return values;
}

QVariantList TFbDataSet::KeyValues(const TRow& row) const {
  QVariantList values;
  for (const QString& f : def_.KeyFields) values << row.value(fieldIndex_.value(f));
  return values;
}

// ---- fetching ----

TFbStatement& TFbDataSet::Statement(const QString& sql) {
  // Statements are cached by full SQL text. The returned reference stays valid until statements_
  // is cleared by Close or SetSortField, or until this entry is replaced.
  auto it = statements_.find(sql);
  if (it != statements_.end() && !it->second->Valid()) {  // prepared on an earlier connection
    statements_.erase(it);
    it = statements_.end();
  }
  if (it == statements_.end()) it = statements_.emplace(sql, std::make_unique<TFbStatement>(connection_, sql)).first;
  return *it->second;
}

std::vector<TFbDataSet::TRow> TFbDataSet::Fetch(const QString& sql, const QVariantMap& params, int limit) {
  TFbStatement& st = Statement(sql);
  // Filter parameters are bound only where the statement declares them, because not every text
  // carries the filter. Explicit parameters come after them, and reserved names keep the two sets
  // apart.
  st.ClearParams();
  for (auto it = filterParams_.cbegin(); it != filterParams_.cend(); ++it)
    if (st.HasParam(it.key())) st.SetParam(it.key(), it.value());
  for (auto it = params.cbegin(); it != params.cend(); ++it) st.SetParam(it.key(), it.value());
  st.Open(connection_.DefaultTransaction());
  // A negative limit reads every row. Otherwise reading stops at the limit even if the statement
  // has more rows.
  std::vector<TRow> rows;
  TRow row;
  while ((limit < 0 || static_cast<int>(rows.size()) < limit) && st.Fetch(row)) rows.push_back(row);
  st.Close();
  return rows;
}

std::vector<TFbDataSet::TRow> TFbDataSet::FetchPage(TSide side, const QVariantList& key, int limit) {
  // Before reads backwards from the key, nearest rows first, so the rows are reversed to end up in
  // dataset order, ending just before the key.
  const bool reverse = side == TSide::Before;
  const QString condition = key.isEmpty() ? QString() : KeysetCondition(side, static_cast<int>(key.size()));
  const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                      WhereClause(condition) + OrderClause(reverse) + QStringLiteral(" rows 1 to :SHX_LAST");
  QVariantMap params = KeysetParams(key);
  params.insert(QStringLiteral("SHX_LAST"), limit);
  std::vector<TRow> rows = Fetch(sql, params, limit);
  // Example: before key 100 in ascending order the engine returns 99, 98, 97, and the reverse
  // yields 97, 98, 99.
  if (reverse) std::reverse(rows.begin(), rows.end());
  return rows;
}

// Binds key values by the position of KeyFields; a missing value reads as null through value(i).
// Returns an empty row when no record matches.
TFbDataSet::TRow TFbDataSet::FetchByKey(const QVariantList& keyValues) {
  QStringList parts;
  QVariantMap params;
  for (int i = 0; i < def_.KeyFields.size(); ++i) {
    parts << FieldExpr(def_.KeyFields[i]) + QStringLiteral(" = :") + ValueParam(i);
    params.insert(ValueParam(i), keyValues.value(i));
  }
  // Read without the filter: a record just posted is shown even when the filter hides it.
  const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                      QStringLiteral(" where ") + parts.join(QStringLiteral(" and "));
  const QString savedFilter = filter_;
  std::vector<TRow> rows;
  filter_.clear();
  try {
    rows = Fetch(sql, params, 1);
  } catch (...) {
    filter_ = savedFilter;
    throw;
  }
  filter_ = savedFilter;
  return rows.empty() ? TRow() : rows.front();
}

// ---- cursor window ----

void TFbDataSet::SetWindow(std::vector<TRow> rows, int current, qint64 start) {
  // start is the zero-based record number of the first row, or -1 when unknown; RecNo works it out
  // on demand. Flags are set only for an empty window, and callers that need other values set them
  // afterwards.
  window_.assign(std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  // An empty window keeps the cursor at 0, so Last's n - 1 of -1 is harmless there.
  cur_ = window_.empty() ? 0 : std::clamp(current, 0, static_cast<int>(window_.size()) - 1);
  windowStart_ = start;
  eof_ = window_.empty();
  bof_ = window_.empty();
}

// Drops rows from the side farther from the cursor. Example: with a limit of 100, 150 rows and the
// cursor at 120, the front loses 50 rows and the cursor becomes 70. windowStart_ moves with it
// only when known.
void TFbDataSet::TrimWindow() {
  while (static_cast<int>(window_.size()) > windowLimit_) {
    if (cur_ >= static_cast<int>(window_.size()) / 2) {
      window_.pop_front();
      --cur_;
      if (windowStart_ >= 0) ++windowStart_;
    } else {
      window_.pop_back();
    }
  }
}

// -1 marks the count as unknown, so RecordCount queries again.
void TFbDataSet::InvalidateCaches() {
  count_ = -1;
  pages_.clear();
  pageUse_.clear();
}

// If the first fetch throws, the state returns to Inactive, so a failed Open leaves the dataset
// closed and can be retried.
void TFbDataSet::Open() {
  if (Active()) return;
  state_ = TDataSetState::Browse;
  try {
    InvalidateCaches();
    SetWindow(FetchPage(TSide::After, {}, pageSize_), 0, 0);
  } catch (...) {
    state_ = TDataSetState::Inactive;
    throw;
  }
  Notify(TDataSetNotice::DataChanged);
}

// A pending edit is discarded here, not posted. Dropping the statements makes the next Open
// prepare them again.
void TFbDataSet::Close() {
  if (!Active()) return;
  state_ = TDataSetState::Inactive;
  window_.clear();
  editBuffer_.clear();
  original_.clear();
  eof_ = bof_ = true;
  InvalidateCaches();
  statements_.clear();
  Notify(TDataSetNotice::DataChanged);
}

// While closed, only the flag changes and the next Open uses it. While open, the window restarts
// at the first row in the new direction.
void TFbDataSet::SetDescending(bool descending) {
  if (descending == descending_) return;
  if (Active()) CheckBrowseMode();
  descending_ = descending;
  if (!Active()) return;
  InvalidateCaches();
  SetWindow(FetchPage(TSide::After, {}, pageSize_), 0, 0);
  Notify(TDataSetNotice::DataChanged);
}

// Rebuilt from the defined definition each time. A field already in the defined order keeps that
// order and only the direction changes. Otherwise the order becomes the field followed by the key
// fields, so rows with equal values still have a fixed order for keyset paging; for example,
// sorting on NAME with key ID gives NAME, ID.
void TFbDataSet::SetSortField(const QString& field, bool descending, bool emptyForNull) {
  const QString name = field.toUpper();
  if (!fieldIndex_.contains(name))
    throw TDatabaseError(Where(QStringLiteral("Sort")), QStringLiteral("no such field: ") + field);
  if (Active()) CheckBrowseMode();
  TDataSetDef def = definedDef_;
  if (!def.OrderBy.contains(name)) {
    def.OrderBy = QStringList{name};
    for (const QString& k : definedDef_.KeyFields)
      if (k != name) def.OrderBy << k;
    TFieldDef& f = def.Fields[fieldIndex_.value(name)];
    // coalesce makes nulls sort as empty text. Because the expression starts from definedDef_,
    // repeated sorts never wrap it twice.
    if (emptyForNull) f.Expr = QStringLiteral("coalesce(") + f.Expr + QStringLiteral(", '')");
  }
  def_ = std::move(def);
  descending_ = descending;
  statements_.clear();
  // Insert texts include the select list and depend on def_, so they are built again for the new
  // definition.
  insertSql_.clear();
  if (!Active()) return;
  InvalidateCaches();
  SetWindow(FetchPage(TSide::After, {}, pageSize_), 0, 0);
  Notify(TDataSetNotice::DataChanged);
}

void TFbDataSet::First() {
  CheckActive("First");
  CheckBrowseMode();
  SetWindow(FetchPage(TSide::After, {}, pageSize_), 0, 0);
  Notify(TDataSetNotice::CursorMoved);
}

// Reads the last page backwards and puts the cursor on its final row. The record number stays
// unknown (-1) until RecNo counts it.
void TFbDataSet::Last() {
  CheckActive("Last");
  CheckBrowseMode();
  std::vector<TRow> rows = FetchPage(TSide::Before, {}, pageSize_);
  const int n = static_cast<int>(rows.size());
  SetWindow(std::move(rows), n - 1, -1);
  // The cursor sits on the last record, so eof_ is set at once; bof_ is set only when there are no
  // rows.
  eof_ = true;
  bof_ = n == 0;
  Notify(TDataSetNotice::CursorMoved);
}

// Inside the window, Next only moves the cursor. At the window's end it fetches the page after the
// last row. When nothing follows, eof_ is set and the cursor and observers are left as they are.
void TFbDataSet::Next() {
  CheckActive("Next");
  CheckBrowseMode();
  if (window_.empty()) {
    eof_ = true;
    return;
  }
  if (cur_ + 1 < static_cast<int>(window_.size())) {
    ++cur_;
  } else {
    std::vector<TRow> rows = FetchPage(TSide::After, OrderValues(window_.back()), pageSize_);
    if (rows.empty()) {
      eof_ = true;
      return;
    }
    for (TRow& r : rows) window_.push_back(std::move(r));
    ++cur_;
    TrimWindow();
  }
  eof_ = false;
  bof_ = false;
  Notify(TDataSetNotice::CursorMoved);
}

// Prepending n rows while the cursor is at 0 puts it on the row just before the old front.
// Example: 50 rows arrive, so cur_ becomes 49, the last of them.
void TFbDataSet::Prior() {
  CheckActive("Prior");
  CheckBrowseMode();
  if (window_.empty()) {
    bof_ = true;
    return;
  }
  if (cur_ > 0) {
    --cur_;
  } else {
    std::vector<TRow> rows = FetchPage(TSide::Before, OrderValues(window_.front()), pageSize_);
    if (rows.empty()) {
      bof_ = true;
      return;
    }
    const int n = static_cast<int>(rows.size());
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) window_.push_front(std::move(*it));
    if (windowStart_ >= 0) windowStart_ -= n;
    cur_ += n - 1;
    TrimWindow();
  }
  eof_ = false;
  bof_ = false;
  Notify(TDataSetNotice::CursorMoved);
}

// The count respects the filter and stays cached until InvalidateCaches, which posts, deletes,
// filters and sorts call.
int TFbDataSet::RecordCount() {
  CheckActive("RecordCount");
  if (count_ < 0) {
    const QString sql = QStringLiteral("select count(*) from ") + FromText() + WhereClause(QString());
    const std::vector<TRow> rows = Fetch(sql, {}, 1);
    count_ = rows.empty() ? 0 : rows.front().value(0).toInt();
  }
  return count_;
}

// exact must point to a bool. It is set to true only when the cached count is returned. The method
// returns -1 when no cheap estimate applies: with a filter, a FROM text, no generator or no key.
int TFbDataSet::EstimatedRecordCount(bool* exact) {
  CheckActive("EstimatedRecordCount");
  *exact = count_ >= 0;
  if (count_ >= 0) return count_;
  if (!filter_.isEmpty() || !def_.From.isEmpty() || def_.Generator.isEmpty() || def_.KeyFields.isEmpty()) return -1;
  // The lowest key is the first entry of the key's index; the generator's value costs nothing.
  const QString sql = QStringLiteral("select (select min(") + def_.KeyFields[0] + QStringLiteral(") from ") +
                      def_.Table + QStringLiteral("), gen_id(") + def_.Generator +
                      QStringLiteral(", 0) from RDB$DATABASE");
  const std::vector<TRow> rows = Fetch(sql, {}, 1);
  if (rows.empty() || rows.front().value(0).isNull()) return 0;
  // Example: lowest key 101 and generator at 500 give 400 rows. Deleted keys or unused generator
  // values make this an estimate; an empty table (null minimum) returns 0.
  const qint64 span = rows.front().value(1).toLongLong() - rows.front().value(0).toLongLong() + 1;
  return static_cast<int>(std::clamp<qint64>(span, 0, std::numeric_limits<int>::max()));
}

// Returns the zero-based record number of the cursor, or -1 when the window is empty.
int TFbDataSet::RecNo() {
  CheckActive("RecNo");
  if (window_.empty()) return -1;
  if (windowStart_ < 0) {
    const QVariantList key = OrderValues(window_[cur_]);
    // Counts the rows strictly before the cursor row with the filter applied, then subtracts cur_
    // to place the window. Example: 230 rows before and cur_ 5 give windowStart_ 225 and a result
    // of 230.
    const QString sql = QStringLiteral("select count(*) from ") + FromText() +
                        WhereClause(KeysetCondition(TSide::Before, static_cast<int>(key.size())));
    const std::vector<TRow> rows = Fetch(sql, KeysetParams(key), 1);
    windowStart_ = (rows.empty() ? 0 : rows.front().value(0).toLongLong()) - cur_;
  }
  return static_cast<int>(windowStart_ + cur_);
}

// recNo is zero-based. A target inside a window whose position is known only moves the cursor.
// Otherwise the page starting at recNo is read and becomes the window. Returns false, with the
// cursor unchanged, when recNo is negative or past the end.
bool TFbDataSet::MoveTo(int recNo) {
  CheckActive("MoveTo");
  CheckBrowseMode();
  if (recNo < 0) return false;
  if (windowStart_ >= 0 && recNo >= windowStart_ && recNo < windowStart_ + static_cast<qint64>(window_.size())) {
    cur_ = static_cast<int>(recNo - windowStart_);
  } else {
    const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                        WhereClause(QString()) + OrderClause(false) + QStringLiteral(" rows :SHX_FIRST to :SHX_LAST");
    // The rows clause is one-based: recNo 0 with a page of 50 reads rows 1 to 50.
    std::vector<TRow> rows = Fetch(
        sql, {{QStringLiteral("SHX_FIRST"), recNo + 1}, {QStringLiteral("SHX_LAST"), recNo + pageSize_}}, pageSize_);
    if (rows.empty()) return false;
    SetWindow(std::move(rows), 0, recNo);
  }
  eof_ = bof_ = false;
  Notify(TDataSetNotice::CursorMoved);
  return true;
}

// Reads a row by number without moving the cursor, from the window when its position is known,
// otherwise from the page cache. Returns an empty list past the end.
QVariantList TFbDataSet::RowAt(int recNo) {
  CheckActive("RowAt");
  if (recNo < 0) return {};
  if (windowStart_ >= 0 && recNo >= windowStart_ && recNo < windowStart_ + static_cast<qint64>(window_.size()))
    return window_[static_cast<size_t>(recNo - windowStart_)];
  // Example: recNo 137 with a page size of 50 is page 2, rows 101 to 150, at offset 37.
  const int page = recNo / pageSize_;
  auto it = pages_.find(page);
  if (it == pages_.end()) {
    const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                        WhereClause(QString()) + OrderClause(false) + QStringLiteral(" rows :SHX_FIRST to :SHX_LAST");
    std::vector<TRow> rows = Fetch(
        sql,
        {{QStringLiteral("SHX_FIRST"), page * pageSize_ + 1}, {QStringLiteral("SHX_LAST"), (page + 1) * pageSize_}},
        pageSize_);
    it = pages_.emplace(page, std::move(rows)).first;
    // pageUse_ holds the most recently used page at the front, and pages are dropped from its
    // back.
    pageUse_.push_front(page);
    while (static_cast<int>(pageUse_.size()) > kPageCacheLimit) {
      pages_.erase(pageUse_.back());
      pageUse_.pop_back();
    }
  } else {
    pageUse_.remove(page);
    pageUse_.push_front(page);
  }
  const int offset = recNo - page * pageSize_;
  return offset < static_cast<int>(it->second.size()) ? it->second[offset] : QVariantList();
}

// These readers leave the window and cursor alone, and a limit of 0 or less returns nothing
// without a query.
std::vector<QVariantList> TFbDataSet::RowsAfter(const QVariantList& row, int limit) {
  CheckActive("RowsAfter");
  return limit > 0 ? FetchPage(TSide::After, OrderValues(row), limit) : std::vector<TRow>();
}

std::vector<QVariantList> TFbDataSet::RowsBefore(const QVariantList& row, int limit) {
  CheckActive("RowsBefore");
  return limit > 0 ? FetchPage(TSide::Before, OrderValues(row), limit) : std::vector<TRow>();
}

std::vector<QVariantList> TFbDataSet::FirstRows(int limit) {
  CheckActive("FirstRows");
  return limit > 0 ? FetchPage(TSide::After, {}, limit) : std::vector<TRow>();
}

std::vector<QVariantList> TFbDataSet::LastRows(int limit) {
  CheckActive("LastRows");
  return limit > 0 ? FetchPage(TSide::Before, {}, limit) : std::vector<TRow>();
}

std::vector<QVariantList> TFbDataSet::RowsFrom(int recNo, int limit) {
  CheckActive("RowsFrom");
  if (recNo < 0 || limit <= 0) return {};
  const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                      WhereClause(QString()) + OrderClause(false) + QStringLiteral(" rows :SHX_FIRST to :SHX_LAST");
  return Fetch(sql, {{QStringLiteral("SHX_FIRST"), recNo + 1}, {QStringLiteral("SHX_LAST"), recNo + limit}}, limit);
}

// Two rows are the same record when every key field matches by SameValue; an empty row never
// matches.
bool TFbDataSet::SameRecord(const QVariantList& a, const QVariantList& b) const {
  if (a.isEmpty() || b.isEmpty()) return false;
  for (const QString& f : def_.KeyFields) {
    const int i = fieldIndex_.value(f);
    if (!SameValue(a.value(i), b.value(i))) return false;
  }
  return true;
}

QVariantList TFbDataSet::CursorRow() const { return window_.empty() ? QVariantList() : window_[cur_]; }

// When the row is outside the window, the window becomes that single row, as given, with its
// position unknown; it is not reread.
void TFbDataSet::GoToRow(const QVariantList& row) {
  CheckActive("GoToRow");
  CheckBrowseMode();
  if (row.isEmpty()) return;
  const auto it = std::find_if(window_.begin(), window_.end(), [&](const TRow& r) { return SameRecord(r, row); });
  if (it != window_.end()) cur_ = static_cast<int>(it - window_.begin());
  else SetWindow({row}, 0, -1);
  eof_ = bof_ = false;
  Notify(TDataSetNotice::CursorMoved);
}

// ---- fields ----

int TFbDataSet::FieldIndex(const QString& name) const { return fieldIndex_.value(name.toUpper(), -1); }

// While editing, callers see the edit buffer rather than the stored row.
QVariantList TFbDataSet::CurrentRow() const {
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) return editBuffer_;
  if (window_.empty()) return {};
  return window_[cur_];
}

QVariant TFbDataSet::Value(const QString& name) const {
  const int i = FieldIndex(name);
  if (i < 0) throw TDatabaseError(Where(QStringLiteral("field ") + name), QStringLiteral("no such field"));
  if (state_ == TDataSetState::Edit || state_ == TDataSetState::Insert) return editBuffer_[i];
  if (window_.empty()) return {};
  return window_[cur_].value(i);
}

// Only possible in Edit or Insert, and never on a read-only field.
void TFbDataSet::SetValue(const QString& name, const QVariant& value) {
  const int i = FieldIndex(name);
  if (i < 0) throw TDatabaseError(Where(QStringLiteral("field ") + name), QStringLiteral("no such field"));
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert)
    throw TDatabaseError(Where(QStringLiteral("field ") + name), QStringLiteral("the dataset is not being edited"));
  if (def_.Fields[i].ReadOnly)
    throw TDatabaseError(Where(QStringLiteral("field ") + name), QStringLiteral("the field is read-only"));
  editBuffer_[i] = value;
  // assigned_ marks the fields an insert writes; the rest are left to the table's column defaults.
  assigned_[i] = true;
}

// ---- editing ----

void TFbDataSet::Append() {
  // Posts any pending edit before BeforeInsert runs. The buffer starts with all fields null and
  // nothing assigned, and the window is left unchanged.
  CheckActive("Append");
  CheckBrowseMode();
  if (BeforeInsert) BeforeInsert(*this);
  editBuffer_ = TRow(FieldCount());
  original_.clear();
  assigned_.assign(FieldCount(), false);
  state_ = TDataSetState::Insert;
}

// Calling Edit again while editing does nothing. From Insert, the insert is posted first and the
// window then holds the new record, so that record is the one edited.
void TFbDataSet::Edit() {
  CheckActive("Edit");
  if (state_ == TDataSetState::Edit) return;
  CheckBrowseMode();
  if (window_.empty())
    throw TDatabaseError(Where(QStringLiteral("Edit")), QStringLiteral("there is no current record"));
  // BeforeEdit runs before anything changes, so if it throws the dataset stays in browse mode.
  if (BeforeEdit) BeforeEdit(*this);
  original_ = window_[cur_];
  editBuffer_ = original_;
  assigned_.assign(FieldCount(), false);
  state_ = TDataSetState::Edit;
}

// Drops the buffer and returns to browse mode; the window was never changed, so the cursor row
// shows as before.
void TFbDataSet::Cancel() {
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  state_ = TDataSetState::Browse;
  editBuffer_.clear();
  original_.clear();
}

// CommitRetaining commits the default transaction and keeps it open for the cached statements.
void TFbDataSet::Commit() {
  if (AutoCommit) connection_.DefaultTransaction().CommitRetaining();
}

// shape has one byte per field: '-' leaves the field out, 'v' binds SHX_V<i>, and 'g' puts
// gen_id(generator, 1) into the text. For fields ID, CREATED, NAME and shape "g-v", the text is
// "insert into T (ID, NAME) values (gen_id(G, 1), :SHX_V2)". With no columns, "default values" is
// used.
QString TFbDataSet::InsertSql(const QByteArray& shape, bool returning) const {
  QStringList columns;
  QStringList values;
  for (int i = 0; i < FieldCount(); ++i) {
    if (shape[i] == '-') continue;
    columns << def_.Fields[i].Name;
    values << (shape[i] == 'g' ? GeneratorCall(def_.Generator, QStringLiteral("1")) : QStringLiteral(":") + ValueParam(i));
  }
  QString sql = columns.isEmpty() ? QStringLiteral("insert into ") + def_.Table + QStringLiteral(" default values")
                                  : QStringLiteral("insert into ") + def_.Table + QStringLiteral(" (") +
                                        columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                                        values.join(QStringLiteral(", ")) + QLatin1Char(')');
  if (returning) sql += QStringLiteral(" returning ") + SelectList();
  return sql;
}

// Returns the stored row when the insert can return it; otherwise returns nullopt, and Post
// rereads the record by key.
std::optional<TFbDataSet::TRow> TFbDataSet::PostInsert() {
  // The stored row (defaults and triggers applied) comes back with the insert itself
  // instead of a second statement, when the dataset's fields are the table's columns;
  // so does a key taken from the generator inside it.
  const bool returning = def_.From.isEmpty() && std::all_of(def_.Fields.cbegin(), def_.Fields.cend(),
                                                            [](const TFieldDef& f) { return f.Expr == f.Name; });
  int generated = -1;  // the key field whose value the insert takes from the generator
  if (!def_.Generator.isEmpty()) {
    const int key = fieldIndex_.value(def_.KeyFields.front());
    // Only the first key field is generated, and only when it is still null, so a value the caller
    // set is kept.
    if (editBuffer_[key].isNull()) {
      if (returning) {
        generated = key;
      } else {
        // Prepared once per dataset: an import inserts thousands of records.
        editBuffer_[key] = NextGeneratorValue(Statement(GeneratorSql(def_.Generator)), connection_.DefaultTransaction(),
                                              def_.Generator, 1);
        assigned_[key] = true;
      }
    }
  }
  // The statement depends only on which fields the insert writes: built once for each
  // such set (an import inserts thousands of records alike).
  QByteArray shape(FieldCount(), '-');
  for (int i = 0; i < FieldCount(); ++i) {
    if (i == generated) shape[i] = 'g';
    else if (!def_.Fields[i].ReadOnly && assigned_[i]) shape[i] = 'v';
  }
  auto sql = insertSql_.find(shape);
  // The returning flag is fixed for a given def_, and SetSortField clears this cache whenever def_
  // changes.
  if (sql == insertSql_.end()) sql = insertSql_.emplace(shape, InsertSql(shape, returning)).first;
  TFbStatement& st = Statement(sql->second);
  st.ClearParams();
  for (int i = 0; i < FieldCount(); ++i)
    if (shape[i] == 'v') st.SetParam(ValueParam(i), editBuffer_[i]);
  st.Execute(connection_.DefaultTransaction());
  if (!returning) return std::nullopt;
  TRow row;
  const bool fetched = st.Fetch(row);
  st.Close();
  if (!fetched) throw TDatabaseError(Where(QStringLiteral("Post")), QStringLiteral("the insert returned no row"));
  // The generated key goes into the buffer as well, so the buffer holds the final key.
  if (generated >= 0) {
    editBuffer_[generated] = row.value(generated);
    assigned_[generated] = true;
  }
  return row;
}

// Only writable fields whose value changed by SameValue are set. An unchanged record sends no
// statement at all.
void TFbDataSet::PostEdit() {
  QStringList sets;
  QVariantMap params;
  for (int i = 0; i < FieldCount(); ++i) {
    const TFieldDef& f = def_.Fields[i];
    if (f.ReadOnly || SameValue(editBuffer_[i], original_[i])) continue;
    sets << f.Name + QStringLiteral(" = :") + ValueParam(i);
    params.insert(ValueParam(i), editBuffer_[i]);
  }
  if (sets.isEmpty()) return;
  QStringList keys;
  // The key is matched against its original values, so an edit that changes the key still finds
  // the record.
  for (int k = 0; k < def_.KeyFields.size(); ++k) {
    const QString param = QStringLiteral("OLD_") + def_.KeyFields[k];
    keys << def_.KeyFields[k] + QStringLiteral(" = :") + param;
    params.insert(param, original_[fieldIndex_.value(def_.KeyFields[k])]);
  }
  const QString sql = QStringLiteral("update ") + def_.Table + QStringLiteral(" set ") +
                      sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + keys.join(QStringLiteral(" and "));
  TFbStatement& st = Statement(sql);
  st.ClearParams();
  for (auto it = params.cbegin(); it != params.cend(); ++it) st.SetParam(it.key(), it.value());
  st.Execute(connection_.DefaultTransaction());
}

// The order is: write, commit, reread, then leave edit mode. If the write throws, the state and
// buffer stay as they were, so the caller can correct the values or cancel.
void TFbDataSet::Post() {
  CheckActive("Post");
  if (state_ != TDataSetState::Edit && state_ != TDataSetState::Insert) return;
  std::optional<TRow> returned;
  if (state_ == TDataSetState::Insert) returned = PostInsert();
  else PostEdit();
  Commit();
  // The key comes from the buffer, which holds a generated key by now. A row hidden by the filter
  // is still read, so the cursor can show it.
  const TRow posted = returned ? std::move(*returned) : FetchByKey(KeyValues(editBuffer_));
  state_ = TDataSetState::Browse;
  editBuffer_.clear();
  original_.clear();
  InvalidateCaches();
  // When the reread finds nothing, the window keeps its old rows.
  if (!posted.isEmpty()) {
    SetWindow({posted}, 0, -1);
    eof_ = bof_ = false;
  }
  Notify(TDataSetNotice::DataChanged);
  if (AfterPost) AfterPost(*this);
}

// Deletes the cursor record by key, commits, and reseats the cursor. Without a current record it
// throws.
void TFbDataSet::Delete() {
  CheckActive("Delete");
  CheckBrowseMode();
  if (window_.empty())
    throw TDatabaseError(Where(QStringLiteral("Delete")), QStringLiteral("there is no current record"));
  // The row is copied before the window changes, because its order values locate the neighbouring
  // rows.
  const TRow row = window_[cur_];
  QStringList keys;
  QVariantMap params;
  for (int k = 0; k < def_.KeyFields.size(); ++k) {
    const QString param = QStringLiteral("OLD_") + def_.KeyFields[k];
    keys << def_.KeyFields[k] + QStringLiteral(" = :") + param;
    params.insert(param, row[fieldIndex_.value(def_.KeyFields[k])]);
  }
  TFbStatement& st = Statement(QStringLiteral("delete from ") + def_.Table + QStringLiteral(" where ") +
                               keys.join(QStringLiteral(" and ")));
  st.ClearParams();
  for (auto it = params.cbegin(); it != params.cend(); ++it) st.SetParam(it.key(), it.value());
  st.Execute(connection_.DefaultTransaction());
  Commit();

  // The cursor goes to the next record, or to the new last one.
  const qint64 position = windowStart_ >= 0 ? windowStart_ + cur_ : -1;
  // The next record takes the deleted record's number, so a known position carries over. When
  // nothing follows, the cursor goes to the new last record with its number unknown, and an empty
  // dataset sets both eof_ and bof_.
  InvalidateCaches();
  std::vector<TRow> rows = FetchPage(TSide::After, OrderValues(row), pageSize_);
  if (!rows.empty()) {
    SetWindow(std::move(rows), 0, position);
    eof_ = bof_ = false;
  } else {
    rows = FetchPage(TSide::Before, OrderValues(row), pageSize_);
    const int n = static_cast<int>(rows.size());
    SetWindow(std::move(rows), n - 1, -1);
    eof_ = n == 0;
    bof_ = n == 0;
  }
  Notify(TDataSetNotice::DataChanged);
}

// ---- locating ----

bool TFbDataSet::Locate(const QStringList& fields, const QVariantList& values) {
  // Fields are looked up case-insensitively and paired with values by position. A null value
  // matches only "is null". The first row in dataset order that also matches exactly becomes a
  // one-row window with its position unknown. Returns false and leaves the cursor alone when none
  // matches.
  CheckActive("Locate");
  CheckBrowseMode();
  if (fields.isEmpty() || fields.size() != values.size())
    throw TDatabaseError(Where(QStringLiteral("Locate")), QStringLiteral("fields and values do not match"));
  QStringList parts;
  QVariantMap params;
  QList<int> indexes;
  for (int i = 0; i < fields.size(); ++i) {
    const int index = FieldIndex(fields[i]);
    if (index < 0) throw TDatabaseError(Where(QStringLiteral("Locate")), QStringLiteral("no such field: ") + fields[i]);
    indexes << index;
    const QString expr = def_.Fields[index].Expr;
    if (!values[i].isValid() || values[i].isNull()) {
      parts << expr + QStringLiteral(" is null");
    } else if (IsText(values[i])) {
      // A text longer than the column matches nothing instead of failing.
      parts << expr + QStringLiteral(" = cast(:") + ValueParam(i) + QStringLiteral(" as varchar(8191))");
      params.insert(ValueParam(i), values[i]);
    } else {
      parts << expr + QStringLiteral(" = :") + ValueParam(i);
      params.insert(ValueParam(i), values[i]);
    }
  }
  // The engine's comparison ignores trailing blanks; the exact one is made here.
  const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                      WhereClause(parts.join(QStringLiteral(" and "))) + OrderClause(false);
  // Every row the engine matches is read, because an engine match may fail the exact comparison.
  for (TRow& row : Fetch(sql, params, -1)) {
    bool same = true;
    for (int i = 0; i < indexes.size() && same; ++i) same = SameValue(row[indexes[i]], values[i]);
    if (same) {
      SetWindow({std::move(row)}, 0, -1);
      eof_ = bof_ = false;
      Notify(TDataSetNotice::CursorMoved);
      return true;
    }
  }
  return false;
}

bool TFbDataSet::LocatePartialNoCase(const QString& field, const QString& text) {
  // Finds the first row in dataset order whose field, uppercased, begins with the uppercased text.
  // On success that row becomes the window; otherwise the cursor is left as it was.
  CheckActive("Locate");
  CheckBrowseMode();
  const int index = FieldIndex(field);
  if (index < 0) throw TDatabaseError(Where(QStringLiteral("Locate")), QStringLiteral("no such field: ") + field);
  const QString& expr = def_.Fields[index].Expr;
  QString condition =
      QStringLiteral("upper(") + expr + QStringLiteral(") starting with upper(cast(:SHX_V0 as varchar(8191)))");
  QVariantMap params{{QStringLiteral("SHX_V0"), text}};
  // Searching the leading order field: a lower bound lets the engine start walking its
  // index where the matches can begin instead of at the first record.
  const QString bound = LowestCaseVariant(text);
  // The bound applies only in ascending order on the leading order field, where matches start at
  // or after it. Example: "smi" gives the bound "SMI".
  if (!descending_ && def_.OrderBy.value(0) == def_.Fields[index].Name && !bound.isEmpty()) {
    condition += QStringLiteral(" and ") + expr + QStringLiteral(" >= cast(:SHX_V1 as varchar(8191))");
    params.insert(QStringLiteral("SHX_V1"), bound);
  }
  const QString sql = QStringLiteral("select ") + SelectList() + QStringLiteral(" from ") + FromText() +
                      WhereClause(condition) + OrderClause(false) + QStringLiteral(" rows 1");
  std::vector<TRow> rows = Fetch(sql, params, 1);
  if (rows.empty()) return false;
  SetWindow(std::move(rows), 0, -1);
  eof_ = bof_ = false;
  Notify(TDataSetNotice::CursorMoved);
  return true;
}

// key may give only the leading order fields. The cursor goes to the first row at or after it, or
// stays where it was if no such row exists.
bool TFbDataSet::LocateNearest(const QVariantList& key) {
  CheckActive("Locate");
  CheckBrowseMode();
  if (key.isEmpty() || key.size() > def_.OrderBy.size())
    throw TDatabaseError(Where(QStringLiteral("Locate")), QStringLiteral("the key does not fit the order fields"));
  std::vector<TRow> rows = FetchPage(TSide::AtOrAfter, key, pageSize_);
  if (rows.empty()) return false;
  SetWindow(std::move(rows), 0, -1);
  eof_ = bof_ = false;
  Notify(TDataSetNotice::CursorMoved);
  return true;
}

// ---- filter and refresh ----

void TFbDataSet::SetFilter(const QString& condition, const QVariantMap& params) {
  // Reserved names are rejected before anything changes. The condition text goes into the SQL as
  // it is, and parameter names are uppercased.
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    if (it.key().toUpper().startsWith(kOwnParamPrefix))
      throw TDatabaseError(Where(QStringLiteral("filter")), QStringLiteral("parameter names beginning with ") +
                                                                kOwnParamPrefix + QStringLiteral(" are reserved"));
  // A pending edit is posted under the old filter. While closed, the filter is only stored for the
  // next Open.
  if (Active()) CheckBrowseMode();
  filter_ = condition.trimmed();
  filterParams_.clear();
  for (auto it = params.cbegin(); it != params.cend(); ++it) filterParams_.insert(it.key().toUpper(), it.value());
  if (!Active()) return;
  InvalidateCaches();
  SetWindow(FetchPage(TSide::After, {}, pageSize_), 0, 0);
  Notify(TDataSetNotice::DataChanged);
}

// Rereads from the current row's order values onward, so the cursor stays on that row or the one
// after it. When nothing is left, the window restarts at the first row.
void TFbDataSet::Refresh() {
  CheckActive("Refresh");
  CheckBrowseMode();
  InvalidateCaches();
  std::vector<TRow> rows;
  if (!window_.empty()) rows = FetchPage(TSide::AtOrAfter, OrderValues(window_[cur_]), pageSize_);
  if (!rows.empty()) {
    SetWindow(std::move(rows), 0, -1);
    eof_ = bof_ = false;
  } else {
    SetWindow(FetchPage(TSide::After, {}, pageSize_), 0, 0);
  }
  Notify(TDataSetNotice::DataChanged);
}

// ---- observers ----

int TFbDataSet::Subscribe(TObserver observer) {
  // Ids count up from nextObserver_ and are never reused; Unsubscribe with an unknown id does
  // nothing.
  observers_.emplace_back(nextObserver_, std::move(observer));
  return nextObserver_++;
}

void TFbDataSet::Unsubscribe(int id) {
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(), [id](const auto& o) { return o.first == id; }),
                   observers_.end());
}

// An unmatched call does nothing. When the count reaches zero, at most one held notice goes out,
// and DataChanged is sent in preference to CursorMoved.
void TFbDataSet::EnableControls() {
  if (disabled_ == 0) return;
  if (--disabled_ > 0) return;
  if (pendingData_) Notify(TDataSetNotice::DataChanged);
  else if (pendingCursor_) Notify(TDataSetNotice::CursorMoved);
  pendingData_ = pendingCursor_ = false;
}

void TFbDataSet::Notify(TDataSetNotice notice) {
  // While controls are disabled, notices are only recorded, and repeated ones fold into a single
  // flag.
  if (disabled_ > 0) {
    (notice == TDataSetNotice::DataChanged ? pendingData_ : pendingCursor_) = true;
    return;
  }
  // Observers are called on a copy, so one that subscribes or unsubscribes during the loop does
  // not disturb it.
  const auto copy = observers_;
  for (const auto& o : copy) o.second(notice);
}

}  // namespace shelvix
