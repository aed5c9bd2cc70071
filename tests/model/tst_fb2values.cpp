// Series, genres and dates: their attributes, nested series, writing back.

#include "model/FB2Date.h"
#include "model/FB2Genre.h"
#include "model/FB2Series.h"

#include "ModelTestDocs.h"

#include <QTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Removes the default namespace declaration from serialized XML, so the expected strings can be
// written without it.
QString WithoutNamespace(QString xml) {
  return xml.remove(QStringLiteral(" xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\""));
}

}  // namespace

class TestFB2Values : public QObject {
  Q_OBJECT

 private slots:
  void seriesLoad();
  void seriesSave_data();
  void seriesSave();
  void nestedSeriesKeepTheirNesting();
  void addedSubSeriesIsWritten();
  void seriesModified();
  void genreSave_data();
  void genreSave();
  void date();
};

// The constructor reads the name and number attributes of the sequence element. SubSeries stays
// empty and the series is unmodified after loading.
void TestFB2Values::seriesLoad() {
  const auto doc = LoadBookXml(Fb2("<s><sequence name=\"Война\" number=\"2\"/></s>"));
  const TFB2Series series(ElementAt(*doc, "s/sequence"));
  QCOMPARE(series.SeriesName.NewValue(), "Война");
  QCOMPARE(series.SeriesNum.OldValue(), "2");
  QCOMPARE(series.AttrName(), "sequence");
  QCOMPARE(series.SeriesName.AttrName(), "name");
  QCOMPARE(series.SeriesNum.AttrName(), "number");
  QVERIFY(series.SubSeries.empty());
  QCOMPARE(series.Noptions, 0);
  QVERIFY(!series.Modified());
}

// A blank number removes the number attribute, or creates none when it was missing. Attributes the
// series does not own, such as xml:lang, stay untouched.
void TestFB2Values::seriesSave_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("number");
  QTest::addColumn<QString>("expected");
  QTest::newRow("blank number loses the attribute") << "<sequence name=\"S\" number=\"3\"/>"
                                                    << "S"
                                                    << " "
                                                    << "<sequence name=\"S\"/>";
  QTest::newRow("blank number creates nothing") << "<sequence name=\"S\"/>"
                                                << "S"
                                                << "  "
                                                << "<sequence name=\"S\"/>";
  QTest::newRow("number added") << "<sequence name=\"S\"/>"
                                << "S"
                                << "4"
                                << "<sequence name=\"S\" number=\"4\"/>";
  QTest::newRow("name changed") << "<sequence name=\"S\" number=\"1\"/>"
                                << "T"
                                << "1"
                                << "<sequence name=\"T\" number=\"1\"/>";
  QTest::newRow("other attributes stay") << "<sequence name=\"S\" xml:lang=\"ru\"/>"
                                         << "S"
                                         << ""
                                         << "<sequence name=\"S\" xml:lang=\"ru\"/>";
}

// The values are set only when they differ, because SetNewValue always marks the series modified.
// Rows with unchanged values therefore save without any modification.
void TestFB2Values::seriesSave() {
  QFETCH(QString, input);
  QFETCH(QString, name);
  QFETCH(QString, number);
  QFETCH(QString, expected);
  const auto doc = LoadBookXml(Fb2("<s>" + input + "</s>"));
  const TXmlNode element = ElementAt(*doc, "s/sequence");
  TFB2Series series(element);
  if (series.SeriesName.NewValue() != name) series.SeriesName.SetNewValue(name);
  if (series.SeriesNum.NewValue() != number) series.SeriesNum.SetNewValue(number);
  series.SaveToXML();
  QVERIFY(!series.Modified());
  QCOMPARE(WithoutNamespace(element.Xml()), expected);
}

// LoadSubSeries walks the tree: A holds B and D, and B holds C. A change three levels down makes
// the top series modified. SaveSeriesTo writes the whole tree back and clears the flag, and only
// that number attribute changes in the XML.
void TestFB2Values::nestedSeriesKeepTheirNesting() {
  const QString nested =
      "<sequence name=\"A\" number=\"1\"><sequence name=\"B\">"
      "<sequence name=\"C\" number=\"3\"/></sequence><sequence name=\"D\"/></sequence>";
  const auto doc = LoadBookXml(Fb2("<s>" + nested + "</s>"));
  const TXmlNode element = ElementAt(*doc, "s/sequence");
  TFB2Series series(element);
  series.LoadSubSeries();
  QCOMPARE(series.SubSeries.size(), size_t(2));
  QCOMPARE(series.SubSeries[0]->SeriesName.NewValue(), "B");
  QCOMPARE(series.SubSeries[0]->SubSeries.size(), size_t(1));
  QCOMPARE(series.SubSeries[0]->SubSeries[0]->SeriesNum.NewValue(), "3");
  QCOMPARE(series.SubSeries[1]->SeriesName.NewValue(), "D");

  series.SubSeries[0]->SubSeries[0]->SeriesNum.SetNewValue("4");
  QVERIFY(series.Modified());
  SaveSeriesTo(series, element);
  QVERIFY(!series.Modified());
  QCOMPARE(WithoutNamespace(element.Xml()), QString(nested).replace("number=\"3\"", "number=\"4\""));
}

// After SubSeries is cleared, only the added series with a null node remains. Saving drops the old
// child element and creates one for the new series under A, and that new element becomes the
// series' node.
void TestFB2Values::addedSubSeriesIsWritten() {
  const auto doc = LoadBookXml(Fb2("<s><sequence name=\"A\"><sequence name=\"Old\"/></sequence></s>"));
  const TXmlNode element = ElementAt(*doc, "s/sequence");
  TFB2Series series(element);
  series.LoadSubSeries();
  series.SubSeries.clear();
  TFB2Series* sub = series.AddSubSeries(TXmlNode());
  sub->SeriesName.SetNewValue("New");
  sub->SeriesNum.SetNewValue("7");
  SaveSeriesTo(series, element);
  QCOMPARE(WithoutNamespace(element.Xml()), "<sequence name=\"A\"><sequence name=\"New\" number=\"7\"/></sequence>");
  QCOMPARE(sub->Node().ParentNode(), element);
}

// A series counts as modified when any of its sub-series is modified, even after
// SetModified(false) on the series itself.
void TestFB2Values::seriesModified() {
  TFB2Series series;
  QVERIFY(!series.Modified());
  series.SetModified(true);
  QVERIFY(series.Modified());
  series.SetModified(false);
  series.AddSubSeries(TXmlNode())->SeriesName.SetNewValue("x");
  QVERIFY(series.Modified());
}

// An empty match removes the match attribute, a non-empty one is kept or added, and the genre code
// is written as the element's text.
void TestFB2Values::genreSave_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("code");
  QTest::addColumn<QString>("match");
  QTest::addColumn<QString>("expected");
  QTest::newRow("empty match loses the attribute") << "<genre match=\"80\">sf</genre>"
                                                   << "sf"
                                                   << ""
                                                   << "<genre>sf</genre>";
  QTest::newRow("match kept") << "<genre match=\"80\">sf</genre>"
                              << "sf"
                              << "80"
                              << "<genre match=\"80\">sf</genre>";
  QTest::newRow("match added") << "<genre>sf</genre>"
                               << "sf"
                               << "50"
                               << "<genre match=\"50\">sf</genre>";
  QTest::newRow("no match, none written") << "<genre>sf</genre>"
                                          << "sf_space"
                                          << ""
                                          << "<genre>sf_space</genre>";
}

// As with series, a value is set only when it differs, so an unchanged genre saves unmodified.
void TestFB2Values::genreSave() {
  QFETCH(QString, input);
  QFETCH(QString, code);
  QFETCH(QString, match);
  QFETCH(QString, expected);
  const auto doc = LoadBookXml(Fb2("<g>" + input + "</g>"));
  const TXmlNode element = ElementAt(*doc, "g/genre");
  TFB2Genre genre(element);
  QCOMPARE(genre.GenreMatch.AttrName(), "match");
  if (genre.NewValue() != code) genre.SetNewValue(code);
  if (genre.GenreMatch.NewValue() != match) genre.GenreMatch.SetNewValue(match);
  genre.SaveToXML();
  QVERIFY(!genre.Modified());
  QCOMPARE(WithoutNamespace(element.Xml()), expected);
}

// The text is the date as written and the value attribute holds the date value. An emptied value
// removes that attribute. Clear() drops both nodes but keeps the attribute name. Loading the empty
// second date and then saving creates both its text and its attribute.
void TestFB2Values::date() {
  const auto doc = LoadBookXml(Fb2("<d><date value=\"2005-03-01\">1 марта 2005</date><date/></d>"));
  const TXmlNode first = ElementAt(*doc, "d/date");
  TFB2Date date(first);
  QCOMPARE(date.NewValue(), "1 марта 2005");
  QCOMPARE(date.DateValue.NewValue(), "2005-03-01");
  QVERIFY(!date.Modified());

  date.DateValue.SetNewValue("");
  QVERIFY(date.Modified());
  date.SaveToXML();
  QCOMPARE(WithoutNamespace(first.Xml()), "<date>1 марта 2005</date>");

  date.Clear();
  QCOMPARE(date.NewValue(), "");
  QCOMPARE(date.DateValue.NewValue(), "");
  QCOMPARE(date.DateValue.AttrName(), "value");
  QVERIFY(!date.Node() && !date.DateValue.Node());

  const TXmlNode second = first.NextSibling();
  date.Load(second);
  date.SetNewValue("2010");
  date.DateValue.SetNewValue("2010-01-01");
  date.SaveToXML();
  QCOMPARE(WithoutNamespace(second.Xml()), "<date value=\"2010-01-01\">2010</date>");
}

QTEST_GUILESS_MAIN(TestFB2Values)
#include "tst_fb2values.moc"
