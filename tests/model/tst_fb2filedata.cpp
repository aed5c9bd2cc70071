// The book description: loading it from a document and writing it back in FictionBook
// order, adding and deleting persons, and the modified state.

#include "model/FB2FileData.h"

#include "ModelTestDocs.h"
#include "TestPaths.h"

#include <QTest>

#include <functional>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// The path is relative to SourceDir, so the file is read from the source tree wherever the test
// runs.
const QString kFullFixture = QStringLiteral("tests/model/fixtures/description_full.fb2");

// Whitespace is not preserved, so the fixture's layout does not show up among the children that
// the save tests compare.
std::unique_ptr<TXmlDocument> LoadFixture(const QString& relative) {
  auto doc = std::make_unique<TXmlDocument>();
  doc->SetPreserveWhiteSpace(false);
  doc->LoadFromFile(SourceDir() + relative);
  return doc;
}

// The description of a book loaded into a model.
struct TLoadedBook {
  // Declared before data, so it is built first and destroyed after data; this keeps the pointer
  // passed to LoadData valid for the model's whole life.
  std::unique_ptr<TXmlDocument> doc;
  TFB2FileData data;

  // Loading happens in the constructor body, after both members exist; the model keeps the
  // document pointer, which XML() returns.
  explicit TLoadedBook(std::unique_ptr<TXmlDocument> aDoc) : doc(std::move(aDoc)) { data.LoadData(doc.get()); }
  explicit TLoadedBook(const QString& xml) : TLoadedBook(LoadBookXml(xml)) {}

  // Comma-separated names of the children at a slash path; an empty path gives the root's
  // children, for example description,body.
  QString Names(const QString& path) const { return ChildNames(ElementAt(*doc, path)); }
};

using TChange = std::function<void(TFB2FileData&)>;

}  // namespace

// Registers the function type with Qt's meta-type system, so it can serve as a QTest data column
// in modified_data.
Q_DECLARE_METATYPE(TChange)

class TestFB2FileData : public QObject {
  Q_OBJECT

 private slots:
  void load();
  void xlinkPrefix_data();
  void xlinkPrefix();
  void repeatedSingleElementLastWins();
  void saveCreatesMissingParts();
  void saveCreatesPublishInfoOnlyWhenNeeded();
  void saveOrdersTitleInfo();
  void saveRemovesEmptiedPublishInfo();
  void saveOrdersDescription();
  void saveShelvixInfo_data();
  void saveShelvixInfo();
  void saveRemovesBlankTitleDateValue();
  void saveDocumentInfoChanges();
  void addedPersonsAreWritten();
  void deleteAuthor();
  void modified_data();
  void modified();
  void saveClearsModified();
  void getAuthorFromMulti_data();
  void getAuthorFromMulti();
  void getFB2Year_data();
  void getFB2Year();
  void fileSize();
  void clearData();
  void saveWithoutDocument();
};

void TestFB2FileData::load() {
  const TLoadedBook book(LoadFixture(kFullFixture));
  const TFB2FileData& d = book.data;
  QCOMPARE(d.XML(), book.doc.get());
  // XmlnsName is the prefix the fixture binds to XLink, here l.
  QCOMPARE(d.XmlnsName(), "l");
  QCOMPARE(d.Genre.size(), size_t(2));
  QCOMPARE(d.Genre[0]->NewValue(), "prose_classic");
  // A genre's match value is read along with its code.
  QCOMPARE(d.Genre[0]->GenreMatch.NewValue(), "90");
  QCOMPARE(d.BookAuthors.size(), size_t(1));
  QCOMPARE(d.BookAuthors[0]->GetNameStr(false, true), "Толстой Лев Николаевич");
  QCOMPARE(d.BookTitle.NewValue(), "Война и мир");
  QCOMPARE(d.Language.NewValue(), "ru");
  QCOMPARE(d.CoverPage.Node().LocalName(), "image");
  QCOMPARE(d.Translaters.size(), size_t(1));
  QCOMPARE(d.Translaters[0]->LName.NewValue(), "Переводчиков");
  QCOMPARE(d.BookSeries.size(), size_t(1));
  QCOMPARE(d.BookSeries[0]->SeriesName.NewValue(), "Эпопеи");
  QCOMPARE(d.BookSeries[0]->SubSeries.size(), size_t(1));
  QCOMPARE(d.BookSeries[0]->SubSeries[0]->SeriesNum.NewValue(), "2");
  QCOMPARE(d.DocAuthors.size(), size_t(1));
  QCOMPARE(d.DocAuthors[0]->Nickname.NewValue(), "Верстальщик");
  QCOMPARE(d.ProgramUsed.NewValue(), "FB Editor");
  QCOMPARE(d.DocumentDate.NewValue(), "6 мая 2004");
  // The document date keeps its text and its value attribute as separate values.
  QCOMPARE(d.DocumentDate.DateValue.NewValue(), "2004-05-06");
  QCOMPARE(d.DocVersion.NewValue(), "1.1");
  QCOMPARE(d.BookName.NewValue(), "Война и мир. Том 2");
  QCOMPARE(d.Publisher.NewValue(), "Художественная литература");
  QCOMPARE(d.City.NewValue(), "Москва");
  QCOMPARE(d.Year.NewValue(), "1983");
  QCOMPARE(d.ISBN.NewValue(), "5-280-00001-1");
  QCOMPARE(d.PublishSeries.size(), size_t(1));
  QCOMPARE(d.PublishSeries[0]->SeriesNum.NewValue(), "12");
  QCOMPARE(d.ShelvixInfo.NewValue(), "проверено");
  // A fresh load is unmodified, and picture links stay unloaded until PicLinksLoad is called.
  QVERIFY(!d.Modified());
  QVERIFY(!d.PicLinksLoaded());
}

void TestFB2FileData::xlinkPrefix_data() {
  // The prefix bound to the XLink namespace is chosen whatever its name or position. Without one,
  // the first prefixed declaration is taken; with none at all, the prefix is empty.
  QTest::addColumn<QString>("root");
  QTest::addColumn<QString>("prefix");
  const QString fb = "xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"";
  const QString xlink = "=\"http://www.w3.org/1999/xlink\"";
  QTest::newRow("l") << "<FictionBook " + fb + " xmlns:l" + xlink + ">"
                     << "l";
  QTest::newRow("xlink") << "<FictionBook " + fb + " xmlns:xlink" + xlink + ">"
                         << "xlink";
  QTest::newRow("another declaration first") << "<FictionBook " + fb + " xmlns:x=\"urn:other\" xmlns:l" + xlink + ">"
                                             << "l";
  QTest::newRow("no XLink: first prefixed declaration") << "<FictionBook " + fb + " xmlns:x=\"urn:other\">"
                                                        << "x";
  QTest::newRow("no declaration") << "<FictionBook " + fb + ">"
                                  << "";
}

void TestFB2FileData::xlinkPrefix() {
  QFETCH(QString, root);
  QFETCH(QString, prefix);
  // Each root gets an empty description as its only child.
  const TLoadedBook book(root + "<description/></FictionBook>");
  QCOMPARE(book.data.XmlnsName(), prefix);
}

void TestFB2FileData::repeatedSingleElementLastWins() {
  // The later book-title and lang are the ones loaded, and saving leaves one element of each
  // holding the loaded value.
  TLoadedBook book(
      Fb2("<description><title-info><book-title>Первое</book-title><lang>en</lang>"
          "<book-title>Второе</book-title><lang>ru</lang></title-info></description>"));
  QCOMPARE(book.data.BookTitle.NewValue(), "Второе");
  QCOMPARE(book.data.Language.NewValue(), "ru");
  book.data.SaveXML();
  QCOMPARE(book.Names("description/title-info"), "book-title,lang");
  QCOMPARE(ElementAt(*book.doc, "description/title-info/book-title").Text(), "Второе");
}

void TestFB2FileData::saveCreatesMissingParts() {
  // The book has only a body. Saving builds description in front of it, with title-info and
  // document-info, and title-info gets book-title and lang even though both are empty.
  TLoadedBook book(Fb2("<body><p>Текст</p></body>"));
  QVERIFY(book.data.SaveXML());
  QCOMPARE(book.Names(""), "description,body");
  QCOMPARE(book.Names("description"), "title-info,document-info");
  QCOMPARE(book.Names("description/title-info"), "book-title,lang");
  // Created elements are in the FictionBook namespace, like the loaded ones.
  QCOMPARE(ElementAt(*book.doc, "description").NamespaceURI(), QString::fromLatin1(kFb2NamespaceUri));
  QCOMPARE(ElementAt(*book.doc, "description/title-info/lang").NamespaceURI(), QString::fromLatin1(kFb2NamespaceUri));
}

void TestFB2FileData::saveCreatesPublishInfoOnlyWhenNeeded() {
  // publish-info is created because year and ISBN get values, and it goes between document-info
  // and the custom-info already there.
  TLoadedBook book(Fb2("<description><title-info/><custom-info info-type=\"x\">y</custom-info></description>"));
  book.data.Year.SetNewValue("2001");
  book.data.ISBN.SetNewValue("978-5-00-000000-0");
  book.data.SaveXML();
  QCOMPARE(book.Names("description"), "title-info,document-info,publish-info,custom-info");
  QCOMPARE(book.Names("description/publish-info"), "year,isbn");
  QCOMPARE(ElementAt(*book.doc, "description/publish-info/year").Text(), "2001");
}

void TestFB2FileData::saveOrdersTitleInfo() {
  // The children come in scrambled order, with genre, author and sequence repeated, to check the
  // order SaveXML writes.
  TLoadedBook book(Fb2(
      "<description><title-info><sequence name=\"S\"/><lang>ru</lang><annotation><p>A</p></annotation>"
      "<book-title>T</book-title><author><first-name>F</first-name><last-name>L</last-name></author>"
      "<keywords>k</keywords><genre>sf</genre><date>2000</date><coverpage><image l:href=\"#c\"/></coverpage>"
      "<sequence name=\"S2\"/><author><nickname>N</nickname></author><genre>det</genre></title-info></description>"));
  // Elements the model does not rewrite are captured before saving, to prove they are moved rather
  // than replaced.
  const TXmlNode titleInfo = ElementAt(*book.doc, "description/title-info");
  const TXmlNode annotation = ChildElement(titleInfo, u"annotation");
  const TXmlNode keywords = ChildElement(titleInfo, u"keywords");
  const TXmlNode date = ChildElement(titleInfo, u"date");
  const TXmlNode coverpage = ChildElement(titleInfo, u"coverpage");
  book.data.SaveXML();
  // This is the FictionBook order: genre, author, book-title, annotation, keywords, date,
  // coverpage, lang, sequence. Repeated elements keep their order among themselves, as the first
  // genre, sf, and the first sequence, S, show below.
  QCOMPARE(book.Names("description/title-info"),
           "genre,genre,author,author,book-title,annotation,keywords,date,coverpage,lang,sequence,sequence");
  QCOMPARE(ChildElement(titleInfo, u"annotation"), annotation);
  QCOMPARE(ChildElement(titleInfo, u"keywords"), keywords);
  QCOMPARE(ChildElement(titleInfo, u"date"), date);
  QCOMPARE(ChildElement(titleInfo, u"coverpage"), coverpage);
  QCOMPARE(ChildElement(titleInfo, u"genre").Text(), "sf");
  QCOMPARE(ChildElement(titleInfo, u"sequence").Attribute("name"), std::optional<QString>("S"));

  // The language goes behind the last of coverpage, date, keywords, annotation present.
  TLoadedBook noCover(
      Fb2("<description><title-info><lang>ru</lang><keywords>k</keywords>"
          "<book-title>T</book-title></title-info></description>"));
  noCover.data.SaveXML();
  QCOMPARE(noCover.Names("description/title-info"), "book-title,keywords,lang");
}

void TestFB2FileData::saveRemovesEmptiedPublishInfo() {
  TLoadedBook book(LoadFixture(kFullFixture));
  // Emptying every publishing value and removing the publishing series leaves nothing to write, so
  // the whole publish-info element goes.
  for (TFB2TagData* tag :
       {&book.data.BookName, &book.data.Publisher, &book.data.City, &book.data.Year, &book.data.ISBN})
    tag->SetNewValue("");
  book.data.PublishSeries.clear();
  book.data.SaveXML();
  QVERIFY(!ElementAt(*book.doc, "description/publish-info"));

  // With only the city emptied and the series removed, the remaining publishing elements stay in
  // their order.
  TLoadedBook partly(LoadFixture(kFullFixture));
  partly.data.City.SetNewValue("");
  partly.data.PublishSeries.clear();
  partly.data.SaveXML();
  QCOMPARE(partly.Names("description/publish-info"), "book-name,publisher,year,isbn");
}

void TestFB2FileData::saveOrdersDescription() {
  // document-info and custom-info come before title-info here; saving puts title-info first and
  // keeps the content of document-info.
  TLoadedBook book(
      Fb2("<description><document-info><id>1</id></document-info>"
          "<custom-info info-type=\"a\">x</custom-info><title-info><lang>ru</lang></title-info>"
          "</description>"));
  book.data.SaveXML();
  QCOMPARE(book.Names("description"), "title-info,document-info,custom-info");
  QCOMPARE(ElementAt(*book.doc, "description/document-info/id").Text(), "1");
}

void TestFB2FileData::saveShelvixInfo_data() {
  // Each row gives the new value, the expected children of description, and how many shelvix-info
  // custom-info elements must remain.
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("expectedNames");
  QTest::addColumn<int>("shelvixInfos");
  QTest::newRow("changed value: one element at the end") << "новое"
                                                         << "title-info,document-info,custom-info,custom-info" << 1;
  QTest::newRow("emptied: none") << ""
                                 << "title-info,document-info,custom-info" << 0;
}

void TestFB2FileData::saveShelvixInfo() {
  QFETCH(QString, value);
  QFETCH(QString, expectedNames);
  QFETCH(int, shelvixInfos);
  // Two shelvix-info elements surround another custom-info; loading takes the text of the later
  // one, 2.
  TLoadedBook book(
      Fb2("<description><title-info/><custom-info info-type=\"shelvix-info\">1</custom-info>"
          "<custom-info info-type=\"other\">o</custom-info>"
          "<custom-info info-type=\"shelvix-info\">2</custom-info></description>"));
  QCOMPARE(book.data.ShelvixInfo.NewValue(), "2");
  book.data.ShelvixInfo.SetNewValue(value);
  // Saving drops both old elements. For a non-empty value it writes one new element after the
  // other custom-info; an empty value leaves none.
  book.data.SaveXML();
  QCOMPARE(book.Names("description"), expectedNames);
  int found = 0;
  for (TXmlNode child = ElementAt(*book.doc, "description").FirstChild(); child; child = child.NextSibling()) {
    if (child.Attribute("info-type") == std::optional<QString>("shelvix-info")) {
      ++found;
      QCOMPARE(child.Text(), value);
    }
  }
  QCOMPARE(found, shelvixInfos);
  // Saving also clears this value's modified flag.
  QVERIFY(!book.data.ShelvixInfo.Modified());
}

void TestFB2FileData::saveRemovesBlankTitleDateValue() {
  // A value attribute holding only a blank is removed on save, while the date text stays.
  TLoadedBook book(Fb2("<description><title-info><date value=\" \">2000</date></title-info></description>"));
  book.data.SaveXML();
  const TXmlNode date = ElementAt(*book.doc, "description/title-info/date");
  QVERIFY(!date.HasAttribute("value"));
  QCOMPARE(date.Text(), "2000");
}

void TestFB2FileData::saveDocumentInfoChanges() {
  // document-info has no date or version here. Saving inserts date after program-used and version
  // after id, and leaves the other elements in place.
  TLoadedBook book(
      Fb2("<description><title-info/><document-info><author><nickname>A</nickname></author>"
          "<program-used>P</program-used><id>1</id><history><p>h</p></history>"
          "</document-info></description>"));
  book.data.DocumentDate.SetNewValue("2024");
  book.data.DocumentDate.DateValue.SetNewValue("2024-01-02");
  book.data.DocVersion.SetNewValue("2.0");
  book.data.SaveXML();
  QCOMPARE(book.Names("description/document-info"), "author,program-used,date,id,version,history");
  QCOMPARE(ElementAt(*book.doc, "description/document-info/date").Attribute("value"),
           std::optional<QString>("2024-01-02"));
  QCOMPARE(ElementAt(*book.doc, "description/document-info/version").Text(), "2.0");

  // Without program-used the date follows the last document author.
  TLoadedBook noProgram(
      Fb2("<description><title-info/><document-info><author><nickname>A</nickname></author>"
          "<id>1</id></document-info></description>"));
  noProgram.data.DocumentDate.SetNewValue("2024");
  noProgram.data.SaveXML();
  QCOMPARE(noProgram.Names("description/document-info"), "author,date,id");
}

void TestFB2FileData::addedPersonsAreWritten() {
  TLoadedBook book(LoadFixture(kFullFixture));
  // Only parts given a non-empty value are flagged modified, as the last and middle names show.
  TFB2AuthorName* author = book.data.AddBookAuthor("Софья", "Толстая", "", "", "", "", "");
  QVERIFY(author->LName.Modified());
  QVERIFY(!author->MName.Modified());
  TFB2AuthorName* translator = book.data.AddTranslater("", "", "", "Толмач", "", "", "");
  // This document author has only the second argument and an e-mail, with no nickname, so both
  // name elements are written along with the e-mail.
  book.data.AddDocAuthor("", "Новый", "", "", "", "e@x", "");
  QVERIFY(book.data.Modified());
  book.data.SaveXML();
  // Added book authors and translators are placed after the existing ones of their kind, within
  // the FictionBook order.
  QCOMPARE(book.Names("description/title-info"),
           "genre,genre,author,author,book-title,annotation,keywords,date,coverpage,lang,src-lang,"
           "translator,translator,sequence");
  QCOMPARE(ChildNames(author->Node()), "first-name,last-name");
  QCOMPARE(ChildNames(translator->Node()), "nickname");
  QCOMPARE(book.Names("description/document-info"), "author,author,program-used,date,id,version,history");
  // The added document author is the second child of document-info, right after the existing one.
  QCOMPARE(ChildNames(ElementAt(*book.doc, "description/document-info").FirstChild().NextSibling()),
           "first-name,last-name,email");
}

void TestFB2FileData::deleteAuthor() {
  TLoadedBook book(LoadFixture(kFullFixture));
  // Deleting removes the person's element from the document at once, without SaveXML, and sets
  // AuthorModified.
  book.data.DeleteAuthor(book.data.BookAuthors, 0);
  QVERIFY(book.data.BookAuthors.empty());
  QVERIFY(book.data.AuthorModified);
  QVERIFY(book.data.Modified());
  QVERIFY(!ChildElement(ElementAt(*book.doc, "description/title-info"), u"author"));
  book.data.DeleteAuthor(book.data.BookAuthors, 0);  // out of range: nothing happens
  QVERIFY(book.data.BookAuthors.empty());
}

void TestFB2FileData::modified_data() {
  // The rows show which changes count for Modified. Title, document, genre code, series and person
  // changes count, and so do the flags; publishing values, the publishing series, program-used and
  // the genre match do not.
  QTest::addColumn<TChange>("change");
  QTest::addColumn<bool>("modified");
  QTest::newRow("nothing") << TChange([](TFB2FileData&) {}) << false;
  QTest::newRow("title") << TChange([](TFB2FileData& d) { d.BookTitle.SetNewValue("x"); }) << true;
  QTest::newRow("version") << TChange([](TFB2FileData& d) { d.DocVersion.SetNewValue("2"); }) << true;
  QTest::newRow("date value") << TChange([](TFB2FileData& d) { d.DocumentDate.DateValue.SetNewValue("2000-01-01"); })
                              << true;
  QTest::newRow("language") << TChange([](TFB2FileData& d) { d.Language.SetNewValue("en"); }) << true;
  QTest::newRow("isbn") << TChange([](TFB2FileData& d) { d.ISBN.SetNewValue("1"); }) << true;
  QTest::newRow("own information") << TChange([](TFB2FileData& d) { d.ShelvixInfo.SetNewValue("i"); }) << true;
  // Unlike a person's own flag, the description's flag does count.
  QTest::newRow("flag") << TChange([](TFB2FileData& d) { d.SetModified(true); }) << true;
  QTest::newRow("series flag") << TChange([](TFB2FileData& d) { d.SeriesModified = true; }) << true;
  QTest::newRow("genre flag") << TChange([](TFB2FileData& d) { d.GenreModified = true; }) << true;
  QTest::newRow("doc author flag") << TChange([](TFB2FileData& d) { d.DocAuthorModified = true; }) << true;
  QTest::newRow("author part") << TChange([](TFB2FileData& d) { d.BookAuthors[0]->Id.SetNewValue("1"); }) << true;
  QTest::newRow("doc author part") << TChange([](TFB2FileData& d) { d.DocAuthors[0]->Email.SetNewValue("e"); }) << true;
  QTest::newRow("translator part") << TChange([](TFB2FileData& d) { d.Translaters[0]->FName.SetNewValue("f"); })
                                   << true;
  QTest::newRow("genre code") << TChange([](TFB2FileData& d) { d.Genre[0]->SetNewValue("sf"); }) << true;
  QTest::newRow("genre match does not count")
      << TChange([](TFB2FileData& d) { d.Genre[0]->GenreMatch.SetNewValue("1"); }) << false;
  QTest::newRow("sub-series") << TChange([](TFB2FileData& d) {
    d.BookSeries[0]->SubSeries[0]->SeriesNum.SetNewValue("3");
  }) << true;
  QTest::newRow("publisher does not count") << TChange([](TFB2FileData& d) { d.Publisher.SetNewValue("p"); }) << false;
  QTest::newRow("publishing series does not count")
      << TChange([](TFB2FileData& d) { d.PublishSeries[0]->SeriesName.SetNewValue("p"); }) << false;
  QTest::newRow("program used does not count")
      << TChange([](TFB2FileData& d) { d.ProgramUsed.SetNewValue("p"); }) << false;
}

void TestFB2FileData::modified() {
  QFETCH(TChange, change);
  QFETCH(bool, modified);
  // Each row starts from a fresh, unmodified load of the fixture.
  TLoadedBook book(LoadFixture(kFullFixture));
  change(book.data);
  QCOMPARE(book.data.Modified(), modified);
}

void TestFB2FileData::saveClearsModified() {
  TLoadedBook book(LoadFixture(kFullFixture));
  book.data.BookTitle.SetNewValue("Анна Каренина");
  book.data.Genre[1]->SetNewValue("prose_rus_classic");
  book.data.BookSeries[0]->SeriesNum.SetNewValue("3");
  // One save clears both the value changes and the explicit flag.
  book.data.SetModified(true);
  book.data.SaveXML();
  QVERIFY(!book.data.Modified());
  // Parsing the saved document text again shows that the changes reached the XML, not only the
  // model.
  const TLoadedBook reloaded(book.doc->Xml());
  QCOMPARE(reloaded.data.BookTitle.NewValue(), "Анна Каренина");
  QCOMPARE(reloaded.data.Genre[1]->NewValue(), "prose_rus_classic");
  QCOMPARE(reloaded.data.BookSeries[0]->SeriesNum.NewValue(), "3");
}

void TestFB2FileData::getAuthorFromMulti_data() {
  // Lists are split at semicolons, entries are trimmed and n counts from 1. A list too short for n
  // gives an empty part: the second entry of Иван is empty while the second last name is Петров.
  QTest::addColumn<int>("n");
  QTest::addColumn<QString>("firstNames");
  QTest::addColumn<QString>("lastNames");
  QTest::addColumn<QString>("firstName");
  QTest::addColumn<QString>("lastName");
  QTest::addColumn<bool>("found");
  QTest::newRow("second of two") << 2 << "Иван ;  Пётр "
                                 << "Иванов; Петров"
                                 << "Пётр"
                                 << "Петров" << true;
  QTest::newRow("second of one") << 2 << "Иван"
                                 << "Иванов; Петров"
                                 << ""
                                 << "Петров" << true;
  QTest::newRow("first") << 1 << " Иван ;Пётр"
                         << ""
                         << "Иван"
                         << "" << true;
  // The result is false when no list has a non-empty nth entry, including entries that exist but
  // are blank, and when n is 0.
  QTest::newRow("beyond every list") << 3 << "a;b"
                                     << "c"
                                     << ""
                                     << "" << false;
  QTest::newRow("empty entry") << 2 << "a;;b"
                               << "c; ;d"
                               << ""
                               << "" << false;
  QTest::newRow("zero") << 0 << "a"
                        << "b"
                        << ""
                        << "" << false;
}

void TestFB2FileData::getAuthorFromMulti() {
  QFETCH(int, n);
  QFETCH(QString, firstNames);
  QFETCH(QString, lastNames);
  QFETCH(QString, firstName);
  QFETCH(QString, lastName);
  QFETCH(bool, found);
  TAuthorName an;
  // The stale id is cleared on every call, found or not, because the ids list passed here is
  // empty.
  an.Id = "stale";
  QCOMPARE(TFB2FileData::GetAuthorFromMulti(n, firstNames, "", lastNames, "", "", "", "", an), found);
  QCOMPARE(an.FName, firstName);
  QCOMPARE(an.LName, lastName);
  QCOMPARE(an.Id, "");

  // The ids list alone is enough to succeed: its second entry, 42, becomes the id.
  QVERIFY(TFB2FileData::GetAuthorFromMulti(2, "", "", "", "", "", "", "1;42", an));
  QCOMPARE(an.Id, "42");
}

void TestFB2FileData::getFB2Year_data() {
  // The publishing year wins over the title date. An empty year falls back to the date's text, and
  // the date's value attribute is not used, as 1869 rather than its full value shows.
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("year");
  QTest::newRow("publishing year")
      << "<title-info><date>1869</date></title-info><publish-info><year>1983</year></publish-info>"
      << "1983";
  QTest::newRow("empty publishing year")
      << "<title-info><date>1869</date></title-info><publish-info><year/></publish-info>"
      << "1869";
  QTest::newRow("no publishing information") << "<title-info><date value=\"1869-01-01\">1869</date></title-info>"
                                             << "1869";
  QTest::newRow("neither") << "<title-info/>"
                           << "";
}

void TestFB2FileData::getFB2Year() {
  QFETCH(QString, description);
  QFETCH(QString, year);
  const TLoadedBook book(Fb2("<description>" + description + "</description>"));
  QCOMPARE(book.data.GetFB2Year(), year);
}

void TestFB2FileData::fileSize() {
  const TLoadedBook book(LoadFixture(kFullFixture));
  // A book loaded from a file reports that file's size on disk; a document built from text reports
  // -1.
  QCOMPARE(book.data.FileSize(), QFileInfo(SourceDir() + kFullFixture).size());
  const TLoadedBook fromText(Fb2("<description/>"));
  QCOMPARE(fromText.data.FileSize(), qint64(-1));
}

void TestFB2FileData::clearData() {
  TLoadedBook book(LoadFixture(kFullFixture));
  // A flag and the picture links are set first, so ClearData is seen to reset them as well.
  book.data.AuthorModified = true;
  book.data.PicLinksLoad();
  book.data.ClearData();
  const TFB2FileData& d = book.data;
  QVERIFY(d.BookAuthors.empty() && d.DocAuthors.empty() && d.Translaters.empty() && d.Genre.empty());
  QVERIFY(d.BookSeries.empty() && d.PublishSeries.empty() && d.Pictures.empty());
  QCOMPARE(d.PicLinksList.Count(), 0);
  QVERIFY(!d.CoverPage.Node());
  QCOMPARE(d.BookTitle.NewValue(), "");
  QVERIFY(!d.BookTitle.Node());
  QCOMPARE(d.DocumentDate.DateValue.NewValue(), "");
  QVERIFY(!d.Modified() && !d.PicLinksLoaded());
  // ClearData also forgets the XLink prefix and the document pointer.
  QCOMPARE(d.XmlnsName(), "");
  QVERIFY(!d.XML());
}

void TestFB2FileData::saveWithoutDocument() {
  TFB2FileData data;
  // SaveXML returns false when there is no document, both before any load and after loading a null
  // document.
  QVERIFY(!data.SaveXML());
  data.LoadData(nullptr);
  QVERIFY(!data.SaveXML());
}

QTEST_GUILESS_MAIN(TestFB2FileData)
#include "tst_fb2filedata.moc"
