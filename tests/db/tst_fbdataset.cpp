// Datasets over the reference tables: moving in pages, locates, editing with events and
// generators, auto commit, filters over the joined links, refresh, order direction,
// grid notices and the grid model.

#include "RefDbSupport.h"
#include "ScriptedInterface.h"
#include "base/RunLog.h"
#include "db/DataSetModel.h"
#include "db/DatabaseError.h"
#include "db/FbDataSet.h"
#include "db/FbQuery.h"
#include "db/GridRows.h"
#include "refdb/DataModule.h"

#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <memory>

using namespace shelvix;
using namespace shelvix::test;

namespace {

using TPair = QPair<QString, QString>;

// The engine orders UTF8 text by code point (which the bytes of UTF-8 follow) after
// padding the shorter text with blanks, so "A" and "A " are equal in order.
int PadCompare(const QString& a, const QString& b) {
  // Both texts are turned into UTF-8 bytes and the shorter one is padded with blanks to the longer
  // length before a bytewise compare. For example, "A" and "A " both become "A " and compare equal
  // (0), and ";" (0x3B) sorts before any Cyrillic letter, so "ИВАНОВ;" comes before "ИВАНОВА".
  QByteArray x = a.toUtf8();
  QByteArray y = b.toUtf8();
  const qsizetype n = std::max(x.size(), y.size());
  x = x.leftJustified(n, ' ');
  y = y.leftJustified(n, ' ');
  return x < y ? -1 : (y < x ? 1 : 0);
}
// This is a strict less-than that std::sort can use. Texts that are equal after padding keep no
// defined order between them.
bool ByCodePoint(const QString& a, const QString& b) { return PadCompare(a, b) < 0; }
// Pairs are ordered by name first, then by language text. The three "ИВАНОВ;ИВАН;" authors, one of
// them with a trailing blank, pad to the same name, so they order by language: "0", then "en",
// then "ru".
bool PairByCodePoint(const TPair& a, const TPair& b) {
  const int c = PadCompare(a.first, b.first);
  return c != 0 ? c < 0 : ByCodePoint(a.second, b.second);
}

// The mix is chosen to exercise code point order. Latin comes before Cyrillic, Ё (U+0401) comes
// before А, and upper-case Cyrillic such as ЮМОР comes before lower-case такие as детектив. Names
// starting with "sf" get CHANGE set in AddGenres.
const QStringList kGenres{"sf_history", "det_classic",   "любовь", "sf",       "adv_animal", "ЮМОР",
                          "детектив",   "prose_classic", "Ёлки",   "sf_space", "poetry"};

// The set has one name with two languages and the same name with a trailing blank. It also has a
// Latin name, a name starting with Ё, and "ИВАНОВА", which shares a prefix with "ИВАНОВ;".
// Together these cover ties, padding and prefix cases in the locate tests.
const QList<TPair> kAuthors{{"ИВАНОВ;ИВАН;", "ru"}, {"ИВАНОВ;ИВАН;", "0"},    {"ИВАНОВ;ИВАН; ", "en"},
                            {"PETROV;PETR;", "0"},  {"ПЕТРОВ;;", "0"},        {"ЁЖИКОВ;;", "ru"},
                            {"ИВАНОВА;АННА;", "0"}, {"БЛОК;АЛЕКСАНДР;", "ru"}};

}  // namespace

// Each slot gets a fresh temporary directory and a newly connected data module from init. No
// records carry over between tests or data rows.
class TestFbDataSet : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void movesThroughPages_data();
  void movesThroughPages();
  void locateExact_data();
  void locateExact();
  void locatePartialIgnoringCase_data();
  void locatePartialIgnoringCase();
  void locateNearest_data();
  void locateNearest();
  void appendTakesKeyFromGeneratorAndFiresEvents();
  void editFiresEventsAndRepositions();
  void eventCanStopAnOperation();
  void insertLeavesDefaults();
  void autoCommitPublishesAtOnce_data();
  void autoCommitPublishesAtOnce();
  void deleteMovesToNeighbour_data();
  void deleteMovesToNeighbour();
  void editingRules();
  void filterOverJoinedLinks();
  void refreshSeesOtherChanges();
  void descendingOrder();
  void disabledControlsHoldNotices();
  void modelShowsRows();
  void gridRowsFollowTheKey_data();
  void gridRowsFollowTheKey();
  void gridRowsJump();
  void gridRowsCorrectAnEstimatedCount_data();
  void gridRowsCorrectAnEstimatedCount();
  void keyFraction_data();
  void keyFraction();

 private:
  void AddGenres(const QStringList& names);
  void AddAuthors(const QList<TPair>& authors);
  qint64 AddSeries(const QString& name);

  // These four are created in declaration order by init. The data module is built from the
  // directory, the interface and the log, so it must go before any of them.
  std::unique_ptr<TTempProgramDir> dir_;
  std::unique_ptr<TScriptedInterface> ui_;
  std::unique_ptr<TRunLog> log_;
  std::unique_ptr<TDataModule1> dm_;
};

void TestFbDataSet::init() {
  dir_ = std::make_unique<TTempProgramDir>();
  ui_ = std::make_unique<TScriptedInterface>();
  log_ = std::make_unique<TRunLog>();
  // The data module keeps working from the temporary directory, the scripted interface and the run
  // log. That is why those three are created first.
  dm_ = std::make_unique<TDataModule1>(dir_->Dir(), *ui_, *log_);
  // If connecting fails, the failure text is the messages the scripted interface collected.
  QVERIFY2(dm_->Connect(), qPrintable(ui_->messages.join('\n')));
}

// The module is reset first, before the log, interface and directory it depends on. Without this,
// the next init would replace dir_ while the old module still used the old directory.
void TestFbDataSet::cleanup() {
  dm_.reset();
  log_.reset();
  ui_.reset();
  dir_.reset();
}

// Each name is appended and posted separately, so every row goes through the dataset's own insert
// path. CHANGE is true only for names starting with "sf"; modelShowsRows checks this as a check
// state.
void TestFbDataSet::AddGenres(const QStringList& names) {
  for (const QString& n : names) {
    dm_->tblGenres.Append();
    dm_->tblGenres.SetValue(QStringLiteral("NAMEINDEX"), n);
    dm_->tblGenres.SetValue(QStringLiteral("CHANGE"), n.startsWith(QLatin1String("sf")));
    dm_->tblGenres.Post();
  }
}

// TARGLNAME gets the text before the first ';'. For example, "ИВАНОВ;ИВАН;" gives "ИВАНОВ" and
// "ПЕТРОВ;;" gives "ПЕТРОВ".
void TestFbDataSet::AddAuthors(const QList<TPair>& authors) {
  for (const auto& [name, lang] : authors) {
    dm_->tblAuthors.Append();
    dm_->tblAuthors.SetValue(QStringLiteral("NAMEINDEX"), name);
    dm_->tblAuthors.SetValue(QStringLiteral("LANG"), lang);
    dm_->tblAuthors.SetValue(QStringLiteral("TARGLNAME"), name.section(';', 0, 0));
    dm_->tblAuthors.Post();
  }
}

// The ID is read after Post, when the dataset has filled in the generated key (see
// appendTakesKeyFromGeneratorAndFiresEvents).
qint64 TestFbDataSet::AddSeries(const QString& name) {
  dm_->tblSeries.Append();
  dm_->tblSeries.SetValue(QStringLiteral("NAMEINDEX"), name);
  dm_->tblSeries.Post();
  return dm_->tblSeries.AsInteger(QStringLiteral("ID"));
}

// Pages of two or three over the eleven genres force several page loads. A page of 1000 holds them
// all at once.
void TestFbDataSet::movesThroughPages_data() {
  QTest::addColumn<int>("pageSize");
  QTest::newRow("pages of two") << 2;
  QTest::newRow("pages of three") << 3;
  QTest::newRow("one page") << 1000;
}

void TestFbDataSet::movesThroughPages() {
  QFETCH(int, pageSize);
  AddGenres(kGenres);
  QStringList expected = kGenres;
  std::sort(expected.begin(), expected.end(), ByCodePoint);

  TFbDataSet& ds = dm_->tblGenres;
  ds.SetPageSize(pageSize);
  // The window limit is two pages, so a full walk over eleven records goes past what the window
  // can hold. Earlier pages must then be reloaded when walking back.
  ds.SetWindowLimit(2 * pageSize);
  QCOMPARE(ds.RecordCount(), expected.size());

  QStringList forward;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    // RecNo counts from 0 and must match the position reached by stepping, across page boundaries.
    QCOMPARE(ds.RecNo(), forward.size());
    forward << ds.AsString(QStringLiteral("NAMEINDEX"));
  }
  QCOMPARE(forward, expected);

  QStringList backward;
  // Records are prepended while walking backward, so the result reads in ascending order and can
  // be compared directly with expected.
  for (ds.Last(); !ds.Bof(); ds.Prior()) backward.prepend(ds.AsString(QStringLiteral("NAMEINDEX")));
  QCOMPARE(backward, expected);

  // The jumps go to the last record, then the first, then the middle (11 / 2 = 5). This moves in
  // both directions and across non-adjacent pages.
  for (int i : {static_cast<int>(expected.size()) - 1, 0, static_cast<int>(expected.size()) / 2}) {
    QVERIFY(ds.MoveTo(i));
    QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), expected[i]);
    QCOMPARE(ds.RecNo(), i);
  }
  // MoveTo one past the end returns false. RowAt past the end gives an empty list instead of
  // throwing.
  QVERIFY(!ds.MoveTo(static_cast<int>(expected.size())));
  for (int i = 0; i < expected.size(); ++i) QCOMPARE(ds.RowAt(i).value(0).toString(), expected[i]);
  QVERIFY(ds.RowAt(static_cast<int>(expected.size())).isEmpty());
}

void TestFbDataSet::locateExact_data() {
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<QVariantList>("values");
  QTest::addColumn<int>("expectedIndex");  // index into kAuthors, -1: not found
  QTest::newRow("name and language") << QStringList{"NAMEINDEX", "LANG"} << QVariantList{"ИВАНОВ;ИВАН;", "ru"} << 0;
  QTest::newRow("other language") << QStringList{"NAMEINDEX", "LANG"} << QVariantList{"ИВАНОВ;ИВАН;", "0"} << 1;
  // Locate compares case-sensitively, so a lower-case copy of a stored name finds nothing.
  QTest::newRow("case differs") << QStringList{"NAMEINDEX", "LANG"} << QVariantList{"иванов;иван;", "ru"} << -1;
  // Unlike the engine's padded ordering, Locate treats a trailing blank as significant. The stored
  // "ИВАНОВ;ИВАН; " with "en" is not found without its blank, and is found with it on the next
  // row.
  QTest::newRow("trailing blank differs")
      << QStringList{"NAMEINDEX", "LANG"} << QVariantList{"ИВАНОВ;ИВАН;", "en"} << -1;
  QTest::newRow("trailing blank equal") << QStringList{"NAMEINDEX", "LANG"} << QVariantList{"ИВАНОВ;ИВАН; ", "en"} << 2;
  // Two records have exactly this name, with "ru" and "0". The one reached is index 1, because "0"
  // sorts before "ru".
  QTest::newRow("one field takes the first in order") << QStringList{"NAMEINDEX"} << QVariantList{"ИВАНОВ;ИВАН;"} << 1;
  // A value longer than the column must give a plain false, not an exception, because the return
  // value is compared.
  QTest::newRow("longer than the column") << QStringList{"LANG"} << QVariantList{QString(400, QLatin1Char('r'))} << -1;
  // Text containing a quote and a comment marker is matched as an ordinary value and finds
  // nothing.
  QTest::newRow("hostile") << QStringList{"NAMEINDEX"} << QVariantList{"' or 1=1 --"} << -1;
}

void TestFbDataSet::locateExact() {
  QFETCH(QStringList, fields);
  QFETCH(QVariantList, values);
  QFETCH(int, expectedIndex);
  AddAuthors(kAuthors);
  TFbDataSet& ds = dm_->tblAuthors;
  // The cursor is put on the last record first, so a failed locate can be shown to leave it where
  // it was.
  ds.Last();
  const qint64 before = ds.AsInteger(QStringLiteral("ID"));
  QCOMPARE(ds.Locate(fields, values), expectedIndex >= 0);
  if (expectedIndex < 0) {
    QCOMPARE(ds.AsInteger(QStringLiteral("ID")), before);  // the cursor did not move
    return;
  }
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), kAuthors[expectedIndex].first);
  QCOMPARE(ds.AsString(QStringLiteral("LANG")), kAuthors[expectedIndex].second);
}

void TestFbDataSet::locatePartialIgnoringCase_data() {
  QTest::addColumn<QString>("text");
  // The expected record is the first in code point order whose upper-cased name starts with the
  // upper-cased text. For example, "иван" gives "ИВАНОВ;ИВАН;" with "0".
  QTest::newRow("cyrillic lower case") << "иван";
  QTest::newRow("longer prefix") << "иванова";
  QTest::newRow("latin mixed case") << "PeTr";
  QTest::newRow("yo") << "ёжик";
  // No name starts with '%', so this row shows the text is not treated as a LIKE pattern.
  QTest::newRow("not a wildcard") << "%";
  QTest::newRow("no match") << "Щ";
  // The empty text is a prefix of every name, so the first record in order is found, which is
  // "PETROV;PETR;".
  QTest::newRow("empty matches the first") << "";
  // Only "иванов;пётр;" upper-cases to a name starting with "ИВАНОВ;П". The match must therefore
  // ignore the case of the stored name as well as the searched text.
  QTest::newRow("a stored name in lower case") << "ИВАНОВ;П";
  QTest::newRow("a stored name in mixed case") << "ёлкин";
}

void TestFbDataSet::locatePartialIgnoringCase() {
  QFETCH(QString, text);
  // Names stored in lower and mixed case sort after the upper-case ones.
  const QList<TPair> authors = kAuthors + QList<TPair>{{"иванов;пётр;", "0"}, {"Ёлкин;;", "ru"}};
  AddAuthors(authors);
  QList<TPair> sorted = authors;
  std::sort(sorted.begin(), sorted.end(), PairByCodePoint);
  // QString::toUpper maps ё to Ё, so "ёжик" matches "ЁЖИКОВ;;" and "ёлкин" matches "Ёлкин;;".
  const auto it = std::find_if(sorted.begin(), sorted.end(),
                               [&](const TPair& p) { return p.first.toUpper().startsWith(text.toUpper()); });
  TFbDataSet& ds = dm_->tblAuthors;
  ds.Last();
  const qint64 before = ds.AsInteger(QStringLiteral("ID"));
  QCOMPARE(ds.LocatePartialNoCase(QStringLiteral("NAMEINDEX"), text), it != sorted.end());
  if (it == sorted.end()) {
    QCOMPARE(ds.AsInteger(QStringLiteral("ID")), before);
    return;
  }
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), it->first);
  QCOMPARE(ds.AsString(QStringLiteral("LANG")), it->second);
}

void TestFbDataSet::locateNearest_data() {
  QTest::addColumn<QVariantList>("key");
  QTest::newRow("prefix of a name") << QVariantList{"ИВАНОВ"};
  // The key pads to compare above all three "ИВАНОВ;ИВАН;" records, because ';' is above the
  // padding blank. It is still below "ИВАНОВА;АННА;", which is where it lands.
  QTest::newRow("between two names") << QVariantList{"ИВАНОВ;ИВАН;;"};
  QTest::newRow("existing name") << QVariantList{"ПЕТРОВ;;"};
  QTest::newRow("before everything") << QVariantList{"0"};
  // Я is the highest upper-case Cyrillic letter, and every name starts below it. So no record is
  // not below the key, and LocateNearest returns false.
  QTest::newRow("after everything") << QVariantList{"ЯЯЯ"};
  QTest::newRow("name and language") << QVariantList{"ИВАНОВ;ИВАН;", "en"};
  // Among the equal names, "1" falls between "0" and "en". The nearest record is therefore the
  // "en" one, whose stored name has the trailing blank.
  QTest::newRow("name and language between") << QVariantList{"ИВАНОВ;ИВАН;", "1"};
}

void TestFbDataSet::locateNearest() {
  QFETCH(QVariantList, key);
  AddAuthors(kAuthors);
  QList<TPair> sorted = kAuthors;
  std::sort(sorted.begin(), sorted.end(), PairByCodePoint);
  // The first record not below the key, comparing only as many fields as the key has.
  const auto notBelow = [&](const TPair& p) {
    const int c = PadCompare(p.first, key[0].toString());
    if (c != 0) return c > 0;
    // If the names are equal after padding and the key has only a name, the record already counts
    // as not below.
    return key.size() < 2 || PadCompare(p.second, key[1].toString()) >= 0;
  };
  const auto it = std::find_if(sorted.begin(), sorted.end(), notBelow);

  TFbDataSet& ds = dm_->tblAuthors;
  // With pages of two, the located record and the walk after it cross several pages, which tests
  // that moving on continues in order.
  ds.SetPageSize(2);
  ds.First();
  QCOMPARE(ds.LocateNearest(key), it != sorted.end());
  if (it == sorted.end()) {
    QCOMPARE(ds.RecNo(), 0);  // still on the first record
    return;
  }
  QCOMPARE(ds.RecNo(), static_cast<int>(it - sorted.begin()));
  // Moving on from a located record continues in order.
  QStringList rest;
  for (; !ds.Eof(); ds.Next())
    rest << ds.AsString(QStringLiteral("NAMEINDEX")) + '|' + ds.AsString(QStringLiteral("LANG"));
  QStringList expectedRest;
  for (auto r = it; r != sorted.end(); ++r) expectedRest << r->first + '|' + r->second;
  QCOMPARE(rest, expectedRest);
}

void TestFbDataSet::appendTakesKeyFromGeneratorAndFiresEvents() {
  TFbDataSet& ds = dm_->tblAuthors;
  QStringList events;
  // BeforeInsert sees the dataset still in Browse state, so the event fires before the switch to
  // Insert.
  ds.BeforeInsert = [&](TFbDataSet& d) { events << QStringLiteral("before insert, state %1").arg(int(d.State())); };
  ds.AfterPost = [&](TFbDataSet& d) {
    events << QStringLiteral("after post %1").arg(d.AsInteger(QStringLiteral("ID")));
  };
  QList<qint64> ids;
  for (const auto& [name, lang] : kAuthors.mid(0, 3)) {
    ds.Append();
    QCOMPARE(ds.State(), TDataSetState::Insert);
    // The key stays null while inserting. The generator value appears only after Post.
    QVERIFY(ds.IsNull(QStringLiteral("ID")));
    ds.SetValue(QStringLiteral("NAMEINDEX"), name);
    ds.SetValue(QStringLiteral("LANG"), lang);
    ds.Post();
    QCOMPARE(ds.State(), TDataSetState::Browse);
    QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), name);
    ids << ds.AsInteger(QStringLiteral("ID"));
  }
  const qint64 next = NextGeneratorValue(dm_->pFIBDatabase1, QStringLiteral("GEN_AUTHORS_ID"));
  QStringList expected;
  for (int i = 0; i < ids.size(); ++i) {
    // For three appends, the keys must be next - 3, next - 2 and next - 1. For example, if next is
    // 4, the keys are 1, 2 and 3.
    QCOMPARE(ids[i], next - ids.size() + i);  // consecutive values of the generator
    expected << QStringLiteral("before insert, state %1").arg(int(TDataSetState::Browse))
             << QStringLiteral("after post %1").arg(ids[i]);
  }
  // Exactly one insert event and one post event per record are expected, in that order, with
  // nothing else in between.
  QCOMPARE(events, expected);
}

void TestFbDataSet::editFiresEventsAndRepositions() {
  AddAuthors(kAuthors);
  TFbDataSet& ds = dm_->tblAuthors;
  int oldid = -1;
  QStringList events;
  ds.BeforeEdit = [&](TFbDataSet& d) {
    // The ID recorded in BeforeEdit is checked against the located record. This shows the event
    // fires while the cursor is still on that record.
    oldid = static_cast<int>(d.AsInteger(QStringLiteral("ID")));
    events << QStringLiteral("before edit");
  };
  ds.AfterPost = [&](TFbDataSet& d) {
    events << QStringLiteral("after post ") + d.AsString(QStringLiteral("NAMEINDEX"));
  };
  QVERIFY(ds.Locate({QStringLiteral("NAMEINDEX"), QStringLiteral("LANG")},
                    {QStringLiteral("ПЕТРОВ;;"), QStringLiteral("0")}));
  const qint64 id = ds.AsInteger(QStringLiteral("ID"));
  ds.Edit();
  QCOMPARE(oldid, id);
  const QString renamed = QStringLiteral("АБРАМОВ;;");
  ds.SetValue(QStringLiteral("NAMEINDEX"), renamed);
  ds.SetValue(QStringLiteral("TARGLNAME"), QStringLiteral("Абрамов"));
  ds.Post();
  // Editing fires only BeforeEdit and AfterPost, and AfterPost already sees the new name.
  QCOMPARE(events, (QStringList{"before edit", "after post " + renamed}));
  QCOMPARE(ds.AsInteger(QStringLiteral("ID")), id);
  QCOMPARE(ds.AsString(QStringLiteral("TARGLNAME")), QStringLiteral("Абрамов"));
  // The record now sorts in its new place.
  QList<TPair> sorted = kAuthors;
  sorted.removeIf([](const TPair& p) { return p.first == QStringLiteral("ПЕТРОВ;;"); });
  sorted << TPair{renamed, "0"};
  std::sort(sorted.begin(), sorted.end(), PairByCodePoint);
  // After the rename, the order is PETROV, ЁЖИКОВ, АБРАМОВ, БЛОК, then the ИВАНОВ names. So the
  // renamed record must be at 2, with "БЛОК;АЛЕКСАНДР;" after it.
  const int position = static_cast<int>(sorted.indexOf(TPair{renamed, "0"}));
  QCOMPARE(ds.RecNo(), position);
  ds.Next();
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), sorted[position + 1].first);
}

void TestFbDataSet::eventCanStopAnOperation() {
  AddGenres({QStringLiteral("sf")});
  TFbDataSet& ds = dm_->tblGenres;
  // The handler throws TDatabaseError. Edit uses the same handler, so both operations must be
  // refused.
  ds.BeforeInsert = [](TFbDataSet&) { throw TDatabaseError(QStringLiteral("test"), QStringLiteral("refused")); };
  ds.BeforeEdit = ds.BeforeInsert;
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, ds.Append());
  // After the exception, the dataset is back in Browse state and no row was added, as the count of
  // 1 confirms.
  QCOMPARE(ds.State(), TDataSetState::Browse);
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, ds.Edit());
  QCOMPARE(ds.State(), TDataSetState::Browse);
  QCOMPARE(ds.RecordCount(), 1);
}

// Only NAMEINDEX is set. The other fields must read back after Post with these values, and
// TARGNAME stays null.
void TestFbDataSet::insertLeavesDefaults() {
  TFbDataSet& ds = dm_->tblSeries;
  ds.Append();
  ds.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("ДОЗОРЫ"));
  ds.Post();
  QCOMPARE(ds.AsString(QStringLiteral("LANG")), QStringLiteral("0"));
  QCOMPARE(ds.Value(QStringLiteral("FORALL")), QVariant(true));
  QCOMPARE(ds.Value(QStringLiteral("CHANGE")), QVariant(false));
  QCOMPARE(ds.Value(QStringLiteral("NOPTIONS")), QVariant(0));
  QVERIFY(ds.IsNull(QStringLiteral("TARGNAME")));
}

void TestFbDataSet::autoCommitPublishesAtOnce_data() {
  QTest::addColumn<bool>("autoCommit");
  QTest::newRow("auto commit") << true;
  QTest::newRow("no auto commit") << false;
}

void TestFbDataSet::autoCommitPublishesAtOnce() {
  QFETCH(bool, autoCommit);
  TFbDataSet& ds = dm_->tblFNames;
  ds.AutoCommit = autoCommit;
  ds.Append();
  ds.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("ПЕТР"));
  ds.Post();
  TFbConnection other;
  OpenSecond(other, dm_->pFIBDatabase1);
  // The lambda counts rows through the second connection, then commits that connection's
  // transaction. Each call therefore starts a new transaction and sees what was committed by then.
  auto seen = [&] {
    TFbQuery q(other);
    q.SetSql(QStringLiteral("select count(*) from FNAMES"));
    q.ExecQuery();
    const int n = q.Field(0).toInt();
    other.DefaultTransaction().Commit();
    return n;
  };
  QCOMPARE(seen(), autoCommit ? 1 : 0);
  // CommitRetaining publishes the row while keeping the dataset open and on its record, as the two
  // checks after it confirm.
  dm_->pFIBTransaction1.CommitRetaining();
  QCOMPARE(seen(), 1);
  QVERIFY(ds.Active());
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), QStringLiteral("ПЕТР"));
}

void TestFbDataSet::deleteMovesToNeighbour_data() {
  QTest::addColumn<int>("position");  // in code point order; -1: the last one
  QTest::newRow("first") << 0;
  QTest::newRow("middle") << 4;
  QTest::newRow("last") << -1;
}

void TestFbDataSet::deleteMovesToNeighbour() {
  QFETCH(int, position);
  AddGenres(kGenres);
  QStringList sorted = kGenres;
  std::sort(sorted.begin(), sorted.end(), ByCodePoint);
  // With eleven genres, position -1 becomes index 10.
  const int at = position < 0 ? static_cast<int>(sorted.size()) - 1 : position;
  TFbDataSet& ds = dm_->tblGenres;
  ds.SetPageSize(2);
  QVERIFY(ds.MoveTo(at));
  ds.Delete();
  sorted.removeAt(at);
  // After the delete, the cursor stands on the record that took the deleted one's place. If the
  // last was deleted, it stands on the new last: deleting index 10 of 11 gives min(10, 9) = 9.
  const int expected = std::min(at, static_cast<int>(sorted.size()) - 1);
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), sorted[expected]);
  QCOMPARE(ds.RecNo(), expected);
  QCOMPARE(ds.RecordCount(), sorted.size());
  // The table count is read separately, confirming the row is gone from the database and not only
  // from the dataset.
  QCOMPARE(dm_->GetTableCount(QStringLiteral("GENRES")), sorted.size());
}

void TestFbDataSet::editingRules() {
  TFbDataSet& ds = dm_->tblGenres;
  QVERIFY(ds.IsEmpty());
  // An empty dataset reports Eof at once, which is the state every walking loop here stops on.
  QVERIFY(ds.Eof());
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, ds.Edit());  // no record
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, ds.Delete());
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, ds.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("x")));  // browsing
  ds.Append();
  QVERIFY_THROWS_EXCEPTION(TDatabaseError, ds.SetValue(QStringLiteral("NOSUCH"), 1));
  ds.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("sf"));
  // Cancel drops the unposted insert, so no row is added.
  ds.Cancel();
  QCOMPARE(ds.RecordCount(), 0);
  // A pending edit is posted before the cursor moves.
  ds.Append();
  ds.SetValue(QStringLiteral("NAMEINDEX"), QStringLiteral("sf"));
  // Moving to the first record posts the pending insert, which is why the count becomes 1 with no
  // explicit Post.
  ds.First();
  QCOMPARE(ds.RecordCount(), 1);
  // The joined author name is read-only.
  dm_->tblSerAuthors.Append();
  QVERIFY_THROWS_EXCEPTION(TDatabaseError,
                           dm_->tblSerAuthors.SetValue(QStringLiteral("AUTHORNAME"), QStringLiteral("x")));
  dm_->tblSerAuthors.Cancel();
}

void TestFbDataSet::filterOverJoinedLinks() {
  AddAuthors(kAuthors.mid(0, 2));
  dm_->tblAuthors.First();
  QList<qint64> authorIds;
  QStringList authorNames;
  for (; !dm_->tblAuthors.Eof(); dm_->tblAuthors.Next()) {
    authorIds << dm_->tblAuthors.AsInteger(QStringLiteral("ID"));
    authorNames << dm_->tblAuthors.AsString(QStringLiteral("NAMEINDEX"));
  }
  const qint64 s1 = AddSeries(QStringLiteral("ДОЗОРЫ"));
  const qint64 s2 = AddSeries(QStringLiteral("ФОНДАРЬ"));
  // No author has this ID. The link is still posted, and its AUTHORNAME reads null through the
  // join.
  const qint64 missingAuthor = authorIds.last() + 1000;
  struct TLink {
    qint64 series, author;
  };
  const QList<TLink> links{{s1, authorIds[0]}, {s1, authorIds[1]}, {s2, authorIds[0]}, {s1, missingAuthor}};
  TFbDataSet& ds = dm_->tblSerAuthors;
  for (const TLink& l : links) {
    ds.Append();
    ds.SetValue(QStringLiteral("SERIES_ID"), l.series);
    ds.SetValue(QStringLiteral("AUTHOR_ID"), l.author);
    ds.SetValue(QStringLiteral("NAMEDATA"), QStringLiteral("Серия %1").arg(l.series));
    ds.Post();
  }
  for (const qint64 series : {s1, s2}) {
    // The filter uses a named parameter bound from the map. For s1 three links match, for s2 one.
    ds.SetFilter(QStringLiteral("SERIES_ID = :SERIES_ID"), {{QStringLiteral("SERIES_ID"), series}});
    int expected = 0;
    for (const TLink& l : links) expected += l.series == series;
    QCOMPARE(ds.RecordCount(), expected);
    int seen = 0;
    for (ds.First(); !ds.Eof(); ds.Next(), ++seen) {
      QCOMPARE(ds.AsInteger(QStringLiteral("SERIES_ID")), series);
      const int a = static_cast<int>(authorIds.indexOf(ds.AsInteger(QStringLiteral("AUTHOR_ID"))));
      // The joined name must belong to the linked author, matched by ID, not to whichever author
      // happens to be current.
      if (a < 0) QVERIFY(ds.IsNull(QStringLiteral("AUTHORNAME")));  // link to a missing author
      else QCOMPARE(ds.AsString(QStringLiteral("AUTHORNAME")), authorNames[a]);
    }
    QCOMPARE(seen, expected);
  }
  // A filter parameter named SHX_K0 is refused with TDatabaseError.
  QVERIFY_THROWS_EXCEPTION(TDatabaseError,
                           ds.SetFilter(QStringLiteral("SERIES_ID = :SHX_K0"), {{QStringLiteral("SHX_K0"), 1}}));
  ds.ClearFilter();
  QCOMPARE(ds.RecordCount(), links.size());
  // Deleting a series takes its links with it.
  QVERIFY(dm_->tblSeries.Locate({QStringLiteral("ID")}, {s1}));
  dm_->tblSeries.Delete();
  // Refresh is needed before counting. The links removed along with the series are not otherwise
  // reflected, and only the one link to s2 is left.
  ds.Refresh();
  int left = 0;
  for (const TLink& l : links) left += l.series != s1;
  QCOMPARE(ds.RecordCount(), left);
}

void TestFbDataSet::refreshSeesOtherChanges() {
  AddGenres({QStringLiteral("b"), QStringLiteral("d")});
  TFbDataSet& ds = dm_->tblGenres;
  // The cursor is placed on "d" before other rows arrive, to check that refresh keeps it there.
  QVERIFY(ds.Locate({QStringLiteral("NAMEINDEX")}, {QStringLiteral("d")}));
  QCOMPARE(ds.RecordCount(), 2);
  TFbConnection other;
  OpenSecond(other, dm_->pFIBDatabase1);
  TFbQuery q(other);
  q.SetSql(QStringLiteral("insert into GENRES (NAMEINDEX) values (:N)"));
  for (const char* n : {"a", "c", "e"}) {
    q.SetParam(QStringLiteral("N"), QString::fromLatin1(n));
    q.ExecQuery();
  }
  other.DefaultTransaction().Commit();
  QCOMPARE(ds.RecordCount(), 2);  // counted before, kept until refreshed
  ds.Refresh();
  QCOMPARE(ds.RecordCount(), 5);
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), QStringLiteral("d"));
  // After refresh, the order is a, b, c, d, e, so the cursor is still on "d" but now at number 3.
  QCOMPARE(ds.RecNo(), 3);
}

void TestFbDataSet::descendingOrder() {
  AddAuthors(kAuthors);
  QList<TPair> sorted = kAuthors;
  std::sort(sorted.begin(), sorted.end(), PairByCodePoint);
  std::reverse(sorted.begin(), sorted.end());
  TFbDataSet& ds = dm_->tblAuthors;
  ds.SetPageSize(3);
  // The walk in pages of three must give the exact reverse of the ascending pair order.
  ds.SetDescending(true);
  QList<TPair> got;
  for (ds.First(); !ds.Eof(); ds.Next())
    got << TPair{ds.AsString(QStringLiteral("NAMEINDEX")), ds.AsString(QStringLiteral("LANG"))};
  QCOMPARE(got, sorted);
  QVERIFY(ds.LocateNearest({QStringLiteral("ИВАНОВ;ИВАН;")}));
  // In descending order, the nearest record is the first one whose name is not above the key.
  // "ИВАНОВА;АННА;" comes first and is above, so the record found is at index 1, the "ru" one.
  const auto it = std::find_if(sorted.begin(), sorted.end(), [](const TPair& p) {
    return !ByCodePoint(QStringLiteral("ИВАНОВ;ИВАН;"), p.first);  // not above the key
  });
  QCOMPARE(ds.RecNo(), static_cast<int>(it - sorted.begin()));
}

void TestFbDataSet::disabledControlsHoldNotices() {
  TFbDataSet& ds = dm_->tblGenres;
  QList<TDataSetNotice> notices;
  const int id = ds.Subscribe([&](TDataSetNotice n) { notices << n; });
  ds.DisableControls();
  ds.DisableControls();
  AddGenres({QStringLiteral("a"), QStringLiteral("b")});
  ds.First();
  ds.EnableControls();
  QVERIFY(notices.isEmpty());
  ds.EnableControls();
  // Everything that happened while controls were disabled, two posts and a move, is reported as a
  // single DataChanged.
  QCOMPARE(notices, QList<TDataSetNotice>{TDataSetNotice::DataChanged});
  ds.Next();
  QCOMPARE(notices.size(), 2);
  QCOMPARE(notices.last(), TDataSetNotice::CursorMoved);
  // Once unsubscribed, the callback is no longer called, so the following move adds nothing.
  ds.Unsubscribe(id);
  ds.First();
  QCOMPARE(notices.size(), 2);
}

void TestFbDataSet::modelShowsRows() {
  AddGenres(kGenres);
  QStringList sorted = kGenres;
  std::sort(sorted.begin(), sorted.end(), ByCodePoint);
  TFbDataSet& ds = dm_->tblGenres;
  // Pages of four and a loop from the last row backward make the model load rows out of order and
  // across pages.
  ds.SetPageSize(4);
  TDataSetModel model(ds);
  QCOMPARE(model.rowCount(), sorted.size());
  QCOMPARE(model.columnCount(), ds.FieldCount());
  QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("NAMEINDEX"));
  for (int row = static_cast<int>(sorted.size()) - 1; row >= 0; --row) {
    QCOMPARE(model.data(model.index(row, 0)).toString(), sorted[row]);
    const bool change = sorted[row].startsWith(QLatin1String("sf"));
    // Column 1 is reported through the check state role, checked exactly for the names starting
    // with "sf".
    QCOMPARE(model.data(model.index(row, 1), Qt::CheckStateRole).toInt(), int(change ? Qt::Checked : Qt::Unchecked));
  }
  // Cells are read-only until SetEditable(true) is called.
  QVERIFY(!(model.flags(model.index(0, 2)) & Qt::ItemIsEditable));
  model.SetEditable(true);
  QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
  // Writing a cell moves the dataset to that row and resets the model once. Afterwards the cell
  // reads the new text and the current row is 2.
  QVERIFY(model.setData(model.index(2, 2), QStringLiteral("Новая цель")));
  QCOMPARE(resets.count(), 1);
  QCOMPARE(model.data(model.index(2, 2)).toString(), QStringLiteral("Новая цель"));
  QCOMPARE(model.CurrentRow(), 2);
  // SetCurrentRow moves the dataset itself, so its current name is the sixth in order.
  QVERIFY(model.SetCurrentRow(5));
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), sorted[5]);
}

namespace {

// Sixty genre codes of two letters and a number, spread over the alphabet.
QStringList ManyGenres() {
  QStringList names;
  for (int i = 0; i < 60; ++i)
    names << QString(QChar(u'a' + (i * 7) % 26)) + QChar(u'a' + (i * 11) % 26) + QString::number(i);
  return names;
}

// Walks a grid's rows from the current record to one end, one number at a time, checking
// that each row is the next record in order; numbers renumbered on the way are followed.
// Returns the number the end was reached at.
int WalkToEnd(TGridRows& rows, const QStringList& sorted, int from, int step) {
  int shift = 0;
  // Renumbering reported while a row is fetched is added up in shift. The walk can then move its
  // own position by the same amount.
  rows.OnRenumbered = [&shift](int delta) { shift += delta; };
  int at = from;
  qsizetype index = sorted.indexOf(rows.Row(at).value(0).toString());
  for (;;) {
    // Shift is cleared before each fetch. If the fetch renumbered the rows, the neighbour is asked
    // for again at the corrected number.
    shift = 0;
    QVariantList next = rows.Row(at + step);
    if (shift != 0) {
      at += shift;
      next = rows.Row(at + step);
    }
    // An empty row means the walk has gone past the end.
    if (next.isEmpty()) break;
    at += step;
    index += step;
    // -1000 is returned as a value no real row number can have, so the caller's comparison fails.
    if (index < 0 || index >= sorted.size() || next.value(0).toString() != sorted[index])
      return -1000;  // not the neighbouring record
  }
  // The callback captures the local shift by reference, so it is cleared before the function
  // returns.
  rows.OnRenumbered = nullptr;
  // The walk succeeds only if it ended on the last record (step 1) or the first (step -1). The
  // number is returned so the caller can check it.
  return index == (step > 0 ? sorted.size() - 1 : 0) ? at : -1000;
}

}  // namespace

void TestFbDataSet::gridRowsFollowTheKey_data() {
  QTest::addColumn<int>("record");
  QTest::addColumn<bool>("exact");
  QTest::newRow("near the first") << 2 << true;
  // A record in the middle is placed at a number that need not be its true one, so Exact() is
  // false there.
  QTest::newRow("in the middle") << 30 << false;
  QTest::newRow("near the last") << 58 << true;
}

void TestFbDataSet::gridRowsFollowTheKey() {
  QFETCH(int, record);
  QFETCH(bool, exact);
  const QStringList names = ManyGenres();
  AddGenres(names);
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end(), ByCodePoint);
  TFbDataSet& ds = dm_->tblGenres;
  TGridRows rows(ds, 4);
  QVERIFY(ds.Locate({QStringLiteral("NAMEINDEX")}, {sorted[record]}));
  const int at = rows.CurrentRow();
  QCOMPARE(rows.Count(), sorted.size());
  QCOMPARE(rows.Exact(), exact);
  if (exact) QCOMPARE(at, record);
  QCOMPARE(rows.Row(at).value(0).toString(), sorted[record]);

  // Down to the last record and up to the first: neighbours all the way, and the ends
  // stand at their true numbers.
  QCOMPARE(WalkToEnd(rows, sorted, at, 1), sorted.size() - 1);
  // Reaching the last record fixes the numbering, so Exact() is true from then on.
  QVERIFY(rows.Exact());
  QCOMPARE(WalkToEnd(rows, sorted, static_cast<int>(sorted.size()) - 1, -1), 0);

  // A row chosen in the grid becomes the dataset's record, found at its number again.
  QVERIFY(rows.MoveTo(record));
  QCOMPARE(ds.AsString(QStringLiteral("NAMEINDEX")), sorted[record]);
  QCOMPARE(rows.CurrentRow(), record);
  // A move to a neighbour keeps the numbers.
  ds.Next();
  QCOMPARE(rows.CurrentRow(), record + 1);
  // Moving to a number one past the last row fails.
  QVERIFY(!rows.MoveTo(static_cast<int>(sorted.size())));
}

void TestFbDataSet::gridRowsJump() {
  const QStringList names = ManyGenres();
  AddGenres(names);
  QStringList sorted = names;
  std::sort(sorted.begin(), sorted.end(), ByCodePoint);
  TGridRows rows(dm_->tblGenres, 4);
  // Rows asked far from any held row: the first and last ones by key, the middle by number.
  for (const int row : {59, 0, 31, 45, 12, 58}) QCOMPARE(rows.Row(row).value(0).toString(), sorted[row]);
  // Numbers outside 0 to 59 give empty rows, not the nearest record.
  QVERIFY(rows.Row(60).isEmpty());
  QVERIFY(rows.Row(-1).isEmpty());
}

void TestFbDataSet::gridRowsCorrectAnEstimatedCount_data() {
  QTest::addColumn<int>("deleted");    // every n-th author deleted (0: none)
  QTest::addColumn<int>("setBack");    // the key generator set back by this much
  QTest::addColumn<bool>("fromLast");  // walked up from the last record, else down from the first
  QTest::newRow("deleted authors, down from the first") << 4 << 0 << false;
  QTest::newRow("deleted authors, up from the last") << 4 << 0 << true;
  QTest::newRow("generator set back, down from the first") << 0 << 20 << false;
  QTest::newRow("generator set back, up from the last") << 0 << 20 << true;
}

void TestFbDataSet::gridRowsCorrectAnEstimatedCount() {
  QFETCH(int, deleted);
  QFETCH(int, setBack);
  QFETCH(bool, fromLast);
  QList<TPair> authors;
  // Sixty authors are named from the genre codes, upper-cased and with a trailing ';'.
  for (const QString& name : ManyGenres()) authors << TPair(name.toUpper() + QStringLiteral(";"), QStringLiteral("0"));
  AddAuthors(authors);
  TFbQuery q(dm_->pFIBDatabase1);
  if (deleted > 0) {
    // Removing every fourth ID leaves fewer rows than keys handed out, so the estimate of 60 is
    // too high.
    q.SetSql(QStringLiteral("delete from AUTHORS where mod(ID, %1) = 0").arg(deleted));
    q.ExecQuery();
  }
  if (setBack > 0) {
    // gen_id with a negative step sets the generator back by 20. The estimate becomes 40 while 60
    // rows exist, so it is too low.
    q.SetSql(QStringLiteral("select gen_id(GEN_AUTHORS_ID, -%1) from RDB$DATABASE").arg(setBack));
    q.ExecQuery();
  }
  q.Close();
  dm_->pFIBTransaction1.CommitRetaining();
  TFbDataSet& ds = dm_->tblAuthors;
  ds.Refresh();
  QStringList sorted;  // the keys (the grid rows' first value) in the dataset's order
  // The keys are read in the dataset's name order, so sorted holds IDs, not names.
  for (ds.First(); !ds.Eof(); ds.Next()) sorted << ds.AsString(QStringLiteral("ID"));
  const qsizetype estimate = authors.size() - setBack;  // the keys handed out
  // Each data row makes the estimate differ from the true count, which is what the test needs.
  QCOMPARE_NE(estimate, sorted.size());

  TGridRows rows(ds, 4);
  rows.SetEstimateFrom(0);
  QCOMPARE(rows.Count(), estimate);
  QVERIFY(!rows.CountExact());
  if (fromLast) {
    ds.Last();
    const int at = rows.CurrentRow();
    QCOMPARE(at, estimate - 1);  // the last record at the last number
    QCOMPARE(rows.Row(at).value(0).toString(), sorted.last());
    QCOMPARE(WalkToEnd(rows, sorted, at, -1), 0);
  } else {
    ds.First();
    QCOMPARE(rows.CurrentRow(), 0);
    // Walking down from the first record needs no renumbering at the start, because the first
    // record is always at 0.
    QCOMPARE(WalkToEnd(rows, sorted, 0, 1), sorted.size() - 1);
  }
  // The end reached from the other one: the count is the true one, and so are the numbers.
  QVERIFY(rows.CountExact());
  QCOMPARE(rows.Count(), sorted.size());
  QVERIFY(rows.Exact());
  for (const int row : {0, static_cast<int>(sorted.size()) / 2, static_cast<int>(sorted.size()) - 1})
    QCOMPARE(rows.Row(row).value(0).toString(), sorted[row]);
  QVERIFY(rows.Row(static_cast<int>(sorted.size())).isEmpty());
}

void TestFbDataSet::keyFraction_data() {
  QTest::addColumn<QVariant>("key");
  QTest::addColumn<QVariant>("first");
  QTest::addColumn<QVariant>("last");
  QTest::addColumn<double>("fraction");
  // 50 lies halfway from 0 to 100.
  QTest::newRow("number, middle") << QVariant(50) << QVariant(0) << QVariant(100) << 0.5;
  // When first is above last, the fraction runs the other way: (100 - 25) / 100 = 0.75.
  QTest::newRow("number, descending") << QVariant(25) << QVariant(100) << QVariant(0) << 0.75;
  // M is 12 letters after A and Y is 24, giving 0.5.
  QTest::newRow("text, first letter") << QVariant("M") << QVariant("A") << QVariant("Y") << 0.5;
  // The shared prefix ИВ adds nothing. М is 12 letters after А and Ю is 30, giving 0.4.
  QTest::newRow("text, after a shared prefix") << QVariant("ИВМ") << QVariant("ИВА") << QVariant("ИВЮ") << 0.4;
  QTest::newRow("text, first") << QVariant("A") << QVariant("A") << QVariant("Z") << 0.0;
  // A key past the last one is held at 1.0.
  QTest::newRow("text, beyond the last") << QVariant("ZZ") << QVariant("A") << QVariant("Z") << 1.0;
  // When first and last are the same, the key is placed in the middle.
  QTest::newRow("one key") << QVariant("A") << QVariant("A") << QVariant("A") << 0.5;
}

void TestFbDataSet::keyFraction() {
  QFETCH(QVariant, key);
  QFETCH(QVariant, first);
  QFETCH(QVariant, last);
  QFETCH(double, fraction);
  // A tolerance of 0.02 allows for rounding in the text steps.
  QVERIFY(std::abs(KeyFraction(key, first, last) - fraction) < 0.02);
}

// The test runs without a GUI application, since it needs only the dataset, the model and the grid
// rows.
QTEST_GUILESS_MAIN(TestFbDataSet)
#include "tst_fbdataset.moc"
