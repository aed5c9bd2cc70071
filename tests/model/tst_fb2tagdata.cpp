// Tag values: loading from elements and attributes, writing back, warnings, and the
// editor's warning entries.

#include "model/DataWarning.h"
#include "model/FB2TagData.h"

#include "ModelTestDocs.h"

#include <QTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// <a> elements of different shapes inside one root.
const QString kElements = QStringLiteral(
    "<r><text>Война и мир</text><nested>x<b>y</b></nested><empty/><blank>  </blank>"
    "<attr name=\"Серия\" blank=\"  \" empty=\"\"/><cdata><![CDATA[a<b]]></cdata></r>");

// Blank texts are kept, so that blank values can be told from empty ones.
std::unique_ptr<TXmlDocument> LoadElements() { return LoadBookXml(kElements, true); }

}  // namespace

// Slots with a _data partner run once per row that the partner adds.
class TestFB2TagData : public QObject {
  Q_OBJECT

 private slots:
  void createFromElement_data();
  void createFromElement();
  void loadAttribute_data();
  void loadAttribute();
  void loadNullNodeKeepsValues();
  void loadElementWithChildrenKeepsValues();
  void clear();
  void setNewValueAlwaysMarksModified();
  void writeAttribute_data();
  void writeAttribute();
  void writeElement_data();
  void writeElement();
  void writeWithoutNode();
  void writeToKeepsUnreadContent();
  void warningStr_data();
  void warningStr();
  void dataWarning();
};

// An element with child elements gives an empty value, blank text is kept as it is, and a CDATA
// section gives its raw text "a<b".
void TestFB2TagData::createFromElement_data() {
  QTest::addColumn<QString>("element");
  QTest::addColumn<QString>("value");
  QTest::newRow("text element") << "text"
                                << "Война и мир";
  QTest::newRow("element with child elements") << "nested"
                                               << "";
  QTest::newRow("empty element") << "empty"
                                 << "";
  QTest::newRow("blank text is kept") << "blank"
                                      << "  ";
  QTest::newRow("CDATA section") << "cdata"
                                 << "a<b";
}

// The constructor and Load() must give the same result: both values equal, not modified, check
// code 0, an element value and not an attribute, and the same node.
void TestFB2TagData::createFromElement() {
  QFETCH(QString, element);
  QFETCH(QString, value);
  const auto doc = LoadElements();
  const TXmlNode node = ElementAt(*doc, element);
  QVERIFY(node);
  const TFB2TagData created(node);
  TFB2TagData loaded;
  loaded.Load(node);
  for (const TFB2TagData* tag : {&created, static_cast<const TFB2TagData*>(&loaded)}) {
    QCOMPARE(tag->NewValue(), value);
    QCOMPARE(tag->OldValue(), value);
    QVERIFY(!tag->Modified());
    QCOMPARE(tag->CheckErrorCode(), 0);
    QVERIFY(!tag->IsAttribute());
    QCOMPARE(tag->Node(), node);
  }
}

// An absent attribute clears both values to empty rather than keeping what the tag held before.
void TestFB2TagData::loadAttribute_data() {
  QTest::addColumn<QString>("attribute");
  QTest::addColumn<QString>("value");
  QTest::newRow("present") << "name"
                           << "Серия";
  QTest::newRow("blank") << "blank"
                         << "  ";
  QTest::newRow("empty") << "empty"
                         << "";
  QTest::newRow("absent clears the values") << "number"
                                            << "";
}

// The values and a nonzero check code are set first, so the test shows that Load replaces them and
// resets the code to 0.
void TestFB2TagData::loadAttribute() {
  QFETCH(QString, attribute);
  QFETCH(QString, value);
  const auto doc = LoadElements();
  TFB2TagData tag;
  tag.SetNewValue("earlier");
  tag.SetOldValue("earlier");
  tag.SetCheckErrorCode(20112);
  tag.Load(ElementAt(*doc, "attr"), attribute);
  QCOMPARE(tag.NewValue(), value);
  QCOMPARE(tag.OldValue(), value);
  QVERIFY(tag.IsAttribute());
  QCOMPARE(tag.AttrName(), attribute);
  QVERIFY(!tag.Modified());
  QCOMPARE(tag.CheckErrorCode(), 0);
}

// Load with a null node changes neither value but still leaves the tag unmodified.
void TestFB2TagData::loadNullNodeKeepsValues() {
  TFB2TagData tag;
  tag.SetNewValue("new");
  tag.SetOldValue("old");
  tag.Load(TXmlNode());
  QCOMPARE(tag.NewValue(), "new");
  QCOMPARE(tag.OldValue(), "old");
  QVERIFY(!tag.Modified());
}

// An element with child elements leaves the new value as it was, but the tag still records that
// element as its node.
void TestFB2TagData::loadElementWithChildrenKeepsValues() {
  const auto doc = LoadElements();
  TFB2TagData tag;
  tag.SetNewValue("new");
  tag.Load(ElementAt(*doc, "nested"));
  QCOMPARE(tag.NewValue(), "new");
  QCOMPARE(tag.Node(), ElementAt(*doc, "nested"));
}

// Clear() resets both values, the check code, the modified flag, the node and the warnings.
void TestFB2TagData::clear() {
  const auto doc = LoadElements();
  TFB2TagData tag(ElementAt(*doc, "text"));
  tag.SetNewValue("changed");
  tag.SetCheckErrorCode(20110);
  tag.AddWarning("line", wltUnusedBinary);
  tag.Clear();
  QCOMPARE(tag.NewValue(), "");
  QCOMPARE(tag.OldValue(), "");
  QCOMPARE(tag.CheckErrorCode(), 0);
  QVERIFY(!tag.Modified());
  QVERIFY(!tag.Node());
  QVERIFY(tag.Warnings.isEmpty());
}

// SetNewValue marks the tag modified even when the value is unchanged, and it leaves the old value
// alone. That is why other tests call it only when the value differs. SetModified(false) clears
// the flag again.
void TestFB2TagData::setNewValueAlwaysMarksModified() {
  const auto doc = LoadElements();
  TFB2TagData tag(ElementAt(*doc, "text"));
  tag.SetNewValue(tag.NewValue());
  QVERIFY(tag.Modified());
  QCOMPARE(tag.OldValue(), "Война и мир");
  tag.SetOldValue("other");
  tag.SetCheckErrorCode(20102);
  tag.SetModified(false);
  QVERIFY(!tag.Modified());
}

// A blank or empty value removes an existing attribute and never creates a missing one. A
// non-blank value is written untrimmed (" 5 "), so trimming only decides whether the attribute
// exists.
void TestFB2TagData::writeAttribute_data() {
  QTest::addColumn<QString>("attribute");
  QTest::addColumn<QString>("value");
  QTest::addColumn<bool>("present");
  QTest::addColumn<QString>("written");
  QTest::newRow("set existing") << "name"
                                << "Другая" << true << "Другая";
  QTest::newRow("blank removes existing") << "name"
                                          << "   " << false << "";
  QTest::newRow("empty removes existing") << "name"
                                          << "" << false << "";
  QTest::newRow("blank never creates") << "number"
                                       << "  " << false << "";
  QTest::newRow("value creates") << "number"
                                 << "5" << true << "5";
  QTest::newRow("untrimmed value is written as is") << "number"
                                                    << " 5 " << true << " 5 ";
}

// SetValueToXML() succeeds and clears Modified in every row, including the rows that remove the
// attribute.
void TestFB2TagData::writeAttribute() {
  QFETCH(QString, attribute);
  QFETCH(QString, value);
  QFETCH(bool, present);
  QFETCH(QString, written);
  const auto doc = LoadElements();
  const TXmlNode node = ElementAt(*doc, "attr");
  TFB2TagData tag;
  tag.Load(node, attribute);
  tag.SetNewValue(value);
  QVERIFY(tag.SetValueToXML());
  QVERIFY(!tag.Modified());
  QCOMPARE(node.HasAttribute(attribute), present);
  QCOMPARE(node.Attribute(attribute).value_or(QString()), written);
}

// Unlike attributes, blank and empty element values are still written as text.
void TestFB2TagData::writeElement_data() {
  QTest::addColumn<QString>("value");
  QTest::newRow("text") << "Анна Каренина";
  QTest::newRow("blank is still written") << "   ";
  QTest::newRow("empty") << "";
  QTest::newRow("markup characters") << "a < b & c";
}

// The document is reloaded from its own XML, so the markup characters must have been escaped on
// writing for the same text to come back.
void TestFB2TagData::writeElement() {
  QFETCH(QString, value);
  const auto doc = LoadElements();
  const TXmlNode node = ElementAt(*doc, "text");
  TFB2TagData tag(node);
  tag.SetNewValue(value);
  QVERIFY(tag.SetValueToXML());
  QVERIFY(!tag.Modified());
  QCOMPARE(node.Text(), value);
  const auto reloaded = LoadBookXml(doc->Xml(), true);
  QCOMPARE(ElementAt(*reloaded, "text").Text(), value);
}

// Without a node, nothing can be written: both calls return false and the tag stays modified.
void TestFB2TagData::writeWithoutNode() {
  TFB2TagData tag;
  tag.SetNewValue("value");
  QVERIFY(!tag.SetValueToXML());
  QVERIFY(tag.Modified());
  QVERIFY(!tag.SetOptionalAttributeToXML());
}

// WriteTo on the tag's own element with an unchanged value leaves the child markup alone. After
// SetNewValue, the element's content is replaced by the text and Modified is cleared. WriteTo on
// another element writes there and makes it the tag's node.
void TestFB2TagData::writeToKeepsUnreadContent() {
  const auto doc = LoadElements();
  const TXmlNode nested = ElementAt(*doc, "nested");
  const QString before = nested.Xml();
  TFB2TagData tag(nested);
  tag.WriteTo(nested);
  QCOMPARE(nested.Xml(), before);

  tag.SetNewValue("plain");
  tag.WriteTo(nested);
  QCOMPARE(nested.Text(), "plain");
  QVERIFY(!tag.Modified());

  const TXmlNode empty = ElementAt(*doc, "empty");
  tag.WriteTo(empty);  // another element: the value is written there
  QCOMPARE(empty.Text(), "plain");
  QCOMPARE(tag.Node(), empty);
}

// Warnings are joined with CRLF and no line break follows the last one. An empty warning still
// takes its place, so {"", "x"} gives "\r\nx".
void TestFB2TagData::warningStr_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("expected");
  QTest::newRow("none") << QStringList() << "";
  QTest::newRow("one") << QStringList{"first"} << "first";
  QTest::newRow("three") << QStringList{"first", "second", "third"} << "first\r\nsecond\r\nthird";
  QTest::newRow("empty lines count") << QStringList{"", "x"} << "\r\nx";
}

void TestFB2TagData::warningStr() {
  QFETCH(QStringList, lines);
  QFETCH(QString, expected);
  TFB2TagData tag;
  for (const QString& line : lines) tag.AddWarning(line, wltImageWithoutBinary);
  QCOMPARE(tag.GetWarningStr(), expected);
}

// A new warning starts in the dwsOpen state, and dwcLangAuthor has the code 2. IsSameAs is true
// only when the code, the control and both tags all match, and a tag given as null counts as a
// value of its own.
void TestFB2TagData::dataWarning() {
  TFB2TagData a;
  TFB2TagData b;
  const TDataWarning warning("Язык и автор", dwcLangAuthor, wctLang, &a, nullptr);
  QCOMPARE(warning.State, int(dwsOpen));
  QCOMPARE(warning.Warning, "Язык и автор");
  QCOMPARE(warning.WarinigCode, 2);
  QCOMPARE(warning.Ctrl, wctLang);
  QCOMPARE(warning.TagA, &a);
  QVERIFY(!warning.TagB);
  QVERIFY(warning.IsSameAs(dwcLangAuthor, wctLang, &a, nullptr));
  QVERIFY(!warning.IsSameAs(dwcLangTitle, wctLang, &a, nullptr));
  QVERIFY(!warning.IsSameAs(dwcLangAuthor, wctNone, &a, nullptr));
  QVERIFY(!warning.IsSameAs(dwcLangAuthor, wctLang, &b, nullptr));
  QVERIFY(!warning.IsSameAs(dwcLangAuthor, wctLang, &a, &b));
}

QTEST_GUILESS_MAIN(TestFB2TagData)
#include "tst_fb2tagdata.moc"
