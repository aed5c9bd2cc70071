// Binary data checked beside the schema validator: the verdict on a book must be the
// validator's own, whatever the base64 text holds, and the book must come out of the
// check unchanged.

#include "TestFiles.h"
#include "TestPaths.h"
#include "xml/SchemaBase64.h"
#include "xml/XmlDocument.h"
#include "xml/XmlSchema.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

const QString kFb2 = QString::fromLatin1(kFb2NamespaceUri);

// A valid book with binaries: each item is the inside of one <binary> element.
QByteArray BookWithBinaries(const QList<QByteArray>& binaries) {
  // PlainBook with the document part the schema asks for.
  QByteArray book = PlainBook().replace(
      "</title-info>",
      "</title-info><document-info><author><nickname>x</nickname></author><date>2026</date><id>1</id>"
      "<version>1.0</version></document-info>");
  QByteArray tail;
  for (qsizetype i = 0; i < binaries.size(); ++i)
    tail += "<binary id=\"p" + QByteArray::number(i) + "\" content-type=\"image/png\">" + binaries[i] + "</binary>";
  book.replace("</FictionBook>", tail + "</FictionBook>");
  return book;
}

// The verdict of the tree check (with the base64 text checked aside) against the
// validator reading the same text (every character through the validator).
void CompareVerdicts(const TXmlSchemaCache& cache, const QByteArray& xml, const char* what) {
  QTemporaryDir dir;
  const QString fn = dir.filePath("b.fb2");
  WriteFile(fn, xml);
  TXmlDocument doc;
  doc.LoadFromFile(fn);
  const QByteArray before = doc.NodeXmlUtf8(doc.DocumentElement());
  const bool reference = cache.Validate(xml).ErrorCode == 0;
  QVERIFY2(cache.AcceptsTree(doc) == reference,
           qPrintable(QStringLiteral("%1: validator says %2").arg(what).arg(reference)));
  QCOMPARE(doc.NodeXmlUtf8(doc.DocumentElement()), before);
}

}  // namespace

class TestSchemaBase64 : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void programSchemaDeclaresTheBinaries() {
    const std::vector<TBase64Child> found = FindBase64Children(ProgramDir() + "FictionBook.xsd");
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0].Root, QByteArray("FictionBook"));
    QCOMPARE(found[0].Child, QByteArray("binary"));
  }

  // Schemas where the text of "binary" is not plain base64, or may be something else.
  void otherSchemasAreLeftToTheValidator_data() {
    QTest::addColumn<QByteArray>("declarations");
    QTest::addColumn<bool>("found");
    const QByteArray binaryType =
        "<xs:complexType name=\"Binary\"><xs:simpleContent><xs:extension base=\"xs:base64Binary\">"
        "<xs:attribute name=\"id\" type=\"xs:ID\"/></xs:extension></xs:simpleContent></xs:complexType>";
    QTest::newRow("base64 with attributes") << QByteArray(
                                                   "<xs:element name=\"FictionBook\"><xs:complexType>"
                                                   "<xs:sequence><xs:element name=\"binary\" type=\"fb:Binary\""
                                                   " maxOccurs=\"unbounded\"/></xs:sequence></xs:complexType>"
                                                   "</xs:element>") +
                                                   binaryType
                                            << true;
    QTest::newRow("plain string")
        << QByteArray(
               "<xs:element name=\"FictionBook\"><xs:complexType><xs:sequence>"
               "<xs:element name=\"binary\" type=\"xs:string\"/></xs:sequence></xs:complexType></xs:element>")
        << false;
    QTest::newRow("restricted base64")
        << QByteArray(
               "<xs:element name=\"FictionBook\"><xs:complexType><xs:sequence><xs:element name=\"binary\">"
               "<xs:complexType><xs:simpleContent><xs:restriction base=\"xs:base64Binary\">"
               "<xs:length value=\"3\"/></xs:restriction></xs:simpleContent></xs:complexType></xs:element>"
               "</xs:sequence></xs:complexType></xs:element>")
        << false;
    QTest::newRow("a type derived from it")
        << QByteArray(
               "<xs:element name=\"FictionBook\"><xs:complexType><xs:sequence><xs:element name=\"binary\" "
               "type=\"fb:Binary\"/></xs:sequence></xs:complexType></xs:element>") +
               binaryType +
               "<xs:complexType name=\"Short\"><xs:simpleContent><xs:restriction base=\"fb:Binary\">"
               "<xs:maxLength value=\"4\"/></xs:restriction></xs:simpleContent></xs:complexType>"
        << false;
    QTest::newRow("declared twice, once otherwise")
        << QByteArray(
               "<xs:element name=\"FictionBook\"><xs:complexType><xs:choice><xs:element name=\"binary\" "
               "type=\"fb:Binary\"/><xs:sequence><xs:element name=\"binary\" type=\"xs:int\"/></xs:sequence>"
               "</xs:choice></xs:complexType></xs:element>") +
               binaryType
        << false;
    QTest::newRow("a wildcard beside it")
        << QByteArray(
               "<xs:element name=\"FictionBook\"><xs:complexType><xs:sequence><xs:element name=\"binary\" "
               "type=\"fb:Binary\"/><xs:any processContents=\"lax\"/></xs:sequence></xs:complexType>"
               "</xs:element>") +
               binaryType
        << false;
  }
  void otherSchemasAreLeftToTheValidator() {
    QFETCH(QByteArray, declarations);
    QFETCH(bool, found);
    QTemporaryDir dir;
    const QString fn = dir.filePath("s.xsd");
    WriteFile(fn, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:fb=\"" + kFb2.toUtf8() +
                      "\" targetNamespace=\"" + kFb2.toUtf8() + "\" elementFormDefault=\"qualified\">" + declarations +
                      "</xs:schema>");
    QCOMPARE(!FindBase64Children(fn).empty(), found);
  }

  // The text of binaries that pass the check is out of the tree while the aside lives,
  // and back in place afterwards; a binary that fails it keeps its text.
  void textGoesAsideAndComesBack() {
    QTemporaryDir dir;
    const QString fn = dir.filePath("b.fb2");
    WriteFile(fn, BookWithBinaries({"QUJD", "QUJ=D"}));
    TXmlDocument doc;
    doc.LoadFromFile(fn);
    const QByteArray before = doc.NodeXmlUtf8(doc.DocumentElement());
    const std::vector<TBase64Child> children = FindBase64Children(ProgramDir() + "FictionBook.xsd");
    {
      const TBase64TextAside aside(doc.Raw(), children, kFb2.toUtf8());
      const TXmlNodeList nodes = doc.DocumentElement().ChildNodes();
      const TXmlNode good = nodes.Nodes(nodes.Count() - 2), bad = nodes.Nodes(nodes.Count() - 1);
      QCOMPARE(good.LocalName(), QStringLiteral("binary"));
      QCOMPARE(good.Text(), QString());
      QCOMPARE(bad.Text(), QStringLiteral("QUJ=D"));
    }
    QCOMPARE(doc.NodeXmlUtf8(doc.DocumentElement()), before);
  }

  // The tree check with the text aside gives the validator's verdict on every kind of
  // base64 text, and leaves the book as it was.
  void verdictIsTheValidators() {
    const TXmlSchemaCache cache(ProgramDir() + "FictionBook.xsd", kFb2);
    // The book around the binaries is valid, so the binary text decides.
    QCOMPARE(cache.Validate(BookWithBinaries({"QUJD"})).ErrorCode, 0);
    QVERIFY(cache.Validate(BookWithBinaries({"QUJ=D"})).ErrorCode != 0);
    const QList<QByteArray> texts{
        "",
        "QUJD",
        "QUJDRA==",
        "QUJDREU=",
        "QUJ DRA\n==",
        "QUJDRA=",       // one "=" where two are due
        "QUJDREU==",     // two where one is due
        "QUJDRA===",     // three
        "QUJDRB==",      // unused bits set
        "QUJDREV=",      // unused bits set
        "QUJ=DRA==",     // digits after the padding
        "QUJD!@#$",      // stray characters only
        "QU\xD0\x96JD",  // a letter outside ASCII among the digits
        "QUJ",           // a digit short
        "<![CDATA[QUJD]]>",
        "<![CDATA[QU]]>JD",
        "QU<!-- note -->JD",  // a comment: left to the validator
        "QUJD<b/>",           // an element: left to the validator
    };
    for (const QByteArray& text : texts) CompareVerdicts(cache, BookWithBinaries({text}), text.constData());
    CompareVerdicts(cache, BookWithBinaries({"QUJD", "QUJ=D"}), "a good binary and a broken one");
    CompareVerdicts(
        cache,
        BookWithBinaries({"QUJD"}).replace(
            "<binary ", "<binary xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\" "),
        "an instance attribute");

    // Random texts over the alphabet that matters: digits, padding, blanks, strays.
    const QByteArray alphabet = "AQgw/+09=  \n!";
    QRandomGenerator random(20261213);
    for (int round = 0; round < 2000; ++round) {
      QByteArray text;
      const int length = int(random.bounded(14));
      for (int i = 0; i < length; ++i) text += alphabet.at(int(random.bounded(alphabet.size())));
      CompareVerdicts(cache, BookWithBinaries({text}), text.constData());
    }
    // Long runs of digits, read sixteen at a time, with the odd other character in them.
    const QByteArray digits = "ABCXYZabcxyz0189+/";
    for (int round = 0; round < 500; ++round) {
      QByteArray text;
      const int length = int(random.bounded(120));
      for (int i = 0; i < length; ++i)
        text += random.bounded(20) == 0 ? alphabet.at(int(random.bounded(alphabet.size())))
                                        : digits.at(int(random.bounded(digits.size())));
      CompareVerdicts(cache, BookWithBinaries({text}), text.constData());
    }
  }
};

QTEST_GUILESS_MAIN(TestSchemaBase64)
#include "tst_schemabase64.moc"
