// Saving documents: the formatted save written straight into the file gives the bytes of
// the layout read back and saved; edits that would not read back as written send it the
// long way; the fallback of a failed save; files replaced whole, with or without sync.

#include "SmallFileSystem.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "xml/XmlDocument.h"
#include "xml/XmlSave.h"
#include "xml/XmlSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <libxml/encoding.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>

using namespace shelvix;
using namespace shelvix::test;

namespace {

const QString kFb2 = QString::fromLatin1(kFb2NamespaceUri);

QByteArray Book(const QString& inner, const QString& encoding = QStringLiteral("utf-8")) {
  const QString declaration =
      encoding.isEmpty() ? QString() : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(encoding);
  const QString text =
      declaration +
      QStringLiteral("<FictionBook xmlns=\"%1\" xmlns:l=\"http://www.w3.org/1999/xlink\">%2</FictionBook>")
          .arg(kFb2, inner);
  if (encoding.isEmpty() || encoding.compare("utf-8", Qt::CaseInsensitive) == 0) return text.toUtf8();
  QStringEncoder encoder(qPrintable(encoding));
  return encoder(text);
}

// A document loaded from a file as a run loads it.
TXmlDocument Loaded(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString fn = dir.filePath("in.fb2");
  WriteFile(fn, bytes);
  TXmlDocument doc;
  doc.SetPreserveWhiteSpace(false);
  doc.LoadFromFile(fn);
  return doc;
}

// Both ways of the formatted save; the files they wrote.
QPair<QByteArray, QByteArray> BothWays(const QTemporaryDir& dir, const TXmlDocument& doc, const QString& indent) {
  const QString direct = dir.filePath("direct.fb2");
  const QString reparsed = dir.filePath("reparsed.fb2");
  xmlsave::WriteFormattedDirect(doc, direct, indent, TSaveSync::NoSync);
  xmlsave::WriteFormattedReparsed(doc, reparsed, indent, TSaveSync::Durable);
  return {ReadFile(direct), ReadFile(reparsed)};
}

QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden); }

// The document as libxml2 itself writes it without formatting, in encoding (empty:
// UTF-8): the declaration the program writes, then every top-level node and a line
// break; with an empty declaration the root alone.
QByteArray LibxmlBytes(const TXmlDocument& doc, const QByteArray& encoding, const QByteArray& declaration) {
  const bool utf8 = encoding.isEmpty() || encoding.toUpper() == "UTF-8";
  QByteArray bytes;
  const auto append = [](void* to, const char* buffer, int len) {
    static_cast<QByteArray*>(to)->append(buffer, len);
    return len;
  };
  xmlOutputBufferPtr out = xmlOutputBufferCreateIO(append, nullptr, &bytes,
                                                   utf8 ? nullptr : xmlFindCharEncodingHandler(encoding.constData()));
  if (declaration.isEmpty()) {
    xmlNodeDumpOutput(out, doc.Raw(), doc.DocumentElement().Raw(), 0, 0, "UTF-8");
  } else {
    xmlOutputBufferWrite(out, static_cast<int>(declaration.size()), declaration.constData());
    for (xmlNodePtr c = doc.Raw()->children; c; c = c->next) {
      xmlNodeDumpOutput(out, doc.Raw(), c, 0, 0, utf8 ? "UTF-8" : encoding.constData());
      xmlOutputBufferWrite(out, 1, "\n");
    }
  }
  xmlOutputBufferClose(out);
  return bytes;
}

mode_t ModeOf(const QString& fn) {
  struct stat st {};
  ::stat(QFile::encodeName(fn).constData(), &st);
  return st.st_mode & 07777;
}

mode_t Umask() {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

}  // namespace

class TestXmlSave : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // What libxml2 writes differently from the program's own escaping is in start tags of
  // elements laid out one child per line: both ways must spell them alike.
  void formattedWaysWriteTheSameBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("indent");
    const QString blocks = QString::fromUtf8(
        "<description><title-info><genre>sf</genre><book-title>Книга &#9731;</book-title></title-info></description>"
        "<body name=\"примечания\"><section id=\"глава-1\" t=\"a&#9;b&#10;c&#13;d &quot;q&quot; 'x' &lt;&gt;&amp;\">"
        "<title><p>Глава</p></title><p>Текст&#13;со <strong>словом</strong> &#9731; &amp; &lt;x&gt; ]]&gt;</p>"
        "<!-- комментарий -->\n<?pi данные ?><p><![CDATA[<сырой> & текст]]></p><empty-line/>"
        "<section xmlns:x=\"urn:x\" x:a=\"1\" l:href=\"#n\"><p l:id=\"z\">в</p></section></section></body>"
        "<binary id=\"b\" content-type=\"image/png\">QUJD\nREVG</binary>");
    QTest::newRow("utf-8, TAB") << Book(blocks) << "\t";
    QTest::newRow("no encoding declared, TAB") << Book(blocks, QString()) << "\t";
    QTest::newRow("windows-1251, two blanks") << Book(blocks, "windows-1251") << "  ";
    QTest::newRow("koi8-r, four blanks") << Book(blocks, "koi8-r") << "    ";
    QTest::newRow("spelled UTF-8") << Book(blocks, "UTF-8") << "\t";
    QTest::newRow("outside the root")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE FictionBook [<!ENTITY nbsp \"&#160;\">]>\n<!-- before -->") +
               Book("<body><section><p>a&nbsp;b</p></section></body>", QString()) + "<?after?>"
        << "\t";
  }
  void formattedWaysWriteTheSameBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, indent);
    QTemporaryDir dir;
    const TXmlDocument doc = Loaded(dir, bytes);
    QVERIFY(doc.RoundTrips());
    const auto [direct, reparsed] = BothWays(dir, doc, indent);
    QCOMPARE(direct, reparsed);
    QVERIFY(direct.startsWith("<?xml version=\"1.0\""));
    // The document itself is left as it was.
    QVERIFY(doc.RoundTrips());
  }

  // Without the layout, the serialiser writes every node exactly as libxml2 does: the
  // old formatted save, which had libxml2 write the laid-out root read back, wrote
  // those bytes. Every corpus book and some harder cases, edits with characters XML
  // does not allow among them.
  void serialiserWritesLibxmlBytes_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("edit");
    const QString hard = QString::fromUtf8(
        "<body name=\"примечания &#119070; &#9731;\" t=\"a&#9;b&#10;c&#13;d &quot;q&quot; 'x' &lt;&gt;&amp;\">"
        "<section id=\"s\"><p>Текст&#13;со <strong a=\"ж\">словом</strong> &#9731; &#119070; &amp; &lt;x&gt; ]]&gt;</p>"
        "<!-- комментарий --><?pi данные ?><p><![CDATA[<сырой> & ]]]]><![CDATA[> текст]]></p><empty-line/>"
        "<p xmlns:x=\"urn:x\" x:a=\"1\" l:href=\"#n\">в<x:y/></p></section></body>");
    for (const QString& encoding : {QStringLiteral("utf-8"), QString(), QStringLiteral("windows-1251")}) {
      const QByteArray book = Book(hard, encoding);
      const QString name = encoding.isEmpty() ? QStringLiteral("no encoding") : encoding;
      QTest::newRow(qPrintable(name)) << book << QString();
      QTest::newRow(qPrintable(name + ", attribute U+FFFE")) << book << "attribute FFFE";
      QTest::newRow(qPrintable(name + ", control characters")) << book << "control";
    }
    for (const QJsonValue& v : QJsonDocument::fromJson(ReadFile(CorpusManifest())).array()) {
      const QJsonObject b = v.toObject();
      if (b["zipped"].toBool() || b["well_formed"].toString() != "well-formed") continue;
      const QString file = b["file"].toString();
      QTest::newRow(qPrintable(file)) << ReadFile(CorpusBooksDir() + file) << QString();
    }
  }
  void serialiserWritesLibxmlBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, edit);
    QTemporaryDir dir;
    TXmlDocument doc = Loaded(dir, bytes);
    const TXmlNode section = doc.DocumentElement().FirstChild().FirstChild();
    if (edit == "attribute FFFE") section.SetAttribute("id", QString::fromUtf8("a") + QChar(0xFFFE) + QChar(0xFFFF));
    if (edit == "control") {
      section.SetAttribute("id", QStringLiteral("\x01\x02"));
      section.FirstChild().FirstChild().SetNodeValue(QStringLiteral("a\x03b"));
    }
    doc.SetNodeAutoIndent(false);
    const QString fn = dir.filePath("out.fb2");
    doc.SaveToFile(fn, TSaveSync::NoSync);
    const QByteArray ours = ReadFile(fn);
    const QByteArray declaration = ours.left(ours.indexOf("?>\n") + 3);
    QCOMPARE(ours, LibxmlBytes(doc, doc.Encoding().toUtf8(), declaration));
    // The root in UTF-8, as validation and Xml() write it.
    QCOMPARE(doc.NodeXmlUtf8(doc.DocumentElement()), LibxmlBytes(doc, QByteArray(), QByteArray()));
  }

  // Which edits keep the document reading back as written.
  void editsThatReadBack_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("roundTrips");
    QTest::newRow("text") << "text" << true;
    QTest::newRow("text with CR and TAB") << "text CR" << true;
    QTest::newRow("text with a control character") << "text control" << false;
    QTest::newRow("text U+FFFF") << "text FFFF" << false;
    QTest::newRow("empty element value") << "element empty" << true;
    QTest::newRow("empty text node") << "text node empty" << false;
    QTest::newRow("comment") << "comment" << true;
    QTest::newRow("comment with --") << "comment --" << false;
    QTest::newRow("attribute") << "attribute" << true;
    QTest::newRow("attribute with a control character") << "attribute control" << false;
    QTest::newRow("attribute named xmlns") << "attribute xmlns" << false;
    QTest::newRow("attribute name with a blank") << "attribute bad name" << false;
    QTest::newRow("child") << "child" << true;
    QTest::newRow("child with a bad name") << "child bad name" << false;
    QTest::newRow("created element in the namespace") << "created" << true;
    QTest::newRow("created element without namespace") << "created no namespace" << false;
    QTest::newRow("created text") << "created text" << true;
    QTest::newRow("moved") << "moved" << true;
  }
  void editsThatReadBack() {
    QFETCH(QString, edit);
    QFETCH(bool, roundTrips);
    QTemporaryDir dir;
    TXmlDocument doc = Loaded(dir, Book("<body><!--c--><section><p>a</p><p>b</p></section></body>"));
    const TXmlNode body = doc.DocumentElement().FirstChild();
    const TXmlNode comment = body.FirstChild();
    const TXmlNode section = comment.NextSibling();
    const TXmlNode p = section.FirstChild();
    if (edit == "text") p.SetNodeValue("новый текст");
    if (edit == "text CR") p.SetNodeValue("a\r\n\tb");
    if (edit == "text control") p.SetNodeValue(QStringLiteral("a\x01b"));
    if (edit == "text FFFF") p.SetNodeValue(QString(QChar(0xFFFF)));
    if (edit == "element empty") p.SetNodeValue(QString());
    if (edit == "text node empty") p.FirstChild().SetNodeValue(QString());
    if (edit == "comment") comment.SetNodeValue(" c ");
    if (edit == "comment --") comment.SetNodeValue("a--b");
    if (edit == "attribute") section.SetAttribute("id", "s1");
    if (edit == "attribute control") section.SetAttribute("id", QStringLiteral("\x02"));
    if (edit == "attribute xmlns") section.SetAttribute("xmlns", "urn:y");
    if (edit == "attribute bad name") section.SetAttribute("a b", "1");
    if (edit == "child") section.AddChild("empty-line", 1);
    if (edit == "child bad name") section.AddChild("1p");
    if (edit == "created") section.ChildNodes().Add(doc.CreateElement("subtitle", kFb2));
    if (edit == "created no namespace") section.ChildNodes().Add(doc.CreateElement("subtitle", QString()));
    if (edit == "created text") p.ChildNodes().Add(doc.CreateTextNode(" и ещё"));
    if (edit == "moved") section.ChildNodes().Insert(0, p.NextSibling());
    QCOMPARE(doc.RoundTrips(), roundTrips);
    // Either way the formatted save writes what the layout reads back as.
    if (edit == "text control" || edit == "text FFFF" || edit == "attribute control" || edit == "comment --" ||
        edit == "attribute bad name" || edit == "child bad name" || edit == "attribute xmlns")
      return;  // the layout does not parse: the save fails, see below
    const auto [direct, reparsed] = BothWays(dir, doc, "\t");
    const QString fn = dir.filePath("saved.fb2");
    SaveFormatted(doc, fn, "\t");
    QCOMPARE(ReadFile(fn), reparsed);
    if (roundTrips) QCOMPARE(direct, reparsed);
    // Loading again makes the document read back as written.
    doc.LoadFromFile(fn);
    QVERIFY(doc.RoundTrips());
  }

  // A document whose layout does not parse: the formatted save fails, and validation
  // reports it as the validating parse of the text does.
  void unreadableLayout_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("edit");  // a control character put into the text
    QTest::newRow("edited text") << Book("<body><section><p>a</p></section></body>") << true;
    // The parser keeps "&amp;" in a namespace name as "&#38;", which the layout escapes.
    QTest::newRow("namespace name with an ampersand")
        << QByteArray(
               "<FictionBook xmlns=\"http://www.gribuser.ru/xml/fictionbook/2.0\" xmlns:q=\"urn:a&amp;b\">"
               "<body><section><p>x</p></section></body></FictionBook>")
        << false;
  }
  void unreadableLayout() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, edit);
    QTemporaryDir dir;
    TXmlDocument doc = Loaded(dir, bytes);
    if (edit) doc.DocumentElement().FirstChild().FirstChild().FirstChild().SetNodeValue(QStringLiteral("a\x01"));
    QVERIFY(!doc.RoundTrips());
    const QString fn = dir.filePath("out.fb2");
    QVERIFY_THROWS_EXCEPTION(TXmlError, SaveFormatted(doc, fn, "\t"));
    QVERIFY(!QFileInfo::exists(fn));
    const TXmlSchemaCache cache(ProgramDir() + "FictionBook.xsd", kFb2);
    QVERIFY(cache.ValidateRoot(doc).ErrorCode != 0);
  }

  // A file that cannot be written fails the formatted save at once: no plain save is
  // tried, and the document stays as it was.
  void failedWriteDoesNotFallBack() {
    QTemporaryDir dir;
    TXmlDocument doc = Loaded(dir, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<!-- before -->\n" +
                                       Book("<body><section><p>a</p></section></body>", QString()));
    QVERIFY(doc.Raw()->children != doc.Raw()->last);
    const QString fn = dir.filePath("missing/out.fb2");
    try {
      SaveFormatted(doc, fn, "  ");
      QFAIL("saved into a missing folder");
    } catch (const TXmlWriteError& e) {
      QVERIFY2(e.Message().contains(fn), qPrintable(e.Message()));
    }
    QCOMPARE(doc.Encoding(), QStringLiteral("windows-1251"));
    QVERIFY(doc.Raw()->children != doc.Raw()->last);  // the comment before the root is still there
    QCOMPARE(FilesIn(dir.path()), QStringList{"in.fb2"});
  }

  void emptyDocument() {
    TXmlDocument doc;
    QVERIFY_THROWS_EXCEPTION(TXmlError, SaveFormatted(doc, QDir::temp().filePath("never.fb2"), "\t"));
    QVERIFY_THROWS_EXCEPTION(TXmlError, doc.SaveToFile(QDir::temp().filePath("never.fb2"), TSaveSync::NoSync));
  }

  // With or without sync, plain or formatted: the same bytes, the target replaced whole,
  // nothing else left in the folder.
  void syncModes_data() {
    QTest::addColumn<bool>("format");
    QTest::newRow("plain") << false;
    QTest::newRow("formatted") << true;
  }
  void syncModes() {
    QFETCH(bool, format);
    QTemporaryDir dir;
    TXmlDocument doc = Loaded(dir, Book("<body><section><p>Текст</p></section></body>", "windows-1251"));
    const QString durable = dir.filePath("durable.fb2");
    const QString quick = dir.filePath("quick.fb2");
    WriteFile(quick, "old content");
    SaveBookDocument(doc, durable, format, "\t", TSaveSync::Durable);
    SaveBookDocument(doc, quick, format, "\t", TSaveSync::NoSync);
    QCOMPARE(ReadFile(quick), ReadFile(durable));
    QCOMPARE(FilesIn(dir.path()), (QStringList{"durable.fb2", "in.fb2", "quick.fb2"}));
  }

  void noSyncPermissionsAndLinks() {
    QTemporaryDir dir;
    const TXmlDocument doc = Loaded(dir, Book("<body><section><p>a</p></section></body>"));
    const QString fresh = dir.filePath("fresh.fb2");
    doc.SaveToFile(fresh, TSaveSync::NoSync);
    QCOMPARE(ModeOf(fresh), 0666 & ~Umask());
    const QString existing = dir.filePath("existing.fb2");
    WriteFile(existing, "x");
    ::chmod(QFile::encodeName(existing).constData(), 0640);
    doc.SaveToFile(existing, TSaveSync::NoSync);
    QCOMPARE(ModeOf(existing), mode_t(0640));
    QCOMPARE(ReadFile(existing), ReadFile(fresh));
    // A link stays a link; its target gets the content.
    const QString link = dir.filePath("link.fb2");
    QVERIFY(QFile::link(existing, link));
    WriteFile(existing, "x");
    doc.SaveToFile(link, TSaveSync::NoSync);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadFile(existing), ReadFile(fresh));
  }

  void noSyncFailures() {
    QTemporaryDir dir;
    TXmlDocument doc = Loaded(dir, Book("<body><section><p>a</p></section></body>"));
    const QString missing = dir.filePath("missing/out.fb2");
    try {
      doc.SaveToFile(missing, TSaveSync::NoSync);
      QFAIL("saved into a missing folder");
    } catch (const TXmlError& e) {
      QVERIFY2(e.Message().startsWith("не могу записать " + missing + ": "), qPrintable(e.Message()));
    }
    // An encoding that cannot be written leaves the target and the folder as they were.
    const QString target = dir.filePath("target.fb2");
    WriteFile(target, "old");
    doc.SetEncoding("x-no-such-encoding");
    QVERIFY_THROWS_EXCEPTION(TXmlError, doc.SaveToFile(target, TSaveSync::NoSync));
    QVERIFY_THROWS_EXCEPTION(TXmlError, xmlsave::WriteFormattedDirect(doc, target, "\t", TSaveSync::NoSync));
    QCOMPARE(ReadFile(target), QByteArray("old"));
    QCOMPARE(FilesIn(dir.path()), (QStringList{"in.fb2", "target.fb2"}));
  }

  // A disk that fills up in the middle of a save: the file system takes part of a write
  // and refuses the rest, wherever in the file that happens. The save fails naming the
  // full disk, and nothing of the file, cut or whole, is left under any name.
  void diskFullMidWrite_data() {
    QTest::addColumn<bool>("format");
    QTest::addColumn<int>("sync");
    QTest::newRow("plain, durable") << false << int(TSaveSync::Durable);
    QTest::newRow("plain, not synced") << false << int(TSaveSync::NoSync);
    QTest::newRow("formatted, durable") << true << int(TSaveSync::Durable);
    QTest::newRow("formatted, not synced") << true << int(TSaveSync::NoSync);
  }
  void diskFullMidWrite() {
    QFETCH(bool, format);
    QFETCH(int, sync);
    constexpr qint64 kDisk = 256 * 1024;
    TSmallFileSystem disk(kDisk);
    if (!disk.IsMounted()) QSKIP("a file system cannot be mounted here");
    QTemporaryDir dir;
    // Paragraphs, then a picture: long text runs reach the file in writes larger than
    // any buffer on the way.
    QString paragraphs, picture;
    for (int i = 0; i < 200; ++i) paragraphs += "<p>Строка " + QString::number(i) + " книги.</p>";
    for (int i = 0; i < 2000; ++i) picture += QString(76, QChar(u'A' + i % 26)) + "\n";
    TXmlDocument doc = Loaded(dir, Book("<body><section>" + paragraphs +
                                        "</section></body><binary id=\"p\" "
                                        "content-type=\"image/jpeg\">" +
                                        picture + "</binary>"));
    const QString target = disk.Path() + "book.fb2";
    const QString filler = disk.Path() + "filler";
    for (qint64 room = 4096; room <= 96 * 1024; room += 4096) {
      WriteFile(filler, QByteArray(kDisk - room, 'x'));
      try {
        SaveBookDocument(doc, target, format, "\t", TSaveSync(sync));
        QFAIL(qPrintable(QString("a book larger than the disk was saved with %1 bytes free").arg(room)));
      } catch (const TXmlWriteError& e) {
        QVERIFY2(e.Message().startsWith("не могу записать " + target + ": "), qPrintable(e.Message()));
        QVERIFY2(e.Message().contains("нет места на диске"), qPrintable(e.Message()));
      }
      QVERIFY(QFile::remove(filler));
      QCOMPARE(QDir(disk.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
  }
};

QTEST_GUILESS_MAIN(TestXmlSave)
#include "tst_xmlsave.moc"
