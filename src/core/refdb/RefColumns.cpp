/*
 * Reads a table's column definitions from the engine's system tables into TRefColumns, keyed by
 * column name with blanks trimmed. It also turns text into a value for one column. Text is checked
 * against its length, integers against the range of their type, and booleans must be True or
 * False. A failed conversion returns a Problem message instead of a value.
 */
#include "refdb/RefColumns.h"

#include "db/FbQuery.h"
#include "refdb/RefTables.h"

#include <limits>

namespace shelvix {

namespace {

// Field types of the engine's system table RDB$FIELDS.
constexpr int kSmallInt = 7;
constexpr int kInteger = 8;
constexpr int kBigInt = 16;
constexpr int kBoolean = 23;
constexpr int kChar = 14;
constexpr int kVarChar = 37;

// Only the integer, boolean and text types set anything beyond name and null flag. Other types
// keep TRefColumn's defaults.
TRefColumn ColumnOfType(const QString& name, int type, int length, bool notNull) {
  TRefColumn c;
  c.Name = name;
  c.NotNull = notNull;
  switch (type) {
    case kSmallInt:
      c.Kind = TRefColumnKind::Integer;
      // The range follows the engine type's width; SMALLINT, for example, accepts -32768 to 32767.
      c.Min = std::numeric_limits<qint16>::min();
      c.Max = std::numeric_limits<qint16>::max();
      break;
    case kInteger:
      c.Kind = TRefColumnKind::Integer;
      c.Min = std::numeric_limits<qint32>::min();
      c.Max = std::numeric_limits<qint32>::max();
      break;
    case kBigInt:
      c.Kind = TRefColumnKind::Integer;
      c.Min = std::numeric_limits<qint64>::min();
      c.Max = std::numeric_limits<qint64>::max();
      break;
    case kBoolean: c.Kind = TRefColumnKind::Boolean; break;
    case kChar:
    case kVarChar: c.Length = length; break;
    default: break;
  }
  return c;
}

QString Problem(const TRefColumn& column, const QString& what) {
  return QStringLiteral("поле ") + column.Name + QLatin1Char(' ') + what;
}

}  // namespace

TRefColumns TRefColumns::Read(TFbConnection& connection, const QString& table) {
  TFbQuery q(connection);
  q.SetSql(
      QStringLiteral("select trim(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, "
                     "coalesce(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) "
                     "from RDB$RELATION_FIELDS RF join RDB$FIELDS F on F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                     "where RF.RDB$RELATION_NAME = :TABLE_NAME"));
  q.SetParam(QStringLiteral("TABLE_NAME"), table);
  q.ExecQuery();
  TRefColumns result;
  for (; !q.Eof(); q.Next()) {
    const QString name = q.FieldAsString(0);
    // A null character length becomes -1, which Convert treats as no length limit. The null flag
    // comes from the field, then its domain, else 0.
    result.columns_.insert(name, ColumnOfType(name, q.Field(1).toInt(), q.Field(2).isNull() ? -1 : q.Field(2).toInt(),
                                              q.Field(3).toInt() != 0));
  }
  q.Close();
  return result;
}

const TRefColumn* TRefColumns::Find(const QString& name) const {
  const auto it = columns_.constFind(name);
  // The pointer refers into columns_ and stays usable only while it is unchanged. Lookup is exact
  // and case-sensitive.
  return it == columns_.cend() ? nullptr : &it.value();
}

TRefConverted TRefColumns::Convert(const TRefColumn& column, const QString& text) {
  TRefConverted r;
  if (column.Kind == TRefColumnKind::Text) {
    if (column.Length >= 0 && text.size() > column.Length) {
      r.Problem = Problem(column, QStringLiteral("длиннее %1 символов").arg(column.Length));
      return r;
    }
    r.Text = text;
    // Text is not trimmed. An empty text becomes null in a nullable column and stays an empty
    // string in a NOT NULL one.
    r.Value = text.isEmpty() && !column.NotNull ? QVariant() : QVariant(text);
    return r;
  }
  const QString word = text.trimmed();
  if (word.isEmpty()) {
    // A blank number or boolean sets no Value and no Problem; Given says whether the column
    // accepts null.
    r.Given = !column.NotNull;
    return r;
  }
  if (column.Kind == TRefColumnKind::Boolean) {
    // Only "True" or "False" in any letter case are accepted; "1" or "yes" are refused.
    const bool isTrue = word.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    if (!isTrue && word.compare(QLatin1String("False"), Qt::CaseInsensitive) != 0) {
      r.Problem = Problem(column, QStringLiteral("не логическое значение: ") + RefLogText(word));
      return r;
    }
    r.Value = isTrue;
    r.Text = RefValueText(r.Value);
    return r;
  }
  bool ok = false;
  const qint64 number = word.toLongLong(&ok);
  // Overflow of qint64 fails the parse, and range failures give the same message: "40000" for a
  // SMALLINT is refused.
  if (!ok || number < column.Min || number > column.Max) {
    r.Problem = Problem(column, QStringLiteral("не целое число: ") + RefLogText(word));
    return r;
  }
  r.Value = number;
  // The text is rebuilt from the number, so " +007 " becomes "7".
  r.Text = QString::number(number);
  return r;
}

}  // namespace shelvix
