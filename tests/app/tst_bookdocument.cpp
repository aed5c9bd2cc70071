// Book documents of a run: loading and validation with their log lines, plain and
// formatted save, book text statistics, the corpus round trip and very large books.

#include "ScriptedInterface.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "base/RunState.h"
#include "base/Settings.h"
#include "model/FB2FileData.h"
#include "model/Fb2Stat.h"
#include "run/BookAnalizer.h"
#include "run/ShelvixCore.h"
#include "xml/XmlSafety.h"
#include "xml/XmlSave.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <sys/resource.h>

using namespace shelvix;
using namespace shelvix::test;

namespace {

// Drives TBookAnalizer and the XML layer through the load, check and save steps of a run, and
// compares exit codes, log lines and saved bytes. Each test builds a TFixture, which resets the
// global MySettings and RunState, creates a TShelvixCore that logs into its own log and a
// TBookAnalizer over it, and attaches the FictionBook schema unless told not to. Books are made
// with ValidBook and Encoded or taken from the corpus manifest, then passed through LoadFB2File,
// CheckXML and XMLSaveToFile in that order. TextsOf and GetFb2Stat check that the content survives
// a save, TXmlSchemaCache is also tested on its own for its kept verdicts, and the large-input
// rows measure time and peak memory.
const QString kFb2 = QString::fromLatin1(kFb2NamespaceUri);

// A book that our schema accepts; body goes into <body>, extra right after it.
QString ValidBook(const QString& body, const QString& encoding = QStringLiteral("utf-8"),
                  const QString& extra = QString()) {
  // No encoding goes into the declaration when the argument is empty; %1 is the namespace, %2 the
  // body content and %3 whatever follows the body, such as a binary.
  const QString declaration = encoding.isEmpty()
                                  ? QStringLiteral("<?xml version=\"1.0\"?>\n")
                                  : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(encoding);
  return declaration + QStringLiteral(
                           "<FictionBook xmlns=\"%1\" xmlns:l=\"http://www.w3.org/1999/xlink\">\n"
                           " <description>\n  <title-info>\n   <genre>sf</genre>\n"
                           "   <author><first-name>Иван</first-name><last-name>Петров</last-name></author>\n"
                           "   <book-title>Книга</book-title>\n   <lang>ru</lang>\n  </title-info>\n"
                           "  <document-info>\n   <author><nickname>n</nickname></author>\n   <date>2020</date>\n"
                           "   <id>id-1</id>\n   <version>1.0</version>\n  </document-info>\n </description>\n"
                           " <body>%2</body>%3\n</FictionBook>\n")
                           .arg(kFb2, body, extra);
}

QByteArray Encoded(const QString& text, const QString& encoding) {
  // An empty encoding means UTF-8, which matches a declaration that names none.
  QStringEncoder encoder(encoding.isEmpty() ? "UTF-8" : qPrintable(encoding));
  return encoder(text);
}

QStringList TextsOf(const TXmlDocument& doc, const QString& name) {
  // Only direct children of the root are looked at, in document order; an element of that name
  // deeper down is not collected.
  QStringList texts;
  for (TXmlNode n = doc.DocumentElement().FirstChild(); n; n = n.NextSibling())
    if (n.LocalName() == name) texts << n.Text();
  return texts;
}

qint64 PeakMemoryMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the peak resident size, given in kilobytes on Linux, so dividing by 1024 gives
  // megabytes.
  return usage.ru_maxrss / 1024;
}

// One TBookAnalizer prepared as a run prepares it, logging into its own core.
struct TFixture {
  QTemporaryDir root;
  TScriptedInterface ui;
  std::unique_ptr<TShelvixCore> core;
  std::unique_ptr<TBookAnalizer> ba;

  explicit TFixture(bool withSchema = true) {
    // Resets the global settings and run state, so each fixture starts from the defaults of
    // TMySettings and TRunState.
    MySettings = TMySettings{};
    RunState = TRunState{};
    core = std::make_unique<TShelvixCore>(root.filePath("prog"), ui);
    ba = std::make_unique<TBookAnalizer>(*core);
    // White space is dropped and a TAB indents, as a run sets up the document.
    ba->XML().SetPreserveWhiteSpace(false);
    ba->XML().SetIndentStr(QStringLiteral("\t"));
    // Without a schema cache CheckXML answers 2, so tests that never check pass false.
    if (withSchema) ba->SetSchemaCache(std::make_shared<TXmlSchemaCache>(ProgramDir() + "FictionBook.xsd", kFb2));
  }
  QString Write(const QString& name, const QByteArray& bytes) {
    const QString fn = root.filePath(name);
    WriteFile(fn, bytes);
    return fn;
  }
  QStringList Log() const { return core->Log().Lines(); }
};

// One object per corpus book; the tests read its file, zipped, well_formed and xsd_fb20 fields.
QJsonArray Manifest() { return QJsonDocument::fromJson(ReadFile(CorpusManifest())).array(); }

}  // namespace

class TestBookDocument : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void loadFB2File_data() {
    QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
    QTest::addColumn<bool>("errorLog");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");  // a piece of the log line after the fixed part
    const QByteArray good = ValidBook("<section><p>a</p></section>").toUtf8();
    const QByteArray broken = "<?xml version=\"1.0\"?>\n<FictionBook>\n<body><p>a</body>\n</FictionBook>";
    // 0 means the book loaded and 2 means it was refused; message is a piece of the single log
    // line that is expected.
    QTest::newRow("good") << good << true << 0 << QString();
    QTest::newRow("not well-formed") << broken << true << 2 << "(строка 3, позиция";
    // With the error log off, a refused load still answers 2 but logs nothing.
    QTest::newRow("not well-formed, no error log") << broken << false << 2 << QString();
    QTest::newRow("missing file") << QByteArray() << true << 2 << "не могу открыть файл";
    QTest::newRow("namespace prefix undeclared")
        << ValidBook("<section><p><x:a/></p></section>").toUtf8() << true << 2 << "prefix x";
  }
  void loadFB2File() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, errorLog);
    QFETCH(int, result);
    QFETCH(QString, message);
    TFixture f;
    MySettings.DoValidErrLog = errorLog;
    // For an empty row the path is never created, so opening it fails.
    const QString fn = bytes.isEmpty() ? f.root.filePath("dir/book.fb2") : f.Write("dir/book.fb2", bytes);
    QCOMPARE(f.ba->LoadFB2File(fn), result);
    // The document counts as active only after a successful load.
    QCOMPARE(f.ba->XML().Active(), result == 0);
    if (message.isEmpty()) {
      QCOMPARE(f.Log(), QStringList());
      return;
    }
    QCOMPARE(f.Log().size(), 1);
    // The prefix names the file without its folder.
    const QString prefix = QStringLiteral("!! book.fb2 ошибка открытия : ");
    QVERIFY2(f.Log().first().startsWith(prefix), qPrintable(f.Log().first()));
    QVERIFY2(f.Log().first().contains(message), qPrintable(f.Log().first()));
  }

  // A book refused for a usual markup fault loads repaired: each repair one warning line,
  // the book counted as changed and valid again; read only, it is repaired silently; a
  // book still broken, or any book with repairing off, is refused as before.
  void loadFB2FileRepairs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("repair");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("log");  // "*" stands for any text
    const QByteArray amp = ValidBook("<section><p>Рога & копыта&nbsp;</p></section>").toUtf8();
    // Each repair adds its own warning line, in the order shown: the bare & first, then the HTML
    // entity.
    QTest::newRow("repaired") << amp << true << false << 0
                              << QStringList{
                                     "! book.fb2: исправлена разметка: & заменён на &amp;",
                                     "! book.fb2: исправлена разметка: сущности HTML &nbsp; заменены символами"};
    QTest::newRow("read only: repaired, nothing said") << amp << true << true << 0 << QStringList{};
    // With repairing off, the parser's error is reported and the load refused.
    QTest::newRow("repairing off") << amp << false << false << 2
                                   << QStringList{"!! book.fb2 ошибка открытия : xmlParseEntityRef: no name*"};
    QTest::newRow("still broken")
        << ValidBook("<section><p>Рога & копыта</section>").toUtf8() << true << false << 2
        << QStringList{"!! book.fb2 ошибка открытия : *; испробованы исправления: замена & на &amp;, замена < на &lt;"};
  }
  void loadFB2FileRepairs() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, repair);
    QFETCH(bool, readOnly);
    QFETCH(int, result);
    QFETCH(QStringList, log);
    TFixture f;
    MySettings.DoRepairMarkup = repair;
    const QString fn = f.Write("dir/book.fb2", bytes);
    QCOMPARE(f.ba->LoadFB2File(fn, readOnly ? TXmlLoad::ReadOnly : TXmlLoad::Editable), result);
    const QStringList lines = f.Log();
    QCOMPARE(lines.size(), log.size());
    for (int i = 0; i < log.size(); ++i) {
      // The part before * must start the line and the part after it must end it.
      const QStringList parts = log[i].split('*');
      QVERIFY2(lines[i].startsWith(parts.first()) && lines[i].endsWith(parts.last()), qPrintable(lines[i]));
    }
    // Every row that loads here was repaired, and only the editable load marks the file as
    // changed.
    QCOMPARE(RunState.FileChanged, result == 0 && !readOnly);
    // Repairs happen in memory; the file on disk keeps its original bytes.
    QCOMPARE(ReadFile(fn), bytes);
    if (result != 0) return;
    // The repaired text keeps & as a character and has &nbsp; turned into U+00A0.
    QCOMPARE(TextsOf(f.ba->XML(), "body").join(QString()), QStringLiteral("Рога & копыта\u00A0"));
    // The repaired tree passes the schema.
    if (!readOnly) QCOMPARE(f.ba->CheckXML(true), 0);
  }

  void checkXML_data() {
    QTest::addColumn<QString>("book");
    QTest::addColumn<bool>("validation");
    QTest::addColumn<bool>("errorLog");
    QTest::addColumn<bool>("doLog");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("marker");  // start of the offending line in the formatted save
    const QString valid = ValidBook("<section><p>a <strong>b</strong></p></section>");
    const QString invalid = ValidBook("<section><p>a</p><wrong/></section>");
    QString rootError = valid;
    // An attribute the schema does not allow on the root, so the error points at the root's start
    // tag.
    rootError.replace("xmlns:l=", "extra=\"1\" xmlns:l=");
    QTest::newRow("valid") << valid << true << true << true << 0 << QString();
    QTest::newRow("element not allowed") << invalid << true << true << true << 1 << "<wrong";
    QTest::newRow("error in the root start tag") << rootError << true << true << true << 1 << "<FictionBook";
    // Without the FictionBook namespace, the root element itself is not what the schema expects.
    QTest::newRow("no namespace") << QString(valid).replace(QString(" xmlns=\"%1\"").arg(kFb2), QString()) << true
                                  << true << true << 1 << "<FictionBook";
    // With validation off, CheckXML answers 0 even for an invalid book.
    QTest::newRow("validation off") << invalid << false << true << true << 0 << QString();
    // With the error log off, or with doLog false, the result is still 1 but no line is logged.
    QTest::newRow("error log off") << invalid << true << false << true << 1 << QString();
    QTest::newRow("caller asks for no log") << invalid << true << true << false << 1 << QString();
  }
  void checkXML() {
    QFETCH(QString, book);
    QFETCH(bool, validation);
    QFETCH(bool, errorLog);
    QFETCH(bool, doLog);
    QFETCH(int, result);
    QFETCH(QString, marker);
    TFixture f;
    MySettings.DoValidation = validation;
    MySettings.DoValidErrLog = errorLog;
    QCOMPARE(f.ba->LoadFB2File(f.Write("in/book.fb2", book.toUtf8())), 0);
    QCOMPARE(f.ba->CheckXML(doLog), result);
    if (marker.isEmpty()) {
      QCOMPARE(f.Log(), QStringList());
      return;
    }
    // "file: ошибка валидации", the reason, the line as it is in the saved book.
    const QStringList log = f.Log();
    QCOMPARE(log.size(), 3);
    QCOMPARE(log[0], QStringLiteral("! book.fb2: ошибка валидации "));
    QVERIFY2(log[1].startsWith("Element") && !log[1].isEmpty(), qPrintable(log[1]));
    const QRegularExpressionMatch where =
        QRegularExpression("^Строка (\\d+)\\. Позиция в строке (\\d+)$").match(log[2]);
    QVERIFY2(where.hasMatch(), qPrintable(log[2]));
    const QString out = f.root.filePath("out/book.fb2");
    QDir().mkpath(QFileInfo(out).path());
    f.ba->XMLSaveToFile(out, true);
    const QStringList saved = QString::fromUtf8(ReadFile(out)).split('\n');
    const int line = where.captured(1).toInt();
    // The saved book's first line is the declaration, so an error line can only be the second line
    // or later.
    QVERIFY2(line >= 2 && line <= saved.size(), qPrintable(log[2]));
    const QString text = saved[line - 1].trimmed();
    QVERIFY2(text.startsWith(marker), qPrintable(saved[line - 1]));
    // The position is the column (from 1) where the offending start tag ends: its ">",
    // or the "/" of "/>".
    const QString& tagLine = saved[line - 1];
    const int close = tagLine.indexOf('>');
    // For <wrong/> indented by two TABs, the > is at index 9 and the character before it is /, so
    // the expected column is 9 + 1 - 1 = 9, the column of the /.
    QCOMPARE(where.captured(2).toInt(), close + 1 - (tagLine[close - 1] == '/' ? 1 : 0));
  }

  // A verdict kept with the document stands until an edit, and after edits in the
  // description alone only the description is checked again; whenever it answers, it
  // answers as a check of the whole tree does.
  void keptVerdictFollowsEdits_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("kept");  // -1: the whole tree is checked again; else 0 or 1
    QTest::addColumn<bool>("valid");
    const QString valid = "<section id=\"s1\"><p>a</p></section>";
    const QString invalid = "<section><p>a</p><wrong/></section>";
    // With nothing edited, KeptVerdict returns the verdict that CheckAhead stored.
    QTest::newRow("valid, not edited") << valid << "" << 1 << true;
    QTest::newRow("invalid, not edited") << invalid << "" << 0 << false;
    // A title change is an edit in the description alone, and the verdict is still kept as valid.
    QTest::newRow("title changed") << valid << "title" << 1 << true;
    // An element the description may not hold leaves no kept verdict, so the whole tree is checked
    // again, and it fails.
    QTest::newRow("element the description may not hold") << valid << "wrong in description" << -1 << false;
    // On a book that was invalid, an edit to the description alone is not settled by checking the
    // description.
    QTest::newRow("description of an invalid book") << invalid << "title" << -1 << false;
    QTest::newRow("body edited") << valid << "body text" << -1 << true;
    QTest::newRow("description and body edited") << valid << "title+body text" << -1 << true;
    QTest::newRow("root attribute") << valid << "root attribute" << -1 << false;
    // The text check misses a repeated xs:ID: the tree check's verdict stands.
    QTest::newRow("id in the description taken by the body") << valid << "annotation id s1" << -1 << false;
    QTest::newRow("description replaced") << valid << "new description" << -1 << true;
  }
  void keptVerdictFollowsEdits() {
    QFETCH(QString, body);
    QFETCH(QString, edit);
    QFETCH(int, kept);
    QFETCH(bool, valid);
    TXmlSchemaCache schema(ProgramDir() + "FictionBook.xsd", kFb2);
    schema.AllowPartChecks("description", {"body", "section", "p"});
    TXmlDocument doc;
    doc.SetPreserveWhiteSpace(false);
    doc.LoadFromXml(ValidBook(body));
    // Stores a verdict for the freshly loaded tree.
    schema.CheckAhead(doc);
    const TXmlNode root = doc.DocumentElement();
    const TXmlNode description = root.ChildNodes().FindNode("description");
    const TXmlNode titleInfo = description.ChildNodes().FindNode("title-info");
    if (edit.contains("title")) titleInfo.ChildNodes().FindNode("book-title").SetText("Другая книга");
    if (edit.contains("body text"))
      root.ChildNodes().FindNode("body").FirstChild().FirstChild().SetText("другой текст");
    if (edit == "wrong in description") description.AddChild("wrong");
    if (edit == "root attribute") root.SetAttribute("extra", "1");
    if (edit == "annotation id s1") {
      // Adds an annotation at position 3 in title-info, holding a p whose id s1 is already used by
      // the body's section.
      const TXmlNode annotation = titleInfo.AddChild("annotation", 3);
      annotation.AddChild("p").SetAttribute("id", "s1");
    }
    if (edit == "new description") {
      // Body and then the description are each inserted at position 0, so the old order comes
      // back; the count of two checked below shows that the nodes moved rather than doubled.
      const TXmlNode copy = description;
      root.ChildNodes().Insert(0, root.ChildNodes().FindNode("body"));
      root.ChildNodes().Insert(0, copy);
    }
    const std::optional<bool> verdict = schema.KeptVerdict(doc);
    // -1 stands for no kept verdict.
    QCOMPARE(verdict ? int(*verdict) : -1, kept);
    // The tree check and the validating parse of the root must both agree with the expected
    // validity.
    QCOMPARE(schema.AcceptsTree(doc), valid);
    QCOMPARE(schema.ValidateRoot(doc).ErrorCode == 0, valid);
    // The tree is as it was: the part check puts the root's children back in order.
    QCOMPARE(root.ChildNodes().Count(), 2);
    QCOMPARE(root.FirstChild().LocalName(), QStringLiteral("description"));
    // Loading again forgets the verdict.
    doc.LoadFromXml(ValidBook(body));
    QVERIFY(!schema.KeptVerdict(doc));
  }

  // An identity constraint may tie the description to the body: a schema declaring one
  // has its trees checked whole after any edit.
  void partChecksNeedNoIdentityConstraint() {
    QTemporaryDir dir;
    // Every FictionBook*.xsd is copied, so the changed schema is compiled together with the same
    // companion files.
    for (const QString& name : QDir(ProgramDir()).entryList({"FictionBook*.xsd"}, QDir::Files))
      WriteFile(dir.filePath(name), ReadFile(ProgramDir() + name));
    QByteArray xsd = ReadFile(dir.filePath("FictionBook.xsd"));
    const QByteArray end = "    </xs:complexType>\n  </xs:element>";
    QVERIFY(xsd.contains(end));
    // Adds an xs:unique over the bodies' name attributes at every place the closing text occurs.
    xsd.replace(end, "    </xs:complexType>\n    <xs:unique name=\"u\"><xs:selector xpath=\"fb:body\"/>"
                     "<xs:field xpath=\"@name\"/></xs:unique>\n  </xs:element>");
    WriteFile(dir.filePath("FictionBook.xsd"), xsd);
    TXmlSchemaCache schema(dir.filePath("FictionBook.xsd"), kFb2);
    schema.AllowPartChecks("description", {"body", "section", "p"});
    TXmlDocument doc;
    doc.SetPreserveWhiteSpace(false);
    doc.LoadFromXml(ValidBook("<section><p>a</p></section>"));
    schema.CheckAhead(doc);
    // While unedited, the verdict is kept just as with the plain schema.
    QCOMPARE(schema.KeptVerdict(doc), std::optional<bool>(true));
    const TXmlNode description = doc.DocumentElement().ChildNodes().FindNode("description");
    description.ChildNodes().FindNode("title-info").ChildNodes().FindNode("book-title").SetText("Другая");
    // The same title edit that keeps the verdict under the plain schema leaves none here.
    QVERIFY(!schema.KeptVerdict(doc));
    // The whole-tree check still passes.
    QCOMPARE(schema.ValidateRoot(doc).ErrorCode, 0);
  }

  void checkXMLWithoutSchema() {
    TFixture f(false);
    QCOMPARE(f.ba->LoadFB2File(f.Write("book.fb2", ValidBook("<section><p>a</p></section>").toUtf8())), 0);
    // Without a schema the check answers 2 and logs a single line saying so.
    QCOMPARE(f.ba->CheckXML(true), 2);
    QCOMPARE(f.Log(), QStringList{"!! book.fb2: ошибка валидации схема не загружена"});
  }

  void formattedSave_data() {
    QTest::addColumn<int>("indentIndex");
    QTest::addColumn<QString>("encoding");
    // indentIndex picks the indent string through NodeIndentFor; the row names give TAB, two
    // blanks and four blanks.
    QTest::newRow("TAB, windows-1251") << 0 << "windows-1251";
    QTest::newRow("two blanks, windows-1251") << 2 << "windows-1251";
    // The declaration keeps the encoding name spelled as the book declared it.
    QTest::newRow("four blanks, spelled Windows-1251") << 4 << "Windows-1251";
    QTest::newRow("two blanks, koi8-r") << 2 << "koi8-r";
    QTest::newRow("TAB, no encoding declared") << 0 << "";
  }
  void formattedSave() {
    QFETCH(int, indentIndex);
    QFETCH(QString, encoding);
    TFixture f;
    MySettings.NodeIndentStrIndex = indentIndex;
    // The index and the string are set together so that both name the same indent.
    MySettings.NodeIndentStr = NodeIndentFor(indentIndex);
    const QString indent = MySettings.NodeIndentStr;
    // A paragraph whose text runs over lines with TABs of its own: it stays as it is.
    const QString paragraph =
        QString::fromUtf8("<p>Первая строка\n\t\tвторая  <emphasis>курсив</emphasis> <strong>ж</strong>\n</p>");
    // Blank lines and uneven indents in the source must not reach the formatted save.
    const QString book = ValidBook(
        "\n\n<section>\n  <title><p>Глава</p></title>\n\n  " + paragraph + "\n <section><p>в</p></section></section>",
        encoding);
    // The book's bytes are in the encoding it declares.
    QCOMPARE(f.ba->LoadFB2File(f.Write("book.fb2", Encoded(book, encoding))), 0);
    const QStringList bodiesBefore = TextsOf(f.ba->XML(), "body");
    const QString out = f.root.filePath("out.fb2");
    f.ba->XMLSaveToFile(out, true);

    const QByteArray bytes = ReadFile(out);
    // Decoding the save with that same encoding has to succeed without errors.
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : qPrintable(encoding));
    const QString text = decoder(bytes);
    QVERIFY(!decoder.hasError());
    const QStringList lines = text.split('\n');
    const QString declaration = encoding.isEmpty()
                                    ? QStringLiteral("<?xml version=\"1.0\"?>")
                                    : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding);
    QCOMPARE(lines.first(), declaration);
    QVERIFY2(text.contains(paragraph), qPrintable(text));
    // Outside the paragraph: no blank lines, indent = NodeIndentStr per level.
    const QStringList expected = {
        "<FictionBook xmlns=\"" + kFb2 + "\" xmlns:l=\"http://www.w3.org/1999/xlink\">",
        indent + "<description>",
        indent.repeated(2) + "<title-info>",
        indent.repeated(3) + "<genre>sf</genre>",
    };
    // Each level adds one indent: the root at 0, description 1, title-info 2, genre 3.
    QCOMPARE(lines.mid(1, expected.size()), expected);
    QVERIFY(lines.contains(indent + "<body>"));
    QVERIFY(lines.contains(indent.repeated(2) + "<section>"));
    // The title's paragraph is at level 4 (body 1, section 2, title 3); the nested section is at
    // 3, so its paragraph is also at 4.
    QVERIFY(lines.contains(indent.repeated(4) + "<p>Глава</p>"));
    QVERIFY(lines.contains(indent.repeated(4) + "<p>в</p>"));
    // The paragraph's lines after its first are kept as written, so they are exempt from the
    // blank-line and indent checks.
    const QStringList paragraphLines = paragraph.split('\n').mid(1);  // its own text lines
    for (const QString& line : lines.mid(0, lines.size() - 1)) {
      if (paragraphLines.contains(line)) continue;
      QVERIFY2(!line.trimmed().isEmpty(), "blank line in a formatted book");
      // With a blank indent no line may start with a TAB; the paragraph's own TAB lines were
      // skipped above.
      if (indent != "\t") QVERIFY2(!line.startsWith('\t'), qPrintable(line));
    }
    // Read back as a run reads it, the book holds the same text.
    TXmlDocument again;
    again.SetPreserveWhiteSpace(false);
    again.LoadFromFile(out);
    // Encoding() gives the declared name as it was written, and an empty string when none was
    // declared.
    QCOMPARE(again.Encoding(), encoding);
    // Body texts compare equal even though the layout changed, because white space is not kept
    // when reading.
    QCOMPARE(TextsOf(again, "body"), bodiesBefore);
  }

  void plainSaveKeepsEncoding() {
    TFixture f;
    const QString book =
        ValidBook(QString::fromUtf8("<section><p>Текст  <strong>ж</strong></p></section>"), "windows-1251");
    QCOMPARE(f.ba->LoadFB2File(f.Write("book.fb2", Encoded(book, "windows-1251"))), 0);
    const QString out = f.root.filePath("plain.fb2");
    // A plain save keeps the declared windows-1251 and the two blanks inside the text.
    f.ba->XMLSaveToFile(out, false);
    const QByteArray bytes = ReadFile(out);
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"));
    QVERIFY(bytes.contains(Encoded(QString::fromUtf8("<p>Текст  <strong>ж</strong></p>"), "windows-1251")));
  }

  void saveFailureRaises_data() {
    QTest::addColumn<bool>("format");
    QTest::newRow("plain") << false;
    QTest::newRow("formatted") << true;
  }
  void saveFailureRaises() {
    QFETCH(bool, format);
    TFixture f;
    QCOMPARE(f.ba->LoadFB2File(f.Write("book.fb2", ValidBook("<section><p>a</p></section>").toUtf8())), 0);
    const QString out = f.root.filePath("no-such-folder/out.fb2");
    // Both save modes throw TXmlError with the target path in its message, instead of returning.
    try {
      f.ba->XMLSaveToFile(out, format);
      QFAIL("saved into a missing folder");
    } catch (const TXmlError& e) {
      QVERIFY2(e.Message().contains(out), qPrintable(e.Message()));
    }
  }

  void fb2Stat_data() {
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("textLen");
    QTest::addColumn<int>("binaryLen");
    // %1 is the namespace and %2 the content of the root.
    const QString fb = QStringLiteral("<FictionBook xmlns=\"%1\">%2</FictionBook>").arg(kFb2);
    QTest::newRow("empty body") << fb.arg("<body/>") << 0 << 0;
    // The rows fit a count of each paragraph's or binary's trimmed text length plus one: abc gives
    // 4, abc and de give 7, and the binary QUJD\nREVG gives 9 + 1 = 10.
    QTest::newRow("three letters") << fb.arg("<body><section><p>abc</p></section></body>") << 4 << 0;
    QTest::newRow("blanks trimmed") << fb.arg("<body><p>\n  abc \t</p><p>   </p></body>") << 4 << 0;
    QTest::newRow("two bodies") << fb.arg("<body><p>abc</p></body><body name=\"notes\"><p>de</p></body>") << 7 << 0;
    QTest::newRow("Cyrillic") << fb.arg(QString::fromUtf8("<body><p>абв</p></body>")) << 4 << 0;
    // A character beyond the BMP counts as its two UTF-16 units, plus one.
    QTest::newRow("beyond the BMP") << fb.arg(QString::fromUtf8("<body><p>𝄞</p></body>")) << 3 << 0;
    QTest::newRow("CDATA") << fb.arg("<body><p><![CDATA[ab]]></p></body>") << 3 << 0;
    QTest::newRow("inline pieces") << fb.arg("<body><p>ab <strong>c</strong></p></body>") << 5 << 0;
    QTest::newRow("outside bodies") << fb.arg("<description><book-title>Title</book-title></description><body/>") << 0
                                    << 0;
    QTest::newRow("binary") << fb.arg("<body/><binary id=\"a\">  QUJD\nREVG  </binary>") << 0 << 10;
    QTest::newRow("empty body before binary") << fb.arg("<body/><binary id=\"a\">AAAA</binary>") << 0 << 5;
    // Only unprefixed body elements count, so fb:body gives 0.
    QTest::newRow("prefixed body is another name")
        << QStringLiteral("<fb:FictionBook xmlns:fb=\"%1\"><fb:body><fb:p>abc</fb:p></fb:body></fb:FictionBook>")
               .arg(kFb2)
        << 0 << 0;
    // The input is already text, so the declared encoding does not change how it is read: ж gives
    // 1 + 1 = 2.
    QTest::newRow("declared windows-1251, read as text")
        << "<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + fb.arg(QString::fromUtf8("<body><p>ж</p></body>")) << 2
        << 0;
    // -1 in both figures marks text the reader cannot parse.
    QTest::newRow("not well-formed") << fb.arg("<body><p>abc</body>") << -1 << -1;
    QTest::newRow("undeclared prefix") << fb.arg("<body><x:p>abc</x:p></body>") << -1 << -1;
    // The external entity is not expanded, so the paragraph counts as empty.
    QTest::newRow("external entity") << "<!DOCTYPE FictionBook [<!ENTITY e SYSTEM \"/etc/passwd\">]>" +
                                            fb.arg("<body><p>&e;</p></body>")
                                     << 0 << 0;
  }
  void fb2Stat() {
    QFETCH(QString, xml);
    QFETCH(int, textLen);
    QFETCH(int, binaryLen);
    // Either value of the second argument gives the same figures here.
    QCOMPARE(GetFb2Stat(xml, true), (TFb2Stat{textLen, binaryLen}));
    QCOMPARE(GetFb2Stat(xml, false), (TFb2Stat{textLen, binaryLen}));
    // A loaded document measured by its tree gives the same figures (the loader refuses
    // the books the reader cannot read, and the external entity).
    if (textLen < 0 || xml.contains("<!DOCTYPE")) return;
    TXmlDocument doc;
    doc.SetPreserveWhiteSpace(false);
    doc.LoadFromXml(xml);
    QCOMPARE(GetFb2Stat(doc, true), (TFb2Stat{textLen, binaryLen}));
  }

  // Every loose corpus book: strict load verdict as recorded, schema verdict as recorded,
  // and the repairing load's verdict.
  void corpusVerdicts_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("load");
    QTest::addColumn<int>("check");  // -1: not checked
    for (const QJsonValue& v : Manifest()) {
      const QJsonObject b = v.toObject();
      if (b["zipped"].toBool()) continue;
      const bool wellFormed = b["well_formed"].toString() == "well-formed";
      const QString xsd = b["xsd_fb20"].toString();
      // Books that are not well-formed are not checked; well-formed ones expect 0 when recorded as
      // valid against the schema, and 1 otherwise.
      const int check = !wellFormed ? -1 : xsd == "valid" ? 0 : 1;
      QTest::newRow(qPrintable(b["file"].toString())) << b["file"].toString() << (wellFormed ? 0 : 2) << check;
    }
  }
  void corpusVerdicts() {
    QFETCH(QString, file);
    QFETCH(int, load);
    QFETCH(int, check);
    TFixture f;
    // The strict load runs with repairing off.
    MySettings.DoRepairMarkup = false;
    QCOMPARE(f.ba->LoadFB2File(CorpusBooksDir() + file), load);
    {
      // A book the strict load takes is taken as it is by the repairing load too; one it
      // refuses loads repaired with its repairs said, or is refused again with the
      // repairs it tried.
      TFixture repairing;
      const int result = repairing.ba->LoadFB2File(CorpusBooksDir() + file);
      const QStringList log = repairing.Log();
      if (load == 0) {
        QCOMPARE(result, 0);
        QVERIFY2(log.isEmpty(), qPrintable(log.join('\n')));
      }
      // A refused book always leaves at least one line, either its repairs or its refusal.
      QVERIFY(load == 0 || !log.isEmpty());
      for (const QString& line : log)
        QVERIFY2(result == 0 ? line.startsWith("! " + file + ": исправлена разметка: ")
                             : line.startsWith("!! " + file + " ошибка открытия : "),
                 qPrintable(line));
      // Only a book that the strict load refused and the repairing load took counts as changed.
      QCOMPARE(RunState.FileChanged, load != 0 && result == 0);
    }
    if (check < 0) return;
    // The tree of the loaded book measures as its text does.
    const TXmlDocument& loaded = f.ba->XML();
    QCOMPARE(GetFb2Stat(loaded, true), GetFb2Stat(loaded.Xml(), true));
    QVERIFY2(f.ba->CheckXML(true) == check, qPrintable(f.Log().join('\n')));
    // The verdict on the tree is the verdict of the validating parse of the laid-out root.
    const TXmlDocument& doc = f.ba->XML();
    const TXmlSchemaCache& cache = *f.ba->SchemaCache();
    // AcceptsTree has to agree with validating the UTF-8 text of the root.
    QCOMPARE(cache.AcceptsTree(doc), cache.Validate(doc.NodeXmlUtf8(doc.DocumentElement())).ErrorCode == 0);
  }

  // The formatted save writes the laid-out root straight into the file: the bytes are
  // those of the layout read back with white space kept and saved, for every well-formed
  // book, as loaded and after the description model wrote itself back.
  void corpusFormattedSaveIsDirect_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("indent");
    for (const QJsonValue& v : Manifest()) {
      const QJsonObject b = v.toObject();
      if (b["zipped"].toBool() || b["well_formed"].toString() != "well-formed") continue;
      const QString file = b["file"].toString();
      QTest::newRow(qPrintable(file + ", TAB")) << file << "\t";
      QTest::newRow(qPrintable(file + ", two blanks")) << file << "  ";
    }
  }
  void corpusFormattedSaveIsDirect() {
    QFETCH(QString, file);
    QFETCH(QString, indent);
    TFixture f(false);
    QCOMPARE(f.ba->LoadFB2File(CorpusBooksDir() + file), 0);
    TXmlDocument& doc = f.ba->XML();
    TFB2FileData data;
    // The first pass checks the document as it was loaded, the second after TFB2FileData has
    // written the description back.
    for (const bool modelWritten : {false, true}) {
      if (modelWritten) {
        data.LoadData(&doc);
        data.SaveXML();
      }
      QVERIFY(doc.RoundTrips());
      const QString direct = f.root.filePath("direct.fb2");
      const QString reparsed = f.root.filePath("reparsed.fb2");
      // The direct writer and the reparsing writer must produce the same bytes.
      xmlsave::WriteFormattedDirect(doc, direct, indent, TSaveSync::NoSync);
      xmlsave::WriteFormattedReparsed(doc, reparsed, indent, TSaveSync::NoSync);
      QCOMPARE(ReadFile(direct), ReadFile(reparsed));
    }
  }

  // Saved plain and formatted and read back, every well-formed book keeps the text of
  // its bodies and the data of its binaries, and its declared encoding.
  void corpusRoundTrip_data() {
    SHELVIX_NEEDS_CORPUS();
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("format");
    for (const QJsonValue& v : Manifest()) {
      const QJsonObject b = v.toObject();
      if (b["zipped"].toBool() || b["well_formed"].toString() != "well-formed") continue;
      const QString file = b["file"].toString();
      QTest::newRow(qPrintable(file + ", plain")) << file << false;
      QTest::newRow(qPrintable(file + ", formatted")) << file << true;
    }
  }
  void corpusRoundTrip() {
    QFETCH(QString, file);
    QFETCH(bool, format);
    TFixture f(false);
    // Set after the fixture has reset the settings, so formatted saves indent by two blanks.
    MySettings.NodeIndentStr = QStringLiteral("  ");
    QCOMPARE(f.ba->LoadFB2File(CorpusBooksDir() + file), 0);
    const QStringList bodies = TextsOf(f.ba->XML(), "body");
    const QStringList binaries = TextsOf(f.ba->XML(), "binary");
    // Encoding, body texts and binaries are recorded before the save and compared after reloading
    // the saved file.
    const QString encoding = f.ba->XML().Encoding();
    QVERIFY(!bodies.isEmpty());
    const QString out = f.root.filePath("out.fb2");
    f.ba->XMLSaveToFile(out, format);
    QCOMPARE(f.ba->LoadFB2File(out), 0);
    QCOMPARE(f.ba->XML().Encoding(), encoding);
    QCOMPARE(TextsOf(f.ba->XML(), "body"), bodies);
    QCOMPARE(TextsOf(f.ba->XML(), "binary"), binaries);
  }

  // What real books need: a picture of 30 MB (a base64 text of 40 MB) and 1,000 levels
  // of nesting load, validate, save and load again; one level or about 2 MB of text
  // more is refused with a line that says which bound was passed.
  void bookLimits_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");  // levels, or bytes of the picture before base64
    QTest::addColumn<QString>("refusal");
    // kMaxDepth levels load, and one level more is refused.
    const int levels = TBookParseLimits::kMaxDepth;
    QTest::newRow("1,000 levels") << "deep" << levels << QString();
    QTest::newRow("1,001 levels") << "deep" << levels + 1
                                  << QString("элементы вложены глубже %1 уровней").arg(TBookParseLimits::kMaxDepth);
    QTest::newRow("30 MB picture") << "picture" << 30 * 1024 * 1024 << QString();
    // The schema's verdict on such a book comes from the validating parser over its
    // text, under the same bounds.
    QTest::newRow("30 MB picture, invalid") << "invalid picture" << 30 * 1024 * 1024 << QString();
    QTest::newRow("1,000 levels, invalid") << "invalid deep" << levels << QString();
    QTest::newRow("picture beyond the bound")
        << "picture" << int(TBookParseLimits::kMaxTextNodeBytes / 4 * 3) + 1024 * 1024
        << QString("текст одного элемента больше %1 МБ").arg(TBookParseLimits::kMaxTextNodeBytes >> 20);
  }
  void bookLimits() {
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(QString, refusal);
    MySettings.DoValidErrLog = true;
    TFixture f;
    const bool invalid = kind.startsWith("invalid ");
    // Drops the leading invalid and its blank, 8 characters, leaving deep or picture.
    if (invalid) kind.remove(0, 8);
    // An element the schema does not expect, beside the deepest paragraph.
    const QByteArray text = invalid ? "<p>a</p><wrong/>" : "<p>a</p>";
    QByteArray body = "<section>" + text + "</section>";
    QByteArray binary;
    if (kind == "deep") {
      // The root and body are two levels, each section one more, the paragraph the last.
      body = QByteArray("<section>").repeated(size - 3) + text + QByteArray("</section>").repeated(size - 3);
    } else {
      // Deterministic filler computed from a fixed formula.
      QByteArray picture(size, Qt::Uninitialized);
      for (int i = 0; i < size; ++i) picture[i] = char((i * 131 + i / 7) & 0xFF);
      binary = picture.toBase64();
    }
    const QString book = ValidBook("@BODY@", "utf-8", "@TAIL@");
    QByteArray bytes = book.toUtf8();
    // The placeholders are replaced in the byte array, so the large body and the base64 text are
    // never held as a QString.
    bytes.replace("@BODY@", body);
    bytes.replace("@TAIL@", binary.isEmpty() ? QByteArray()
                                             : "<binary id=\"b\" content-type=\"image/png\">" + binary + "</binary>");
    const QString fn = f.Write("limits.fb2", bytes);
    // Frees the book bytes before loading.
    bytes.clear();
    const int load = f.ba->LoadFB2File(fn);
    if (!refusal.isEmpty()) {
      QCOMPARE(load, 2);
      QCOMPARE(f.Log().size(), 1);
      // The refusal line names the bound passed and is followed by a position starting with
      // (строка.
      QVERIFY2(f.Log().first().contains(" ошибка открытия : " + refusal + " (строка "), qPrintable(f.Log().first()));
      return;
    }
    QCOMPARE(load, 0);
    if (invalid) {
      // An invalid large book still loads and answers 1, with a log that names the unexpected
      // element.
      QCOMPARE(f.ba->CheckXML(true), 1);
      const QString log = f.Log().join('\n');
      QVERIFY2(
          log.startsWith("! limits.fb2: ошибка валидации") && log.contains("wrong': This element is not expected."),
          qPrintable(log.left(2000)));
      return;
    }
    QCOMPARE(f.ba->CheckXML(true), 0);
    const QString out = f.root.filePath("out.fb2");
    f.ba->XMLSaveToFile(out, true);
    QCOMPARE(f.ba->LoadFB2File(out), 0);
    // Loading the saved book logs nothing.
    QVERIFY2(f.Log().isEmpty(), qPrintable(f.Log().join('\n')));
    QCOMPARE(TextsOf(f.ba->XML(), "binary"),
             binary.isEmpty() ? QStringList() : QStringList{QString::fromLatin1(binary)});
    if (kind == "deep") {
      TXmlNode n = f.ba->XML().DocumentElement();
      int depth = 1;
      // Skips the description to reach the body.
      for (n = n.FirstChild(); n && n.LocalName() != "body"; n = n.NextSibling()) {
      }
      // Counts elements down the first-child chain, root as 1 and body as 2, until the paragraph,
      // whose first child is text; that ends the count at size.
      for (; n && n.NodeType() == TXmlNodeType::Element; n = n.FirstChild()) ++depth;
      QCOMPARE(depth, size);
    }
  }

  void largeInputs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("load");
    // Deep nesting and one huge text node are refused, while the same volume spread over many
    // paragraphs loads.
    QTest::newRow("10,000 levels") << "deep" << 2;
    QTest::newRow("100 MB of paragraphs") << "paragraphs" << 0;
    QTest::newRow("100 MB in one binary") << "binary" << 2;
  }
  void largeInputs() {
    QFETCH(QString, kind);
    QFETCH(int, load);
    TFixture f;
    const QString fn = f.root.filePath("big.fb2");
    {
      QFile file(fn);
      QVERIFY(file.open(QIODevice::WriteOnly));
      const QString book = ValidBook("@BODY@", "utf-8", "@TAIL@");
      // The book is written in pieces around the placeholders, so the 100 MB content goes straight
      // to the file and is never built as one array.
      const QByteArray head = book.left(book.indexOf("@BODY@")).toUtf8();
      const QByteArray middle =
          book.mid(book.indexOf("@BODY@") + 6, book.indexOf("@TAIL@") - book.indexOf("@BODY@") - 6).toUtf8();
      const QByteArray tail = book.mid(book.indexOf("@TAIL@") + 6).toUtf8();
      file.write(head);
      if (kind == "deep") {
        file.write(QByteArray("<section>").repeated(10000) + "<p>a</p>" + QByteArray("</section>").repeated(10000));
        file.write(middle + tail);
      } else if (kind == "paragraphs") {
        const QByteArray section =
            "<section><title><p>Глава</p></title>" +
            QByteArray("<p>Съешь же ещё этих мягких французских булок, да выпей <emphasis>чаю</emphasis>.</p>\n")
                .repeated(100) +
            "</section>\n";
        while (file.size() < 100LL * 1024 * 1024) file.write(section);
        file.write(middle + tail);
      } else {
        // The binary follows the end of the body, so the body holds one short section.
        file.write("<section><p>a</p></section>" + middle + "\n<binary id=\"b\" content-type=\"image/png\">");
        const QByteArray chunk = QByteArray("QUJDREVGR0hJSktMTU5PUA==").repeated(4096);
        while (file.size() < 100LL * 1024 * 1024) file.write(chunk);
        file.write("</binary>" + tail);
      }
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(f.ba->LoadFB2File(fn), load);
    // A refused load logs one line; a book that loads logs none.
    QCOMPARE(f.Log().size(), load == 0 ? 0 : 1);
    if (load == 0) {
      QCOMPARE(f.ba->CheckXML(true), 0);
      f.ba->XMLSaveToFile(f.root.filePath("big-out.fb2"), true);
      QVERIFY(QFileInfo(f.root.filePath("big-out.fb2")).size() > 100LL * 1024 * 1024);
    }
    qInfo() << kind << "took" << timer.elapsed() << "ms, peak memory" << PeakMemoryMb() << "MB";
    // The bounds are three minutes and 4 GB of peak memory.
    QVERIFY(timer.elapsed() < 180'000);
    QVERIFY(PeakMemoryMb() < 4096);
  }

  // The run driver compiles the schema once; a schema that does not compile stops the run.
  void runStartCompilesSchema_data() {
    QTest::addColumn<bool>("brokenSchema");
    QTest::newRow("schema compiles") << false;
    QTest::newRow("schema broken") << true;
  }
  void runStartCompilesSchema() {
    QFETCH(bool, brokenSchema);
    QTemporaryDir root;
    // A fresh program folder with copies of the schema files; the broken case overwrites the main
    // schema with a truncated start tag.
    const QString prog = root.filePath("prog/");
    for (const QString& name : QDir(ProgramDir()).entryList({"FictionBook*.xsd"}, QDir::Files))
      WriteFile(prog + name, ReadFile(ProgramDir() + name));
    if (brokenSchema) WriteFile(prog + "FictionBook.xsd", "<xs:schema");
    MySettings = TMySettings{};
    RunState = TRunState{};
    // Creates the in, out, invalid, warn and trash folders under the root.
    for (const char* d : {"in", "out", "invalid", "warn", "trash"}) QDir().mkpath(root.filePath(d));
    MySettings.InDir = root.filePath("in/");
    MySettings.OutDir = root.filePath("out/");
    MySettings.DoValidation = true;
    TScriptedInterface ui;
    TShelvixCore core(prog, ui);
    // Go returns false exactly when the schema does not compile.
    QCOMPARE(core.Go(), !brokenSchema);
    const QStringList log = core.Log().Lines();
    // The failure line names the full path of the schema.
    const QString failure = "!! Обработка невозможна - схема " + prog + "FictionBook.xsd не компилируется: ";
    const bool failed = std::any_of(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(failure); });
    QCOMPARE(failed, brokenSchema);
    // A run that stops never logs its закончено line.
    const bool finished =
        std::any_of(log.begin(), log.end(), [](const QString& l) { return l.startsWith("закончено "); });
    QCOMPARE(finished, !brokenSchema);
  }
};

QTEST_GUILESS_MAIN(TestBookDocument)
#include "tst_bookdocument.moc"
