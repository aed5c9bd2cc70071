#pragma once
// The reference database's owner: the connection, the datasets over each table, the
// prepared queries, and opening (creating and upgrading when needed) and closing.

#include "refdb/DatabaseSettings.h"
#include "refdb/FbConnection.h"
#include "refdb/FbDataSet.h"
#include "refdb/FbQuery.h"
#include "refdb/LookupLists.h"

#include <QString>
#include <functional>

namespace shelvix {

class TRunLog;
class TUserInterface;

class TDataModule1 {
 public:
  // `curDir` is the program folder (trailing "/" optional): the database file, "SQL/" and
  // "Shelvix.ini" are there.
  TDataModule1(const QString& curDir, TUserInterface& ui, TRunLog& log);
  ~TDataModule1();
  TDataModule1(const TDataModule1&) = delete;
  TDataModule1& operator=(const TDataModule1&) = delete;

  static QString DatabaseFileName() { return QStringLiteral("shelvixdata.fdb"); }
  QString CurDir() const { return CurDir_; }
  // The embedded file beside the program, or the server database the settings name.
  QString DatabaseName() const;
  const TDatabaseSettings& Settings() const { return settings_; }

  // Opens the database: creates it from "SQL/create_data.sql" when the file is missing,
  // runs the upgrade list, opens the datasets and prepares the queries. On any failure
  // the message was shown (and upgrade failures logged), the connection is closed again
  // and the result is false.
  bool Connect();
  // Closes the datasets, commits the default transaction when active and closes the
  // connection. False (with the message shown) when a step failed; the connection is
  // closed all the same.
  bool Disconnect();
  bool Connected() const { return pFIBDatabase1.Connected(); }

  // BDVERSION of the first BDINFO row; "1.0" when there is none.
  QString GetBDVersion();
  // Rows of a table (its name must be a plain identifier); 0 when no row comes back.
  qint64 GetTableCount(const QString& tableName);
  // Recomputes the statistics of the sound-code indexes, committing (retaining) after each.
  void SetIndexStat();

  // Recomputes every author's sound codes; the sound-code routines install it. An upgrade
  // step that needs it fails while it is not installed.
  std::function<void()> RecalcSoundexHandler;

  // Components.
  TFbConnection pFIBDatabase1;
  TFbTransaction& pFIBTransaction1;  // the default transaction of the connection
  TFbDataSet tblAuthors;
  TFbDataSet tblSeries;
  TFbDataSet tblGenres;
  TFbDataSet tblFNames;
  TFbDataSet tblExclusions;
  TFbDataSet tblScriptVars;
  TFbDataSet tblSerAuthors;
  TFbQuery qrySoundex;
  TFbQuery qryScriptVars;
  TFbQuery pFIBQuery1;
  TFbQuery pFIBQtmp;

  // State shared with the lookups and dialogs.
  int oldid = -1;
  int oldserid = -1;
  QString lastrefusefname;
  bool IsDescSort = false;
  bool InImport = false;
  bool stopping = false;

  // ---- Reference data exchange (RefExport.cpp, RefImport.cpp) ----
  // Writes the tables selected by ExpMode (bits of RefTables.h) into the XML file; true
  // when the file was completed. A failure is shown; a stop leaves no file.
  bool ExportData(const QString& FName, int ExpMode);
  // Merges the selected tables of the XML file; ImpOver: 0 keep stored records, 1 replace
  // them, 2 ask. False when it failed (shown) or was stopped (logged).
  bool ImportData(const QString& FName, int ImpMode, int ImpOver);
  // Imports "startimport.xml" beside the program (all tables, keeping stored records) and
  // moves it into "imp_arch/".
  void ImportOnStart();
  int SeriesImportVersion = 0;  // 2 while the file being imported has the older series layout
  // The lookup lists, loaded anew at the start of each run.
  TLookupLists Lists;

 private:
  void CreateDatabase(const QString& fileName);
  bool RunUpgrade();
  void OpenDataSets();
  void CloseDataSets();
  void DropPreparedQueries();
  void CloseQuietly();
  QList<TFbDataSet*> DataSets();

  QString CurDir_;
  TUserInterface& ui_;
  TRunLog& log_;
  TDatabaseSettings settings_;
};

}  // namespace shelvix
