#pragma once
// Helpers shared by the author and series lookups, the link operations, the sound codes
// and the exception words. Only the refdb sources include this header.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace shelvix {

class TFbConnection;
class TFbDataSet;
class TFbQuery;

// Text order as the engine sees it: by code point, the shorter text padded with blanks
// (so "A" equals "A ").
int EngineCompareText(const QString& a, const QString& b);

// Characters (code points) of a text, as the engine counts a column's width.
int CharCount(const QString& text);
// Whether a text fits a column of `width` characters (0: the width is unknown). A text
// that does not fit is stored nowhere in that column, so it is compared with nothing:
// the engine refuses over-long parameters, even cast to its widest text.
bool FitsColumn(const QString& text, int width);

// Finds the record with exactly this NAMEINDEX and LANG in a dataset ordered by
// (NAMEINDEX, LANG) and returns its ID, or -1. On a miss the cursor rests on the first
// record that sorts after the key (behind every record of the same NAMEINDEX); when no
// record sorts at or after the key, the cursor stays where it was. `width` is the
// column's width in characters (0: unknown): a longer key is stored nowhere, and the
// cursor is placed without handing the whole key to the engine, which would refuse it.
int LocateByNameIndex(TFbConnection& connection, TFbDataSet& ds, const QString& nameindex, const QString& lang,
                      int width);

// The IDs of a comma-separated list ("12, 7,40"); blank entries are skipped, repeated
// IDs kept once. An entry that is not an integer of the ID columns' range raises
// TDatabaseError.
QList<qint64> ParseIdList(const QString& ids);

// "(FIELD in (:ID0, :ID1, ...) or FIELD in (...))" for a non-empty ID list, in groups
// the engine accepts; the values go into `params` under the names used.
QString IdListCondition(const QString& field, const QList<qint64>& ids, QVariantMap& params);

// Binds every value of `params` to the query.
void BindParams(TFbQuery& query, const QVariantMap& params);

// Posts a pending edit or insert; when posting fails, the edit is cancelled (so the
// dataset is usable again) and the error passed on.
void PostOrCancel(TFbDataSet& ds);

// The declared width in characters of a text column, 0 when the column is not found.
int ColumnCharLength(TFbConnection& connection, const QString& table, const QString& column);

}  // namespace shelvix
