// Book identifiers: reading, building from the mask, writing in schema order; digests.

#include "TestFiles.h"
#include "model/BookIdentifiers.h"
#include "xml/XmlDocument.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Wraps the given description markup and body in a FictionBook root carrying the FictionBook
// namespace; an empty body argument leaves the book with no body element at all, which the digest
// tests rely on.
QString Book(const QString& description, const QString& body = QStringLiteral("<body><p>Текст</p></body>")) {
  return "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><description>" + description +
         "</description>" + body + "</FictionBook>";
}

// The smallest title-info, placed first in description, so that document-info, whether present or
// created, is description's second child, as writesIdInSchemaOrder checks.
const QString kTitleInfo = QStringLiteral("<title-info><book-title>T</book-title></title-info>");

// Names of the element children of description/document-info, in order.
QStringList InfoChildren(const TXmlDocument& doc) {
  // Callers use this only after SetFB2Id has succeeded, so description and document-info both
  // exist when it walks down one FindNode at a time.
  const TXmlNode info =
      doc.DocumentElement().ChildNodes().FindNode("description").ChildNodes().FindNode("document-info");
  QStringList names;
  const TXmlNodeList children = info.ChildNodes();
  for (int i = 0; i < children.Count(); ++i) names << children[i].NodeName();
  return names;
}

}  // namespace

class TestIdentifiers : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Rows: the description markup and what GetFB2Id must return; " abc " comes back with its
  // blanks, and an empty id, a missing id or a missing document-info all give an empty string.
  void readsId_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("id");
    QTest::newRow("present") << kTitleInfo + "<document-info><id> abc </id></document-info>"
                             << " abc ";
    QTest::newRow("empty") << kTitleInfo + "<document-info><id/></document-info>"
                           << "";
    QTest::newRow("no id") << kTitleInfo + "<document-info><version>1</version></document-info>"
                           << "";
    QTest::newRow("no document-info") << kTitleInfo << "";
  }
  void readsId() {
    QFETCH(QString, description);
    QFETCH(QString, id);
    TXmlDocument doc;
    doc.LoadFromXml(Book(description));
    QCOMPARE(GetFB2Id(doc), id);
  }

  void masks_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<bool>("withBody");
    QTest::addColumn<QString>("pattern");
    // Rows: the mask, whether the book has a body, and a pattern the id must match; the counter
    // starts at 7, so "X#cnt" becomes "X7" even though the mask spells the placeholder in lower
    // case.
    QTest::newRow("counter, any case") << "X#cnt" << true << "^X7$";
    // Alone, the lower-case digest placeholder stays as literal text.
    QTest::newRow("digest lower case stays") << "X#md5hash" << true << "^X#md5hash$";
    QTest::newRow("digest") << "SHELVIX-#MD5HASH" << true << "^SHELVIX-[0-9A-F]{32}$";
    QTest::newRow("digest without body") << "SHELVIX-#MD5HASH" << false << "^SHELVIX-[0-9A-F]{32}$";
    // Once the exact upper-case placeholder is present, every case of it becomes the same 32
    // upper-case hex digits, which the back-reference checks.
    QTest::newRow("exact digest makes every case replaced")
        << "#MD5HASH/#md5hash" << false << "^([0-9A-F]{32})/\\1$";
    // The date and time take the form of 8 digits, a hyphen and 9 digits.
    QTest::newRow("date and time") << "#DateTime" << true << "^\\d{8}-\\d{9}$";
  }
  void masks() {
    QFETCH(QString, mask);
    QFETCH(bool, withBody);
    QFETCH(QString, pattern);
    TXmlDocument doc;
    doc.LoadFromXml(Book(kTitleInfo, withBody ? QStringLiteral("<body><p>Текст</p></body>") : QString()));
    qint64 counter = 7;
    const QString id = MakeId(doc, mask, counter);
    QVERIFY2(QRegularExpression(pattern).match(id).hasMatch(), qPrintable(id));
    // The counter goes from 7 to 8 for every mask, including those with no counter placeholder, so
    // MakeId advances it on each call.
    QCOMPARE(counter, 8);
  }

  // Books without a body are told apart by the rest of the book, never all given the
  // digest of an empty text.
  void bookWithoutBodyGetsADigestOfItsOwn() {
    // Neither book has a body; they differ only by a genre added to title-info, so different ids
    // show that the digest then covers other parts of the book.
    TXmlDocument one, other;
    one.LoadFromXml(Book(kTitleInfo, QString()));
    QString otherInfo = kTitleInfo;
    other.LoadFromXml(Book(otherInfo.replace("<title-info>", "<title-info><genre>prose</genre>"), QString()));
    qint64 counter = 1;
    const QString id = MakeId(one, "#MD5HASH", counter);
    // This is the value fileAndTextDigests expects from MD5OfText of an empty string, which a book
    // without a body must not get.
    QVERIFY(id != "D41D8CD98F00B204E9800998ECF8427E");
    QVERIFY(MakeId(other, "#MD5HASH", counter) != id);
  }

  void digestIsOverBodyText() {
    TXmlDocument doc;
    doc.LoadFromXml(Book(kTitleInfo));
    qint64 counter = 1;
    const QString id = MakeId(doc, "#MD5HASH", counter);
    const QString bodyXml = doc.DocumentElement().ChildNodes().FindNode("body").Xml();
    QByteArray le;
    // Rebuilds the bytes that are digested: each UTF-16 code unit of the body element's serialised
    // XML as two bytes, low byte first. The id is therefore the upper-case hex MD5 of the body
    // markup in UTF-16LE, not of UTF-8 text.
    for (QChar c : bodyXml) le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    QCOMPARE(id, QString(QCryptographicHash::hash(le, QCryptographicHash::Md5).toHex().toUpper()));
    // A changed text gives another identifier.
    TXmlDocument other;
    other.LoadFromXml(Book(kTitleInfo, "<body><p>Другой</p></body>"));
    QVERIFY(MakeId(other, "#MD5HASH", counter) != id);
  }

  void writesIdInSchemaOrder_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QStringList>("children");
    // Rows: the description markup and document-info's children after "NEW-ID" is written; an
    // existing id is replaced in place, and a new one goes before version, history or publisher,
    // or else after the last child.
    QTest::newRow("replaces existing") << kTitleInfo +
                                              "<document-info><author/><id>old</id><version>1</version></document-info>"
                                       << QStringList{"author", "id", "version"};
    QTest::newRow("before version")
        << kTitleInfo + "<document-info><author/><date/><version>1</version><history/></document-info>"
        << QStringList{"author", "date", "id", "version", "history"};
    QTest::newRow("before history") << kTitleInfo + "<document-info><author/><history/></document-info>"
                                    << QStringList{"author", "id", "history"};
    QTest::newRow("before publisher") << kTitleInfo + "<document-info><author/><publisher/></document-info>"
                                      << QStringList{"author", "id", "publisher"};
    QTest::newRow("appended") << kTitleInfo + "<document-info><author/><date/></document-info>"
                              << QStringList{"author", "date", "id"};
    // Here document-info is created holding only id; the second-child check below shows it is
    // inserted after title-info and before publish-info.
    QTest::newRow("document-info created") << kTitleInfo + "<publish-info/>" << QStringList{"id"};
  }
  void writesIdInSchemaOrder() {
    QFETCH(QString, description);
    QFETCH(QStringList, children);
    TXmlDocument doc;
    doc.LoadFromXml(Book(description));
    QVERIFY(SetFB2Id(doc, "NEW-ID"));
    QCOMPARE(GetFB2Id(doc), QString("NEW-ID"));
    QCOMPARE(InfoChildren(doc), children);
    const TXmlNodeList parts = doc.DocumentElement().ChildNodes().FindNode("description").ChildNodes();
    QCOMPARE(parts[1].NodeName(), QString("document-info"));
    // The new elements are FictionBook elements, not elements without namespace.
    const TXmlNode id = parts[1].ChildNodes().FindNode("id");
    // New elements must carry the FictionBook namespace, or a namespace-aware lookup of id would
    // not find them.
    QCOMPARE(id.NamespaceURI(), QString("http://www.gribuser.ru/xml/fictionbook/2.0"));
  }

  void noDescriptionFails() {
    TXmlDocument doc;
    doc.LoadFromXml(QString("<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\"><body/></FictionBook>"));
    // Without a description, SetFB2Id fails rather than creating one.
    QVERIFY(!SetFB2Id(doc, "X"));
  }

  void fileAndTextDigests() {
    QTemporaryDir dir;
    // Only the last of the 10000 bytes differs, so a digest that stopped reading early would not
    // match.
    QByteArray big(10000, 'a');
    big[9999] = 'b';
    WriteFile(dir.filePath("f"), big);
    QCOMPARE(DigestToText(MD5OfFile(dir.filePath("f"))),
             QString(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex().toUpper()));
    QCOMPARE(DigestToText(MD5OfText("")), QString("D41D8CD98F00B204E9800998ECF8427E"));
    // A file that cannot be read gives an empty digest, not the digest of no bytes.
    QVERIFY(MD5OfFile(dir.filePath("missing")).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestIdentifiers)
#include "tst_identifiers.moc"
