#pragma once
// The reference tables as the XML exchange file knows them: their selection bits, element
// names, the columns written per record and the key columns that find a stored record.
// Export and import share these descriptions.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace shelvix {

class TDataModule1;
class TFbDataSet;

// Selection bits (settings ExpSet and ImpSet).
enum TRefTableBit : int {
  rtAuthors = 1,
  rtNames = 2,
  rtGenres = 4,
  rtSeries = 8,  // with their author links
  rtExclusions = 16,
  rtScriptVars = 32,
};
inline constexpr int kAllRefTables = 63;

struct TRefTable {
  int Bit;
  QString Element;      // element name in the file ("authors")
  QString Table;        // database table ("AUTHORS")
  QStringList Columns;  // written per record, in this order; never the ID
  QStringList Keys;     // the columns that identify a stored record
};

// The six tables in bit order (the order of the file).
const QList<TRefTable>& RefTables();
// The table of an element name, nullptr for any other name.
const TRefTable* RefTableByElement(const QString& element);
// The data module's dataset over the table.
TFbDataSet& RefDataSet(TDataModule1& dm, const TRefTable& table);

// Element names of a series' author link and its children.
inline const QString kAuthorRec = QStringLiteral("AUTHOR_REC");
inline const QString kAuthorName = QStringLiteral("AUTHORNAME");
// The linked author's language, written only when it differs from the series' language.
inline const QString kAuthorLang = QStringLiteral("AUTHORLANG");
// Link columns, in file order.
const QStringList& RefLinkColumns();

// A stored value as the file writes it: "True"/"False", numbers in decimal, texts as
// they are, NULL as an empty text.
QString RefValueText(const QVariant& value);

// A value from a file as a log line shows it: control characters as blanks, at most 100
// characters (a hostile file may hold values of any size).
QString RefLogText(const QString& text);

}  // namespace shelvix
