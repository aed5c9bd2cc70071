#pragma once
// Merging one imported record into its table: older layouts are converted, the record is
// checked against the columns, located by its key and added, or kept, replaced or offered
// for replacement; a series then gets its author links. Each record is written whole or
// not at all (a savepoint around it), so a record the database refuses is a log line and
// the import goes on.

#include "db/DatabaseError.h"
#include "db/FbQuery.h"
#include "refdb/RefColumns.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace shelvix {

class TDataModule1;
class TFbDataSet;
class TRunLog;
class TUserInterface;
struct TRefTable;

// The fields of one record in file order: names in FldDesc, values in FldData. A link of
// a series to an author is bracketed by the pairs ("AUTHOR_REC", "S") and
// ("AUTHOR_REC", "E"); the pairs inside do not count as record fields.
struct TImportFields {
  QStringList FldDesc;
  QStringList FldData;

  void Clear();
  void Append(const QString& name, const QString& value);
  int Count() const { return static_cast<int>(FldDesc.size()); }
  // Record fields, looked up by exact name (the first one of that name).
  bool Has(const QString& name) const { return IndexOf(name) >= 0; }
  QString Value(const QString& name) const;
  // Replaces the record field or adds it.
  void Set(const QString& name, const QString& value);
  // The links: the fields of each bracket.
  QList<QHash<QString, QString>> Links() const;

 private:
  int IndexOf(const QString& name) const;
};

// What ImportRecord did.
enum TImportResult { irNothing = 0, irAdded = 1, irUpdated = 2 };

class TRefRecordImport {
 public:
  // `ImpOver`: 0 keep stored records, 1 replace them, 2 ask for each.
  TRefRecordImport(TDataModule1& dm, TUserInterface& ui, TRunLog& log, int ImpOver);

  // Reads the columns of the table whose records come next.
  void BeginTable(const TRefTable& table);
  // Merges one record of the current table; `fields` may be changed (older layouts).
  TImportResult ImportRecord(TImportFields& fields);
  // A record that is not imported at all, with the reason, as a warning line.
  void LogSkipped(const TImportFields& fields, const QString& reason);

 private:
  struct TRecordValues;  // the record's fields converted for their columns

  void ConvertOlderLayout(TImportFields& fields);
  void ConvertOlderAuthor(TImportFields& fields);
  void ConvertOlderSeries(TImportFields& fields);
  QString OlderSeriesLang(const QString& authorIndex);
  bool Convert(const TImportFields& fields, TRecordValues& values);
  QString KeyText(const TImportFields& fields) const;

  TImportResult WriteRecord(TImportFields& fields, const TRecordValues& values);
  // Takes back what a record wrote after the engine raised e: a refusal of the record's
  // data is logged as a skipped record; a failure of the engine is thrown on.
  void UndoRecord(const TDatabaseError& e, const TImportFields& fields);
  TImportResult UpdateRecord(const TRecordValues& values, const QString& keys);
  TImportResult AppendRecord(const TRecordValues& values);
  bool WriteSeriesLinks(const TImportFields& fields);
  bool WriteOlderLayoutLink(const QString& author, int sid, const QString& seriesName, const QString& lang);
  bool WriteLink(const QHash<QString, QString>& link, int sid, const QString& seriesName, const QString& lang);
  TImportResult ImportExclusion(const TImportFields& fields);
  int FindAuthor(const QString& nameindex, const QString& lang);
  // A log line of the record, written once the record is.
  void Note(const QString& text, int level = 0);
  // The conflict mode's answer for a stored record that differs from the imported one.
  bool Replace(const QString& keys, const QString& stored, const QString& imported);

  TDataModule1& dm_;
  TUserInterface& ui_;
  TRunLog& log_;
  int ImpOver_;
  const TRefTable* table_ = nullptr;
  TFbDataSet* ds_ = nullptr;
  TRefColumns columns_;
  TRefColumns linkColumns_;
  TRefColumns authorColumns_;
  TFbQuery savepoint_;
  TFbQuery release_;
  TFbQuery rollback_;
  TFbQuery authorLang_;
  // Digests of the keys the table holds, read once per table: a record whose key is not
  // among them is appended without a look-up (a digest that matches by chance only costs
  // the look-up).
  QSet<size_t> storedKeys_;
  QList<QPair<QString, int>> notes_;
};

}  // namespace shelvix
