// Author and series lookups: finding a rule by name index and language and where the
// cursor rests after a miss, series-to-author links, the series of a book's authors,
// first names with the question to the person, the exception words of the spelling
// check, and the record events. Every case runs on a database of its own; values from
// books and persons include quotes, statement fragments and 10,000-character texts.

#include "tst_lookup_support.h"

#include "base/Settings.h"
#include "db/DatabaseError.h"

#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

using TRule = QPair<QString, QString>;  // name index (or series name), language

// Both tables get these rules. Several pairs share a name index and differ only in language, and
// "ABC " differs from "ABC" only by a trailing blank. A lookup therefore has to match the key and
// the language exactly to find the right record.
const QList<TRule> kRules{{"ИВАНОВ;ИВАН;", "0"}, {"ИВАНОВ;ИВАН;", "ru"},    {"ИВАНОВ;ИВАН;ПЕТРОВИЧ", "0"},
                          {"ПЕТРОВ;ПЁТР;", "0"}, {"БЛОК;АЛЕКСАНДР;", "ru"}, {"ABC ", "0"},
                          {"ABC", "ru"},         {"O'BRIEN;FLANN;", "en"},  {"ЯКОВЛЕВ;;", "uk"}};

// Restores the process-wide settings a test changes.
struct TSettingsGuard {
  // Copies the global settings when the guard is created. The destructor writes them back, so the
  // changes a test makes are undone even when a failing QCOMPARE returns early.
  TMySettings saved = MySettings;
  ~TSettingsGuard() { MySettings = saved; }
};

TFbDataSet& TableOf(TDataModule1& dm, const QString& table) {
  // Any name other than "AUTHORS" selects the series dataset, and Locate below makes the same
  // choice.
  return table == QLatin1String("AUTHORS") ? dm.tblAuthors : dm.tblSeries;
}

int Locate(TDataModule1& dm, const QString& table, const QString& key, const QString& lang) {
  // Returns the ID of the found record, or -1 on a miss, as locate() checks.
  return table == QLatin1String("AUTHORS") ? dm.LocateAuthor(key, lang) : dm.LocateSeries(key, lang);
}

// Takes the list by value and sorts the copy by name index and then by language, both with
// EngineCompare. This gives the ascending order the database itself uses, which CursorAfterMiss
// starts from.
QList<TRule> InEngineOrder(QList<TRule> rules) {
  std::sort(rules.begin(), rules.end(), [](const TRule& a, const TRule& b) {
    const int c = EngineCompare(a.first, b.first);
    return c != 0 ? c < 0 : EngineCompare(a.second, b.second) < 0;
  });
  return rules;
}

// Where a miss leaves the cursor, which starts on the first record, in the dataset's
// order: on the first record that sorts after the key; on the last one when only records
// of the key follow; where it was when nothing sorts at or after the key.
TRule CursorAfterMiss(QList<TRule> ordered, const QString& key, bool descending) {
  // For a descending view the list is reversed and every comparison is negated, so "after the key"
  // means later in the reversed order, that is, a smaller name.
  const int sign = descending ? -1 : 1;
  if (descending) std::reverse(ordered.begin(), ordered.end());
  const auto compare = [&](const TRule& r) { return sign * EngineCompare(r.first, key); };
  // No record sorts at or after the key, so the cursor stays where it started, which is the first
  // record of the view. For the key "ЯЯЯ" (beyond the last record) in the plain view, this is the
  // result.
  if (std::none_of(ordered.begin(), ordered.end(), [&](const TRule& r) { return compare(r) >= 0; }))
    return ordered.first();
  // The first record in view order whose name sorts strictly after the key.
  for (const TRule& r : ordered)
    if (compare(r) > 0) return r;
  // Reached only when some records compare equal to the key and none sort after it. An example is
  // a stored name asked with an unstored language at the end of the order.
  return ordered.last();
}

// Reads the position of the cursor as a (name index, language) pair. Both tables are read through
// a NAMEINDEX column.
TRule Current(TFbDataSet& ds) {
  return {ds.AsString(QStringLiteral("NAMEINDEX")), ds.AsString(QStringLiteral("LANG"))};
}

QStringList Exclusions(TDataModule1& dm) {
  // Each row reads as "language|word", ordered by the engine. appendExclusion sorts its expected
  // list with EngineCompare so that the two orders agree.
  return Column(dm.pFIBDatabase1, QStringLiteral("select LANG || '|' || WORDFORM from EXCLUSIONS order by 1"));
}

}  // namespace

class TestLookup : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void locate_data();
  void locate();
  void locateSerAuthor_data();
  void locateSerAuthor();
  void serAutLinkAdd_data();
  void serAutLinkAdd();
  void serAutLinkDel();
  void deleteSeriesAll();
  void fillSeriesList_data();
  void fillSeriesList();
  void isAutSerLinkExists_data();
  void isAutSerLinkExists();
  void idListsAreChecked_data();
  void idListsAreChecked();
  void fNamePrepare_data();
  void fNamePrepare();
  void firstNameQuestion_data();
  void firstNameQuestion();
  void firstNameQuestionIsAYesNoQuestionByDefault_data();
  void firstNameQuestionIsAYesNoQuestionByDefault();
  void fNameExistsTakesAnyText_data();
  void fNameExistsTakesAnyText();
  void spellCheckExclusion_data();
  void spellCheckExclusion();
  void appendExclusion_data();
  void appendExclusion();
  void authorEventsTrackTheRecord();
  void seriesPostDropsItsSoundRows();

 private:
  TDataModule1& Dm() { return *db_->dm; }
  // Fills only the table under test with every rule from kRules.
  void AddRules(const QString& table);
  // Links between named series and authors; the names map to the IDs made.
  void AddLinks(const QList<TRule>& seriesRules, const QStringList& authors, const QList<QPair<int, int>>& links);

  // Recreated in init, so every row of every test gets a database of its own.
  std::unique_ptr<TLookupDb> db_;
  // Keys have the form "name;lang", for example "ALPHA;0". FillSeriesList items are checked
  // against these keys.
  QMap<QString, int> seriesIds_;
  // Author IDs in the order the names were given, so the indices in link pairs refer to positions
  // in this list.
  QList<int> authorIds_;
};

void TestLookup::init() {
  db_ = std::make_unique<TLookupDb>();
  // On failure, prints the messages the test interface collected during the connection.
  QVERIFY2(db_->Connect(), qPrintable(db_->ui.messages.join('\n')));
  // The test object lives across rows and functions, so the IDs of the previous database are
  // removed here.
  seriesIds_.clear();
  authorIds_.clear();
}

// Releases the database before the next init creates a new one.
void TestLookup::cleanup() { db_.reset(); }

void TestLookup::AddRules(const QString& table) {
  for (const auto& [name, lang] : kRules) {
    if (table == QLatin1String("AUTHORS")) {
      TAuthorRule a;
      a.NameIndex = name;
      a.Lang = lang;
      // The last name is the first ';' section: "ИВАНОВ;ИВАН;" gives "ИВАНОВ" and "ЯКОВЛЕВ;;"
      // gives "ЯКОВЛЕВ". "ABC " has no ';', so the whole text, blank included, becomes the last
      // name.
      a.LName = name.section(QLatin1Char(';'), 0, 0);
      AddAuthor(Dm(), a);
    } else {
      AddSeries(Dm(), name, lang);
    }
  }
}

void TestLookup::AddLinks(const QList<TRule>& seriesRules, const QStringList& authors,
                          const QList<QPair<int, int>>& links) {
  for (const auto& [name, lang] : seriesRules)
    seriesIds_.insert(name + QLatin1Char(';') + lang, AddSeries(Dm(), name, lang));
  // Each author is created with the given last name and no first name.
  for (const QString& a : authors) authorIds_ << AddAuthor(Dm(), Person(a, QString()));
  for (const auto& [series, author] : links) {
    // Each link is a pair (series index into seriesRules, author index into authors), turned into
    // IDs through the map and the list.
    const int sid = seriesIds_.value(seriesRules[series].first + QLatin1Char(';') + seriesRules[series].second);
    // Links are created with options 0 and empty target name and name data.
    Dm().SerAutLinkAdd(sid, authorIds_[author], 0, QString(), QString());
  }
}

// ---- lookups ----

void TestLookup::locate_data() {
  // "filtered" sets a parameterised filter and "descending" reverses the order. The expected
  // results are the same for every view except for the cursor after a miss.
  QTest::addColumn<QString>("view");  // how a grid shows the dataset: plain, filtered, descending
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("lang");
  // Each case is (row name, key, language). Whether it should be found is worked out later from
  // kRules, not written here.
  const QList<std::tuple<const char*, QString, QString>> cases{
      {"rule for every language", "ИВАНОВ;ИВАН;", "0"},
      {"rule for the language", "ИВАНОВ;ИВАН;", "ru"},
      {"key only for every language, other language asked", "ПЕТРОВ;ПЁТР;", "ru"},
      {"key only for another language", "БЛОК;АЛЕКСАНДР;", "en"},
      {"missing key between others", "ИВАНОВ;ИВАН;П", "0"},
      {"shorter key than a stored one", "ИВАНОВ;ИВАН", "0"},
      {"case counts", "иванов;иван;", "0"},
      {"beyond the last record", "ЯЯЯ", "0"},
      {"miss among the last records", "ЯКОВЛЕВ;;", "ru"},
      {"trailing blank counts (miss)", "ABC", "0"},
      {"trailing blank counts (found)", "ABC ", "0"},
      {"blank-free twin found", "ABC", "ru"},
      {"apostrophe in the key", "O'BRIEN;FLANN;", "en"},
      {"language case counts", "ИВАНОВ;ИВАН;", "RU"},
  };
  // Every case runs under three views and two tables, so each case appears six times.
  for (const QString& view : {QStringLiteral("plain"), QStringLiteral("filtered"), QStringLiteral("descending")}) {
    for (const QString& table : {QStringLiteral("AUTHORS"), QStringLiteral("SERIES")}) {
      const auto row = [&](const QString& name, const QString& key, const QString& lang) {
        QTest::addRow("%s %s: %s", qPrintable(view), qPrintable(table), qPrintable(name))
            << view << table << key << lang;
      };
      for (const auto& [name, key, lang] : cases) row(QString::fromUtf8(name), key, lang);
      // Each hostile text is tried once as the key with language "0" and once as the language of a
      // stored key.
      const QStringList hostile = HostileTexts();
      for (int i = 0; i < hostile.size(); ++i) {
        row(QStringLiteral("hostile key %1").arg(i), hostile[i], QStringLiteral("0"));
        row(QStringLiteral("hostile language %1").arg(i), QStringLiteral("ИВАНОВ;ИВАН;"), hostile[i]);
      }
    }
  }
}

void TestLookup::locate() {
  QFETCH(QString, view);
  QFETCH(QString, table);
  QFETCH(QString, key);
  QFETCH(QString, lang);
  // Rules go only into the table under test; the count at the end checks that the lookup itself
  // added nothing.
  AddRules(table);
  TFbDataSet& ds = TableOf(Dm(), table);
  // The filter keeps every added record, since the expected cursor is computed from all of kRules.
  if (view == QLatin1String("filtered")) ds.SetFilter(QStringLiteral("ID > :NONE"), {{QStringLiteral("NONE"), 0}});
  ds.SetDescending(view == QLatin1String("descending"));
  // CursorAfterMiss assumes that the cursor starts on the first record of the view.
  ds.First();
  const int id = Locate(Dm(), table, key, lang);

  // A hit needs the exact pair. For example, ("ПЕТРОВ;ПЁТР;", "ru") is a miss even though a rule
  // for every language ("0") exists for that name.
  const bool stored = kRules.contains(TRule{key, lang});
  QCOMPARE(id >= 0, stored);
  if (stored) {
    QCOMPARE(Current(ds), TRule(key, lang));
    // On a hit, the cursor must rest on the record whose ID was returned.
    QCOMPARE(static_cast<int>(ds.AsInteger(QStringLiteral("ID"))), id);
  } else {
    QCOMPARE(id, -1);
    // Uses the order the dataset reports, so the expected position follows the view actually in
    // effect.
    QCOMPARE(Current(ds), CursorAfterMiss(InEngineOrder(kRules), key, ds.Descending()));
  }
  // Neither a hit nor a miss may insert or remove rows.
  QCOMPARE(Count(Dm().pFIBDatabase1, table), kRules.size());
}

// ---- series-to-author links ----

void TestLookup::locateSerAuthor_data() {
  QTest::addColumn<int>("series");
  QTest::addColumn<int>("author");
  QTest::addColumn<bool>("linked");
  // The links made below are ALPHA–author 0, ALPHA–author 2 and BETA–author 1. GAMMA has none.
  QTest::newRow("first link of a series") << 0 << 0 << true;
  QTest::newRow("second link of a series") << 0 << 2 << true;
  QTest::newRow("author linked to another series") << 0 << 1 << false;
  QTest::newRow("series without links") << 2 << 0 << false;
  QTest::newRow("link of the last series") << 1 << 1 << true;
}

void TestLookup::locateSerAuthor() {
  QFETCH(int, series);
  QFETCH(int, author);
  QFETCH(bool, linked);
  const QList<TRule> seriesRules{{"ALPHA", "0"}, {"BETA", "0"}, {"GAMMA", "0"}};
  // The three authors get IDs in order, so indices 0 to 2 refer to them.
  AddLinks(seriesRules, {"Первый", "Второй", "Третий"}, {{0, 0}, {0, 2}, {1, 1}});
  const int sid = seriesIds_.value(seriesRules[series].first + QStringLiteral(";0"));
  QCOMPARE(Dm().LocateSerAuthor(sid, authorIds_[author]), linked);
  if (linked) {
    // On a hit, the link dataset's cursor is on the link found.
    QCOMPARE(Dm().tblSerAuthors.AsInteger(QStringLiteral("SERIES_ID")), sid);
    QCOMPARE(Dm().tblSerAuthors.AsInteger(QStringLiteral("AUTHOR_ID")), authorIds_[author]);
  }
}

void TestLookup::serAutLinkAdd_data() {
  QTest::addColumn<bool>("linkedBefore");
  QTest::addColumn<bool>("filteredToOtherSeries");
  QTest::addColumn<QString>("targname");
  QTest::addColumn<bool>("fits");
  QTest::newRow("new link") << false << false << QStringLiteral("Мир Полудня") << true;
  QTest::newRow("existing link is updated") << true << false << QStringLiteral("Мир Полудня") << true;
  QTest::newRow("existing link hidden by a filter") << true << true << QStringLiteral("Мир Полудня") << true;
  // The first two hostile texts joined, so quotes and statement fragments are stored in TARGNAME
  // as plain text.
  QTest::newRow("quotes and statement text") << false << false << HostileTexts()[0] + HostileTexts()[1] << true;
  // The last hostile text is longer than the TARGNAME column, so the call must throw and leave the
  // existing link as it was.
  QTest::newRow("longer than the column") << true << false << HostileTexts().last() << false;
}

void TestLookup::serAutLinkAdd() {
  QFETCH(bool, linkedBefore);
  QFETCH(bool, filteredToOtherSeries);
  QFETCH(QString, targname);
  QFETCH(bool, fits);
  AddLinks({{"ALPHA", "0"}, {"BETA", "0"}}, {"Автор"}, {});
  const int sid = seriesIds_.value(QStringLiteral("ALPHA;0"));
  const int aid = authorIds_[0];
  // An existing link with different options and texts, so the test can tell an update from a
  // second insert.
  if (linkedBefore) Dm().SerAutLinkAdd(sid, aid, 1, QStringLiteral("старое"), QStringLiteral("старое"));
  // The filter hides every ALPHA link from the dataset. The call still has to update the hidden
  // link rather than insert a new one.
  if (filteredToOtherSeries)
    Dm().tblSerAuthors.SetFilter(QStringLiteral("SA.SERIES_ID = :SID"),
                                 {{QStringLiteral("SID"), seriesIds_.value(QStringLiteral("BETA;0"))}});
  const QVariantMap key{{QStringLiteral("S"), sid}, {QStringLiteral("A"), aid}};
  const QString select = QStringLiteral(
      "select NOPTIONS || '|' || TARGNAME || '|' || NAMEDATA from SERIES_AUTHOR where SERIES_ID = :S and AUTHOR_ID = "
      ":A");
  // The stored row before the call: empty for a new link, the "1|старое|старое" row otherwise.
  const QStringList before = Column(Dm().pFIBDatabase1, select, key);

  if (!fits) {
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, Dm().SerAutLinkAdd(sid, aid, 6, targname, QStringLiteral("данные")));
    // After the exception, the row read back matches the earlier read exactly.
    QCOMPARE(Column(Dm().pFIBDatabase1, select, key), before);
    return;
  }
  Dm().SerAutLinkAdd(sid, aid, 6, targname, QStringLiteral("данные"));
  QCOMPARE(Column(Dm().pFIBDatabase1, select, key),
           QStringList{QStringLiteral("6|") + targname + QStringLiteral("|данные")});
  // Exactly one link row in total shows that an existing link was updated, not duplicated.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("SERIES_AUTHOR")), 1);
  // Without the filter, the dataset shows the new target name. With the filter, the link is
  // hidden, so this check is skipped.
  if (!filteredToOtherSeries) QCOMPARE(Dm().tblSerAuthors.AsString(QStringLiteral("TARGNAME")), targname);

  // Committed: another attachment sees it.
  TFbConnection other;
  // A second attachment sees only committed data, so this check proves that the call committed the
  // change.
  OpenSecond(other, Dm().pFIBDatabase1);
  QCOMPARE(Column(other, select, key).size(), 1);
}

void TestLookup::serAutLinkDel() {
  // Links are ALPHA–author 0, ALPHA–author 1 and BETA–author 0. Deleting the first must leave the
  // other two in place.
  AddLinks({{"ALPHA", "0"}, {"BETA", "0"}}, {"Первый", "Второй"}, {{0, 0}, {0, 1}, {1, 0}});
  const int sid = seriesIds_.value(QStringLiteral("ALPHA;0"));
  Dm().SerAutLinkDel(sid, authorIds_[0]);
  QVERIFY(!Dm().LocateSerAuthor(sid, authorIds_[0]));
  QVERIFY(Dm().LocateSerAuthor(sid, authorIds_[1]));
  QVERIFY(Dm().LocateSerAuthor(seriesIds_.value(QStringLiteral("BETA;0")), authorIds_[0]));
  TFbConnection other;
  OpenSecond(other, Dm().pFIBDatabase1);
  // Two rows remain and the deletion is committed, as seen from a second attachment.
  QCOMPARE(Count(other, QStringLiteral("SERIES_AUTHOR")), 2);
}

void TestLookup::deleteSeriesAll() {
  // Both series are linked to the same author, so deleting every series also has to remove both
  // links.
  AddLinks({{"ALPHA", "0"}, {"BETA", "ru"}}, {"Автор"}, {{0, 0}, {1, 0}});
  Dm().DeleteSeriesAll();
  // The series dataset must be reopened after the deletion, active and empty.
  QVERIFY(Dm().tblSeries.Active());
  QVERIFY(Dm().tblSeries.IsEmpty());
  QVERIFY(Dm().tblSerAuthors.IsEmpty());
  // Authors are not touched; only series and their links go.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("AUTHORS")), 1);
  TFbConnection other;
  OpenSecond(other, Dm().pFIBDatabase1);
  QCOMPARE(Count(other, QStringLiteral("SERIES")), 0);
  QCOMPARE(Count(other, QStringLiteral("SERIES_AUTHOR")), 0);
}

namespace {

// Series and their links to authors 0, 1, 2 for the series-list cases.
const QList<TRule> kLinkedSeries{{"ALPHA", "ru"}, {"ALPHA", "0"}, {"BETA", "0"}, {"GAMMA", "en"}, {"DELTA", "ru"}};
// Pairs (series, author). Author 0 has ALPHA;ru and BETA;0. Author 1 has BETA;0, GAMMA;en and
// ALPHA;0. Author 2 and DELTA have no links.
const QList<QPair<int, int>> kSeriesLinks{{0, 0}, {2, 0}, {2, 1}, {3, 1}, {1, 1}};

}  // namespace

void TestLookup::fillSeriesList_data() {
  QTest::addColumn<QList<int>>("authors");
  QTest::addColumn<QString>("lang");
  QTest::addColumn<QStringList>("expected");
  // Author 0 with "ru" keeps ALPHA;ru and the rule for every language, BETA;0.
  QTest::newRow("one author, his language") << QList<int>{0} << "ru" << QStringList{"ALPHA;ru", "BETA;0"};
  // With "en", ALPHA;ru drops out. BETA;0, shared by both authors, appears only once, and GAMMA;en
  // matches the language.
  QTest::newRow("shared series once") << QList<int>{0, 1} << "en" << QStringList{"ALPHA;0", "BETA;0", "GAMMA;en"};
  // GAMMA;en drops out because its language is not "ru", and the author listed twice adds nothing
  // twice.
  QTest::newRow("same author twice") << QList<int>{1, 1} << "ru" << QStringList{"ALPHA;0", "BETA;0"};
  // A language with no rules of its own leaves only the rules for every language.
  QTest::newRow("other language: rules for every language") << QList<int>{0} << "de" << QStringList{"BETA;0"};
  QTest::newRow("author without links") << QList<int>{2} << "ru" << QStringList{};
  QTest::newRow("empty list") << QList<int>{} << "ru" << QStringList{};
  int i = 0;
  for (const QString& hostile : HostileTexts())
    QTest::addRow("hostile language %d", i++) << QList<int>{0, 1} << hostile << QStringList{"ALPHA;0", "BETA;0"};
}

void TestLookup::fillSeriesList() {
  QFETCH(QList<int>, authors);
  QFETCH(QString, lang);
  QFETCH(QStringList, expected);
  AddLinks(kLinkedSeries, {"Первый", "Второй", "Третий"}, kSeriesLinks);
  QStringList ids;
  for (int a : authors) ids << QString::number(authorIds_[a]);
  // The list starts with a leftover item, which must be gone afterwards because it is not in any
  // expected list.
  QList<TIdText> list{{QStringLiteral("stale"), 1}};
  // IDs are joined with ", " here and with "," in isAutSerLinkExists, so both separators are
  // exercised.
  Dm().FillSeriesList(ids.join(QStringLiteral(", ")), lang, list);
  QStringList texts;
  for (const TIdText& item : list) {
    texts << item.Text;
    // Item texts have the form "name;lang", so each item's ID can be checked against the ID that
    // AddLinks recorded.
    QCOMPARE(item.Id, seriesIds_.value(item.Text));
  }
  QCOMPARE(texts, expected);
}

void TestLookup::isAutSerLinkExists_data() {
  QTest::addColumn<QList<int>>("authors");
  QTest::addColumn<int>("series");
  QTest::addColumn<bool>("expected");
  QTest::newRow("linked author") << QList<int>{0} << 0 << true;
  // Series 3 is GAMMA;en, which is linked to author 1 only.
  QTest::newRow("one of several authors linked") << QList<int>{2, 1} << 3 << true;
  QTest::newRow("no listed author linked") << QList<int>{0, 2} << 3 << false;
  // An empty ID list yields false rather than an error.
  QTest::newRow("empty list") << QList<int>{} << 0 << false;
}

void TestLookup::isAutSerLinkExists() {
  QFETCH(QList<int>, authors);
  QFETCH(int, series);
  QFETCH(bool, expected);
  AddLinks(kLinkedSeries, {"Первый", "Второй", "Третий"}, kSeriesLinks);
  QStringList ids;
  for (int a : authors) ids << QString::number(authorIds_[a]);
  const int sid = seriesIds_.value(kLinkedSeries[series].first + QLatin1Char(';') + kLinkedSeries[series].second);
  QCOMPARE(Dm().IsAutSerLinkExists(ids.join(QLatin1Char(',')), sid), expected);
}

void TestLookup::idListsAreChecked_data() {
  QTest::addColumn<QString>("ids");
  QTest::newRow("statement text") << QStringLiteral("1) or (1=1");
  QTest::newRow("drop") << QStringLiteral("1; drop table SERIES");
  QTest::newRow("quote") << QStringLiteral("1,'2'");
  QTest::newRow("long") << HostileTexts().last();
  // Each ID list here must be refused with TDatabaseError: statement text, a quote, a long text,
  // or a number beyond the ID range.
  QTest::newRow("beyond the ID range") << QStringLiteral("1,99999999999");
}

void TestLookup::idListsAreChecked() {
  QFETCH(QString, ids);
  AddLinks(kLinkedSeries, {"Первый"}, {{0, 0}});
  QList<TIdText> list;
  // Both calls that take an ID list are checked with the same text.
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, Dm().FillSeriesList(ids, QStringLiteral("ru"), list));
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, Dm().IsAutSerLinkExists(ids, 1));
  // All five series still exist, so no statement fragment was executed.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("SERIES")), kLinkedSeries.size());
}

// ---- first names ----

void TestLookup::fNamePrepare_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("expected");
  // The prepared form is upper case without hyphens or blanks, with Ё replaced by Е.
  QTest::newRow("hyphen") << "Анна-Мария"
                          << "АННАМАРИЯ";
  QTest::newRow("Ё") << "Пётр"
                     << "ПЕТР";
  QTest::newRow("spaces and ё") << " ёлка ёж "
                                << "ЕЛКАЕЖ";
  QTest::newRow("Latin") << "Jean-Paul"
                         << "JEANPAUL";
  QTest::newRow("empty") << ""
                         << "";
}

void TestLookup::fNamePrepare() {
  QFETCH(QString, name);
  QFETCH(QString, expected);
  QCOMPARE(TDataModule1::FNamePrepare(name), expected);
}

void TestLookup::firstNameQuestion_data() {
  // Each first name belongs to a new author with a numbered last name.
  QTest::addColumn<QStringList>("firstNames");  // posted in this order
  // Scripted answers to the first-name questions, used in order.
  QTest::addColumn<QList<bool>>("answers");
  QTest::addColumn<QStringList>("known");
  QTest::addColumn<bool>("appendNames");
  QTest::addColumn<bool>("inImport");
  QTest::addColumn<QStringList>("asked");
  QTest::addColumn<QStringList>("stored");
  const QList<bool> no;
  const QStringList none;
  // The initial, the semicolon and the statement text rows all expect neither a question nor a
  // stored name.
  QTest::newRow("initial") << QStringList{"А."} << no << none << true << false << none << none;
  QTest::newRow("semicolon") << QStringList{"Ivan;x"} << no << none << true << false << none << none;
  QTest::newRow("statement text") << QStringList{"'; drop table FNAMES; --"} << no << none << true << false << none
                                  << none;
  QTest::newRow("yes adds") << QStringList{"Анна"} << QList<bool>{true} << none << true << false << QStringList{"АННА"}
                            << QStringList{"АННА"};
  // The second spelling prepares to "АННА", which is already stored after the first answer, so it
  // is not asked.
  QTest::newRow("added name is known") << QStringList{"Анна", "анна"} << QList<bool>{true} << none << true << false
                                       << QStringList{"АННА"} << QStringList{"АННА"};
  // After a refusal, the same name coming straight after it is not asked again.
  QTest::newRow("refused name is not asked again")
      << QStringList{"Лев", "Лев"} << no << none << true << false << QStringList{"ЛЕВ"} << none;
  // A refusal of another name in between replaces the remembered one, so "ЛЕВ" is asked again.
  QTest::newRow("another refusal asks again")
      << QStringList{"Лев", "Пётр", "Лев"} << no << none << true << false << QStringList{"ЛЕВ", "ПЕТР", "ЛЕВ"} << none;
  QTest::newRow("known name") << QStringList{"Иван"} << no << QStringList{"ИВАН"} << true << false << none
                              << QStringList{"ИВАН"};
  // The question and the stored row both use the prepared form: "Анна-Мария Ё" becomes
  // "АННАМАРИЯЕ".
  QTest::newRow("prepared form") << QStringList{"Анна-Мария Ё"} << QList<bool>{true} << none << true << false
                                 << QStringList{"АННАМАРИЯЕ"} << QStringList{"АННАМАРИЯЕ"};
  // Quotes are kept in the prepared form; only the blank is removed.
  QTest::newRow("quotes") << QStringList{"O'Dell \"Jr\""} << QList<bool>{true} << none << true << false
                          << QStringList{"O'DELL\"JR\""} << QStringList{"O'DELL\"JR\""};
  // With DoAppendNames off, nothing is asked and nothing is stored.
  QTest::newRow("switched off") << QStringList{"Анна"} << QList<bool>{true} << none << false << false << none << none;
  // While an import runs, nothing is asked and nothing is stored.
  QTest::newRow("during an import") << QStringList{"Анна"} << QList<bool>{true} << none << true << true << none << none;
}

void TestLookup::firstNameQuestion() {
  QFETCH(QStringList, firstNames);
  QFETCH(QList<bool>, answers);
  QFETCH(QStringList, known);
  QFETCH(bool, appendNames);
  QFETCH(bool, inImport);
  QFETCH(QStringList, asked);
  QFETCH(QStringList, stored);
  TSettingsGuard settings;
  MySettings.DoAppendNames = appendNames;
  for (const QString& k : known) Dm().FNameAdd(k);
  db_->ui.firstNameAnswers = answers;
  // The flag is set only around the inserts and cleared right after them, so later checks run
  // outside an import.
  Dm().InImport = inImport;
  for (int i = 0; i < firstNames.size(); ++i)
    AddAuthor(Dm(), Person(QStringLiteral("Фамилия%1").arg(i), firstNames[i]));
  Dm().InImport = false;
  // Commits the inserts and any added names while the transaction stays open.
  Dm().pFIBTransaction1.CommitRetaining();

  QCOMPARE(db_->ui.firstNamesAsked, asked);
  for (int i = 0; i < asked.size(); ++i)
    QCOMPARE(db_->ui.firstNameQuestions[i],
             QStringLiteral("Имя \"") + asked[i] + QStringLiteral("\" отсутствует в таблице имен! Добавить?"));
  QCOMPARE(Column(Dm().pFIBDatabase1, QStringLiteral("select NAMEINDEX from FNAMES order by 1")), stored);
  // Every author is stored whatever the answer to its first-name question.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("AUTHORS")), firstNames.size());
}

void TestLookup::firstNameQuestionIsAYesNoQuestionByDefault_data() {
  QTest::addColumn<bool>("yes");
  QTest::newRow("yes") << true;
  QTest::newRow("no") << false;
}

// A front end that does not answer the first-name question itself is asked it as a
// yes/no question (the command line answers every such question with no).
void TestLookup::firstNameQuestionIsAYesNoQuestionByDefault() {
  QFETCH(bool, yes);
  TSettingsGuard settings;
  MySettings.DoAppendNames = true;
  TScriptedInterface ui;
  ui.answerYes = yes;
  TRunLog log;
  // A second data module on the same database directory, with its own interface, so the question
  // goes to that interface's default yes/no handling.
  TDataModule1 dm(db_->dir.Dir(), ui, log);
  // The fixture's module is disconnected first; only the second module works on the database.
  Dm().Disconnect();
  QVERIFY(dm.Connect());
  AddAuthor(dm, Person(QStringLiteral("Толстой"), QStringLiteral("Лев")));
  QCOMPARE(ui.questions, QStringList{QStringLiteral("Имя \"ЛЕВ\" отсутствует в таблице имен! Добавить?")});
  QCOMPARE(dm.FNameExists(QStringLiteral("ЛЕВ")), yes);
  // After a refusal, the refused prepared name is remembered; after a yes, nothing is remembered.
  QCOMPARE(dm.lastrefusefname, yes ? QString() : QStringLiteral("ЛЕВ"));
}

void TestLookup::fNameExistsTakesAnyText_data() {
  QTest::addColumn<QString>("name");
  int i = 0;
  for (const QString& hostile : HostileTexts()) QTest::addRow("hostile %d", i++) << hostile;
  // A trailing blank makes the lookup miss: names are compared exactly.
  QTest::newRow("trailing blank") << QStringLiteral("ИВАН ");
}

void TestLookup::fNameExistsTakesAnyText() {
  QFETCH(QString, name);
  Dm().FNameAdd(QStringLiteral("ИВАН"));
  QVERIFY(!Dm().FNameExists(name));
  // Checking a name never adds it: the table still holds only ИВАН.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("FNAMES")), 1);
  QVERIFY(Dm().FNameExists(QStringLiteral("ИВАН")));
}

// ---- exception words ----

namespace {
// Pairs are (language, word). AppendExclusion takes them in the reverse order, as (word,
// language).
const QList<TRule> kExclusions{{"ru", "москва"}, {"en", "Qt"}, {"ru", "ёж"}, {"uk", "д'Артаньян"}};
}

void TestLookup::spellCheckExclusion_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("lang");
  QTest::newRow("stored") << "москва"
                          << "ru";
  QTest::newRow("other case") << "Москва"
                              << "ru";
  QTest::newRow("other language") << "москва"
                                  << "uk";
  QTest::newRow("trailing blank") << "москва "
                                  << "ru";
  QTest::newRow("apostrophe") << "д'Артаньян"
                              << "uk";
  QTest::newRow("language with blank") << "Qt"
                                       << "en ";
  int i = 0;
  for (const QString& hostile : HostileTexts()) {
    QTest::addRow("hostile word %d", i) << hostile << "ru";
    QTest::addRow("hostile language %d", i++) << "москва" << hostile;
  }
}

void TestLookup::spellCheckExclusion() {
  QFETCH(QString, word);
  QFETCH(QString, lang);
  for (const auto& [l, w] : kExclusions) QVERIFY(Dm().AppendExclusion(w, l));
  // Only the exact pair is found. Another case, a trailing blank, another language or a blank
  // after the language are all misses.
  QCOMPARE(Dm().SpellCheckExclusion(word, lang), kExclusions.contains(TRule{lang, word}));
  // A check never adds rows.
  QCOMPARE(Count(Dm().pFIBDatabase1, QStringLiteral("EXCLUSIONS")), kExclusions.size());
}

void TestLookup::appendExclusion_data() {
  QTest::addColumn<QString>("word");
  QTest::addColumn<QString>("lang");
  QTest::addColumn<bool>("added");
  QTest::addColumn<bool>("fits");
  QTest::newRow("new case of a stored word") << "Москва"
                                             << "ru" << true << true;
  QTest::newRow("stored pair") << "москва"
                               << "ru" << false << true;
  QTest::newRow("stored word, other language") << "москва"
                                               << "uk" << true << true;
  QTest::newRow("stored word with trailing blank") << "москва "
                                                   << "ru" << false << true;
  QTest::newRow("quotes and statement text") << HostileTexts()[0] << "ru" << true << true;
  QTest::newRow("word longer than the column") << HostileTexts().last() << "ru" << false << false;
  QTest::newRow("language longer than the column") << "слово" << HostileTexts()[0] << false << false;
}

void TestLookup::appendExclusion() {
  QFETCH(QString, word);
  QFETCH(QString, lang);
  QFETCH(bool, added);
  QFETCH(bool, fits);
  // The results are not checked here; spellCheckExclusion already covers them.
  for (const auto& [l, w] : kExclusions) Dm().AppendExclusion(w, l);
  const QStringList before = Exclusions(Dm());
  if (!fits) {
    QVERIFY_THROWS_EXCEPTION(TDatabaseError, Dm().AppendExclusion(word, lang));
    // A failed append must not leave the dataset in insert state, and nothing is stored.
    QCOMPARE(Dm().tblExclusions.State(), TDataSetState::Browse);
    QCOMPARE(Exclusions(Dm()), before);
    // A later append still succeeds after the error.
    QVERIFY(Dm().AppendExclusion(QStringLiteral("потом"), QStringLiteral("ru")));  // still usable
    return;
  }
  QCOMPARE(Dm().AppendExclusion(word, lang), added);
  QStringList expected = before;
  if (added) {
    expected << lang + QLatin1Char('|') + word;
    QVERIFY(Dm().SpellCheckExclusion(word, lang));
  }
  QStringList after = Exclusions(Dm());
  // Sorted the same way as the "order by 1" in Exclusions, so the lists compare row by row.
  std::sort(expected.begin(), expected.end(),
            [](const QString& a, const QString& b) { return EngineCompare(a, b) < 0; });
  QCOMPARE(after, expected);
}

// ---- record events ----

void TestLookup::authorEventsTrackTheRecord() {
  // No record is being edited, so oldid is -1.
  QCOMPARE(Dm().oldid, -1);
  const int id = AddAuthor(Dm(), Person(QStringLiteral("Иванов"), QStringLiteral("Иван")));
  // Adding a record does not leave oldid set.
  QCOMPARE(Dm().oldid, -1);
  Dm().tblAuthors.Edit();
  // Edit records the ID of the record being edited.
  QCOMPARE(Dm().oldid, id);
  Dm().tblAuthors.Cancel();
  Dm().tblAuthors.Append();
  // Appending a new record resets oldid to -1, even after an edit.
  QCOMPARE(Dm().oldid, -1);
  Dm().tblAuthors.Cancel();
}

void TestLookup::seriesPostDropsItsSoundRows() {
  const int edited = AddSeries(Dm(), QStringLiteral("ALPHA"));
  const int other = AddSeries(Dm(), QStringLiteral("BETA"));
  for (int sid : {edited, other}) {
    TFbQuery q(Dm().pFIBDatabase1);
    q.SetSql(QStringLiteral("insert into SERIES_SOUNDEX (SERIES_ID, SOUNDEX) values (:S, '000000')"));
    q.SetParam(QStringLiteral("S"), sid);
    q.ExecQuery();
  }
  Dm().pFIBTransaction1.CommitRetaining();
  // Positions the series cursor on ALPHA, so Edit below changes that record.
  QCOMPARE(Dm().LocateSeries(QStringLiteral("ALPHA"), QStringLiteral("0")), edited);
  Dm().tblSeries.Edit();
  // Edit records the ID of the series being changed.
  QCOMPARE(Dm().oldserid, edited);
  Dm().tblSeries.SetValue(QStringLiteral("TARGNAME"), QStringLiteral("Альфа"));
  Dm().tblSeries.Post();
  // Post clears the recorded ID after it has been used.
  QCOMPARE(Dm().oldserid, -1);
  // Adding another series after the post must not bring back the deleted sound row.
  AddSeries(Dm(), QStringLiteral("GAMMA"));
  TFbConnection second;
  OpenSecond(second, Dm().pFIBDatabase1);
  // Only BETA's sound row remains, as seen from a second attachment, so ALPHA's row was removed
  // and the removal was committed.
  QCOMPARE(Column(second, QStringLiteral("select SERIES_ID from SERIES_SOUNDEX")), QStringList{QString::number(other)});
}

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
