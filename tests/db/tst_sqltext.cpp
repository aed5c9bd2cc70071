// Named parameters and script splitting: text only, no database.

#include "db/SqlText.h"

#include <QtTest>

using namespace shelvix;

// QTest columns and QFETCH need the element type registered with the meta-type system; without
// this line the QList<TScriptStatement> column of splitScript_data does not compile.
Q_DECLARE_METATYPE(QList<TScriptStatement>)

class TestSqlText : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs each test slot once for every row added by the slot named after it with the _data
  // suffix, so each pair's names must match.
  void namedParams_data();
  void namedParams();
  void splitScript_data();
  void splitScript();
  void clientOnlyAndCommit_data();
  void clientOnlyAndCommit();
};

void TestSqlText::namedParams_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("positional");
  QTest::addColumn<QStringList>("names");
  // Names come back upper-cased, so ":a" is listed as "A"; digits and underscores stay in the
  // name, as in "B_2".
  QTest::newRow("plain") << "select * from T where A = :a and B=:B_2"
                         << "select * from T where A = ? and B=?" << QStringList{"A", "B_2"};
  // Each occurrence becomes its own ? and its own entry, so a name used twice is listed twice,
  // here as LANG both times.
  QTest::newRow("repeated") << "x = :LANG or y = :lang"
                            << "x = ? or y = ?" << QStringList{"LANG", "LANG"};
  // Colons inside single-quoted literals, double-quoted identifiers and comments, as in the rows
  // below, are never parameters.
  QTest::newRow("in string") << "select ':NOT' from T where A=:YES"
                             << "select ':NOT' from T where A=?" << QStringList{"YES"};
  // A doubled quote inside a literal does not end it, so ":NOT" after "it''s" stays text.
  QTest::newRow("doubled quote") << "'it''s :NOT' || :P"
                                 << "'it''s :NOT' || ?" << QStringList{"P"};
  QTest::newRow("quoted identifier") << "select \"A:B\" from T where C = :C"
                                     << "select \"A:B\" from T where C = ?" << QStringList{"C"};
  QTest::newRow("line comment") << "select 1 -- :NOT\nfrom T where A = :A"
                                << "select 1 -- :NOT\nfrom T where A = ?" << QStringList{"A"};
  QTest::newRow("block comment") << "/* :NOT */ :A"
                                 << "/* :NOT */ ?" << QStringList{"A"};
  // In the q'{...}' form the lone quote after :NOT does not end the literal; only the closing
  // brace followed by a quote does.
  QTest::newRow("q literal") << "q'{ :NOT ' }' = :A"
                             << "q'{ :NOT ' }' = ?" << QStringList{"A"};
  // A colon followed by a digit starts no name and is left as is, giving an empty list.
  QTest::newRow("colon without name") << "select a[1:2] from T"
                                      << "select a[1:2] from T" << QStringList{};
  QTest::newRow("cyrillic name") << "x = :ИМЯ"
                                 << "x = ?" << QStringList{"ИМЯ"};
}

void TestSqlText::namedParams() {
  QFETCH(QString, sql);
  QFETCH(QString, positional);
  QFETCH(QStringList, names);
  const TNamedSql parsed = ParseNamedSql(sql);
  // Params is compared as an ordered list, so its order must match the order of the ? marks in
  // Sql.
  QCOMPARE(parsed.Sql, positional);
  QCOMPARE(parsed.Params, names);
}

void TestSqlText::splitScript_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QList<TScriptStatement>>("expected");
  QTest::newRow("two statements") << "create table A (X int);\n\ninsert into A values (1);\n"
                                  << QList<TScriptStatement>{{"create table A (X int)", 1},
                                                             {"insert into A values (1)", 3}};
  // Semicolons inside quotes and comments never split; a comment before a statement stays in its
  // Text, and Line is where that comment begins, here 2.
  QTest::newRow("terminator inside text and comments")
      << "insert into A values (';');\n-- a ; comment\n/* ; */ insert into A values ('x;y')"
      << QList<TScriptStatement>{{"insert into A values (';')", 1},
                                 {"-- a ; comment\n/* ; */ insert into A values ('x;y')", 2}};
  // Pieces that are empty or only a comment produce no statement.
  QTest::newRow("comment only and empty") << ";;\n-- nothing here;\n  ;" << QList<TScriptStatement>{};
  QTest::newRow("set term")
      << "SET TERM ^ ;\ncreate trigger T for A before insert as begin new.X = 1; end^\nSET TERM ; ^\ncommit;"
      << QList<TScriptStatement>{{"create trigger T for A before insert as begin new.X = 1; end", 2}, {"commit", 4}};
  QTest::newRow("no final terminator") << "select 1 from rdb$database"
                                       << QList<TScriptStatement>{{"select 1 from rdb$database", 1}};
}

void TestSqlText::splitScript() {
  QFETCH(QString, script);
  QFETCH(QList<TScriptStatement>, expected);
  const QList<TScriptStatement> got = SplitSqlScript(script);
  // Sizes are compared first so the loop below never indexes past the end of expected.
  QCOMPARE(got.size(), expected.size());
  for (int i = 0; i < got.size(); ++i) {
    QCOMPARE(got[i].Text, expected[i].Text);
    QCOMPARE(got[i].Line, expected[i].Line);
  }
}

void TestSqlText::clientOnlyAndCommit_data() {
  QTest::addColumn<QString>("statement");
  QTest::addColumn<bool>("clientOnly");
  QTest::addColumn<bool>("commit");
  QTest::newRow("dialect") << "SET SQL DIALECT 3" << true << false;
  QTest::newRow("names") << "set names UTF8" << true << false;
  QTest::newRow("autoddl") << "SET AUTODDL ON" << true << false;
  // Only some SET commands are handled by the client; SET STATISTICS and SET GENERATOR count as
  // real SQL.
  QTest::newRow("statistics is real SQL") << "SET STATISTICS INDEX SOUNDEX_IDX1" << false << false;
  QTest::newRow("generator is real SQL") << "SET GENERATOR G TO 5" << false << false;
  QTest::newRow("commit") << "COMMIT" << false << true;
  // Case and repeated spaces do not matter; COMMIT WORK counts as a commit, COMMIT RETAIN does
  // not.
  QTest::newRow("commit work") << "commit  work" << false << true;
  QTest::newRow("commit retain is not") << "COMMIT RETAIN" << false << false;
  QTest::newRow("select") << "select 1 from rdb$database" << false << false;
}

void TestSqlText::clientOnlyAndCommit() {
  QFETCH(QString, statement);
  QFETCH(bool, clientOnly);
  QFETCH(bool, commit);
  QCOMPARE(IsClientOnlyCommand(statement), clientOnly);
  QCOMPARE(IsCommitCommand(statement), commit);
}

QTEST_GUILESS_MAIN(TestSqlText)
#include "tst_sqltext.moc"
