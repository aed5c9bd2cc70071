#include "refdb/LookupSupport.h"

#include "db/DatabaseError.h"
#include "db/FbDataSet.h"
#include "db/FbQuery.h"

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

namespace {

// The walk through the dataset itself, in its order: positions on the first record not
// below the key (a key too long for the column is cut, which skips no record) and steps
// over the records of the key.
int WalkFromNearest(TFbDataSet& ds, const QString& nameindex, const QString& lang, int width) {
  const QString name = QStringLiteral("NAMEINDEX");
  const bool fits = FitsColumn(nameindex, width);
  if (!ds.LocateNearest({fits ? nameindex : CutToWidth(nameindex, width)})) return -1;
  const auto ofTheKey = [&] {
    const int c = EngineCompareText(ds.AsString(name), nameindex);
    return ds.Descending() ? c == 0 : c <= 0;
  };
  while (!ds.Eof() && ofTheKey()) {
    if (ds.AsString(name) == nameindex && ds.AsString(QStringLiteral("LANG")) == lang)
      return static_cast<int>(ds.AsInteger(QStringLiteral("ID")));
    ds.Next();
  }
  return -1;
}

// A record by its order fields, which identify it.
struct TOrderKey {
  qint64 Id = -1;  // -1: no such record
  QString NameIndex;
  QString Lang;
  bool Valid() const { return Id >= 0; }
};

// What the walk would meet: the rule with exactly the key and language, the last record
// that sorts at or before the key, and the first one after it.
struct TKeyNeighbours {
  TOrderKey Found;
  TOrderKey LastAtOrBefore;
  TOrderKey After;
};

TKeyNeighbours ReadNeighbours(TFbConnection& connection, const QString& table, const QString& nameindex,
                              const QString& lang, int width) {
  TFbQuery q(connection);
  q.SetSql(QStringLiteral("select ID, NAMEINDEX, LANG from ") + table +
           QStringLiteral(" where NAMEINDEX >= cast(:NAMEINDEX as varchar(8191)) order by NAMEINDEX, LANG"));
  q.SetParam(QStringLiteral("NAMEINDEX"), FitsColumn(nameindex, width) ? nameindex : CutToWidth(nameindex, width));
  TKeyNeighbours n;
  for (q.ExecQuery(); !q.Eof(); q.Next()) {
    const TOrderKey row{q.Field(0).toLongLong(), q.FieldAsString(1), q.FieldAsString(2)};
    if (EngineCompareText(row.NameIndex, nameindex) > 0) {
      n.After = row;
      break;
    }
    n.LastAtOrBefore = row;
    if (row.NameIndex == nameindex && row.Lang == lang) {
      n.Found = row;
      break;
    }
  }
  q.Close();
  return n;
}

// Places the cursor on a record by its order fields: the engine finds it in the order
// index (a locate by ID would walk that index to keep the dataset's order).
bool LocateOrderKey(TFbDataSet& ds, const TOrderKey& key) {
  return key.Valid() && ds.Locate({QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")}, {key.NameIndex, key.Lang});
}

}  // namespace

// The records around the key are read with one small query and the cursor is placed on
// the one it belongs to, which costs far less than fetching the page the walk starts
// with. A filtered or reversed dataset (a grid's view) takes the walk, which follows its
// order.
int LocateByNameIndex(TFbConnection& connection, TFbDataSet& ds, const QString& nameindex, const QString& lang,
                      int width) {
  if (!ds.Filter().isEmpty() || ds.Descending()) return WalkFromNearest(ds, nameindex, lang, width);
  const TKeyNeighbours n = ReadNeighbours(connection, ds.Def().Table, nameindex, lang, width);
  if (n.Found.Valid()) return LocateOrderKey(ds, n.Found) ? static_cast<int>(n.Found.Id) : -1;
  if (n.After.Valid()) {
    LocateOrderKey(ds, n.After);
  } else if (LocateOrderKey(ds, n.LastAtOrBefore)) {
    ds.Next();  // past the last record: the data has ended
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
    const qint64 id = item.toInt(&ok);  // IDs are INTEGER columns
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
  q.SetSql(
      QStringLiteral("select coalesce(f.RDB$CHARACTER_LENGTH, 0) from RDB$RELATION_FIELDS rf "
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
