/*
 * Holds one static description list of the six reference tables, with helpers over it: lookup by
 * element name, the mapping from a description to the data module's dataset, the fixed link column
 * list, and the text forms of values for the file and for log lines.
 */
#include "refdb/RefTables.h"

#include "refdb/DataModule.h"

#include <QMetaType>

namespace shelvix {

const QList<TRefTable>& RefTables() {
  // A static local, built once on the first call. In every entry the Keys are a subset of the
  // Columns: AUTHORS is found by NAMEINDEX and LANG, GENRES by NAMEINDEX alone.
  static const QList<TRefTable> tables = {
      {rtAuthors,
       QStringLiteral("authors"),
       QStringLiteral("AUTHORS"),
       {QStringLiteral("NAMEINDEX"), QStringLiteral("LANG"), QStringLiteral("CHANGE"), QStringLiteral("TARGFNAME"),
        QStringLiteral("TARGMNAME"), QStringLiteral("TARGLNAME"), QStringLiteral("TARGNNAME"),
        QStringLiteral("TARGEMAIL"), QStringLiteral("TARGHPAGE"), QStringLiteral("TARGID")},
       {QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")}},
      {rtNames,
       QStringLiteral("names"),
       QStringLiteral("FNAMES"),
       {QStringLiteral("NAMEINDEX")},
       {QStringLiteral("NAMEINDEX")}},
      {rtGenres,
       QStringLiteral("genres"),
       QStringLiteral("GENRES"),
       {QStringLiteral("NAMEINDEX"), QStringLiteral("CHANGE"), QStringLiteral("TARGNAME")},
       {QStringLiteral("NAMEINDEX")}},
      {rtSeries,
       QStringLiteral("series"),
       QStringLiteral("SERIES"),
       {QStringLiteral("NAMEINDEX"), QStringLiteral("LANG"), QStringLiteral("FORALL"), QStringLiteral("CHANGE"),
        QStringLiteral("TARGNAME"), QStringLiteral("NAMEDATA"), QStringLiteral("NOPTIONS")},
       {QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")}},
      {rtExclusions,
       QStringLiteral("exclusions"),
       QStringLiteral("EXCLUSIONS"),
       {QStringLiteral("LANG"), QStringLiteral("WORDFORM")},
       {QStringLiteral("LANG"), QStringLiteral("WORDFORM")}},
      {rtScriptVars,
       QStringLiteral("scriptvars"),
       QStringLiteral("SCRIPTVARS"),
       {QStringLiteral("VARNAME"), QStringLiteral("LANG"), QStringLiteral("VARVALUE"), QStringLiteral("VARNOTE")},
       {QStringLiteral("VARNAME"), QStringLiteral("LANG")}},
  };
  return tables;
}

const TRefTable* RefTableByElement(const QString& element) {
  // A linear search with an exact, case-sensitive comparison. The pointer returned points into the
  // static list, so it stays valid for the rest of the program.
  for (const TRefTable& t : RefTables())
    if (t.Element == element) return &t;
  return nullptr;
}

TFbDataSet& RefDataSet(TDataModule1& dm, const TRefTable& table) {
  switch (table.Bit) {
    case rtAuthors: return dm.tblAuthors;
    case rtNames: return dm.tblFNames;
    case rtGenres: return dm.tblGenres;
    case rtSeries: return dm.tblSeries;
    case rtExclusions: return dm.tblExclusions;
    // Any Bit other than the five cases above, including a value that is no table bit, yields the
    // script variables dataset.
    default: return dm.tblScriptVars;
  }
}

const QStringList& RefLinkColumns() {
  static const QStringList columns = {QStringLiteral("TARGNAME"), QStringLiteral("NAMEDATA"),
                                      QStringLiteral("NOPTIONS")};
  return columns;
}

QString RefValueText(const QVariant& value) {
  // An invalid variant and a NULL both become an empty string, so a NULL and an empty text are
  // written alike.
  if (!value.isValid() || value.isNull()) return {};
  // Booleans are tested first because QVariant's own text for a bool is lower case
  // ("true"/"false").
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  return value.toString();
}

QString RefLogText(const QString& text) {
  // Truncation comes before replacement, so at most 100 UTF-16 units are scanned. A 250-unit value
  // shows its first 100 with an ellipsis added, 101 in all.
  constexpr qsizetype kLimit = 100;
  QString shown = text.left(kLimit);
  // Codes below 0x20 (tab, newline, carriage return and the rest) become blanks, which keeps a log
  // entry on one line. Codes from 0x20 up are left as they are.
  for (QChar& c : shown)
    if (c.unicode() < 0x20) c = QLatin1Char(' ');
  if (text.size() > kLimit) shown += QStringLiteral("…");
  return shown;
}

}  // namespace shelvix
