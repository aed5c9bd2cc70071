#pragma once
// The handler that reads a reference data file element by element and merges its records
// table by table (TDataModule1::ImportData drives it). It collects the fields of each
// record, hands the record to TRefRecordImport, counts, commits every 1,000 written
// records and at the end of each table, writes the log lines and ends the parse when the
// stop flag is set.

#include "refdb/RefImportRecord.h"
#include "refdb/RefXmlReader.h"

#include <QElapsedTimer>
#include <QString>

namespace shelvix {

class TDataModule1;
class TFbDataSet;
class TRunLog;
class TUserInterface;
struct TRefTable;

// Thrown by the handler: the stop flag was set.
struct TImportStopped {};
// Thrown by the handler: the root element is not "shelvix", the file is none of ours.
struct TNotReferenceFile {
  QString Root;  // the root element's name
};

class TMySaxHandler : public TSaxHandler {
 public:
  // `ImpMode`: the selection bits; `ImpOver`: the conflict mode.
  TMySaxHandler(TDataModule1& dm, TUserInterface& ui, TRunLog& log, int ImpMode, int ImpOver);

  void StartElement(const QString& name) override;
  void Characters(const QString& text) override;
  void EndElement(const QString& name) override;

  // After a stop or an error: re-reads the current table and writes the summary of the
  // interrupted table to the log, ending with the reason.
  void LogInterrupted(const QString& reason, int level);
  // A selected table is being read.
  bool InTable() const { return docurtable; }

  bool IsShelvixFile() const { return fIsShelvixFile; }
  int Added() const { return RecAdded; }
  int Updated() const { return RecUpdated; }
  int Total() const { return RecTotal; }
  // Everything counted so far is committed: the counts of an interrupted table are
  // those of its last commit, so that they tell what is stored.
  void MarkCommitted();

  // A value is kept up to this many characters (more than any column holds), a record up
  // to this many fields (names and values); anything beyond only tells that it was too much.
  static constexpr qsizetype kMaxValueLength = 65536;
  static constexpr int kMaxRecordFields = 100000;

 private:
  void StartTable(const QString& name);
  void Commit();
  void EndTable();
  void EndRecord();
  void EndField(const QString& name);
  void AppendField(const QString& name, const QString& value);
  void ShowProgress(const QString& text);

  TDataModule1& dm_;
  TUserInterface& ui_;
  TRunLog& log_;
  TRefRecordImport importer_;
  const TRefTable* table_ = nullptr;

  TImportFields fields_;  // FldDesc and FldData of the record being read
  bool tooManyFields_ = false;
  bool fIsShelvixFile = false;
  bool docurtable = false;
  bool skipdata = false;
  QString curfld;
  QString curdata;
  int level = 0;
  int RecUpdated = 0;
  int RecAdded = 0;
  int RecTotal = 0;
  QElapsedTimer sinceCommit_;  // since the last commit of imported records
  int committedAdded_ = 0;
  int committedUpdated_ = 0;
  TFbDataSet* curtable = nullptr;
  int ImpMode;
};

}  // namespace shelvix
