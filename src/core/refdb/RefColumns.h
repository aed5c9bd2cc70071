#pragma once
// What the database allows in the columns of a reference table (kind, width, NULL), read
// from its system tables, and the conversion of an imported text into a column value.
// An imported record is checked against this before anything is written, so a text
// longer than its column or a word where a number belongs becomes a clear reason to skip
// the record instead of an engine error in the middle of a batch.

#include <QHash>
#include <QString>
#include <QVariant>

namespace shelvix {

class TFbConnection;

enum class TRefColumnKind { Text, Integer, Boolean };

struct TRefColumn {
  QString Name;
  TRefColumnKind Kind = TRefColumnKind::Text;
  int Length = -1;  // characters of a text column; -1 when unlimited
  qint64 Min = 0;   // range of an integer column
  qint64 Max = 0;
  bool NotNull = false;
};

// An imported text converted for a column: the value to store and its text as the file
// writes it (so it compares with a stored value), or the reason it does not fit.
struct TRefConverted {
  QVariant Value;
  QString Text;
  QString Problem;    // empty when the text fits
  bool Given = true;  // false for an empty text where only a number or a boolean fits:
                      // the column keeps its stored or default value
  bool Ok() const { return Problem.isEmpty(); }
};

class TRefColumns {
 public:
  // The columns of a table (a plain identifier).
  static TRefColumns Read(TFbConnection& connection, const QString& table);

  const TRefColumn* Find(const QString& name) const;
  // "True"/"False" in any case for booleans, decimal integers within the column's range,
  // texts up to the column's width; an empty text is NULL where the column allows it,
  // an empty text column that does not allow NULL gets the empty text, and an empty
  // number or boolean that does not allow NULL counts as not given.
  static TRefConverted Convert(const TRefColumn& column, const QString& text);

 private:
  QHash<QString, TRefColumn> columns_;
};

}  // namespace shelvix
