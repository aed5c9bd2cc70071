#include "db/GridRows.h"

#include "db/FbDataSet.h"

#include <algorithm>
#include <cmath>

namespace shelvix {

namespace {

bool IsTextValue(const QVariant& v) {
  const int id = v.metaType().id();
  return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// The first characters of a text after a common prefix, as a number between 0 and 1.
double TextValue(const QString& s, qsizetype prefix) {
  double value = 0;
  double scale = 1;
  for (qsizetype i = 0; i < 4; ++i) {
    scale /= 65536.0;
    const qsizetype at = prefix + i;
    value += (at < s.size() ? s[at].unicode() : 0) * scale;
  }
  return value;
}

}  // namespace

double KeyFraction(const QVariant& key, const QVariant& first, const QVariant& last) {
  double k = 0, lo = 0, hi = 0;
  if (IsTextValue(key) || IsTextValue(first) || IsTextValue(last)) {
    const QString f = first.toString(), l = last.toString();
    qsizetype prefix = 0;
    while (prefix < f.size() && prefix < l.size() && f[prefix] == l[prefix]) ++prefix;
    k = TextValue(key.toString(), prefix);
    lo = TextValue(f, prefix);
    hi = TextValue(l, prefix);
  } else {
    k = key.toDouble();
    lo = first.toDouble();
    hi = last.toDouble();
  }
  if (hi == lo) return 0.5;
  return std::clamp((k - lo) / (hi - lo), 0.0, 1.0);
}

TGridRows::TGridRows(TFbDataSet& dataSet, int page)
    : dataSet_(dataSet), page_(std::max(2, page)), limit_(std::max(1000, 10 * page_)) {}

void TGridRows::Reset() {
  rows_.clear();
  start_ = 0;
  anchor_ = TAnchor::First;
  count_ = -1;
  countExact_ = true;
  cached_ = -1;
  boundsKnown_ = false;
}

int TGridRows::Count() {
  if (count_ < 0) {
    countExact_ = true;
    if (!dataSet_.Active()) {
      count_ = 0;
    } else {
      bool exact = false;
      const int estimate = dataSet_.EstimatedRecordCount(&exact);
      if (exact || estimate >= estimateFrom_) {
        count_ = estimate;
        countExact_ = exact;
      } else {
        count_ = dataSet_.RecordCount();  // a small table: counting is cheap
      }
    }
  }
  return count_;
}

void TGridRows::SetCount(qint64 count, bool exact) {
  const bool changed = count != count_;
  count_ = static_cast<int>(std::max<qint64>(0, count));
  countExact_ = countExact_ || exact;
  if (changed && OnRenumbered) OnRenumbered(0);
}

int TGridRows::Find(const TRow& record) const {
  const int size = static_cast<int>(rows_.size());
  if (cached_ >= 0 && cached_ < size && dataSet_.SameRecord(rows_[cached_], record)) return cached_;
  for (int i = 0; i < size; ++i)
    if (dataSet_.SameRecord(rows_[i], record)) return i;
  return -1;
}

TGridRows::TRow TGridRows::Row(int row) {
  if (row < 0 || !dataSet_.Active() || row >= Count()) return {};
  // Held rows that run up to an end of the numbers without knowing that the table ends
  // there: is the table's end there too?
  if (!rows_.empty()) {
    if (row == Count() - 1 && End() == Count() && !LastKnown()) ExtendAfter(page_);
    else if (row == 0 && start_ == 0 && !FirstKnown()) ExtendBefore(page_);
  }
  if (row < start_ || row >= End()) {
    if (!rows_.empty() && row >= End() && row < End() + page_) ExtendAfter(static_cast<int>(row - End()) + page_);
    else if (!rows_.empty() && row < start_ && row >= start_ - page_)
      ExtendBefore(static_cast<int>(start_ - row) + page_);
    else Jump(row);
  }
  if (row < start_ || row >= End()) return {};
  return rows_[static_cast<size_t>(row - start_)];
}

int TGridRows::CurrentRow(bool* replaced) {
  if (replaced) *replaced = false;
  if (!dataSet_.Active() || dataSet_.IsEmpty()) return -1;
  const TRow record = dataSet_.CursorRow();
  int i = Find(record);
  if (i < 0 && !rows_.empty() && cached_ >= 0) {
    // A move to a neighbour of the held rows: the window grows on that side.
    if (cached_ >= static_cast<int>(rows_.size()) - 2) ExtendAfter(page_);
    else if (cached_ <= 1) ExtendBefore(page_);
    i = Find(record);
  }
  if (i < 0) {
    Anchor(record);
    i = Find(record);
    if (replaced) *replaced = true;
  }
  cached_ = i;
  return i < 0 ? -1 : static_cast<int>(start_ + i);
}

bool TGridRows::MoveTo(int row) {
  const TRow record = Row(row);
  if (record.isEmpty()) return false;
  dataSet_.GoToRow(record);
  return true;
}

void TGridRows::ExtendAfter(int limit) {
  if (rows_.empty()) return;
  std::vector<TRow> got = dataSet_.RowsAfter(rows_.back(), limit);
  const bool reachedLast = static_cast<int>(got.size()) < limit;
  for (TRow& r : got) rows_.push_back(std::move(r));
  if (reachedLast) {
    ReachedLast();
  } else if (End() > Count()) {
    // More records below than numbers: an estimated count was low, or the numbers were.
    if (anchor_ == TAnchor::First && !countExact_) SetCount(End(), false);
    else Renumber(Count() - End());
  }
  Trim(false);
}

void TGridRows::ExtendBefore(int limit) {
  if (rows_.empty()) return;
  std::vector<TRow> got = dataSet_.RowsBefore(rows_.front(), limit);
  const bool reachedFirst = static_cast<int>(got.size()) < limit;
  const int n = static_cast<int>(got.size());
  for (auto it = got.rbegin(); it != got.rend(); ++it) rows_.push_front(std::move(*it));
  start_ -= n;
  if (cached_ >= 0) cached_ += n;
  if (reachedFirst) ReachedFirst();
  else if (start_ < 0) {
    // More records above than numbers; counted back from the last record, the count
    // grows as much.
    if (anchor_ == TAnchor::Last && !countExact_) count_ = static_cast<int>(Count() - start_);
    Renumber(-start_);
  }
  Trim(true);
}

void TGridRows::Jump(int row) {
  const int count = Count();
  std::vector<TRow> got;
  if (row < page_) {
    const int want = row + page_;
    got = dataSet_.FirstRows(want);
    start_ = 0;
    anchor_ = TAnchor::First;
    if (static_cast<int>(got.size()) < want && !countExact_) SetCount(static_cast<qint64>(got.size()), true);
  } else if (row >= count - page_) {
    const int want = count - row + page_;
    got = dataSet_.LastRows(want);
    anchor_ = TAnchor::Last;
    if (static_cast<int>(got.size()) < want && !countExact_) SetCount(static_cast<qint64>(got.size()), true);
    start_ = std::max<qint64>(0, Count() - static_cast<qint64>(got.size()));
  } else {
    // Far from every known record: the engine counts its way there once.
    got = dataSet_.RowsFrom(row, page_);
    start_ = row;
    anchor_ = TAnchor::First;
    if (static_cast<int>(got.size()) < page_ && !countExact_) {
      // Past the end of a table whose count was estimated too high.
      if (got.empty()) {
        SetCount(dataSet_.RecordCount(), true);
        got = dataSet_.LastRows(page_);
        start_ = std::max<qint64>(0, Count() - static_cast<qint64>(got.size()));
      } else {
        SetCount(row + static_cast<qint64>(got.size()), true);
      }
    }
  }
  rows_.assign(std::make_move_iterator(got.begin()), std::make_move_iterator(got.end()));
  cached_ = -1;
}

void TGridRows::Anchor(const TRow& record) {
  std::vector<TRow> before = dataSet_.RowsBefore(record, page_);
  std::vector<TRow> after = dataSet_.RowsAfter(record, page_);
  const qint64 above = static_cast<qint64>(before.size());
  const bool lastHeld = static_cast<int>(after.size()) < page_;
  rows_.clear();
  for (TRow& r : before) rows_.push_back(std::move(r));
  rows_.push_back(record);
  for (TRow& r : after) rows_.push_back(std::move(r));
  const qint64 size = static_cast<qint64>(rows_.size());
  if (above < page_ && lastHeld && !countExact_) SetCount(size, true);  // the whole table is held
  const qint64 count = Count();
  if (above < page_) {
    start_ = 0;
    anchor_ = TAnchor::First;
  } else if (lastHeld) {
    start_ = std::max<qint64>(0, count - size);
    anchor_ = TAnchor::Last;
  } else {
    // Somewhere in the middle: the number follows from where the key stands.
    const qint64 at = std::llround(Estimate(record) * static_cast<double>(std::max<qint64>(0, count - 1)));
    start_ = std::clamp<qint64>(at - above, 0, std::max<qint64>(0, count - size));
    anchor_ = TAnchor::Estimate;
  }
  if (End() > count_) count_ = static_cast<int>(End());
  cached_ = static_cast<int>(above);
}

double TGridRows::Estimate(const TRow& record) {
  if (!boundsKnown_) {
    const std::vector<TRow> first = dataSet_.FirstRows(1);
    const std::vector<TRow> last = dataSet_.LastRows(1);
    firstKey_ = first.empty() ? QVariantList() : dataSet_.OrderKey(first.front());
    lastKey_ = last.empty() ? QVariantList() : dataSet_.OrderKey(last.back());
    boundsKnown_ = true;
  }
  return KeyFraction(dataSet_.OrderKey(record).value(0), firstKey_.value(0), lastKey_.value(0));
}

void TGridRows::ReachedFirst() {
  // Numbers counted back from the last record under an estimated count: the first
  // record's number shows how far the estimate was off.
  if (anchor_ == TAnchor::Last && !countExact_) {
    count_ = static_cast<int>(std::max<qint64>(Count() - start_, static_cast<qint64>(rows_.size())));
    countExact_ = true;
  }
  if (start_ != 0) Renumber(-start_);
  anchor_ = TAnchor::First;
}

void TGridRows::ReachedLast() {
  const qint64 delta = Count() - End();
  if (anchor_ == TAnchor::First) {
    // Counted from the first record to the last: the count is known now.
    if (delta != 0 || !countExact_) SetCount(End(), true);
  } else {
    if (delta != 0) {
      if (anchor_ == TAnchor::Estimate && start_ + delta >= 0) Renumber(delta);
      else SetCount(End(), false);  // the count is out of date (records added or removed elsewhere)
    }
    anchor_ = TAnchor::Last;
  }
}

void TGridRows::Renumber(qint64 delta) {
  start_ = std::max<qint64>(0, start_ + delta);
  if (End() > Count()) count_ = static_cast<int>(End());
  if (OnRenumbered) OnRenumbered(static_cast<int>(delta));
}

void TGridRows::Trim(bool keepFront) {
  while (static_cast<int>(rows_.size()) > limit_) {
    if (keepFront) {
      rows_.pop_back();
    } else {
      rows_.pop_front();
      ++start_;
      if (cached_ >= 0) --cached_;
    }
  }
}

}  // namespace shelvix
