// Connection, statements, queries, scripts, transactions and generators against a fresh
// embedded database built with the program's create script.

#include "RefDbSupport.h"
#include "db/DatabaseError.h"
#include "db/FbConnection.h"
#include "db/FbDataSet.h"
#include "db/FbEnvironment.h"
#include "db/FbQuery.h"
#include "db/FbScript.h"
#include "db/FbStatement.h"

#include <QtTest>
#include <memory>

using namespace shelvix;
using namespace shelvix::test;

// init() gives each test function, and each row of a data-driven one, a new temporary folder and a
// fresh database, so no row sees what another row left behind.
class TestFbDatabase : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void init();
  void cleanup();
  void createdDatabaseProperties_data();
  void createdDatabaseProperties();
  void everyTableIsThere_data();
  void everyTableIsThere();
  void hostileValuesStayValues_data();
  void hostileValuesStayValues();
  void textRoundTrip_data();
  void textRoundTrip();
  void valueTypesRoundTrip_data();
  void valueTypesRoundTrip();
  void oneStatementTakesValuesOfEveryShape();
  void commitRetainingKeepsCursorAndPublishes();
  void rollbackDiscards();
  void generatorsAdvance_data();
  void generatorsAdvance();
  void scriptWithTerminatorAndCommit();
  void scriptErrorNamesLine();
  void errorsCarryEngineMessage_data();
  void errorsCarryEngineMessage();
  void connectingMissingFileFails();
  void closedConnectionIsReportedAndReopenPrepares();

 private:
  // Holds the database file; cleanup() releases it only after db_.
  std::unique_ptr<TTempProgramDir> dir_;
  std::unique_ptr<TFbConnection> db_;
  QString file_;
};

void TestFbDatabase::initTestCase() {
  // Runs once for the whole program; the checks show that it returns an existing lock folder and
  // puts it in FIREBIRD_LOCK.
  const QString lockDir = PrepareFirebirdEnvironment();
  QVERIFY(QFileInfo(lockDir).isDir());
  QCOMPARE(qEnvironmentVariable("FIREBIRD_LOCK"), lockDir);
}

void TestFbDatabase::init() {
  dir_ = std::make_unique<TTempProgramDir>();
  // A Cyrillic file name, so creating and connecting go through a non-ASCII path.
  file_ = dir_->Dir() + QStringLiteral("тест.fdb");
  db_ = std::make_unique<TFbConnection>();
  // Builds the database with the program's create script and leaves db_ connected to it.
  CreateFreshDatabase(*db_, file_);
  QVERIFY(db_->Connected());
}

void TestFbDatabase::cleanup() {
  // The connection goes first, before the folder that holds its database file is released.
  db_.reset();
  dir_.reset();
}

void TestFbDatabase::createdDatabaseProperties_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QVariant>("expected");
  QTest::newRow("page size") << "select MON$PAGE_SIZE from MON$DATABASE" << QVariant(8192);
  QTest::newRow("dialect") << "select MON$SQL_DIALECT from MON$DATABASE" << QVariant(3);
  QTest::newRow("default character set") << "select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE"
                                         << QVariant(QStringLiteral("UTF8"));
  // current_connection limits the rows to this test's own attachment, so the character set checked
  // is the one db_ connected with.
  QTest::newRow("connection character set")
      << "select trim(C.RDB$CHARACTER_SET_NAME) from MON$ATTACHMENTS A join RDB$CHARACTER_SETS C "
         "on C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID where A.MON$ATTACHMENT_ID = current_connection"
      << QVariant(QStringLiteral("UTF8"));
  QTest::newRow("user") << "select current_user from RDB$DATABASE" << QVariant(QStringLiteral("SYSDBA"));
}

void TestFbDatabase::createdDatabaseProperties() {
  QFETCH(QString, sql);
  QFETCH(QVariant, expected);
  TFbQuery q(*db_);
  q.SetSql(sql);
  q.ExecQuery();
  QVERIFY(!q.Eof());
  // Compared as text, so a numeric field matches QVariant(8192) whatever integer type it comes
  // back as.
  QCOMPARE(q.Field(0).toString(), expected.toString());
}

void TestFbDatabase::everyTableIsThere_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QStringList>("columns");
  QTest::newRow("AUTHORS") << "AUTHORS"
                           << QStringList{"ID",        "NAMEINDEX", "LANG",      "CHANGE",    "TARGFNAME", "TARGMNAME",
                                          "TARGLNAME", "TARGNNAME", "TARGEMAIL", "TARGHPAGE", "TARGID"};
  QTest::newRow("SERIES") << "SERIES" << QStringList{"ID",     "NAMEINDEX", "LANG",     "FORALL",
                                                     "CHANGE", "TARGNAME",  "NAMEDATA", "NOPTIONS"};
  QTest::newRow("SERIES_AUTHOR") << "SERIES_AUTHOR"
                                 << QStringList{"SERIES_ID", "AUTHOR_ID", "TARGNAME", "NAMEDATA", "NOPTIONS"};
  QTest::newRow("GENRES") << "GENRES" << QStringList{"NAMEINDEX", "CHANGE", "TARGNAME"};
  QTest::newRow("FNAMES") << "FNAMES" << QStringList{"NAMEINDEX"};
  QTest::newRow("EXCLUSIONS") << "EXCLUSIONS" << QStringList{"LANG", "WORDFORM"};
  QTest::newRow("SCRIPTVARS") << "SCRIPTVARS" << QStringList{"VARNAME", "LANG", "VARVALUE", "VARNOTE"};
  QTest::newRow("SOUNDEX") << "SOUNDEX" << QStringList{"AUTHOR_ID", "SOUNDEX"};
  QTest::newRow("SERIES_SOUNDEX") << "SERIES_SOUNDEX" << QStringList{"SERIES_ID", "SOUNDEX"};
  QTest::newRow("BDINFO") << "BDINFO" << QStringList{"BDVERSION"};
}

void TestFbDatabase::everyTableIsThere() {
  QFETCH(QString, table);
  QFETCH(QStringList, columns);
  TFbQuery q(*db_);
  // A missing table or column makes the statement fail; Columns() must then give the names in the
  // order they were selected.
  q.SetSql(QStringLiteral("select ") + columns.join(QLatin1Char(',')) + QStringLiteral(" from ") + table);
  q.ExecQuery();
  QCOMPARE(q.Columns(), columns);
}

void TestFbDatabase::hostileValuesStayValues_data() {
  QTest::addColumn<QString>("value");
  QTest::newRow("quote") << "O'Brien";
  QTest::newRow("drop table") << "'; drop table FNAMES; --";
  QTest::newRow("delete with comment") << "x'); DELETE FROM AUTHORS; /*";
  QTest::newRow("double quotes") << "\"FNAMES\"";
  QTest::newRow("parameter lookalike") << ":NAMEINDEX";
  QTest::newRow("question mark") << "?";
  QTest::newRow("cyrillic quote") << "Д'Артаньян'; drop table BDINFO; --";
}

void TestFbDatabase::hostileValuesStayValues() {
  QFETCH(QString, value);
  TFbQuery insert(*db_);
  insert.SetSql(QStringLiteral("insert into FNAMES (NAMEINDEX) values (:NAMEINDEX)"));
  // Each value is bound as a parameter, so the quotes, semicolons and comment marks of these rows
  // must end up as stored text.
  insert.SetParam(QStringLiteral("NAMEINDEX"), value);
  insert.ExecQuery();

  TFbQuery select(*db_);
  // The subquery counts BDINFO inside the same statement, showing that nothing written in the
  // value was run.
  select.SetSql(QStringLiteral("select NAMEINDEX, (select count(*) from BDINFO) from FNAMES where NAMEINDEX = :V"));
  select.SetParam(QStringLiteral("V"), value);
  select.ExecQuery();
  QVERIFY(!select.Eof());
  QCOMPARE(select.FieldAsString(0), value);
  QCOMPARE(select.Field(1).toInt(), 1);  // BDINFO still there with its row
  // After the one matching row the cursor is at its end, and RecordCount() must be exactly one; a
  // value stored twice would give more.
  select.Next();
  QVERIFY(select.Eof());
  QCOMPARE(select.RecordCount(), 1);
}

void TestFbDatabase::textRoundTrip_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("cyrillic") << "Пётр Ильич Чайковский";
  QTest::newRow("yo and hard sign") << "ЁЖИК; объём";
  QTest::newRow("ukrainian and belarusian") << "Ґаліна Їжакевич, Ўладзімір";
  QTest::newRow("mixed scripts") << "Tolstoy / Толстой / 托尔斯泰";
  QTest::newRow("four-byte letters") << "𝔉𝔅2 📚";
  // The empty row and the trailing-blanks row check that nothing turns into null or gets trimmed.
  QTest::newRow("empty") << "";
  QTest::newRow("trailing blanks") << "Иванов  ";
}

void TestFbDatabase::textRoundTrip() {
  QFETCH(QString, text);
  TFbQuery insert(*db_);
  // The same text goes into VARNAME and into VARVALUE, so both columns are checked.
  insert.SetSql(QStringLiteral("insert into SCRIPTVARS (VARNAME, LANG, VARVALUE) values (:N, 'ru', :V)"));
  insert.SetParam(QStringLiteral("N"), text);
  insert.SetParam(QStringLiteral("V"), text);
  insert.ExecQuery();

  TFbQuery select(*db_);
  // There is no filter: the first row read is taken to be the one just inserted into the fresh
  // database.
  select.SetSql(QStringLiteral("select VARNAME, VARVALUE, char_length(VARVALUE) from SCRIPTVARS"));
  select.ExecQuery();
  QVERIFY(!select.Eof());
  // The name is given in lower case while the column is VARNAME, so the lookup is expected to
  // ignore case.
  QCOMPARE(select.FieldByNameAsString(QStringLiteral("varname")), text);
  QCOMPARE(select.FieldAsString(1), text);
  // char_length counts code points, as toUcs4() does: the four-byte row is 5 code points but 8
  // UTF-16 units, so comparing with text.size() would fail.
  QCOMPARE(select.Field(2).toInt(), static_cast<int>(text.toUcs4().size()));
}

// A statement executed again and again (an import's) reuses its input message while the
// values fit it and makes another when they do not: every execution sends its own values.
void TestFbDatabase::oneStatementTakesValuesOfEveryShape() {
  TFbQuery q(*db_);
  q.SetSql(QStringLiteral("select cast(:V as varchar(8191)), cast(:N as bigint) from RDB$DATABASE"));
  // The rows vary nullness, length and range: null for both, 40 two-byte letters (80 bytes), an
  // empty but non-null string, and 9,000,000,000, above the 32-bit limit of 2,147,483,647.
  const QList<QPair<QVariant, QVariant>> values = {
      {QStringLiteral("a"), 1},
      {QStringLiteral("b"), 2},  // the same layout as the one before
      {QVariant(), QVariant()},
      {QStringLiteral("б").repeated(40), 3},
      {QStringLiteral("𝔉").repeated(5000), 4},  // 20,000 bytes: longer than any rounded room
      {QString(""), QVariant()},
      {QStringLiteral("x").repeated(33), Q_INT64_C(9000000000)},
      {QStringLiteral("c"), 5},
  };
  for (const auto& [text, number] : values) {
    q.SetParam(QStringLiteral("V"), text);
    q.SetParam(QStringLiteral("N"), number);
    q.ExecQuery();
    QVERIFY(!q.Eof());
    // A null must stay null and the empty string must stay non-null, so isNull() is compared as
    // well as the text.
    QCOMPARE(q.Field(0).isNull(), text.isNull());
    QCOMPARE(q.FieldAsString(0), text.toString());
    QCOMPARE(q.Field(1).isNull(), number.isNull());
    QCOMPARE(q.Field(1).toLongLong(), number.toLongLong());
    // Closing the cursor lets the same statement run again with the next values.
    q.Close();
  }
}

void TestFbDatabase::valueTypesRoundTrip_data() {
  QTest::addColumn<QString>("sqlType");
  QTest::addColumn<QVariant>("value");
  QTest::newRow("integer") << "integer" << QVariant(-42);
  QTest::newRow("bigint") << "bigint" << QVariant(Q_INT64_C(9000000000));
  QTest::newRow("boolean true") << "boolean" << QVariant(true);
  QTest::newRow("boolean false") << "boolean" << QVariant(false);
  QTest::newRow("double") << "double precision" << QVariant(2.5);
  QTest::newRow("numeric") << "numeric(9,2)" << QVariant(12.25);
  QTest::newRow("date") << "date" << QVariant(QDate(2013, 3, 2));
  QTest::newRow("time") << "time" << QVariant(QTime(10, 11, 12, 345));
  QTest::newRow("timestamp") << "timestamp" << QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58)));
  QTest::newRow("char padded") << "char(5)" << QVariant(QStringLiteral("ab"));
  // 500 repetitions of a 14-character text make 7,000 characters, a value that goes in and out as
  // a blob.
  QTest::newRow("text blob") << "blob sub_type text" << QVariant(QStringLiteral("Длинный текст ").repeated(500));
  // A null of an integer type must come back as null; the text comparison is then skipped.
  QTest::newRow("null") << "integer" << QVariant();
}

void TestFbDatabase::valueTypesRoundTrip() {
  QFETCH(QString, sqlType);
  QFETCH(QVariant, value);
  TFbQuery q(*db_);
  q.SetSql(QStringLiteral("select cast(:V as ") + sqlType + QStringLiteral(") from RDB$DATABASE"));
  q.SetParam(QStringLiteral("V"), value);
  q.ExecQuery();
  QVERIFY(!q.Eof());
  const QVariant got = q.Field(0);
  QCOMPARE(got.isNull(), value.isNull());
  // Values are compared as text, so a date, time or number agrees when its QVariant string form is
  // the same.
  if (!value.isNull()) QCOMPARE(got.toString(), value.toString());
}

void TestFbDatabase::commitRetainingKeepsCursorAndPublishes() {
  // The inserts stay uncommitted in the default transaction of db_.
  for (const char* name : {"ANNA", "BORIS", "VERA"}) {
    TFbQuery insert(*db_);
    insert.SetSql(QStringLiteral("insert into FNAMES (NAMEINDEX) values (:N)"));
    insert.SetParam(QStringLiteral("N"), QString::fromLatin1(name));
    insert.ExecQuery();
  }
  TFbConnection other;
  // A second attachment to the same database, which sees only what db_ has committed.
  OpenSecond(other, *db_);
  auto countOther = [&] {
    TFbQuery q(other);
    q.SetSql(QStringLiteral("select count(*) from FNAMES"));
    q.ExecQuery();
    const int n = q.Field(0).toInt();
    // Committing after each count makes the next count run in a new transaction rather than in the
    // one that saw 0.
    other.DefaultTransaction().Commit();
    return n;
  };
  QCOMPARE(countOther(), 0);  // not committed yet

  TFbQuery cursor(*db_);
  cursor.SetSql(QStringLiteral("select NAMEINDEX from FNAMES order by NAMEINDEX"));
  cursor.ExecQuery();
  const QString first = cursor.FieldAsString(0);
  // CommitRetaining publishes the rows but keeps the transaction and the open cursor: afterwards
  // the other attachment counts 3, and the cursor carries on from its first row.
  db_->DefaultTransaction().CommitRetaining();
  QVERIFY(db_->DefaultTransaction().Active());
  QCOMPARE(countOther(), 3);
  QStringList seen{first};
  for (cursor.Next(); !cursor.Eof(); cursor.Next()) seen << cursor.FieldAsString(0);
  // The cursor read ANNA before the commit and reads BORIS and VERA after it, so no row is lost or
  // repeated.
  QCOMPARE(seen, (QStringList{"ANNA", "BORIS", "VERA"}));
}

void TestFbDatabase::rollbackDiscards() {
  TFbQuery insert(*db_);
  insert.SetSql(QStringLiteral("insert into GENRES (NAMEINDEX) values ('sf')"));
  insert.ExecQuery();
  // After Rollback the default transaction is inactive; the count below runs on db_ again and must
  // find no genre.
  db_->DefaultTransaction().Rollback();
  QVERIFY(!db_->DefaultTransaction().Active());
  TFbQuery q(*db_);
  q.SetSql(QStringLiteral("select count(*) from GENRES"));
  q.ExecQuery();
  QCOMPARE(q.Field(0).toInt(), 0);
}

void TestFbDatabase::generatorsAdvance_data() {
  QTest::addColumn<QString>("generator");
  QTest::addColumn<qint64>("step");
  QTest::newRow("authors by one") << "GEN_AUTHORS_ID" << qint64(1);
  // With a step of 10, if the first call gives N, the second must give N + 10.
  QTest::newRow("series by ten") << "GEN_SERIES_ID" << qint64(10);
}

void TestFbDatabase::generatorsAdvance() {
  QFETCH(QString, generator);
  QFETCH(qint64, step);
  const qint64 first = NextGeneratorValue(*db_, generator, step);
  db_->DefaultTransaction().Rollback();  // sequences are not transactional
  const qint64 second = NextGeneratorValue(*db_, generator, step);
  QCOMPARE(second - first, step);
  // A name that is not an identifier must be refused with TDatabaseError instead of being run as
  // part of the statement.
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, NextGeneratorValue(*db_, QStringLiteral("GEN_X; drop table A"), 1));
}

void TestFbDatabase::scriptWithTerminatorAndCommit() {
  // SET TERM switches the terminator to ^, so the semicolons inside the trigger, the execute block
  // and the 'a;b' literal do not split statements; SET TERM ; ^ switches back before commit.
  const QString script = QStringLiteral(
      "SET SQL DIALECT 3;\n"
      "create table T1 (ID integer not null, S varchar(20));\n"
      "SET TERM ^ ;\n"
      "create trigger T1_BI for T1 before insert as begin if (new.ID is null) then new.ID = gen_id(GEN_SERIES_ID, 1); "
      "end^\n"
      "insert into T1 (S) values ('a;b')^\n"
      "execute block as declare i integer = 0; begin while (i < 3) do begin\n"
      "  insert into T1 (S) values ('n' || :i); i = i + 1; end end^\n"
      "SET TERM ; ^\n"
      "commit;\n"
      "insert into T1 (S) values ('-- not a comment');\n");
  // The trigger fills ID from GEN_SERIES_ID, so ordering by ID gives insertion order; the expected
  // list also shows that a -- inside quotes is kept as text.
  TFbScript(*db_).RunText(script);
  TFbQuery q(*db_);
  q.SetSql(QStringLiteral("select S from T1 where ID is not null order by ID"));
  q.ExecQuery();
  QStringList values;
  for (; !q.Eof(); q.Next()) values << q.FieldAsString(0);
  QCOMPARE(values, (QStringList{"a;b", "n0", "n1", "n2", "-- not a comment"}));
}

void TestFbDatabase::scriptErrorNamesLine() {
  const QString script = QStringLiteral("create table T2 (ID integer);\n\ninsert into NO_SUCH_TABLE values (1);\n");
  try {
    TFbScript(*db_).RunText(script, QStringLiteral("patch.sql"));
    QFAIL("the script should have failed");
  } catch (const TDatabaseError& e) {
    QCOMPARE(e.Where(), QStringLiteral("patch.sql, line 3"));
    QVERIFY2(e.EngineText().contains(QStringLiteral("NO_SUCH_TABLE")), qPrintable(e.EngineText()));
  }
  // Statements before the failing one were committed with their DDL.
  TFbQuery q(*db_);
  // T2 exists and is empty, so the count returns 0 instead of failing.
  q.SetSql(QStringLiteral("select count(*) from T2"));
  q.ExecQuery();
  QCOMPARE(q.Field(0).toInt(), 0);
}

void TestFbDatabase::errorsCarryEngineMessage_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("engineWord");
  // A refusal of the data (SQLSTATE classes 22, 23) is no failure of the engine; a
  // statement the engine cannot run is.
  QTest::addColumn<QString>("sqlClass");
  QTest::addColumn<bool>("engineFailure");
  QTest::newRow("syntax") << "selec 1 from RDB$DATABASE"
                          << "Token unknown"
                          << "42" << true;
  QTest::newRow("unknown table") << "select * from NOWHERE"
                                 << "NOWHERE"
                                 << "42" << true;
  QTest::newRow("not null") << "insert into BDINFO (BDVERSION) values (null)"
                            << "BDVERSION"
                            << "23" << false;
  QTest::newRow("value too long") << "select cast('abcdef' as varchar(2)) from RDB$DATABASE"
                                  << "truncation"
                                  << "22" << false;
  QTest::newRow("division by zero") << "select 1 / 0 from RDB$DATABASE"
                                    << "divide"
                                    << "22" << false;
}

void TestFbDatabase::errorsCarryEngineMessage() {
  QFETCH(QString, sql);
  QFETCH(QString, engineWord);
  QFETCH(QString, sqlClass);
  QFETCH(bool, engineFailure);
  TFbQuery q(*db_);
  q.SetSql(sql);
  try {
    q.ExecQuery();
    // Next() is called as well, so an error raised only while fetching the row still reaches the
    // catch.
    q.Next();
    QFAIL("the statement should have failed");
  } catch (const TDatabaseError& e) {
    QVERIFY2(e.EngineText().contains(engineWord), qPrintable(e.EngineText()));
    // Text() carries the statement: its first ten characters, for example "selec 1 fr", must
    // appear in it.
    QVERIFY2(e.Text().contains(sql.left(10)), qPrintable(e.Text()));
    // Only the SQLSTATE class, its first two characters, is checked, for example "22" for the
    // division by zero.
    QCOMPARE(e.SqlState().left(2), sqlClass);
    QCOMPARE(e.IsEngineFailure(), engineFailure);
  }
}

void TestFbDatabase::connectingMissingFileFails() {
  TFbConnection c;
  TFbConnectParams params;
  // A missing file with a Cyrillic name and a space; the error text must name the whole path.
  params.Database = dir_->Dir() + QStringLiteral("нет такого.fdb");
  c.SetParams(params);
  try {
    c.Open();
    QFAIL("opening a missing file should fail");
  } catch (const TDatabaseError& e) {
    QVERIFY2(e.Text().contains(params.Database), qPrintable(e.Text()));
  }
  // A failed Open() leaves the connection closed.
  QVERIFY(!c.Connected());
}

void TestFbDatabase::closedConnectionIsReportedAndReopenPrepares() {
  TFbQuery q(*db_);
  q.SetSql(QStringLiteral("select count(*) from BDINFO"));
  q.ExecQuery();
  // A freshly created database holds one BDINFO row, as this count shows.
  QCOMPARE(q.Field(0).toInt(), 1);
  db_->Close();
  QVERIFY(!db_->Connected());
  try {
    // The query keeps its SQL across Close(); running it while the connection is closed must raise
    // an error that says so.
    q.ExecQuery();
    QFAIL("a closed connection should be reported");
  } catch (const TDatabaseError& e) {
    QVERIFY2(e.Text().contains(QStringLiteral("not connected")), qPrintable(e.Text()));
  }
  db_->Open();
  // After Open() the same query object runs again on the new attachment and gives the same count.
  q.ExecQuery();
  QCOMPARE(q.Field(0).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestFbDatabase)
#include "tst_fbdatabase.moc"
