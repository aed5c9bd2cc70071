/*
 * Holds the connection to the Firebird reference database, the seven table data sets over it and
 * the prepared statements that go with them. Connect reads the database settings from Shelvix.ini,
 * builds a missing local database from SQL/create_data.sql and opens it. It then brings the schema
 * up to date through TUpgradeWalk, and only after that opens the data sets and prepares the
 * statements. A failure at any step closes everything again and is logged and shown in words
 * chosen by that step. Disconnect undoes this: data sets and transaction first, then prepared
 * statements, then the attachment.
 */
#include "refdb/DataModule.h"

#include "base/RunLog.h"
#include "base/UserInterface.h"
#include "db/DatabaseError.h"
#include "db/FbEnvironment.h"
#include "db/FbScript.h"
#include "refdb/DbUpgrade.h"
#include "refdb/RuleLookup.h"
#include "text/HunspellDicList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>

namespace shelvix {

namespace {

const QString kProgramIni = QStringLiteral("Shelvix.ini");
const QString kCreateScript = QStringLiteral("SQL/create_data.sql");
// The page size and character set are used only when a new database is created.
constexpr int kPageSize = 8192;
const QString kCharSet = QStringLiteral("UTF8");

// F builds field definitions: a name alone, or a name with an expression and a read-only flag, as
// SerAuthorsDef uses for its joined columns.
TFieldDef F(const char* name) { return {QString::fromLatin1(name), QString(), false}; }
TFieldDef F(const char* name, const char* expr, bool readOnly = false) {
  return {QString::fromLatin1(name), QString::fromLatin1(expr), readOnly};
}

TDataSetDef AuthorsDef() {
  return {QStringLiteral("AUTHORS"),
          QString(),
          {F("ID"), F("NAMEINDEX"), F("LANG"), F("CHANGE"), F("TARGFNAME"), F("TARGMNAME"), F("TARGLNAME"),
           F("TARGNNAME"), F("TARGEMAIL"), F("TARGHPAGE"), F("TARGID")},
          {QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")},
          {QStringLiteral("ID")},
          QStringLiteral("GEN_AUTHORS_ID")};
}

TDataSetDef SeriesDef() {
  return {QStringLiteral("SERIES"),
          QString(),
          {F("ID"), F("NAMEINDEX"), F("LANG"), F("FORALL"), F("CHANGE"), F("TARGNAME"), F("NAMEDATA"), F("NOPTIONS")},
          {QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")},
          {QStringLiteral("ID")},
          QStringLiteral("GEN_SERIES_ID")};
}

// Genres have no ID column, so their name index fills both key lists. The last entry, which
// authors and series fill with GEN_AUTHORS_ID and GEN_SERIES_ID, stays empty.
TDataSetDef GenresDef() {
  return {QStringLiteral("GENRES"),
          QString(),
          {F("NAMEINDEX"), F("CHANGE"), F("TARGNAME")},
          {QStringLiteral("NAMEINDEX")},
          {QStringLiteral("NAMEINDEX")},
          QString()};
}

TDataSetDef FNamesDef() {
  return {QStringLiteral("FNAMES"),      QString(), {F("NAMEINDEX")}, {QStringLiteral("NAMEINDEX")},
          {QStringLiteral("NAMEINDEX")}, QString()};
}

TDataSetDef ExclusionsDef() {
  return {QStringLiteral("EXCLUSIONS"),
          QString(),
          {F("LANG"), F("WORDFORM")},
          {QStringLiteral("LANG"), QStringLiteral("WORDFORM")},
          {QStringLiteral("LANG"), QStringLiteral("WORDFORM")},
          QString()};
}

// Rows are keyed by name and language, so one name can have a row per language plus one for "0".
TDataSetDef ScriptVarsDef() {
  return {QStringLiteral("SCRIPTVARS"),
          QString(),
          {F("VARNAME"), F("LANG"), F("VARVALUE"), F("VARNOTE")},
          {QStringLiteral("VARNAME"), QStringLiteral("LANG")},
          {QStringLiteral("VARNAME"), QStringLiteral("LANG")},
          QString()};
}

// Links of series to authors with the linked author's name index; a link to a missing
// author shows an empty name.
TDataSetDef SerAuthorsDef() {
  // AUTHORNAME is the only column taken from the joined table and the only read-only one.
  return {QStringLiteral("SERIES_AUTHOR"),
          QStringLiteral("SERIES_AUTHOR SA left join AUTHORS A on A.ID = SA.AUTHOR_ID"),
          {F("SERIES_ID", "SA.SERIES_ID"), F("AUTHOR_ID", "SA.AUTHOR_ID"), F("TARGNAME", "SA.TARGNAME"),
           F("NAMEDATA", "SA.NAMEDATA"), F("NOPTIONS", "SA.NOPTIONS"), F("AUTHORNAME", "A.NAMEINDEX", true)},
          {QStringLiteral("SERIES_ID"), QStringLiteral("AUTHOR_ID")},
          {QStringLiteral("SERIES_ID"), QStringLiteral("AUTHOR_ID")},
          QString()};
}

const QString kSoundexInsert = QStringLiteral("insert into SOUNDEX(AUTHOR_ID,SOUNDEX) VALUES(:AUTHOR_ID,:SOUNDEX)");
// This deletes every sound code row of one author.
const QString kSoundexDelete = QStringLiteral("delete from SOUNDEX where AUTHOR_ID = :AUTHOR_ID");
const QString kSerAuthorLinkSelect = QStringLiteral(
    "select NOPTIONS, TARGNAME, NAMEDATA from SERIES_AUTHOR where SERIES_ID = :SERIES_ID and AUTHOR_ID = :AUTHOR_ID");
// Firebird's "update or insert … matching" changes the row for this series and author if it exists
// and adds it otherwise, so saving a link twice keeps one row.
const QString kSerAuthorLinkPut = QStringLiteral(
    "update or insert into SERIES_AUTHOR (SERIES_ID, AUTHOR_ID, NOPTIONS, TARGNAME, NAMEDATA) "
    "values (:SERIES_ID, :AUTHOR_ID, :NOPTIONS, :TARGNAME, :NAMEDATA) matching (SERIES_ID, AUTHOR_ID)");

// The variables of one language: its own rows, and the rows for every language ("0")
// whose name it does not define itself. The language comes from a book: the cast lets a
// code longer than the column simply match nothing.
const QString kScriptVarsSelect = QStringLiteral(
    "select VARNAME, LANG, VARVALUE, VARNOTE from SCRIPTVARS where LANG = cast(:LANG as varchar(8191)) "
    "union all "
    "select S.VARNAME, S.LANG, S.VARVALUE, S.VARNOTE from SCRIPTVARS S where S.LANG = '0' "
    "and not exists (select 1 from SCRIPTVARS X where X.VARNAME = S.VARNAME "
    "and X.LANG = cast(:LANG as varchar(8191)))");

// For example, cleanPath turns "/opt/shelvix/" into "/opt/shelvix", which gets its slash back
// here. Paths built from CurDir_ rely on that trailing slash.
QString WithSlash(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

// The step of opening the database that failed.
enum class TConnectStep { Creating, Opening, Reading };

// What is wrong with the reference database and what to do, for the person; the
// engine's own words (or the program's) follow below as `detail`.
QString ConnectFailureText(const QString& database, TConnectStep step, const QString& detail, TOpenFailure failure) {
  QString text;
  // When creating failed, the kind of failure is not used; the advice is about the folder, the
  // disk and the script.
  if (step == TConnectStep::Creating) {
    text = QStringLiteral("Не могу создать новую базу данных справочников ") + database +
           QStringLiteral(
               ". Проверьте, что в папку программы можно писать, на диске есть место и на месте "
               "сценарий ") +
           kCreateScript + QLatin1Char('.');
  } else {
    switch (failure) {
      case TOpenFailure::NoAccess:
        text = QStringLiteral("Нет доступа к файлу базы данных справочников ") + database +
               QStringLiteral(
                   ": он принадлежит другому пользователю или закрыт для чтения или записи. Запустите "
                   "Shelvix от имени владельца файла или дайте себе права на чтение и запись этого "
                   "файла и его папки.");
        break;
      case TOpenFailure::InUse:
        text = QStringLiteral("База данных справочников ") + database +
               QStringLiteral(
                   " занята другой программой (другим экземпляром Shelvix из другой папки или сервером "
                   "Firebird). Закройте ту программу и запустите Shelvix снова.");
        break;
      case TOpenFailure::Damaged:
        text = QStringLiteral("Файл базы данных справочников ") + database +
               QStringLiteral(
                   " повреждён или не является базой данных. Восстановите его из резервной копии или "
                   "переименуйте: тогда при следующем запуске программа создаст новую пустую базу, "
                   "а справочники можно будет загрузить импортом.");
        break;
      case TOpenFailure::NotFound:
        text = QStringLiteral("Не найдена база данных справочников ") + database +
               QStringLiteral(". Проверьте путь к ней в настройках базы данных файла Shelvix.ini.");
        break;
      case TOpenFailure::Other:
        // An unclassified failure is read as damage once the database has opened, and as a failure
        // to open before that.
        text = step == TConnectStep::Reading
                   ? QStringLiteral("Не могу прочитать базу данных справочников ") + database +
                         QStringLiteral(
                             ": файл, видимо, повреждён. Восстановите его из резервной копии или "
                             "переименуйте, чтобы программа создала новую базу.")
                   : QStringLiteral("Не могу открыть базу данных справочников ") + database +
                         QStringLiteral(". Проверьте, что файл на месте и доступен, и запустите Shelvix снова.");
        break;
    }
  }
  // The detail, when there is one, follows after a blank line.
  return detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail;
}

}  // namespace

TDataModule1::TDataModule1(const QString& curDir, TUserInterface& ui, TRunLog& log)
    : pFIBTransaction1(pFIBDatabase1.DefaultTransaction()),
      tblAuthors(pFIBDatabase1, AuthorsDef()),
      tblSeries(pFIBDatabase1, SeriesDef()),
      tblGenres(pFIBDatabase1, GenresDef()),
      tblFNames(pFIBDatabase1, FNamesDef()),
      tblExclusions(pFIBDatabase1, ExclusionsDef()),
      tblScriptVars(pFIBDatabase1, ScriptVarsDef()),
      tblSerAuthors(pFIBDatabase1, SerAuthorsDef()),
      qrySoundex(pFIBDatabase1),
      qrySoundexDelete(pFIBDatabase1),
      qrySerAuthorLink(pFIBDatabase1),
      qrySerAuthorLinkPut(pFIBDatabase1),
      qryScriptVars(pFIBDatabase1),
      pFIBQuery1(pFIBDatabase1),
      pFIBQtmp(pFIBDatabase1),
      CurDir_(WithSlash(QDir::cleanPath(curDir))),
      ui_(ui),
      log_(log) {
  // The script variables query gets its text at construction so Connect can prepare it. For
  // example, for "rus" with rows X/rus, X/0 and Y/0, it yields X from the "rus" row and Y from the
  // "0" row.
  qryScriptVars.SetSql(kScriptVarsSelect);
  AttachRecordEvents();
  // Any change to the exclusions data set forgets the cached exclusion answers.
  tblExclusions.Subscribe([this](TDataSetNotice notice) {
    if (notice == TDataSetNotice::DataChanged) ForgetExclusionAnswers();
  });
}

TDataModule1::~TDataModule1() {
  rules_.reset();  // its statements belong to the connection
  CloseDataSets();
  // Errors on closing are swallowed, since a destructor must not throw.
  try {
    pFIBDatabase1.Close();
  } catch (...) {
    // Nothing can be reported any more; the engine drops the attachment with the process.
  }
}

QString TDataModule1::DatabaseName() const {
  // A server setting is used as the connection string, trimmed. Otherwise the file lies in the
  // program folder.
  return settings_.UsesServer() ? settings_.Server.trimmed() : CurDir_ + DatabaseFileName();
}

QList<TFbDataSet*> TDataModule1::DataSets() {
  // Opening, closing and control suspension all walk this one list of seven data sets.
  return {&tblAuthors, &tblSeries, &tblGenres, &tblFNames, &tblExclusions, &tblScriptVars, &tblSerAuthors};
}

void TDataModule1::CreateDatabase(const QString& fileName) {
  // The database is built under a scratch name and renamed when complete, so a start
  // that is killed while it builds leaves no half-made database behind.
  const QString building = fileName + QStringLiteral(".building");
  // A scratch file left by an interrupted build is removed first.
  QFile::remove(building);
  TFbConnection creator;
  TFbConnectParams params;
  params.Database = building;
  params.Password = settings_.Password;
  creator.SetParams(params);
  creator.Create(kPageSize, kCharSet);
  try {
    TFbScript(creator).RunFile(CurDir_ + kCreateScript);
    creator.Close();
  } catch (...) {
    try {
      creator.Close();
    } catch (...) {
    }
    QFile::remove(building);
    throw;
  }
  // QFile::rename does not replace an existing file. In that case the finished scratch copy is
  // removed too and the failure is thrown.
  if (!QFile::rename(building, fileName)) {
    QFile::remove(building);
    throw std::runtime_error(("не могу создать файл базы данных " + fileName).toStdString());
  }
}

bool TDataModule1::Connect() {
  if (Connected()) return true;
  // All data sets' controls are suspended while connecting, and TResume turns them back on at
  // every return and on every exception.
  for (TFbDataSet* ds : DataSets()) ds->DisableControls();
  struct TResume {
    QList<TFbDataSet*> sets;
    ~TResume() {
      for (TFbDataSet* ds : sets) ds->EnableControls();
    }
  } resume{DataSets()};
  // step follows progress, so the message can say whether creating, opening or reading failed.
  TConnectStep step = TConnectStep::Opening;
  try {
    PrepareFirebirdEnvironment();
    const QString ini = CurDir_ + kProgramIni;
    settings_ = ReadDatabaseSettings(ini);
    AddMissingDatabaseSettings(ini, settings_);  // from here on the file holds the password
    if (const QString warning = PasswordFileWarning(ini); !warning.isEmpty()) log_.WriteLogStr(warning, 2);

    TFbConnectParams params;
    params.Database = DatabaseName();
    if (settings_.UsesServer()) {
      params.User = settings_.User;
      params.Password = settings_.Password;
    } else if (!QFileInfo::exists(params.Database) && !QFileInfo(params.Database).isSymLink()) {
      step = TConnectStep::Creating;
      CreateDatabase(params.Database);
      log_.WriteLogStr(QStringLiteral("Создана новая база данных справочников: ") + params.Database);
      step = TConnectStep::Opening;
    }
    pFIBDatabase1.SetParams(params);
    pFIBDatabase1.Open();
    // From here on, a failure means the open database could not be read.
    step = TConnectStep::Reading;
    // The statement texts are set now but prepared only after the upgrade scripts have run.
    qrySoundex.SetSql(kSoundexInsert);
    qrySoundexDelete.SetSql(kSoundexDelete);
    qrySerAuthorLink.SetSql(kSerAuthorLinkSelect);
    qrySerAuthorLinkPut.SetSql(kSerAuthorLinkPut);

    // A failed upgrade returns false without a message here. The connection is closed, so
    // Connected() stays false.
    if (!RunUpgrade()) {
      CloseQuietly();
      return false;
    }

    oldid = -1;
    IsDescSort = false;
    OpenDataSets();
    qrySoundex.Prepare();
    qrySoundexDelete.Prepare();
    qrySerAuthorLink.Prepare();
    qrySerAuthorLinkPut.Prepare();
    qryScriptVars.Prepare();
    return true;
  } catch (const TDatabaseError& e) {
    CloseQuietly();
    // The program cannot work without its reference data: said before any work starts,
    // in words that tell what to do, with the engine's own words below, and logged.
    const QString text = ConnectFailureText(DatabaseName(), step,
                                            QStringLiteral("Сообщение Firebird: ") + e.EngineText(), e.OpenFailure());
    log_.WriteLogStr(text, 2);
    ui_.ShowMessage(TMessageKind::Error, text);
    return false;
  } catch (const std::exception& e) {
    CloseQuietly();
    const QString text = ConnectFailureText(
        DatabaseName(), step, QStringLiteral("Подробности: ") + QString::fromUtf8(e.what()), TOpenFailure::Other);
    log_.WriteLogStr(text, 2);
    ui_.ShowMessage(TMessageKind::Error, text);
    return false;
  }
}

// After a failed connect nothing stays open, so Connected() means ready for work.
void TDataModule1::CloseQuietly() {
  // Data sets close first, then prepared statements, then the attachment; an error from the close
  // is dropped.
  CloseDataSets();
  DropPreparedQueries();
  try {
    pFIBDatabase1.Close();
  } catch (...) {
    // The failure that brought us here has been reported.
  }
}

void TDataModule1::DropPreparedQueries() {
  rules_.reset();
  qrySoundex.Clear();
  qrySoundexDelete.Clear();
  qrySerAuthorLink.Clear();
  qrySerAuthorLinkPut.Clear();
  // This query's text is set again rather than cleared, because Connect prepares it without
  // setting it.
  qryScriptVars.SetSql(kScriptVarsSelect);
  pFIBQuery1.Clear();
  pFIBQtmp.Clear();
}

bool TDataModule1::RunUpgrade() {
  // The version is read in its own transaction, committed before the upgrade runs any script.
  pFIBTransaction1.Start();
  const QString version = GetBDVersion();
  pFIBTransaction1.Commit();

  TUpgradeActions actions;
  actions.RunScript = [this](const QString& script) { TFbScript(pFIBDatabase1).RunFile(script); };
  actions.RecalcSoundex = [this] {
    // Without a handler, this step fails with a TDatabaseError.
    if (!RecalcSoundexHandler)
      throw TDatabaseError(QStringLiteral("sound codes"), QStringLiteral("the sound coder is not available"));
    // The authors data set is open, inside one transaction, only while the handler recalculates.
    pFIBTransaction1.Start();
    tblAuthors.Open();
    RecalcSoundexHandler();
    pFIBTransaction1.Commit();
    tblAuthors.Close();
  };
  actions.Log = [this](const QString& text, int level) { log_.WriteLogStr(text, level); };
  actions.Show = [this](const QString& text) { ui_.ShowMessage(TMessageKind::Error, text); };
  // The walk gets the program's SQL folder and the stored version, and its result is returned as
  // is.
  return TUpgradeWalk(CurDir_ + QStringLiteral("SQL/"), std::move(actions)).Run(version);
}

void TDataModule1::OpenDataSets() {
  for (TFbDataSet* ds : DataSets()) ds->Open();
}

void TDataModule1::CloseDataSets() {
  for (TFbDataSet* ds : DataSets()) ds->Close();
  qrySoundex.Close();
  qryScriptVars.Close();
  pFIBQuery1.Close();
  pFIBQtmp.Close();
}

bool TDataModule1::Disconnect() {
  QString failure;
  // Only the first failure is kept. A lost connection is reported with the engine's words;
  // anything else is reported as a failure to close.
  const auto note = [&](const std::exception& e) {
    if (!failure.isEmpty()) return;
    const auto* db = dynamic_cast<const TDatabaseError*>(&e);
    failure = db && db->ConnectionLost()
                  ? QStringLiteral("Связь с базой данных справочника ") + DatabaseName() +
                        QStringLiteral(" потеряна: ") + db->EngineText()
                  : QStringLiteral("Не могу закрыть базу данных справочника ") + DatabaseName() +
                        QStringLiteral(": ") + QString::fromUtf8(e.what());
  };
  try {
    CloseDataSets();
    // An active transaction is committed, so pending changes are kept.
    if (pFIBTransaction1.Active()) pFIBTransaction1.Commit();
  } catch (const std::exception& e) {
    note(e);
  }
  // Prepared statements belong to the attachment: drop them before it goes.
  DropPreparedQueries();
  // The attachment is closed even when closing the data sets failed.
  try {
    pFIBDatabase1.Close();
  } catch (const std::exception& e) {
    note(e);
  }
  // The result is true when every step went through; otherwise the first failure is shown.
  if (failure.isEmpty()) return true;
  ui_.ShowMessage(TMessageKind::Error, failure);
  return false;
}

QString TDataModule1::GetBDVersion() {
  TFbQuery q(pFIBDatabase1);
  q.SetSql(QStringLiteral("select first 1 BDVERSION from BDINFO"));
  q.ExecQuery();
  // When BDINFO has no row, the version is taken as "1.0".
  const QString version = q.Eof() ? QStringLiteral("1.0") : q.FieldAsString(0);
  q.Close();
  return version;
}

qint64 TDataModule1::GetTableCount(const QString& tableName) {
  // The name is pasted into the SQL text, so only a plain identifier is accepted.
  if (!IsSqlIdentifier(tableName))
    throw TDatabaseError(QStringLiteral("counting rows of ") + tableName, QStringLiteral("not a table name"));
  TFbQuery q(pFIBDatabase1);
  q.SetSql(QStringLiteral("select count(*) from ") + tableName);
  q.ExecQuery();
  const qint64 count = q.Eof() ? 0 : q.Field(0).toLongLong();
  q.Close();
  return count;
}

void TDataModule1::SetIndexStat() {
  // Firebird's SET STATISTICS INDEX recomputes an index's selectivity. Each run is committed with
  // CommitRetaining, which keeps the transaction open.
  for (const char* index : {"FK_SOUNDEX_AUTHOR_ID", "SOUNDEX_IDX1"}) {
    TFbQuery q(pFIBDatabase1);
    q.SetSql(QStringLiteral("SET STATISTICS INDEX ") + QString::fromLatin1(index));
    q.ExecQuery();
    pFIBTransaction1.CommitRetaining();
  }
}

}  // namespace shelvix
