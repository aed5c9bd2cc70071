// The data module: creating the database at first connect, the version, row counts,
// index statistics, the settings, the upgrade walk over update.cfg fixtures, and
// disconnecting.

#include "RefDbSupport.h"
#include "ScriptedInterface.h"
#include "TestPaths.h"
#include "base/IniFile.h"
#include "base/RunLog.h"
#include "db/DatabaseError.h"
#include "db/DatabaseSettings.h"
#include "refdb/DataModule.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QFileInfo>
#include <QtTest>
#include <memory>

using namespace shelvix;
using namespace shelvix::test;

namespace {

const QString kNoRows = QStringLiteral("<none>");

// Builds the fixture folder path under the source tree. It ends with a slash so file names can be
// appended directly; for example "sound-codes" gives SourceDir() +
// "tests/refdb/fixtures/upgrade/sound-codes/".
QString FixtureDir(const QString& name) {
  return SourceDir() + QStringLiteral("tests/refdb/fixtures/upgrade/") + name + QLatin1Char('/');
}

// Copies only the fixture's plain files, without subfolders, into the program folder's SQL folder.
// QFile::copy does not overwrite, so a file already there under the same name is kept as it was.
void CopyFixture(const QString& name, const QString& sqlDir) {
  QDirIterator it(FixtureDir(name), QDir::Files);
  while (it.hasNext()) {
    const QString file = it.next();
    QFile::copy(file, sqlDir + QFileInfo(file).fileName());
  }
}

// The version the program's create script writes into BDINFO.
QString CreateScriptVersion() {
  // When the create script cannot be opened the version is empty, and the ">= 1.04" check in
  // firstConnectCreatesDatabase then fails.
  QFile f(TTempProgramDir::CreateScript());
  if (!f.open(QIODevice::ReadOnly)) return {};
  // The pattern is case-insensitive, and "." does not cross line ends, so the INSERT INTO BDINFO
  // ... VALUES ('...') statement must sit on one line. It captures the first quoted value; for
  // example "insert into BDINFO values ('1.04')" gives "1.04".
  static const QRegularExpression re(QStringLiteral("INSERT\\s+INTO\\s+BDINFO.*VALUES\\s*\\('([^']+)'\\)"),
                                     QRegularExpression::CaseInsensitiveOption);
  // A failed match yields an empty capture, so a script without that statement also gives an empty
  // version.
  return re.match(QString::fromUtf8(f.readAll())).captured(1);
}

// Runs SQL on the database file through an attachment of its own.
// Opens an attachment of its own to a database file.
void OpenFile(TFbConnection& c, const QString& file) {
  // Only the Database field is set; every other connection parameter keeps its default.
  TFbConnectParams params;
  params.Database = file;
  c.SetParams(params);
  c.Open();
}

// Executes one statement through a connection separate from any data module and commits it. Tests
// use it before a module connects, so the module finds the change already in the file.
void RunOnFile(const QString& file, const QString& sql) {
  TFbConnection c;
  OpenFile(c, file);
  TFbQuery q(c);
  q.SetSql(sql);
  q.ExecQuery();
  c.DefaultTransaction().Commit();
}

// A data module over a temporary program folder, with its own person and log.
struct TModule {
  TScriptedInterface ui;
  TRunLog log;
  // ui and log are declared before dm, so they are built before dm receives references to them and
  // destroyed after it.
  std::unique_ptr<TDataModule1> dm;
  explicit TModule(const QString& dir) : dm(std::make_unique<TDataModule1>(dir, ui, log)) {}
};

// The rows of EXCLUSIONS as "LANG|WORDFORM", sorted, through an attachment of its own.
QStringList ExclusionRows(const QString& file) {
  // Reads through its own attachment, so it works on a file that no module holds open. Sorting
  // makes the result independent of the order the rows are stored in.
  TFbConnection c;
  OpenFile(c, file);
  TFbQuery q(c);
  q.SetSql(QStringLiteral("select LANG, WORDFORM from EXCLUSIONS"));
  QStringList rows;
  for (q.ExecQuery(); !q.Eof(); q.Next()) rows << q.FieldAsString(0) + QLatin1Char('|') + q.FieldAsString(1);
  q.Close();
  c.DefaultTransaction().Commit();
  rows.sort();
  return rows;
}

// The program's own upgrade list and scripts, copied into a program folder's SQL/.
QStringList CopyProgramUpgrades(const QString& sqlDir) {
  // The "update*" filter takes every file of the program's SQL folder whose name starts with
  // "update". The returned names are bare file names, and the caller's sqlDir must end with a
  // separator.
  const QDir sql(ProgramDir() + QStringLiteral("SQL"));
  const QStringList names = sql.entryList({QStringLiteral("update*")}, QDir::Files);
  for (const QString& name : names) QFile::copy(sql.filePath(name), sqlDir + name);
  return names;
}

// Lists the seven data sets that are checked for Active after Connect and Disconnect. tableCounts
// also searches this list for the data set whose Def().Table matches its row.
QList<TFbDataSet*> AllDataSets(TDataModule1& dm) {
  return {&dm.tblAuthors,    &dm.tblSeries,     &dm.tblGenres,    &dm.tblFNames,
          &dm.tblExclusions, &dm.tblScriptVars, &dm.tblSerAuthors};
}

}  // namespace

// QtTest runs each private slot as a test. A slot ending in _data supplies the rows for the test
// of the same name.
class TestDataModule : public QObject {
  Q_OBJECT
 private slots:
  void firstConnectCreatesDatabase();
  void settingsAreWrittenOnce();
  void reconnectKeepsDataAndDisconnectCommits();
  void tableCounts_data();
  void tableCounts();
  void tableCountRejectsNonNames();
  void indexStatistics();
  void scriptVarsOfLanguage_data();
  void scriptVarsOfLanguage();
  void upgradeWalk_data();
  void upgradeWalk();
  void upgradeRecalculatesSoundCodes();
  void serverSettingNamesTheDatabase();
  void missingCreateScriptFailsCleanly();
  void interruptedCreationIsRedone();
  void titleWordsComeWithTheProgramsUpgrade();
};

void TestDataModule::firstConnectCreatesDatabase() {
  TTempProgramDir dir;
  TModule m(dir.Dir());
  const QString file = dir.Dir() + TDataModule1::DatabaseFileName();
  QVERIFY(!QFileInfo::exists(file));
  QVERIFY(m.dm->Connect());
  QVERIFY2(m.ui.messages.isEmpty(), qPrintable(m.ui.messages.join('\n')));
  QVERIFY(QFileInfo::exists(file));
  QCOMPARE(m.dm->DatabaseName(), file);
  const QString version = CreateScriptVersion();
  // The comparison is textual. It requires the created version to be at least "1.04", the lowest
  // one the upgrade walk accepts; for example "1.06".compare("1.04") is positive.
  QVERIFY(version.compare(QStringLiteral("1.04")) >= 0);
  QCOMPARE(m.dm->GetBDVersion(), version);
  for (TFbDataSet* ds : AllDataSets(*m.dm)) QVERIFY2(ds->Active(), qPrintable(ds->Def().Table));
  QCOMPARE(m.dm->oldid, -1);
  QVERIFY(m.dm->qrySoundex.Prepared());
  QVERIFY(m.dm->qryScriptVars.Prepared());
  // Disconnect must close every data set as well as the connection, which the loop below checks.
  QVERIFY(m.dm->Disconnect());
  QVERIFY(!m.dm->Connected());
  for (TFbDataSet* ds : AllDataSets(*m.dm)) QVERIFY(!ds->Active());
}

void TestDataModule::settingsAreWrittenOnce() {
  TTempProgramDir dir;
  const QString ini = dir.Dir() + QStringLiteral("Shelvix.ini");
  {
    // The inner scope destroys the module before the ini file is read, so the file is inspected
    // after the module is gone.
    TModule m(dir.Dir());
    QVERIFY(m.dm->Connect());
    QCOMPARE(m.dm->Settings(), TDatabaseSettings{});
  }
  TIniFile written(ini);
  QCOMPARE(written.Value(QStringLiteral("DATABASE"), QStringLiteral("Password"), QString()),
           TDatabaseSettings{}.Password);
  QVERIFY(written.Contains(QStringLiteral("DATABASE"), QStringLiteral("Server")));
  QCOMPARE(written.Value(QStringLiteral("DATABASE"), QStringLiteral("User"), QString()), QStringLiteral("SYSDBA"));
  // It holds the password: its owner's alone; readable by others, it is warned of.
  QCOMPARE(QFileInfo(ini).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  QVERIFY(PasswordFileWarning(ini).isEmpty());
  QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
  QVERIFY(PasswordFileWarning(ini).contains(QStringLiteral("могут читать другие пользователи")));
  // A value the person changed stays.
  written.SetValue(QStringLiteral("DATABASE"), QStringLiteral("Password"), QStringLiteral("другой"));
  QVERIFY(written.Save());
  QVERIFY(PasswordFileWarning(ini).isEmpty());  // written again: the owner's alone
  TModule again(dir.Dir());
  QVERIFY(again.dm->Connect());
  QCOMPARE(again.dm->Settings().Password, QStringLiteral("другой"));
  QCOMPARE(ReadDatabaseSettings(ini).Password, QStringLiteral("другой"));
}

void TestDataModule::reconnectKeepsDataAndDisconnectCommits() {
  TTempProgramDir dir;
  TModule m(dir.Dir());
  QVERIFY(m.dm->Connect());
  // With AutoCommit off, the posted genre stays in the module's open transaction. Finding it after
  // reconnecting therefore shows that Disconnect committed it.
  m.dm->tblGenres.AutoCommit = false;
  m.dm->tblGenres.Append();
  m.dm->tblGenres.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("sf_история"));
  m.dm->tblGenres.Post();
  QVERIFY(m.dm->Disconnect());
  QVERIFY(m.dm->Connect());
  // A new database holds no genres, so a count of 1 is exactly the row posted above.
  QCOMPARE(m.dm->GetTableCount(QStringLiteral("GENRES")), 1);
  QCOMPARE(m.dm->tblGenres.AsString(QStringLiteral("NAMEINDEX")), QStringLiteral("sf_история"));
}

// Some rows differ only by LANG ("ИВАНОВ;ИВАН;" with "0" and "ru") or by case ("москва" and
// "Москва"). The counts below require all of them to be accepted as separate rows.
void TestDataModule::tableCounts_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<QList<QVariantList>>("rows");
  QTest::newRow("AUTHORS") << "AUTHORS" << QStringList{"NAMEINDEX", "LANG"}
                           << QList<QVariantList>{{"ИВАНОВ;ИВАН;", "0"}, {"ИВАНОВ;ИВАН;", "ru"}, {"PETROV;;", "0"}};
  QTest::newRow("GENRES") << "GENRES" << QStringList{"NAMEINDEX", "CHANGE"}
                          << QList<QVariantList>{{"sf", true}, {"det_classic", false}};
  QTest::newRow("SERIES") << "SERIES" << QStringList{"NAMEINDEX", "NOPTIONS"} << QList<QVariantList>{{"ДОЗОРЫ", 1}};
  QTest::newRow("FNAMES") << "FNAMES" << QStringList{"NAMEINDEX"}
                          << QList<QVariantList>{{"АННА"}, {"ПЕТР"}, {"JOHN"}, {"МАРИЯ"}};
  QTest::newRow("SCRIPTVARS") << "SCRIPTVARS" << QStringList{"VARNAME", "LANG", "VARVALUE"}
                              << QList<QVariantList>{{"Sep", "0", " - "}};
  QTest::newRow("EXCLUSIONS") << "EXCLUSIONS" << QStringList{"LANG", "WORDFORM"}
                              << QList<QVariantList>{{"ru", "москва"}, {"ru", "Москва"}};
}

void TestDataModule::tableCounts() {
  QFETCH(QString, table);
  QFETCH(QStringList, fields);
  QFETCH(QList<QVariantList>, rows);
  TTempProgramDir dir;
  TModule m(dir.Dir());
  QVERIFY(m.dm->Connect());
  TFbDataSet* ds = nullptr;
  for (TFbDataSet* candidate : AllDataSets(*m.dm))
    if (candidate->Def().Table == table) ds = candidate;
  QVERIFY(ds);
  QCOMPARE(m.dm->GetTableCount(table), 0);
  for (const QVariantList& row : rows) {
    ds->Append();
    // Values are taken by position, so each row needs at least as many values as there are field
    // names.
    for (int i = 0; i < fields.size(); ++i) ds->SetValue(fields[i], row[i]);
    ds->Post();
  }
  // Both the SQL count over the table and the data set's own record count must equal the number of
  // appended rows.
  QCOMPARE(m.dm->GetTableCount(table), rows.size());
  QCOMPARE(ds->RecordCount(), rows.size());
}

void TestDataModule::tableCountRejectsNonNames() {
  TTempProgramDir dir;
  TModule m(dir.Dir());
  QVERIFY(m.dm->Connect());
  // A table name carrying extra SQL must throw TDatabaseError. BDINFO still holding its single row
  // afterwards shows the drop never ran.
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, m.dm->GetTableCount(QStringLiteral("AUTHORS; drop table BDINFO")));
  QCOMPARE(m.dm->GetTableCount(QStringLiteral("BDINFO")), 1);
}

void TestDataModule::indexStatistics() {
  TTempProgramDir dir;
  TModule m(dir.Dir());
  QVERIFY(m.dm->Connect());
  const QStringList names{"А", "Б", "В", "Г"};
  QList<qint64> ids;
  for (const QString& n : names) {
    m.dm->tblAuthors.Append();
    m.dm->tblAuthors.SetValue(QStringLiteral("NAMEINDEX"), n + QStringLiteral(";;"));
    m.dm->tblAuthors.Post();
    // The ID is read back after Post, where the new row's generated key is available.
    ids << m.dm->tblAuthors.AsInteger(QStringLiteral("ID"));
  }
  // Every author gets the codes of its position and the one before: distinct codes and
  // authors are counted below from what was written.
  QSet<QString> codes;
  for (int i = 0; i < ids.size(); ++i) {
    // Each author i gets the codes for c = i and c = i + 1, written as c * 111111 padded to six
    // digits. Author 0 gets "000000" and "111111", and author 3 gets "333333" and "444444". Four
    // authors make eight rows with five distinct codes.
    for (int c = i; c <= i + 1; ++c) {
      const QString code = QStringLiteral("%1").arg(c * 111111, 6, 10, QLatin1Char('0'));
      m.dm->qrySoundex.SetParam(QStringLiteral("AUTHOR_ID"), ids[i]);
      m.dm->qrySoundex.SetParam(QStringLiteral("SOUNDEX"), code);
      m.dm->qrySoundex.ExecQuery();
      codes << code;
    }
  }
  // CommitRetaining commits the soundex rows while keeping the transaction open, so SetIndexStat
  // then works over committed data.
  m.dm->pFIBTransaction1.CommitRetaining();
  m.dm->SetIndexStat();
  TFbQuery q(m.dm->pFIBDatabase1);
  q.SetSql(QStringLiteral("select RDB$STATISTICS from RDB$INDICES where RDB$INDEX_NAME = :N"));
  const QList<QPair<QString, int>> expected{{QStringLiteral("FK_SOUNDEX_AUTHOR_ID"), static_cast<int>(ids.size())},
                                            {QStringLiteral("SOUNDEX_IDX1"), static_cast<int>(codes.size())}};
  for (const auto& [index, distinct] : expected) {
    q.SetParam(QStringLiteral("N"), index);
    q.ExecQuery();
    QVERIFY2(!q.Eof(), qPrintable(index));
    // Firebird stores index selectivity as 1 / number of distinct keys. The author index therefore
    // expects 1/4 = 0.25, and the code index 1/5 = 0.2, each within 1e-6.
    QVERIFY2(qAbs(q.Field(0).toDouble() - 1.0 / distinct) < 1e-6, qPrintable(index));
  }
}

// Language "0" holds the common rows. Each VARNAME should come back once: from the requested
// language when a row exists for it, else from "0". That is why "Серия=en" never appears.
void TestDataModule::scriptVarsOfLanguage_data() {
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QStringList>("expected");  // VARNAME=LANG pairs, sorted
  QTest::newRow("own rows override the common ones") << "ru" << QStringList{"Автор=ru", "Серия=0", "Sep=ru"};
  QTest::newRow("language without rows of its own") << "de" << QStringList{"Автор=0", "Серия=0", "Sep=0"};
  QTest::newRow("the common language itself") << "0" << QStringList{"Автор=0", "Серия=0", "Sep=0"};
  // The quoted text travels as a parameter value, so it matches no LANG and only the common rows
  // come back.
  QTest::newRow("hostile language") << "ru' or '1'='1" << QStringList{"Автор=0", "Серия=0", "Sep=0"};
}

void TestDataModule::scriptVarsOfLanguage() {
  QFETCH(QString, lang);
  QFETCH(QStringList, expected);
  TTempProgramDir dir;
  TModule m(dir.Dir());
  QVERIFY(m.dm->Connect());
  const QList<QPair<QString, QString>> rows{{"Sep", "0"},    {"Sep", "ru"},  {"Автор", "0"},
                                            {"Автор", "ru"}, {"Серия", "0"}, {"Серия", "en"}};
  for (const auto& [name, l] : rows) {
    m.dm->tblScriptVars.Append();
    m.dm->tblScriptVars.SetValue(QStringLiteral("VARNAME"), name);
    m.dm->tblScriptVars.SetValue(QStringLiteral("LANG"), l);
    m.dm->tblScriptVars.Post();
  }
  TFbQuery& q = m.dm->qryScriptVars;
  q.SetParam(QStringLiteral("LANG"), lang);
  q.ExecQuery();
  QStringList got;
  for (; !q.Eof(); q.Next())
    got << q.FieldByNameAsString(QStringLiteral("VARNAME")) + QLatin1Char('=') +
               q.FieldByNameAsString(QStringLiteral("LANG"));
  // Both lists are sorted, so the query's row order does not matter.
  got.sort();
  expected.sort();
  QCOMPARE(got, expected);
}

// Each log entry is written as a level number, a bar, then the text. In these rows progress lines
// use 0 and failure lines use 2.
void TestDataModule::upgradeWalk_data() {
  QTest::addColumn<QString>("fixture");
  QTest::addColumn<QString>("initialVersion");  // empty: as created; "<none>": BDINFO emptied
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("finalVersion");
  QTest::addColumn<QString>("message");       // "{SQL}" stands for the SQL folder
  QTest::addColumn<QStringList>("logLines");  // "<level>|<text>"

  const QString tooOld =
      QStringLiteral("Версия базы меньше 1.04 не может быть обновлена!\r\nИспользуйте экспорт/импорт");
  QTest::newRow("sections newer than the created database")
      << "newer-sections"
      << "" << true << "1.06"
      << "" << QStringList{"0|Обновление БД : {SQL}p105.sql", "0|Обновление БД : {SQL}p106.sql"};
  QTest::newRow("database at 1.05 runs only the 1.06 section") << "newer-sections"
                                                               << "1.05" << true << "1.06"
                                                               << "" << QStringList{"0|Обновление БД : {SQL}p106.sql"};
  QTest::newRow("database at the newest version runs nothing") << "newer-sections"
                                                               << "1.06" << true << "1.06"
                                                               << "" << QStringList{};
  QTest::newRow("missing patch script") << "missing-patch"
                                        << "" << false << "1.04"
                                        << "Файл обновления БД не найден : {SQL}p105_absent.sql"
                                        << QStringList{"2|Файл обновления БД не найден : {SQL}p105_absent.sql"};
  // The walk stops at 1.05, not at the created version. This shows the version is written after
  // each successful section rather than once at the end.
  QTest::newRow("failing script stops at the last good version")
      << "failing-script"
      << "" << false << "1.05"
      << "Ошибка при выполенении скрипта {SQL}p106_broken.sql\r\n{SQL}p106_broken.sql, line 3: "
      << QStringList{"0|Обновление БД : {SQL}p105.sql",
                     "2|Ошибка при выполенении скрипта {SQL}p106_broken.sql\r\n"
                     "{SQL}p106_broken.sql, line 3: "};
  QTest::newRow("version below 1.04") << "newer-sections"
                                      << "1.03" << false << "1.03" << tooOld << QStringList{"2|" + tooOld};
  // An empty BDINFO is read as version "1.0", which is below 1.04 and so is refused with the
  // too-old message.
  QTest::newRow("no version row counts as 1.0")
      << "newer-sections" << kNoRows << false << "1.0" << tooOld << QStringList{"2|" + tooOld};
  QTest::newRow("versions compare as text") << "text-order"
                                            << "1.9" << true << "1.9"
                                            << "" << QStringList{};
  // upgradeWalk clears RecalcSoundexHandler for this fixture. The sound-code step then fails after
  // p105 has already raised the version to 1.05.
  QTest::newRow("sound codes without a coder")
      << "sound-codes"
      << "" << false << "1.05"
      << "Ошибка пересчета саундекс-кодов авторов: \r\nsound codes: the sound coder is not available"
      << QStringList{"0|Обновление БД : {SQL}p105.sql", "0|Пересчет саундекс-кодов авторов",
                     "2|Ошибка пересчета саундекс-кодов авторов: \r\nsound codes: the sound coder is not available"};
}

// The first module creates the database while no update.cfg exists yet, and its scope closes it.
// The version is then set through a separate attachment and the fixture is copied. Only the second
// module's Connect performs the walk.
void TestDataModule::upgradeWalk() {
  QFETCH(QString, fixture);
  QFETCH(QString, initialVersion);
  QFETCH(bool, ok);
  QFETCH(QString, finalVersion);
  QFETCH(QString, message);
  QFETCH(QStringList, logLines);

  TTempProgramDir dir;
  const QString file = dir.Dir() + TDataModule1::DatabaseFileName();
  {
    TModule first(dir.Dir());  // creates the database; no update.cfg yet
    QVERIFY(first.dm->Connect());
  }
  if (initialVersion == kNoRows) RunOnFile(file, QStringLiteral("delete from BDINFO"));
  else if (!initialVersion.isEmpty()) {
    TFbConnection c;
    OpenFile(c, file);
    TFbQuery q(c);
    q.SetSql(QStringLiteral("update BDINFO set BDVERSION = :V"));
    q.SetParam(QStringLiteral("V"), initialVersion);
    q.ExecQuery();
    c.DefaultTransaction().Commit();
  }
  CopyFixture(fixture, dir.SqlDir());

  TModule m(dir.Dir());
  // The row about the missing coder takes the rebuild of sound codes away.
  if (fixture == QStringLiteral("sound-codes")) m.dm->RecalcSoundexHandler = nullptr;
  QCOMPARE(m.dm->Connect(), ok);
  // Replaces the placeholder with the real folder; for example "{SQL}p105.sql" becomes
  // dir.SqlDir() + "p105.sql".
  const auto expand = [&](QString s) { return s.replace(QStringLiteral("{SQL}"), dir.SqlDir()); };
  if (message.isEmpty()) {
    QVERIFY2(m.ui.messages.isEmpty(), qPrintable(m.ui.messages.join('\n')));
  } else {
    QCOMPARE(m.ui.messages.size(), 1);
    QVERIFY2(m.ui.messages[0].startsWith(expand(message)), qPrintable(m.ui.messages[0]));
  }
  // The expected log is what these calls write into a log of its own.
  TRunLog expectedLog;
  // section('|', 1) keeps everything after the first bar as the text, so a bar inside the text
  // survives. section('|', 0, 0) is the level.
  for (const QString& entry : logLines)
    expectedLog.WriteLogStr(expand(entry.section('|', 1)), entry.section('|', 0, 0).toInt());
  // An engine message ends the text of a failure: only its start is known.
  const QString written = m.log.Lines().join(QLatin1Char('\n'));
  const QString wanted = expectedLog.Lines().join(QLatin1Char('\n'));
  if (ok) QCOMPARE(written, wanted);
  else QVERIFY2(written.startsWith(wanted), qPrintable(written));
  // A failed walk must leave the module disconnected with every data set closed. A successful one
  // leaves them open.
  for (TFbDataSet* ds : AllDataSets(*m.dm)) QCOMPARE(ds->Active(), ok);
  QCOMPARE(m.dm->Connected(), ok);
  // The module is disconnected before the version is read through a separate attachment.
  if (ok) QVERIFY(m.dm->Disconnect());
  TFbConnection c;
  OpenFile(c, file);
  TFbQuery version(c);
  version.SetSql(QStringLiteral("select BDVERSION from BDINFO"));
  version.ExecQuery();
  // A missing BDINFO row is read as "1.0", matching the module's own rule for an empty table.
  QCOMPARE(version.Eof() ? QStringLiteral("1.0") : version.FieldAsString(0), finalVersion);
}

void TestDataModule::upgradeRecalculatesSoundCodes() {
  TTempProgramDir dir;
  {
    TModule first(dir.Dir());
    QVERIFY(first.dm->Connect());
  }
  CopyFixture(QStringLiteral("sound-codes"), dir.SqlDir());
  TModule m(dir.Dir());
  int calls = 0;
  bool authorsOpen = false;
  // The handler captures by reference; m outlives Connect, so the counters stay valid while it
  // runs.
  m.dm->RecalcSoundexHandler = [&] {
    ++calls;
    authorsOpen = m.dm->tblAuthors.Active();
  };
  QVERIFY(m.dm->Connect());
  // The handler must run exactly once during the upgrade, at a moment when tblAuthors is already
  // open.
  QCOMPARE(calls, 1);
  QVERIFY(authorsOpen);
  QVERIFY(m.log.Lines().contains(QStringLiteral("Пересчет саундекс-кодов авторов")));
  QVERIFY(m.ui.messages.isEmpty());
}

// The Server value from Shelvix.ini becomes the database name. An existing file connects. A
// missing one gives one message naming it and is not created, and the default database in the
// program folder is never made.
void TestDataModule::serverSettingNamesTheDatabase() {
  TTempProgramDir elsewhere;
  const QString remote = elsewhere.Dir() + QStringLiteral("общая.fdb");
  {
    // The scope closes the creating connection before any module attaches to the file.
    TFbConnection c;
    CreateFreshDatabase(c, remote);
  }
  TTempProgramDir dir;
  const QString ini = dir.Dir() + QStringLiteral("Shelvix.ini");
  for (const QString& server : {remote, elsewhere.Dir() + QStringLiteral("нет.fdb")}) {
    {
      TIniFile s(ini);
      s.SetValue(QStringLiteral("DATABASE"), QStringLiteral("Server"), server);
      QVERIFY(s.Save());
    }
    TModule m(dir.Dir());
    const bool exists = QFileInfo::exists(server);
    QCOMPARE(m.dm->Connect(), exists);
    QCOMPARE(m.dm->DatabaseName(), server);
    if (!exists) {
      QCOMPARE(m.ui.messages.size(), 1);
      QVERIFY2(m.ui.messages[0].contains(server), qPrintable(m.ui.messages[0]));
      QVERIFY(!QFileInfo::exists(server));  // a server database is never created
    }
  }
  QVERIFY(!QFileInfo::exists(dir.Dir() + TDataModule1::DatabaseFileName()));
}

void TestDataModule::missingCreateScriptFailsCleanly() {
  TTempProgramDir dir;
  // Without create_data.sql, Connect must fail with one message naming the file and leave no
  // database file behind.
  QVERIFY(QFile::remove(dir.SqlDir() + QStringLiteral("create_data.sql")));
  TModule m(dir.Dir());
  QVERIFY(!m.dm->Connect());
  QCOMPARE(m.ui.messages.size(), 1);
  QVERIFY2(m.ui.messages[0].contains(QStringLiteral("create_data.sql")), qPrintable(m.ui.messages[0]));
  QVERIFY(!QFileInfo::exists(dir.Dir() + TDataModule1::DatabaseFileName()));
  QVERIFY(!m.dm->Connected());
}

// A start killed while it built the database leaves only its scratch file, which the
// next start replaces by a complete database.
void TestDataModule::interruptedCreationIsRedone() {
  TTempProgramDir dir;
  const QString file = dir.Dir() + TDataModule1::DatabaseFileName();
  // The scratch file is filled with 4096 bytes of 0x01, which is not a database. The next Connect
  // must discard it rather than try to use it.
  QFile half(file + QStringLiteral(".building"));
  QVERIFY(half.open(QIODevice::WriteOnly));
  half.write(QByteArray(4096, '\x01'));
  half.close();
  TModule m(dir.Dir());
  QVERIFY2(m.dm->Connect(), qPrintable(m.ui.messages.join('\n')));
  QVERIFY(QFileInfo::exists(file));
  QVERIFY(!QFileInfo::exists(file + QStringLiteral(".building")));
  // Only the count succeeding matters here; it shows the rebuilt file is a working database.
  QVERIFY(m.dm->GetTableCount(QStringLiteral("AUTHORS")) >= 0);
}

// The program's own upgrade list: a new database holds the lower-case words of English
// and German titles as exception words; a database of 1.04 gets them beside the words its
// user made, which stay as they are; the step run once more adds nothing.
void TestDataModule::titleWordsComeWithTheProgramsUpgrade() {
  TTempProgramDir fresh;
  // Giving the fresh folder the program's upgrade list means creation followed by the walk reaches
  // the newest version.
  QVERIFY(!CopyProgramUpgrades(fresh.SqlDir()).isEmpty());
  QStringList words;
  QString newest;
  {
    TModule created(fresh.Dir());
    QVERIFY(created.dm->Connect());
    QVERIFY2(created.ui.messages.isEmpty(), qPrintable(created.ui.messages.join('\n')));
    newest = created.dm->GetBDVersion();
    QVERIFY(created.dm->Disconnect());
  }
  // The version must be above 1.04, showing that at least one upgrade section ran on the fresh
  // database.
  QVERIFY(newest.compare(QStringLiteral("1.04")) > 0);
  words = ExclusionRows(fresh.Dir() + TDataModule1::DatabaseFileName());
  for (const char* row : {"en|a", "en|and", "en|from", "en|of", "en|the", "en|vs", "en|with", "de|der", "de|für",
                          "de|und", "de|von", "de|zu"})
    QVERIFY2(words.contains(QString::fromUtf8(row)), row);
  // Every exception row from the upgrade must be lower-case and either English or German.
  for (const QString& row : words) {
    QCOMPARE(row, row.toLower());
    QVERIFY2(row.startsWith(QLatin1String("en|")) || row.startsWith(QLatin1String("de|")), qPrintable(row));
  }

  TTempProgramDir old;
  const QString file = old.Dir() + TDataModule1::DatabaseFileName();
  // The own rows repeat a word already in the list ("the"), add a case variant ("The"), a new
  // English word and a Russian one. The expected list adds only rows not already present, so
  // "en|the" must appear once.
  const QList<std::pair<QString, QString>> own{{"en", "the"}, {"en", "The"}, {"en", "Qt"}, {"ru", "москва"}};
  {
    TModule first(old.Dir());  // no upgrade list yet: a database of 1.04
    QVERIFY(first.dm->Connect());
    for (const auto& [lang, word] : own) QVERIFY(first.dm->AppendExclusion(word, lang));
    QVERIFY(first.dm->Disconnect());
  }
  // Filtering on ".sql" keeps the upgrade scripts and drops any other update files, such as the
  // list itself.
  const QStringList scripts = CopyProgramUpgrades(old.SqlDir()).filter(QStringLiteral(".sql"));
  QStringList expected = words;
  for (const auto& [lang, word] : own)
    if (!expected.contains(lang + QLatin1Char('|') + word)) expected << lang + QLatin1Char('|') + word;
  expected.sort();
  {
    TModule upgraded(old.Dir());
    QVERIFY(upgraded.dm->Connect());
    QVERIFY2(upgraded.ui.messages.isEmpty(), qPrintable(upgraded.ui.messages.join('\n')));
    QCOMPARE(upgraded.dm->GetBDVersion(), newest);
    QVERIFY(upgraded.dm->Disconnect());
  }
  QCOMPARE(ExclusionRows(file), expected);

  TFbConnection again;
  TFbConnectParams params;
  params.Database = file;
  again.SetParams(params);
  again.Open();
  // Each script is run again directly, in entryList's name order. The unchanged rows afterwards
  // show that a second run adds nothing.
  for (const QString& script : scripts) TFbScript(again).RunFile(old.SqlDir() + script);
  again.Close();
  QCOMPARE(ExclusionRows(file), expected);
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
