#pragma once
// The reference database's owner: the connection, the datasets over each table, the
// prepared queries, and opening (creating and upgrading when needed) and closing.

#include "db/DatabaseSettings.h"
#include "db/FbConnection.h"
#include "db/FbDataSet.h"
#include "db/FbQuery.h"
#include "refdb/LookupLists.h"
#include "install/DataFolder.h"
#include "text/DaitchMokotoff.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace shelvix {

class THunspellDicList;
class TRuleLookup;
class TRunLog;
class TUserInterface;

// A text with the ID of the record it stands for (the series list of the lookups).
struct TIdText {
  QString Text;
  int Id = -1;
  bool operator==(const TIdText&) const = default;
};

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
  TFbQuery qrySoundexDelete;
  TFbQuery qrySerAuthorLink;
  TFbQuery qrySerAuthorLinkPut;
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

  // ---- Author and series lookup (AuthorLookup.cpp, SeriesLookup.cpp, RecordEvents.cpp) ----
  // Values from books and persons are bound, never written into statement texts.
  // Width in characters of a text column (0 when unknown), read from the database once.
  int ColumnWidth(const QString& table, const QString& column);
  // The name index of the target columns of the current AUTHORS record, and of the
  // current row of a query that returns those columns.
  QString GetNameIndexCurr() const;
  static QString GetNameIndexCurrQuery(const TFbQuery& DS);
  // The ID of the rule with exactly this name index (or series name) and language, or -1;
  // on a miss the cursor rests on the first record that sorts after the key.
  int LocateAuthor(const QString& nameindex, const QString& lang);
  int LocateSeries(const QString& nameindex, const QString& lang);
  // Whether series `sid` is linked to author `aid`; when yes the links cursor is on it.
  bool LocateSerAuthor(int sid, int aid);
  // The stored link of series `sid` to author `aid`, read by its key and leaving the
  // links cursor where it is (an import compares thousands); nothing when there is none.
  struct TSerAuthorLink {
    QVariant NOptions;
    QVariant TargName;
    QVariant NameData;
  };
  std::optional<TSerAuthorLink> FindSerAuthorLink(int sid, int aid);
  // The series linked to any of the authors (comma-separated IDs) for `lang` or for
  // every language, as "NAMEINDEX;LANG" with the series ID, in name order.
  void FillSeriesList(const QString& authors_ids, const QString& lang, QList<TIdText>& outSL);
  bool IsAutSerLinkExists(const QString& authors_ids, int serid);
  // Creates or updates the link with its per-author rule; committed at once.
  void SerAutLinkAdd(int sid, int aid, int noptions, const QString& targname, const QString& namedata);
  void SerAutLinkDel(int sid, int aid);
  void DeleteSeriesAll();
  // First names: upper case, "Ё" as "Е", without spaces and hyphens.
  static QString FNamePrepare(const QString& sw);
  bool FNameExists(const QString& sw);
  void FNameAdd(const QString& sw);
  // Record events, attached to tblAuthors and tblSeries by the constructor.
  void tblAuthorsBeforeEdit(TFbDataSet& DataSet);
  void tblAuthorsBeforeInsert(TFbDataSet& DataSet);
  void tblAuthorsAfterPost(TFbDataSet& DataSet);
  void tblSeriesBeforeEdit(TFbDataSet& DataSet);
  void tblSeriesBeforeInsert(TFbDataSet& DataSet);
  void tblSeriesAfterPost(TFbDataSet& DataSet);

  // The replacement rules as the analysis of a book reads them (RuleLookup.h).
  TRuleLookup& Rules();

  // ---- Sound codes and similar names (Soundex.cpp, SimilarNames.cpp) ----
  TDaitchMokotoff DM;
  QStringList SL;  // sound codes of the name last coded: sorted, each once
  // Adds the codes of one person's name to SL.
  void GetSoundex(const QString& alname, const QString& afname, const QString& amname);
  // SL becomes the codes of the name and of the nickname.
  void FillSoundexList(const QString& alname, const QString& afname, const QString& amname, const QString& anname);
  // Stores the codes of the current AUTHORS record; commits (keeping cursors) with docommit.
  void FillSoundexForCurr(bool docommit);
  void DeleteSoundexFor(int author_id);
  void DeleteSoundexSeriesFor(int series_id);
  // Rebuilds the codes of every author.
  void ReCalcSoundex();
  // The current author's name index, the number of codes and the codes, for display.
  QString GetCurSoundex();
  // The authors that may be the given person, as target name indexes (with
  // withnameindex followed by "[NAMEINDEX]"), each once, in the order found.
  void LoadSimilarList(const QString& alname, const QString& afname, const QString& amname, const QString& anname,
                       const QString& aemail, const QString& ahpage, const QString& aid, bool withnameindex,
                       QStringList& outSL);

  // ---- Exception words of the spelling check (Exclusions.cpp) ----
  // Whether EXCLUSIONS holds the pair, compared exactly and case-sensitively.
  bool SpellCheckExclusion(const QString& aWord, const QString& lang);
  // Appends the pair when it is not there yet; false when it was.
  bool AppendExclusion(const QString& aWord, const QString& lang);
  // Answers of SpellCheckExclusion are remembered; this forgets them (at the start of a
  // run, and whenever the table changes through this module).
  void ForgetExclusionAnswers();

  // ---- Letter case of titles and names (DataModuleSpelling.cpp) ----
  // The spelling dictionaries of Dic/ beside the program, else of SystemDictionaryFolder,
  // opened on first need; the queue size follows SpellCheckDictionaryQueue at the start of
  // each run (PrepareSpelling).
  THunspellDicList& DicList();
  // The system's dictionaries (install/DataFolder.h), read for a language Dic/ lacks; set
  // before the first DicList(). Empty: Dic/ alone.
  QString SystemDictionaryFolder = QLatin1String(kSystemDictionaryFolder);
  void PrepareSpelling();
  // The case check of a text with the settings and the exception words of the database
  // (see TSpellChecker::SpellCheck); Mode is SpellCheckCaseMode (1 to 3).
  bool SpellCheck(const QString& Sentence, const QString& lang, int Mode, QString& SuggestStrOrMessage,
                  bool& SpellSuccess);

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
  // Lookups, sound codes and exception words.
  void AttachRecordEvents();
  void AskToAddFirstName(const QString& targfname);
  void LinksChanged();
  QString SoundCode(const QString& code);
  QHash<QString, int> columnWidths_;
  TFbQuery qryExclusionFind{pFIBDatabase1};
  QHash<QString, bool> exclusionAnswers_;

  QString CurDir_;
  std::unique_ptr<THunspellDicList> dicList_;
  std::unique_ptr<TRuleLookup> rules_;
  TUserInterface& ui_;
  TRunLog& log_;
  TDatabaseSettings settings_;
};

}  // namespace shelvix
