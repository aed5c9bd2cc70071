// Sound codes in the reference database: the codes stored when an author is posted and
// edited, during an import, after a rebuild (also as an upgrade step), their display,
// and the search for similar names with each of its steps. Expected codes come from the
// sound coder itself, applied to the name texts the codes are made of.

#include "tst_lookup_support.h"

#include "db/FbScript.h"
#include "model/AuthorName.h"
#include "text/DaitchMokotoff.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Every code the coder gives for the texts, each once, sorted.
QStringList CodesOf(const QStringList& texts) {
  // One coder serves every text: each SoundEx call leaves that text's codes in OutList, which is
  // read out before the next call replaces it.
  TDaitchMokotoff coder;
  QStringList codes;
  for (const QString& text : texts) {
    coder.SoundEx(text);
    // Codes are trimmed before the blank and duplicate checks, so a code that two texts share, or
    // that differs only by surrounding spaces, is added once.
    for (const QString& code : coder.OutList())
      if (!code.trimmed().isEmpty() && !codes.contains(code.trimmed())) codes << code.trimmed();
  }
  // Sorting lets the list be compared directly with Dm().SL and with StoredCodes, which reads the
  // codes ordered by SOUNDEX.
  codes.sort();
  return codes;
}

QStringList StoredCodes(TFbConnection& connection, int authorId) {
  // The connection is a parameter so a test can read through a second attachment and see only what
  // was committed, or through the module's own one.
  return Column(connection, QStringLiteral("select SOUNDEX from SOUNDEX where AUTHOR_ID = :ID order by SOUNDEX"),
                {{QStringLiteral("ID"), authorId}});
}

// The item the similar-name search gives for a stored author.
QString ItemOf(const TAuthorRule& a, bool withNameIndex) {
  // The item is what GetNameIndex builds from the seven parts; when the search is asked for name
  // indexes the stored NameIndex follows in brackets, e.g. author 3 gives its item followed by
  // "[IVANOV;IVAN;]".
  const QString item = GetNameIndex(a.LName, a.FName, a.MName, a.NName, a.HPage, a.Email, a.Id);
  return withNameIndex ? item + QLatin1Char('[') + a.NameIndex + QLatin1Char(']') : item;
}

// Takes the author by value and returns the changed copy, so it can wrap a Person call inside the
// list below.
TAuthorRule WithContacts(TAuthorRule a, const QString& email, const QString& hpage, const QString& id) {
  a.Email = email;
  a.HPage = hpage;
  a.Id = id;
  return a;
}

// Sets the stored name index and language by hand, e.g. author 9 keeps "КУЗНЕЦОВ;И.;" so searches
// can match an initial against full first names.
TAuthorRule WithIndex(TAuthorRule a, const QString& nameIndex, const QString& lang) {
  a.NameIndex = nameIndex;
  a.Lang = lang;
  return a;
}

// The authors of the similar-name cases; the cases name them by position.
const QList<TAuthorRule>& SimilarAuthors() {
  // Built once; every test that needs these authors adds all twelve to its fresh database in list
  // order, so the comment numbers are the positions the cases use.
  static const QList<TAuthorRule> authors{
      Person("Иванов", "Иван"),                                                                         // 0
      Person("Иванов", "Пётр"),                                                                         // 1
      Person("Петров", "Иван", "Сергеевич"),                                                            // 2
      WithIndex(Person("Ivanov", "Ivan"), "IVANOV;IVAN;", "en"),                                        // 3
      Person("Салтыков-Щедрин", "Михаил", "Евграфович"),                                                // 4
      Person("Сидоров", "Алексей", QString(), "Гамаюн"),                                                // 5
      WithContacts(Person("Смирнов", "Олег"), "oleg@example.org", "http://example.org/~o'neil", "42"),  // 6
      Person("Иванова", "Анна"),                                                                        // 7
      Person("Толстой", QString()),                                                                     // 8
      WithIndex(Person("Кузнецов", "И."), "КУЗНЕЦОВ;И.;", "0"),                                         // 9
      Person("Кузнецов", "Игорь"),                                                                      // 10
      Person("Кузнецов", "Борис"),                                                                      // 11
  };
  return authors;
}

}  // namespace

class TestSoundexDb : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void codesOnPost_data();
  void codesOnPost();
  void codesFollowEditsAndDeletes();
  void codesDuringImportWaitForTheCommit();
  void longNamesFitTheColumn();
  void recalcSoundex();
  void upgradeStepRebuildsCodes();
  void getCurSoundex();
  void similarNames_data();
  void similarNames();
  void similarNamesInEmptyTable();
  void similarNamesKeepTheCursor();
  void hostileNamesFindNothing_data();
  void hostileNamesFindNothing();

 private:
  // Valid only between init and cleanup, since db_ is created and dropped around each test
  // function.
  TDataModule1& Dm() { return *db_->dm; }
  std::unique_ptr<TLookupDb> db_;
};

void TestSoundexDb::init() {
  // Every test function gets a new database, so codes and authors never carry over from one test
  // to the next.
  db_ = std::make_unique<TLookupDb>();
  // When connecting fails, the messages the connection reported become the failure text.
  QVERIFY2(db_->Connect(), qPrintable(db_->ui.messages.join('\n')));
}

// Dropping the holder closes the database before the next init opens a new one.
void TestSoundexDb::cleanup() { db_.reset(); }

void TestSoundexDb::codesOnPost_data() {
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("middle");
  QTest::addColumn<QString>("nick");
  QTest::addColumn<QStringList>("texts");  // the name texts whose codes the author gets
  // A full name gives three texts: last;first, last;first;middle and last;middle.
  QTest::newRow("full name") << "Иванов"
                             << "Иван"
                             << "Петрович"
                             << "" << QStringList{"Иванов;Иван", "Иванов;Иван;Петрович", "Иванов;Петрович"};
  QTest::newRow("initials") << "Иванов"
                            << "А."
                            << "Б."
                            << "" << QStringList{"Иванов;А.", "Иванов;А.;Б.", "Иванов;Б."};
  // With a middle initial and a full first name, no last;middle text is expected, unlike the
  // "initials" row above.
  QTest::newRow("middle initial") << "Иванов"
                                  << "Иван"
                                  << "П."
                                  << "" << QStringList{"Иванов;Иван", "Иванов;Иван;П."};
  // With two first names, the first word alone gives an extra text, "Сартр;Жан", beside the whole
  // first name.
  QTest::newRow("two first names") << "Сартр"
                                   << "Жан Поль"
                                   << ""
                                   << "" << QStringList{"Сартр;Жан Поль", "Сартр;Жан"};
  // Here the first name is not cut to its first word: only the whole text is expected.
  QTest::newRow("particle before the first name") << "Бетховен"
                                                  << "ван Людвиг"
                                                  << ""
                                                  << "" << QStringList{"Бетховен;ван Людвиг"};
  // A nickname alone is coded as the nickname followed by an empty part.
  QTest::newRow("nickname only") << ""
                                 << ""
                                 << ""
                                 << "Гамаюн" << QStringList{"Гамаюн;"};
  // Name and nickname are coded separately; no text joins the nickname with the name.
  QTest::newRow("name and nickname") << "Толстой"
                                     << "Лев"
                                     << ""
                                     << "Граф" << QStringList{"Толстой;Лев", "Граф;"};
  QTest::newRow("Latin") << "Smith"
                         << "John"
                         << "Paul"
                         << "" << QStringList{"Smith;John", "Smith;John;Paul", "Smith;Paul"};
  QTest::newRow("quotes") << "O'Brien"
                          << "Flann \"Myles\""
                          << ""
                          << "" << QStringList{"O'Brien;Flann \"Myles\"", "O'Brien;Flann"};
  // Text shaped like a statement must end up only as codes, and the codes of the other author
  // posted first must still be there afterwards.
  QTest::newRow("statement text") << "'; drop table SOUNDEX; --"
                                  << "x"
                                  << ""
                                  << "" << QStringList{"'; drop table SOUNDEX; --;x"};
  // With no name at all no codes are expected, and the test shows the table then holds none for
  // the author.
  QTest::newRow("no name") << ""
                           << ""
                           << ""
                           << "" << QStringList{};
}

void TestSoundexDb::codesOnPost() {
  QFETCH(QString, last);
  QFETCH(QString, first);
  QFETCH(QString, middle);
  QFETCH(QString, nick);
  QFETCH(QStringList, texts);
  TAuthorRule a = Person(last, first, middle, nick);
  // The nickname is appended to the name index after a ';', as the stored index is expected to
  // look; with an empty nickname only the ';' is added.
  a.NameIndex += QStringLiteral(";") + nick.toUpper();
  // Another author is posted first, so the check below shows that posting the second leaves the
  // first author's codes untouched.
  const int other = AddAuthor(Dm(), Person(QStringLiteral("Другой"), QStringLiteral("Автор")));
  const int id = AddAuthor(Dm(), a);
  const QStringList expected = CodesOf(texts);
  // Dm().SL must equal the sorted list, so after a post it holds exactly the codes made for the
  // author just posted.
  QCOMPARE(Dm().SL, expected);
  TFbConnection second;  // committed: another attachment sees the codes
  OpenSecond(second, Dm().pFIBDatabase1);
  QCOMPARE(StoredCodes(second, id), expected);
  QCOMPARE(StoredCodes(second, other), CodesOf({QStringLiteral("Другой;Автор")}));
}

void TestSoundexDb::codesFollowEditsAndDeletes() {
  const int edited = AddAuthor(Dm(), Person(QStringLiteral("Иванов"), QStringLiteral("Иван")));
  const int kept = AddAuthor(Dm(), Person(QStringLiteral("Петров"), QStringLiteral("Пётр")));
  // LocateAuthor moves tblAuthors onto the author and returns its id, so the Edit below changes
  // that row.
  QCOMPARE(Dm().LocateAuthor(QStringLiteral("ИВАНОВ;ИВАН;"), QStringLiteral("0")), edited);
  Dm().tblAuthors.Edit();
  Dm().tblAuthors.SetValue(QStringLiteral("TARGLNAME"), QStringLiteral("Сидоров"));
  Dm().tblAuthors.SetValue(QStringLiteral("TARGFNAME"), QStringLiteral("Семён"));
  Dm().tblAuthors.SetValue(QStringLiteral("TARGMNAME"), QStringLiteral("Семёнович"));
  Dm().tblAuthors.Post();
  // After the post, only the codes of the new name are stored: the old Иванов codes are gone, not
  // kept beside them.
  QCOMPARE(StoredCodes(Dm().pFIBDatabase1, edited),
           CodesOf({QStringLiteral("Сидоров;Семён"), QStringLiteral("Сидоров;Семён;Семёнович"),
                    QStringLiteral("Сидоров;Семёнович")}));
  // Editing one author must not touch the codes of another.
  QCOMPARE(StoredCodes(Dm().pFIBDatabase1, kept), CodesOf({QStringLiteral("Петров;Пётр")}));

  // The author is still found by its old name index, so editing the name columns alone leaves
  // NAMEINDEX as it was; this also puts the cursor back on it for the delete.
  QCOMPARE(Dm().LocateAuthor(QStringLiteral("ИВАНОВ;ИВАН;"), QStringLiteral("0")), edited);
  Dm().tblAuthors.Delete();
  QVERIFY(StoredCodes(Dm().pFIBDatabase1, edited).isEmpty());
  // After the delete the whole table holds only the kept author's codes, so no row of the deleted
  // author is left anywhere.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("SOUNDEX")), StoredCodes(Dm().pFIBDatabase1, kept).size());
}

void TestSoundexDb::codesDuringImportWaitForTheCommit() {
  // In import mode with autocommit off, the codes are written inside the module's open transaction
  // and must stay invisible to other attachments until it commits.
  Dm().InImport = true;
  Dm().tblAuthors.AutoCommit = false;
  const int id = AddAuthor(Dm(), Person(QStringLiteral("Иванов"), QStringLiteral("Иван")));
  TFbConnection second;
  OpenSecond(second, Dm().pFIBDatabase1);
  QCOMPARE(Count(second, QStringLiteral("SOUNDEX")), 0);
  // CommitRetaining publishes the work while keeping the import's transaction open.
  Dm().pFIBTransaction1.CommitRetaining();
  second.DefaultTransaction().Commit();  // a new snapshot
  QCOMPARE(StoredCodes(second, id), CodesOf({QStringLiteral("Иванов;Иван")}));
}

// A name of more words than the column holds codes for is cut alike when stored and when
// searched, so the author is still found.
void TestSoundexDb::longNamesFitTheColumn() {
  // Several words in each part make some codes longer than the SOUNDEX column can hold.
  const TAuthorRule a = Person(QStringLiteral("Гарсиа Маркес Младший"), QStringLiteral("Габриэль Хосе"),
                               QStringLiteral("де ла Конкордия"));
  const int id = AddAuthor(Dm(), a);
  // The column's width in characters is read from the Firebird system tables, so the test follows
  // the schema rather than a fixed number.
  const int width =
      Column(Dm().pFIBDatabase1,
             QStringLiteral(
                 "select f.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME = "
                 "rf.RDB$FIELD_SOURCE where rf.RDB$RELATION_NAME = 'SOUNDEX' and rf.RDB$FIELD_NAME = 'SOUNDEX'"))
          .value(0)
          .toInt();
  QVERIFY(width > 0);
  // The full texts follow the rules of codesOnPost: the first word of a two-word first name gives
  // its own text.
  const QStringList full = CodesOf({a.LName + ';' + a.FName, a.LName + ';' + a.FName.section(' ', 0, 0),
                                    a.LName + ';' + a.FName + ';' + a.MName, a.LName + ';' + a.MName});
  // At least one full code must be wider than the column, otherwise this test would show nothing
  // about cutting.
  QVERIFY(std::any_of(full.begin(), full.end(), [&](const QString& c) { return c.size() > width; }));
  const QStringList stored = StoredCodes(Dm().pFIBDatabase1, id);
  QVERIFY(!stored.isEmpty());
  for (const QString& code : stored) {
    QVERIFY(code.size() <= width);
    // Each stored code is a prefix of some full code: it is cut to fit, not otherwise changed.
    QVERIFY(std::any_of(full.begin(), full.end(), [&](const QString& c) { return c.startsWith(code); }));
  }
  QStringList found;
  // The search codes the same name and must cut its codes the same way, so the author is found.
  Dm().LoadSimilarList(a.LName, a.FName, a.MName, QString(), QString(), QString(), QString(), false, found);
  QVERIFY(found.contains(ItemOf(a, false)));
}

void TestSoundexDb::recalcSoundex() {
  const QList<TAuthorRule> authors{Person("Иванов", "Иван", "Петрович"), Person("Smith", "John"),
                                   Person("", "", "", "Гамаюн")};
  {
    // Rows inserted straight into AUTHORS bypass the dataset, so no codes are written for them and
    // only the rebuild can make them.
    TFbQuery insert(Dm().pFIBDatabase1);
    insert.SetSql(
        QStringLiteral("insert into AUTHORS (ID, NAMEINDEX, TARGLNAME, TARGFNAME, TARGMNAME, TARGNNAME) "
                       "values (gen_id(GEN_AUTHORS_ID, 1), :NI, :L, :F, :M, :N)"));
    for (const TAuthorRule& a : authors) {
      // The name index gets the nickname appended, as the post path builds it in codesOnPost.
      insert.SetParam(QStringLiteral("NI"), a.NameIndex + a.NName);
      insert.SetParam(QStringLiteral("L"), a.LName);
      insert.SetParam(QStringLiteral("F"), a.FName);
      insert.SetParam(QStringLiteral("M"), a.MName);
      insert.SetParam(QStringLiteral("N"), a.NName);
      insert.ExecQuery();
    }
    TFbQuery stale(Dm().pFIBDatabase1);
    // A code that is not among the expected ones; the exact comparison below then shows the
    // rebuild clears old rows rather than only adding.
    stale.SetSql(QStringLiteral("insert into SOUNDEX (AUTHOR_ID, SOUNDEX) select first 1 ID, '999999' from AUTHORS"));
    stale.ExecQuery();
    // Committed so the rebuild, and the second attachment later, see the inserted rows.
    Dm().pFIBTransaction1.CommitRetaining();
  }
  Dm().ReCalcSoundex();
  // The rebuild must leave the authors dataset with its controls enabled again.
  QVERIFY(!Dm().tblAuthors.ControlsDisabled());
  const QStringList ids = Column(Dm().pFIBDatabase1, QStringLiteral("select ID from AUTHORS order by ID"));
  // The generator gives increasing ids, so ordering by ID lines the rows up with the authors list
  // and the texts below.
  QCOMPARE(ids.size(), authors.size());
  const QList<QStringList> texts{
      {"Иванов;Иван", "Иванов;Иван;Петрович", "Иванов;Петрович"}, {"Smith;John"}, {"Гамаюн;"}};
  TFbConnection second;
  OpenSecond(second, Dm().pFIBDatabase1);
  // Read through a second attachment, so the rebuilt codes must also have been committed.
  for (int i = 0; i < authors.size(); ++i) QCOMPARE(StoredCodes(second, ids[i].toInt()), CodesOf(texts[i]));
}

void TestSoundexDb::upgradeStepRebuildsCodes() {
  // The upgrade step depends on this handler being set on the module.
  QVERIFY(Dm().RecalcSoundexHandler);
  const int id = AddAuthor(Dm(), Person(QStringLiteral("Иванов"), QStringLiteral("Иван")));
  {
    TFbQuery clear(Dm().pFIBDatabase1);
    clear.SetSql(QStringLiteral("delete from SOUNDEX"));
    clear.ExecQuery();
  }
  // The database is closed before the upgrade scripts are put in place, so the next connect meets
  // them.
  QVERIFY(Dm().Disconnect());
  // The fixture's files are copied into the SQL directory; reconnecting must then rebuild the
  // codes deleted above.
  const QString fixture = SourceDir() + QStringLiteral("tests/refdb/fixtures/upgrade/sound-codes/");
  for (const QString& file : QDir(fixture).entryList(QDir::Files))
    QVERIFY(QFile::copy(fixture + file, db_->dir.SqlDir() + file));
  QVERIFY2(Dm().Connect(), qPrintable(db_->ui.messages.join('\n')));
  QCOMPARE(StoredCodes(Dm().pFIBDatabase1, id), CodesOf({QStringLiteral("Иванов;Иван")}));
}

void TestSoundexDb::getCurSoundex() {
  const TAuthorRule a = WithContacts(Person("Иванов", "Иван", "Петрович"), "ivan@example.org", "", "");
  AddAuthor(Dm(), a);
  AddAuthor(Dm(), Person(QStringLiteral("Петров"), QStringLiteral("Пётр")));
  // Positions the cursor on the first author, since GetCurSoundex reports the current row.
  QVERIFY(Dm().LocateAuthor(a.NameIndex, a.Lang) >= 0);
  const QStringList codes = CodesOf(
      {QStringLiteral("Иванов;Иван"), QStringLiteral("Иванов;Иван;Петрович"), QStringLiteral("Иванов;Петрович")});
  // The expected text is the author's item, then the number of codes, then each code, every piece
  // after the first preceded by "\n\r"; e.g. with three codes there are four separators.
  QString expected = ItemOf(a, false) + QStringLiteral("\n\r") + QString::number(codes.size());
  for (const QString& code : codes) expected += QStringLiteral("\n\r") + code;
  QCOMPARE(Dm().GetCurSoundex(), expected);
}

void TestSoundexDb::similarNames_data() {
  QTest::addColumn<QStringList>("person");  // last, first, middle, nick, e-mail, home page, id
  QTest::addColumn<bool>("withNameIndex");
  QTest::addColumn<QList<int>>("found");
  QTest::addColumn<QList<int>>("notFound");
  // Rows are padded to seven parts so the test can always index person[0] to person[6].
  auto row = [](const char* name, QStringList person, bool withNameIndex, QList<int> found, QList<int> notFound) {
    while (person.size() < 7) person << QString();
    QTest::newRow(name) << person << withNameIndex << found << notFound;
  };
  // Cyrillic and Latin spellings of one name are both found, while other first names, another
  // author with the same first name, and the feminine form are not.
  row("same name, either alphabet", {"Иванов", "Иван"}, false, {0, 3}, {1, 2, 7});
  // With name indexes the items carry the bracketed index, so the found and not-found checks
  // compare those longer strings.
  row("with name index", {"Иванов", "Иван"}, true, {0, 3}, {1});
  // Every vowel begins a code with the same digit: an initial vowel stands for them all.
  row("initial: prefix codes and last-name scan", {"Иванов", "И."}, false, {0, 3, 7}, {1});
  row("only a middle name is the last name", {"", "", "Толстой"}, false, {8}, {0});
  row("only a first name is the last name", {"", "Толстой"}, false, {8}, {0});
  // Swapped parts are still matched to author 0 but must not bring in author 1, who shares only
  // the last name.
  row("last and first name swapped", {"Иван", "Иванов"}, false, {0}, {1});
  row("first and middle name swapped", {"Петров", "Сергеевич", "Иван"}, false, {2}, {0});
  row("initials of a full name", {"Петров", "И.", "С."}, false, {2}, {0});
  // A full first name finds the author stored with that initial, but not another Кузнецов whose
  // first name begins with a different letter.
  row("stored initial, given full name", {"Кузнецов", "Иван"}, false, {9}, {11});
  row("given initial, stored full names", {"Кузнецов", "И."}, false, {9, 10}, {11});
  row("hyphenated last name", {"Салтыков-Щедрин", "Михаил"}, false, {4}, {0});
  row("nickname", {"", "", "", "Гамаюн"}, false, {5}, {0});
  row("e-mail", {"", "", "", "", "oleg@example.org"}, false, {6}, {0});
  row("home page with an apostrophe", {"", "", "", "", "", "http://example.org/~o'neil"}, false, {6}, {0});
  row("author id", {"", "", "", "", "", "", "42"}, false, {6}, {0});
  // Parts made only of spaces count as not given, so nothing is found, not even authors with empty
  // parts such as 5 or 8.
  row("blank parts are not given", {"  ", " ", "", " "}, false, {}, {0, 5, 8});
}

void TestSoundexDb::similarNames() {
  QFETCH(QStringList, person);
  QFETCH(bool, withNameIndex);
  QFETCH(QList<int>, found);
  QFETCH(QList<int>, notFound);
  for (const TAuthorRule& a : SimilarAuthors()) AddAuthor(Dm(), a);
  // The list starts with a stale entry, so the checks below show that LoadSimilarList clears it
  // before filling it.
  QStringList list{QStringLiteral("stale")};
  Dm().LoadSimilarList(person[0], person[1], person[2], person[3], person[4], person[5], person[6], withNameIndex,
                       list);
  // Each item appears once, even when several steps of the search find the same author.
  QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), list.size());
  for (int i : found) QVERIFY2(list.contains(ItemOf(SimilarAuthors()[i], withNameIndex)), qPrintable(list.join(" | ")));
  for (int i : notFound)
    QVERIFY2(!list.contains(ItemOf(SimilarAuthors()[i], withNameIndex)), qPrintable(list.join(" | ")));
  // When nothing should be found the list must be empty, which also shows the stale entry was
  // removed.
  if (found.isEmpty()) QVERIFY(list.isEmpty());
}

void TestSoundexDb::similarNamesInEmptyTable() {
  QStringList list{QStringLiteral("stale")};
  // With an empty table every kind of input gives an empty list, with no stale entry left.
  Dm().LoadSimilarList(QStringLiteral("Иванов"), QStringLiteral("И."), QString(), QStringLiteral("Ник"),
                       QStringLiteral("a@b.c"), QString(), QString(), false, list);
  QVERIFY(list.isEmpty());
}

void TestSoundexDb::similarNamesKeepTheCursor() {
  for (const TAuthorRule& a : SimilarAuthors()) AddAuthor(Dm(), a);
  // The cursor is put on author 11 first, so the test can show the search returns it to the same
  // row.
  const int id = Dm().LocateAuthor(SimilarAuthors()[11].NameIndex, QStringLiteral("0"));
  QVERIFY(id >= 0);
  QStringList list;
  Dm().LoadSimilarList(QStringLiteral("Иванов"), QStringLiteral("И."), QString(), QString(), QString(), QString(),
                       QString(), false, list);
  QVERIFY(!list.isEmpty());
  // The search must leave tblAuthors on the row it was on before, whatever rows it visited.
  QCOMPARE(Dm().tblAuthors.AsInteger(QStringLiteral("ID")), id);
}

void TestSoundexDb::hostileNamesFindNothing_data() {
  QTest::addColumn<int>("part");  // which of the seven parts holds the text
  QTest::addColumn<QString>("text");
  const QStringList texts = HostileTexts();
  // Each hostile text is tried in each of the seven parts, one part at a time.
  for (int i = 0; i < texts.size(); ++i)
    for (int part = 0; part < 7; ++part) QTest::addRow("text %d in part %d", i, part) << part << texts[i];
}

void TestSoundexDb::hostileNamesFindNothing() {
  QFETCH(int, part);
  QFETCH(QString, text);
  for (const TAuthorRule& a : SimilarAuthors()) AddAuthor(Dm(), a);
  QStringList person(7);
  person[part] = text;
  QStringList list;
  // The timer bounds the search at five seconds, so a text that makes it run on fails the row.
  QElapsedTimer timer;
  timer.start();
  Dm().LoadSimilarList(person[0], person[1], person[2], person[3], person[4], person[5], person[6], false, list);
  QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
  QVERIFY2(list.isEmpty(), qPrintable(list.join(" | ")));
  // The table still holds exactly the twelve authors added, so no text added or removed rows.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("AUTHORS")), SimilarAuthors().size());
}

QTEST_GUILESS_MAIN(TestSoundexDb)
#include "tst_soundex_db.moc"
