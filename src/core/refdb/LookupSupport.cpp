#include "refdb/LookupSupport.h"

#include "refdb/DatabaseError.h"
#include "refdb/FbDataSet.h"
#include "refdb/FbQuery.h"

#include <QSet>

namespace shelvix {

namespace {

// The engine takes at most 1,500 values in one IN list.
constexpr qsizetype kIdsPerInList = 1000;

// The first `width` characters.
QString CutToWidth(const QString& text, int width) {
  qsizetype end = 0;
  for (int n = 0; end < text.size() && n < width; ++n)
    end += (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) ? 2 : 1;
  return text.left(end);
}

}  // namespace

int CharCount(const QString& text) {
  int lows = 0;
  for (QChar c : text)
    if (c.isLowSurrogate()) ++lows;
  return static_cast<int>(text.size()) - lows;
}

bool FitsColumn(const QString& text, int width) { return width <= 0 || CharCount(text) <= width; }

int EngineCompareText(const QString& a, const QString& b) {
  QByteArray x = a.toUtf8();
  QByteArray y = b.toUtf8();
  const qsizetype n = std::max(x.size(), y.size());
  x = x.leftJustified(n, ' ');
  y = y.leftJustified(n, ' ');
  return x < y ? -1 : (y < x ? 1 : 0);
}

int LocateByNameIndex(TFbDataSet& ds, const QString& nameindex, const QString& lang, int width) {
  const QString name = QStringLiteral("NAMEINDEX");
  const bool fits = FitsColumn(nameindex, width);
  if (!ds.LocateNearest({fits ? nameindex : CutToWidth(nameindex, width)})) return -1;
  // Records the engine takes for the same key may differ in trailing blanks; they sort
  // together, so the walk goes over all of them and compares exactly. For a key longer
  // than the column it goes over the records between the cut key and the key.
  while (!ds.Eof() && EngineCompareText(ds.AsString(name), nameindex) <= 0) {
    if (ds.AsString(name) == nameindex && ds.AsString(QStringLiteral("LANG")) == lang)
      return static_cast<int>(ds.AsInteger(QStringLiteral("ID")));
    ds.Next();
  }
  return -1;
}

QList<qint64> ParseIdList(const QString& ids) {
  QList<qint64> result;
  QSet<qint64> seen;
  for (const QString& part : ids.split(QLatin1Char(','))) {
    const QString item = part.trimmed();
    if (item.isEmpty()) continue;
    bool ok = false;
    const qint64 id = item.toLongLong(&ok);
    if (!ok) throw TDatabaseError(QStringLiteral("list of record IDs"), QStringLiteral("not an ID: ") + item.left(40));
    if (!seen.contains(id)) {
      seen.insert(id);
      result << id;
    }
  }
  return result;
}

QString IdListCondition(const QString& field, const QList<qint64>& ids, QVariantMap& params) {
  QStringList groups;
  for (qsizetype start = 0; start < ids.size(); start += kIdsPerInList) {
    QStringList names;
    for (qsizetype i = start; i < std::min(ids.size(), start + kIdsPerInList); ++i) {
      const QString name = QStringLiteral("ID%1").arg(i);
      names << QLatin1Char(':') + name;
      params.insert(name, ids[i]);
    }
    groups << field + QStringLiteral(" in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
  }
  return QLatin1Char('(') + groups.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

void BindParams(TFbQuery& query, const QVariantMap& params) {
  for (auto it = params.cbegin(); it != params.cend(); ++it) query.SetParam(it.key(), it.value());
}

void PostOrCancel(TFbDataSet& ds) {
  try {
    ds.Post();
  } catch (...) {
    ds.Cancel();
    throw;
  }
}

int ColumnCharLength(TFbConnection& connection, const QString& table, const QString& column) {
  TFbQuery q(connection);
  q.SetSql(QStringLiteral(
      "select coalesce(f.RDB$CHARACTER_LENGTH, 0) from RDB$RELATION_FIELDS rf "
      "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
      "where rf.RDB$RELATION_NAME = :TABLE_NAME and rf.RDB$FIELD_NAME = :FIELD_NAME"));
  q.SetParam(QStringLiteral("TABLE_NAME"), table.toUpper());
  q.SetParam(QStringLiteral("FIELD_NAME"), column.toUpper());
  q.ExecQuery();
  const int length = q.Eof() ? 0 : q.Field(0).toInt();
  q.Close();
  return length;
}

}  // namespace shelvix
