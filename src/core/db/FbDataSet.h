#pragma once
// A dataset over one table (optionally joined for read-only columns): a cursor in a fixed
// order, record count, locates, edits with events, filters and refresh. Only a window of
// rows around the cursor and a few pages for grids are held, never the whole table, so
// tables of hundreds of thousands of rows stay cheap.
//
// The order fields must be NOT NULL and identify a row together; an index in the same
// order keeps moving and locating fast. Rows are fetched by key ("the rows after this
// one") as the cursor moves, and by position only when a grid asks for a row number.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace shelvix {

class TFbConnection;
class TFbStatement;

struct TFieldDef {
  QString Name;           // result column name; for writable fields also the table's column
  QString Expr;           // SQL expression in the select list; empty: the name
  bool ReadOnly = false;  // never written (joined or computed columns)
};

struct TDataSetDef {
  QString Table;            // the table edits write to
  QString From;             // FROM clause; empty: the table
  QList<TFieldDef> Fields;  // select order
  QStringList OrderBy;      // order fields (NOT NULL, unique together)
  QStringList KeyFields;    // the fields that identify a row for update, delete and re-read
  QString Generator;        // when set, KeyFields[0] is taken from it before an insert is posted
};

enum class TDataSetState { Inactive, Browse, Edit, Insert };
enum class TDataSetNotice { DataChanged, CursorMoved };

class TFbDataSet {
 public:
  using TEvent = std::function<void(TFbDataSet&)>;
  using TObserver = std::function<void(TDataSetNotice)>;

  TFbDataSet(TFbConnection& connection, TDataSetDef def);
  ~TFbDataSet();
  TFbDataSet(const TFbDataSet&) = delete;
  TFbDataSet& operator=(const TFbDataSet&) = delete;

  const TDataSetDef& Def() const { return def_; }

  // Events: before an existing record is edited, before a new one is started, after a
  // record was posted. An event that throws stops the operation.
  TEvent BeforeEdit;
  TEvent BeforeInsert;
  TEvent AfterPost;
  // Every posted change and delete is committed at once (keeping cursors) when set.
  bool AutoCommit = true;

  // Rows fetched per page (at least 2) and the most rows the cursor window keeps.
  void SetPageSize(int rows);
  void SetWindowLimit(int rows);

  void Open();
  void Close();
  bool Active() const { return state_ != TDataSetState::Inactive; }
  TDataSetState State() const { return state_; }

  // Order direction (a grid's sort toggle); re-opens on the first record when active.
  void SetDescending(bool descending);
  bool Descending() const { return descending_; }
  // Grid sorting by one field: the order becomes that field followed by the key fields
  // (so it stays unique); with `emptyForNull` the field is read and ordered as an empty
  // text where it is NULL. A field of the defined order gives back the defined order.
  // Re-opens on the first record when active.
  void SetSortField(const QString& field, bool descending, bool emptyForNull = false);
  // The leading order field (the defined one unless a sort field was set).
  QString SortField() const { return def_.OrderBy.value(0); }

  // Moving. Eof() is true after Next() past the last record (or on an empty dataset),
  // Bof() after Prior() before the first one.
  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return window_.empty(); }
  // Records that pass the filter (counted by the engine, kept until something changes).
  int RecordCount();
  // The record count without counting, when it is known or can be told from the keys:
  // with no filter and keys handed out by a generator, the keys from the lowest one to
  // the generator's value (which is the count unless records were deleted or inserts
  // failed). `exact` says whether it is the counted figure; -1 when there is no estimate.
  int EstimatedRecordCount(bool* exact);
  // The current record's position (0-based), -1 when there is none.
  int RecNo();
  // Makes the record at a position current; false when there is none.
  bool MoveTo(int recNo);

  // Fields of the current record (the edit buffer while editing).
  int FieldCount() const { return static_cast<int>(def_.Fields.size()); }
  QString FieldName(int index) const { return def_.Fields[index].Name; }
  int FieldIndex(const QString& name) const;  // -1 when the dataset has no such field
  bool HasField(const QString& name) const { return FieldIndex(name) >= 0; }
  QVariant Value(const QString& name) const;
  QString AsString(const QString& name) const { return Value(name).toString(); }
  qint64 AsInteger(const QString& name) const { return Value(name).toLongLong(); }
  bool AsBoolean(const QString& name) const { return Value(name).toBool(); }
  bool IsNull(const QString& name) const { return Value(name).isNull(); }
  void SetValue(const QString& name, const QVariant& value);  // only while editing
  QVariantList CurrentRow() const;

  // Editing. Moving, refreshing or starting another edit posts a pending one first.
  void Append();
  void Edit();
  void Post();
  void Cancel();
  void Delete();

  // Locates (the cursor stays where it was when nothing is found):
  // the first record whose fields equal the values exactly (case-sensitive);
  bool Locate(const QStringList& fields, const QVariantList& values);
  // the first record whose field begins with the text, ignoring case;
  bool LocatePartialNoCase(const QString& field, const QString& text);
  // the first record not below the key in the dataset's order; the key gives values for
  // the first order fields (any number of them).
  bool LocateNearest(const QVariantList& key);

  // Filter: an SQL condition with ":NAME" parameters and their values, e.g.
  // ("PARENT_ID = :PARENT_ID", {{"PARENT_ID", 5}}). Setting it re-applies it at once.
  void SetFilter(const QString& condition, const QVariantMap& params = {});
  void ClearFilter() { SetFilter(QString()); }
  QString Filter() const { return filter_; }

  // Re-reads everything; the cursor stays on the current record, or moves to the next
  // one when it is gone.
  void Refresh();

  // Grids: a row by position (empty when there is none), from a small page cache.
  QVariantList RowAt(int recNo);

  // Grids positioned by key: rows in the dataset's order (filter applied) fetched from a
  // known row, without positions. Rows after or before `row` (ascending either way), the
  // first or last rows of the dataset, and rows from a position on (the engine skips the
  // rows before it: for jumps far from any known row only).
  std::vector<QVariantList> RowsAfter(const QVariantList& row, int limit);
  std::vector<QVariantList> RowsBefore(const QVariantList& row, int limit);
  std::vector<QVariantList> FirstRows(int limit);
  std::vector<QVariantList> LastRows(int limit);
  std::vector<QVariantList> RowsFrom(int recNo, int limit);
  // The values of the order fields of a row (in the order's sequence).
  QVariantList OrderKey(const QVariantList& row) const { return OrderValues(row); }
  // Whether two rows are the same record (equal key fields).
  bool SameRecord(const QVariantList& a, const QVariantList& b) const;
  // The current record as stored (also while it is being edited); empty when none.
  QVariantList CursorRow() const;
  // Makes a row fetched from this dataset the current record (posting a pending edit).
  void GoToRow(const QVariantList& row);

  // Bound grids: notices are held while controls are disabled and one is given when the
  // last EnableControls() comes.
  int Subscribe(TObserver observer);
  void Unsubscribe(int id);
  void DisableControls() { ++disabled_; }
  void EnableControls();
  bool ControlsDisabled() const { return disabled_ > 0; }

 private:
  enum class TSide { After, AtOrAfter, Before };
  using TRow = QVariantList;

  void CheckActive(const char* operation) const;
  void CheckBrowseMode();
  QString Where(const QString& operation) const;
  QString SelectList() const;
  QString FromText() const;
  QString FieldExpr(const QString& name) const;
  QString WhereClause(const QString& condition) const;
  QString OrderClause(bool reverse) const;
  QString KeysetCondition(TSide side, int columns) const;
  QVariantMap KeysetParams(const QVariantList& values) const;
  QVariantList OrderValues(const TRow& row) const;

  TFbStatement& Statement(const QString& sql);
  std::vector<TRow> Fetch(const QString& sql, const QVariantMap& params, int limit);
  std::vector<TRow> FetchPage(TSide side, const QVariantList& key, int limit);
  TRow FetchByKey(const QVariantList& keyValues);
  QVariantList KeyValues(const TRow& row) const;

  void SetWindow(std::vector<TRow> rows, int current, qint64 start);
  void TrimWindow();
  void InvalidateCaches();
  void Notify(TDataSetNotice notice);
  // The row as stored when the insert could return it (a dataset over one table whose
  // fields are its columns); otherwise nothing, and Post reads the row back.
  std::optional<TRow> PostInsert();
  QString InsertSql(const QByteArray& shape, bool returning) const;
  void PostEdit();
  void Commit();

  TFbConnection& connection_;
  TDataSetDef def_;
  TDataSetDef definedDef_;  // the order and field expressions as defined
  QHash<QString, int> fieldIndex_;
  TDataSetState state_ = TDataSetState::Inactive;
  bool descending_ = false;
  QString filter_;
  QVariantMap filterParams_;
  int pageSize_ = 200;
  int windowLimit_ = 1000;

  std::deque<TRow> window_;
  qint64 windowStart_ = -1;  // position of window_[0], -1 while unknown
  int cur_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  int count_ = -1;

  TRow editBuffer_;
  TRow original_;
  std::vector<bool> assigned_;

  std::map<int, std::vector<TRow>> pages_;
  std::list<int> pageUse_;  // most recently used first

  std::map<QString, std::unique_ptr<TFbStatement>> statements_;
  // Insert statements by the fields they write ('v' a value, 'g' the generator, '-' none).
  std::map<QByteArray, QString> insertSql_;

  std::vector<std::pair<int, TObserver>> observers_;
  int nextObserver_ = 1;
  int disabled_ = 0;
  bool pendingData_ = false;
  bool pendingCursor_ = false;
};

// The next value of a generator (sequence), advanced by `step`.
qint64 NextGeneratorValue(TFbConnection& connection, const QString& generator, qint64 step = 1);

// Whether a text is a plain SQL identifier (letters, digits, "_" and "$", a letter first).
// Table, field and generator names that are put into statement texts must be.
bool IsSqlIdentifier(const QString& name);

}  // namespace shelvix
