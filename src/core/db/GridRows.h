#pragma once
// The rows a grid shows over a dataset, positioned by key. A grid asks for rows by number,
// but the number of a record far into a large table is a count the engine has to walk
// the index for. So the rows are held in one window fetched along the dataset's order
// from a known record ("the n rows after this one", "the n rows before it"), and the
// window takes its numbers from where it stands: counted from the first record, from the
// last one, or estimated from the record's key in between. When a window with estimated
// numbers reaches an end of the table its numbers are corrected (OnRenumbered).
//
// The row count of a large table is estimated from its keys (TFbDataSet::
// EstimatedRecordCount) instead of counted, which would cost the engine a walk over every
// record before the first paint. It is corrected when the window learns the truth: a
// window counted from the first record reaching the last one, a window counted from the
// last record reaching the first one, or a jump by number landing past the end.

#include <QVariantList>
#include <deque>
#include <functional>

namespace shelvix {

class TFbDataSet;

class TGridRows {
 public:
  using TRow = QVariantList;

  explicit TGridRows(TFbDataSet& dataSet, int page = 100);

  // Called when the numbers of the held rows moved by `delta`, or the row count changed
  // (delta 0): rows a grid painted before may now stand at other numbers.
  std::function<void(int delta)> OnRenumbered;

  // Forgets the held rows and the count (the data, the filter or the order changed).
  void Reset();
  // The number of rows (0 while the dataset is closed): estimated for tables whose
  // estimate reaches `rows` (default 10,000), counted for smaller ones.
  int Count();
  void SetEstimateFrom(int rows) { estimateFrom_ = rows; }
  // Whether Count() is the true number of rows.
  bool CountExact() const { return countExact_; }
  // A row by number; empty when there is none.
  TRow Row(int row);
  // The number of the dataset's current record, -1 when there is none. The record is
  // looked for among the held rows (and just beyond them, after a move to a neighbour);
  // otherwise a new window is placed around it, which `replaced` reports.
  int CurrentRow(bool* replaced = nullptr);
  // Makes the row the dataset's current record; false when there is no such row.
  bool MoveTo(int row);
  // Whether the numbers of the held rows are exact (for tests and the scroll bar).
  bool Exact() const { return FirstKnown(); }

 private:
  // Where the numbers of the held rows come from: counted from the first record, counted
  // back from the last one (Count() - rows after), or estimated from a key.
  enum class TAnchor { First, Last, Estimate };

  // Whether the held rows' numbers tell how far they stand from the first record, and
  // whether they tell where the last record stands.
  bool FirstKnown() const { return anchor_ == TAnchor::First || (anchor_ == TAnchor::Last && countExact_); }
  bool LastKnown() const { return anchor_ == TAnchor::Last || (anchor_ == TAnchor::First && countExact_); }
  qint64 End() const { return start_ + static_cast<qint64>(rows_.size()); }
  int Find(const TRow& record) const;
  void ExtendAfter(int limit);
  void ExtendBefore(int limit);
  void Jump(int row);
  void Anchor(const TRow& record);
  double Estimate(const TRow& record);
  void ReachedFirst();
  void ReachedLast();
  void Renumber(qint64 delta);
  void SetCount(qint64 count, bool exact);
  void Trim(bool keepFront);

  TFbDataSet& dataSet_;
  int page_;
  int limit_;
  std::deque<TRow> rows_;
  qint64 start_ = 0;  // number of rows_[0]
  TAnchor anchor_ = TAnchor::First;
  int count_ = -1;
  bool countExact_ = true;
  int estimateFrom_ = 10000;
  int cached_ = -1;  // index in rows_ of the current record when last asked
  QVariantList firstKey_, lastKey_;
  bool boundsKnown_ = false;
};

// Where a key stands between the first and the last key of an order, 0 to 1: numbers by
// value, texts by their first differing characters.
double KeyFraction(const QVariant& key, const QVariant& first, const QVariant& last);

}  // namespace shelvix
