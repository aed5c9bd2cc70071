// Persons of a book: loading the name parts, printable names, the name index and
// rewriting the person element.

#include "base/Settings.h"
#include "model/FB2AuthorName.h"

#include "ModelTestDocs.h"

#include <QTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// A person from the XML of its element, inside a book's title information.
struct TPersonDoc {
  // Declared first, so it is destroyed last: the element and the person are destroyed before it,
  // in reverse member order, and both refer into this document.
  std::unique_ptr<TXmlDocument> doc;
  std::unique_ptr<TFB2AuthorName> person;
  TXmlNode element;
};

// Wraps the given XML in description/title-info of a whole book and reads the person from the
// first child of title-info, which is why the given XML must begin with the person element itself.
TPersonDoc LoadPerson(const QString& personXml) {
  TPersonDoc result;
  result.doc = LoadBookXml(Fb2("<description><title-info>" + personXml + "</title-info></description>"));
  result.element = ElementAt(*result.doc, "description/title-info").FirstChild();
  result.person = std::make_unique<TFB2AuthorName>(result.element);
  return result;
}

// A person without element whose new values are the given parts.
std::unique_ptr<TFB2AuthorName> Person(const QString& last, const QString& first, const QString& middle,
                                       const QString& nick = {}, const QString& email = {},
                                       const QString& homePage = {}) {
  // Built without an element, so only the new values are set here; the six arguments fill last,
  // first and middle name, nickname, e-mail and home page in that order.
  auto person = std::make_unique<TFB2AuthorName>();
  person->LName.SetNewValue(last);
  person->FName.SetNewValue(first);
  person->MName.SetNewValue(middle);
  person->Nickname.SetNewValue(nick);
  person->Email.SetNewValue(email);
  person->Homepage.SetNewValue(homePage);
  return person;
}

// Maps an FB2 part element name to the matching member, so data rows can name the part to change
// as text. An unknown name ends the whole test run through qFatal rather than failing a single
// row.
TFB2TagData* PartByName(TFB2AuthorName& a, const QString& element) {
  const std::pair<const char*, TFB2TagData*> parts[] = {{"first-name", &a.FName},
                                                        {"middle-name", &a.MName},
                                                        {"last-name", &a.LName},
                                                        {"nickname", &a.Nickname},
                                                        {"home-page", &a.Homepage},
                                                        {"email", &a.Email},
                                                        {"id", &a.Id}};
  for (const auto& [name, tag] : parts) {
    if (element == QLatin1String(name)) return tag;
  }
  qFatal("no name part %s", qPrintable(element));
}

}  // namespace

// Qt Test runs each private slot as one test and pairs every name_data slot with the slot of that
// name as its table of rows.
class TestFB2Author : public QObject {
  Q_OBJECT

 private slots:
  void load();
  void repeatedPartLastWins();
  void modifiedFollowsParts();
  void nameStrings_data();
  void nameStrings();
  void oldValues();
  void nameIndex_data();
  void nameIndex();
  void save_data();
  void save();
  void saveKeepsPartAttributesAndFlags();
};

void TestFB2Author::load() {
  // Every known part appears once, plus an element the person does not know, which must simply be
  // ignored.
  const TPersonDoc p = LoadPerson(
      "<author><first-name>Лев</first-name><middle-name>Николаевич</middle-name>"
      "<last-name>Толстой</last-name><nickname>Граф</nickname><home-page>http://t.ru</home-page>"
      "<email>lev@t.ru</email><id>42</id><unknown>x</unknown></author>");
  const TFB2AuthorName& a = *p.person;
  QCOMPARE(a.FName.NewValue(), "Лев");
  QCOMPARE(a.MName.NewValue(), "Николаевич");
  // Loading fills the old value as well as the new one; the last name is checked through OldValue.
  QCOMPARE(a.LName.OldValue(), "Толстой");
  QCOMPARE(a.Nickname.NewValue(), "Граф");
  QCOMPARE(a.Homepage.NewValue(), "http://t.ru");
  QCOMPARE(a.Email.NewValue(), "lev@t.ru");
  QCOMPARE(a.Id.NewValue(), "42");
  QCOMPARE(a.Node(), p.element);
  QVERIFY(a.IsAttribute());
  // The person element has no value of its own; only its parts carry text.
  QCOMPARE(a.NewValue(), "");
  QVERIFY(!a.withlang);
  // A fresh load is unmodified, and each part's node is the element it was read from.
  QVERIFY(!a.Modified());
  QCOMPARE(a.LName.Node().LocalName(), "last-name");
}

void TestFB2Author::repeatedPartLastWins() {
  // When a single-valued part appears twice, the text of the later element is the one kept.
  const TPersonDoc p = LoadPerson(
      "<author><last-name>Первый</last-name><last-name>Второй</last-name>"
      "<email>a@x</email><email>b@x</email></author>");
  QCOMPARE(p.person->LName.NewValue(), "Второй");
  QCOMPARE(p.person->Email.NewValue(), "b@x");
}

void TestFB2Author::modifiedFollowsParts() {
  TFB2AuthorName a;
  QVERIFY(!a.Modified());
  a.SetModified(true);  // the person's own flag does not count
  QVERIFY(!a.Modified());
  // Changing any part, even the id, makes the person modified.
  a.Id.SetNewValue("1");
  QVERIFY(a.Modified());
}

void TestFB2Author::nameStrings_data() {
  QTest::addColumn<QStringList>("parts");  // last, first, middle, nick, email, home page
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("fullName");
  QTest::addColumn<QString>("withNick");
  QTest::addColumn<QString>("full");
  QTest::addColumn<QString>("withInitial");
  // The columns after the parts are the expected results of GetNameStr without and with the middle
  // name, GetNameStrWithNick, GetNameStrFull and GetNameStrWithInitial, all taken from new values.
  QTest::newRow("full name") << QStringList{"Иванов", "Иван", "Петрович", "", "", ""} << "Иванов Иван"
                             << "Иванов Иван Петрович"
                             << "Иванов Иван Петрович"
                             << "Иванов Иван Петрович"
                             << "Иванов И. П.";
  // Initials are used even without a first or last name: a lone middle name becomes П.
  QTest::newRow("only middle name") << QStringList{"", "", "Петрович", "", "", ""} << "Петрович"
                                    << "Петрович"
                                    << "Петрович"
                                    << "Петрович"
                                    << "П.";
  // A nickname shows only in the nick and full forms, written before the last name in parentheses;
  // the initial form leaves it out.
  QTest::newRow("nick and last name") << QStringList{"Иванов", "", "", "Ник", "", ""} << "Иванов"
                                      << "Иванов"
                                      << "Ник(Иванов)"
                                      << "Ник(Иванов)"
                                      << "Иванов";
  // Blanks around the nickname are cut, and with no other part every form falls back to the
  // nickname alone.
  QTest::newRow("nick only") << QStringList{"", "", "", " Ник ", "", ""} << "Ник"
                             << "Ник"
                             << "Ник"
                             << "Ник"
                             << "Ник";
  // E-mail and home page appear only in the full form, joined by a blank; every other form stays
  // empty.
  QTest::newRow("e-mail and home page") << QStringList{"", "", "", "", "a@b.ru", "http://a.ru"} << ""
                                        << ""
                                        << ""
                                        << "a@b.ru http://a.ru"
                                        << "";
  // The first name begins with Дж, and the initial form keeps both letters as Дж., while the
  // middle name shrinks to one letter, Р.
  QTest::newRow("first name with Дж") << QStringList{"Толкин", "Джон", "Рональд", "", "", ""} << "Толкин Джон"
                                      << "Толкин Джон Рональд"
                                      << "Толкин Джон Рональд"
                                      << "Толкин Джон Рональд"
                                      << "Толкин Дж. Р.";
  // Blanks around the parts are cut before joining, so no double or trailing spaces appear.
  QTest::newRow("blanks around parts") << QStringList{" Иванов ", " Иван ", "", "", "", ""} << "Иванов Иван"
                                       << "Иванов Иван"
                                       << "Иванов Иван"
                                       << "Иванов Иван"
                                       << "Иванов И.";
  QTest::newRow("first name without last name") << QStringList{"", "Иван", "", "", "", ""} << "Иван"
                                                << "Иван"
                                                << "Иван"
                                                << "Иван"
                                                << "И.";
  // With every part empty, every form is the empty string.
  QTest::newRow("nothing") << QStringList{"", "", "", "", "", ""} << ""
                           << ""
                           << ""
                           << ""
                           << "";
}

void TestFB2Author::nameStrings() {
  QFETCH(QStringList, parts);
  QFETCH(QString, name);
  QFETCH(QString, fullName);
  QFETCH(QString, withNick);
  QFETCH(QString, full);
  QFETCH(QString, withInitial);
  const auto a = Person(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  // The first argument false selects the new values; the second adds the middle name, as the full
  // name column shows.
  QCOMPARE(a->GetNameStr(false, false), name);
  QCOMPARE(a->GetNameStr(false, true), fullName);
  QCOMPARE(a->GetNameStrWithNick(false), withNick);
  QCOMPARE(a->GetNameStrFull(false), full);
  QCOMPARE(a->GetNameStrWithInitial(false), withInitial);
}

void TestFB2Author::oldValues() {
  // Only the last name is changed afterwards, so the old-value forms still give the loaded name
  // while the new-value forms show Петров in its place.
  TPersonDoc p = LoadPerson("<author><first-name>Иван</first-name><last-name>Иванов</last-name></author>");
  p.person->LName.SetNewValue("Петров");
  QCOMPARE(p.person->GetNameStr(true, false), "Иванов Иван");
  QCOMPARE(p.person->GetNameStr(false, false), "Петров Иван");
  QCOMPARE(p.person->GetNameStrWithInitial(true), "Иванов И.");
}

void TestFB2Author::nameIndex_data() {
  QTest::addColumn<bool>("ignoreContacts");
  QTest::addColumn<int>("idMode");
  QTest::addColumn<QString>("expected");
  // The index joins the trimmed, upper-cased parts with semicolons in the order last, first,
  // middle, nick, home page, e-mail, id; empty parts leave empty fields.
  QTest::newRow("everything counts") << false << 0 << "ТОЛСТОЙ;ЛЕВ;;;HTTP://T.RU;LEV@T.RU;42";
  // Id mode 1 drops the id field together with its separator.
  QTest::newRow("id ignored") << false << 1 << "ТОЛСТОЙ;ЛЕВ;;;HTTP://T.RU;LEV@T.RU";
  // Ignoring contacts empties the home page and e-mail fields but keeps their separators.
  QTest::newRow("contacts ignored") << true << 0 << "ТОЛСТОЙ;ЛЕВ;;;;;42";
  // With contacts ignored and id mode 2, the expected index holds just the last and first names
  // followed by one separator.
  QTest::newRow("both ignored") << true << 2 << "ТОЛСТОЙ;ЛЕВ;";
}

void TestFB2Author::nameIndex() {
  QFETCH(bool, ignoreContacts);
  QFETCH(int, idMode);
  QFETCH(QString, expected);
  // MySettings is global state, so it is copied here and restored before QCOMPARE. A failing
  // QCOMPARE returns from the test at once and would otherwise leave the changed settings behind
  // for later tests.
  const TMySettings saved = MySettings;
  MySettings.DoIgnoreAuthEMailHPage = ignoreContacts;
  MySettings.AuthorIdMode = idMode;
  // The blanks around e-mail, home page and id check that the index trims each part; for example,
  // " 42" becomes 42.
  auto a = Person("Толстой", "Лев", "", "", " lev@t.ru ", "http://t.ru ");
  a->Id.SetNewValue(" 42");
  const QString index = a->GetAuthorNameIndex();
  MySettings = saved;
  QCOMPARE(index, expected);
}

void TestFB2Author::save_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QStringList>("change");  // part element name, new value
  QTest::addColumn<QString>("expected");
  // An empty change list means the person is saved as loaded. A nickname alone is enough, and
  // nothing else is added.
  QTest::newRow("only a nickname") << "<author><nickname>Ник</nickname></author>" << QStringList()
                                   << "<author><nickname>Ник</nickname></author>";
  // Without a nickname, the first and last name elements are written even when empty, around the
  // existing middle name.
  QTest::newRow("no nickname forces first and last name")
      << "<author><middle-name>М</middle-name></author>" << QStringList()
      << "<author><first-name/><middle-name>М</middle-name><last-name/></author>";
  // Known parts are rewritten in the order first, middle, last, home page, e-mail, id, whatever
  // order they were read in.
  QTest::newRow("parts come out in order")
      << "<author><id>7</id><email>e@x</email><last-name>Л</last-name><first-name>Ф</first-name></author>"
      << QStringList()
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><email>e@x</email><id>7</id></author>";
  // A part set to an empty value loses its element.
  QTest::newRow("emptied part is removed")
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><email>e@x</email></author>"
      << QStringList{"email", ""} << "<author><first-name>Ф</first-name><last-name>Л</last-name></author>";
  QTest::newRow("changed part is written")
      << "<author><first-name>Ф</first-name><last-name>Л</last-name></author>" << QStringList{"middle-name", "М"}
      << "<author><first-name>Ф</first-name><middle-name>М</middle-name><last-name>Л</last-name></author>";
  // Children the person does not know, the comment included, are kept but come after the known
  // parts, in their own order.
  QTest::newRow("unknown children stay")
      << "<author><!--note--><first-name>Ф</first-name><last-name>Л</last-name><foo>x</foo></author>" << QStringList()
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><!--note--><foo>x</foo></author>";
  // Home pages and e-mails beyond the one loaded into each part stay untouched.
  QTest::newRow("further home pages and e-mails stay")
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><home-page>h1</home-page>"
         "<home-page>h2</home-page><email>e1</email><email>e2</email></author>"
      << QStringList()
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><home-page>h1</home-page>"
         "<home-page>h2</home-page><email>e1</email><email>e2</email></author>";
  // Only the last e-mail, the one loaded into the part, is rewritten; the earlier one stays before
  // it.
  QTest::newRow("written e-mail stays the last one")
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><email>e1</email>"
         "<email>e2</email><id>1</id></author>"
      << QStringList{"email", "e3"}
      << "<author><first-name>Ф</first-name><last-name>Л</last-name><email>e1</email>"
         "<email>e3</email><id>1</id></author>";
  // Of the two last-name elements, only the later one, which was loaded, survives the save.
  QTest::newRow("repeated single part leaves one")
      << "<author><last-name>A</last-name><last-name>B</last-name><first-name>F</first-name></author>" << QStringList()
      << "<author><first-name>F</first-name><last-name>B</last-name></author>";
}

void TestFB2Author::save() {
  QFETCH(QString, input);
  QFETCH(QStringList, change);
  QFETCH(QString, expected);
  TPersonDoc p = LoadPerson(input);
  // change[0] names the part and change[1] is its new value.
  if (!change.isEmpty()) PartByName(*p.person, change[0])->SetNewValue(change[1]);
  p.person->SaveToXML();
  QString xml = p.element.Xml();
  // The namespace declaration that appears in the element's serialized text is removed, so the
  // expected strings can be written without it.
  xml.remove(QStringLiteral(" xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\""));
  QCOMPARE(xml, expected);
  // Reading the saved element again must give the same full name as the in-memory person, so the
  // rewrite loses no part.
  const TFB2AuthorName reloaded(p.element);
  QCOMPARE(reloaded.GetNameStrFull(false), p.person->GetNameStrFull(false));
}

void TestFB2Author::saveKeepsPartAttributesAndFlags() {
  // The first name carries a language attribute and is left unchanged, while the last name gets a
  // new value.
  TPersonDoc p = LoadPerson("<author><first-name xml:lang=\"ru\">Ф</first-name><last-name>Л</last-name></author>");
  p.person->LName.SetNewValue("Н");
  p.person->SaveToXML();
  // Rewriting keeps the attributes of a part element it reuses.
  QCOMPARE(ChildElement(p.element, u"first-name").Attribute("xml:lang"), std::optional<QString>("ru"));
  QCOMPARE(ChildElement(p.element, u"last-name").Text(), "Н");
  QVERIFY(p.person->LName.Modified());  // the parts keep their flags
  QVERIFY(p.person->Modified());
  // The part's node is the element that now holds its text.
  QCOMPARE(p.person->LName.Node(), ChildElement(p.element, u"last-name"));
}

QTEST_GUILESS_MAIN(TestFB2Author)
#include "tst_fb2author.moc"
