// Our FictionBook schema (data/FictionBook.xsd and its companions) must judge every
// well-formed corpus book as the published FictionBook 2.0 schema does, and the genre
// list (genres.rus.txt) must describe exactly the genre codes that the schema allows.

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include "TestPaths.h"

using namespace shelvix::test;

namespace {

// Collects libxml2 messages instead of letting them reach stderr, in the form
// "element <name>: <message>" when the message is about an element.
void CollectError(void* ctx, xmlErrorPtr error) {
  // ctx is the QStringList registered in initTestCase. Reports that have no message text are
  // dropped.
  if (ctx == nullptr || error == nullptr || error->message == nullptr) return;
  QString text = QString::fromUtf8(error->message).trimmed();
  // The node is used only when it is an element with a name. Parser errors without a node keep
  // their plain message.
  const auto* node = static_cast<const xmlNode*>(error->node);
  if (node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr)
    text = QStringLiteral("element %1: %2").arg(QString::fromUtf8(reinterpret_cast<const char*>(node->name)), text);
  static_cast<QStringList*>(ctx)->append(text);
}

// First line of a schema message, element names without their "{namespace}",
// and without the list of allowed values (its order is the schema's choice).
QString ComparablePart(const QString& message) {
  // The pattern excludes "'" from inside the braces, so a namespace such as "{ns}" is removed but
  // a value set such as "{'a', 'b'}" is not. The value set is then cut off at " {'". Example:
  // "element x: The value 'y' is not an element of the set {'a', 'b'}." becomes the text before "
  // {'".
  static const QRegularExpression clarkNamespace(QStringLiteral("\\{[^}']*\\}"));
  QString line = message.section(QLatin1Char('\n'), 0, 0);
  line.remove(clarkNamespace);
  const qsizetype set = line.indexOf(QStringLiteral(" {'"));
  return set < 0 ? line : line.left(set);
}

// The single entry of a zipped book, or an empty array.
QByteArray ReadSingleZipEntry(const QString& path) {
  // Returns empty when the archive cannot be opened, holds more than one entry, or fails while
  // reading. The caller's non-empty check therefore covers every failure.
  QByteArray data;
  archive* a = archive_read_new();
  archive_read_support_format_zip(a);
  archive_read_support_filter_all(a);
  if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 64 * 1024) == ARCHIVE_OK) {
    archive_entry* entry = nullptr;
    int entries = 0;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      // A second header means the archive has more than one entry, so the data read from the first
      // entry is discarded.
      if (++entries > 1) {
        data.clear();
        break;
      }
      char buf[64 * 1024];
      la_ssize_t n;
      while ((n = archive_read_data(a, buf, sizeof buf)) > 0) data.append(buf, n);
      // A negative count is a read error, so partly read data is dropped.
      if (n < 0) data.clear();
    }
  }
  archive_read_free(a);
  return data;
}

// One genre line, together with the group name and id in force where the line appeared.
struct GenreEntry {
  QString code, descRu, descEn, groupName, groupId;
};

// Reads the genre list: a line that starts with a blank is a genre
// ("code  Russian…English"), any other line starts a group ("Russian…English: id").
QList<GenreEntry> ReadGenreFile(const QString& path) {
  // Reads the file as UTF-8 only and strips a leading byte-order mark. Example: " sf_history
  // Альтернативная история…Alternative history" gives the code sf_history, the Russian text before
  // the ellipsis and the English text after it.
  QList<GenreEntry> entries;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return entries;
  QString text = QString::fromUtf8(file.readAll());
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  const QChar ellipsis(0x2026);
  QString groupName, groupId;
  for (QString line : text.split(QLatin1Char('\n'))) {
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    // A line led by a tab, an empty line, or a line of blanks goes to the group branch. An empty
    // or blank line therefore resets the group name and id to empty.
    if (!trimmed.isEmpty() && line.startsWith(QLatin1Char(' '))) {
      const qsizetype wordEnd = trimmed.indexOf(QRegularExpression(QStringLiteral("[ \t]")));
      GenreEntry e;
      e.code = wordEnd < 0 ? trimmed : trimmed.left(wordEnd);
      const QString rest = wordEnd < 0 ? QString() : trimmed.mid(wordEnd);
      const qsizetype cut = rest.indexOf(ellipsis);
      e.descRu = (cut < 0 ? rest : rest.left(cut)).trimmed();
      e.descEn = cut < 0 ? QString() : rest.mid(cut + 1).trimmed();
      e.groupName = groupName;
      e.groupId = groupId;
      entries.append(e);
    } else {
      const qsizetype cut = trimmed.indexOf(ellipsis);
      groupName = (cut < 0 ? trimmed : trimmed.left(cut)).trimmed();
      const QString behind = cut < 0 ? QString() : trimmed.mid(cut + 1);
      const qsizetype colon = behind.indexOf(QLatin1Char(':'));
      groupId = colon < 0 ? QString() : behind.mid(colon + 1).trimmed();
    }
  }
  return entries;
}

// True when any character lies in the Cyrillic block U+0400 to U+04FF.
bool HasCyrillic(const QString& s) {
  for (const QChar c : s)
    if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) return true;
  return false;
}

// Loads only files from the program folder; every other request is refused and remembered.
QString g_allowedDir;
// Gathered so that initTestCase can fail and list every refused request.
QStringList g_refusedUrls;
// The loader that was in place before. It serves the allowed requests and is put back in
// cleanupTestCase.
xmlExternalEntityLoader g_defaultLoader = nullptr;

// A file URL is turned into a local path, and any other text is compared as it stands. A URL with
// another scheme therefore never starts with the folder and is refused. Any path containing ".."
// is refused even when it starts inside the folder.
xmlParserInputPtr LocalOnlyLoader(const char* url, const char* id, xmlParserCtxtPtr ctxt) {
  const QString text = QString::fromUtf8(url ? url : "");
  const QUrl parsed(text);
  const QString path = parsed.isLocalFile() ? parsed.toLocalFile() : text;
  if (!path.startsWith(g_allowedDir) || path.contains(QStringLiteral(".."))) {
    g_refusedUrls.append(text);
    return nullptr;
  }
  return g_defaultLoader(url, id, ctxt);
}

}  // namespace

class TstSchemaVerdicts : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void verdictMatchesPublishedSchema_data();
  void verdictMatchesPublishedSchema();
  void genreCodeListedOnce_data();
  void genreCodeListedOnce();
  void genreFileHasNoUnknownCodes();

 private:
  // Receives messages from the global handler, the schema parser and the validator. Each check
  // clears it before the step whose messages it inspects.
  QStringList m_errors;
  xmlSchemaPtr m_schema = nullptr;
  xmlSchemaValidCtxtPtr m_valid = nullptr;
  QStringList m_schemaGenres;
  QList<GenreEntry> m_fileGenres;
};

// The error handler and the loader are installed before the schema is parsed, so loading the
// companion schema files passes through the filter and their messages are captured. The schema
// must parse with no refused request and no message at all.
void TstSchemaVerdicts::initTestCase() {
  xmlSetStructuredErrorFunc(&m_errors, CollectError);
  g_allowedDir = ProgramDir();
  g_defaultLoader = xmlGetExternalEntityLoader();
  xmlSetExternalEntityLoader(LocalOnlyLoader);

  const QByteArray xsdPath = QFile::encodeName(ProgramDir() + QStringLiteral("FictionBook.xsd"));
  QVERIFY2(QFile::exists(ProgramDir() + QStringLiteral("FictionBook.xsd")), xsdPath.constData());
  xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(xsdPath.constData());
  QVERIFY(parser != nullptr);
  xmlSchemaSetParserStructuredErrors(parser, CollectError, &m_errors);
  m_schema = xmlSchemaParse(parser);
  xmlSchemaFreeParserCtxt(parser);
  QVERIFY2(m_schema != nullptr, qPrintable(m_errors.join(QLatin1Char('\n'))));
  QVERIFY2(g_refusedUrls.isEmpty(), qPrintable(g_refusedUrls.join(QLatin1Char(' '))));
  QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));

  // One validation context, created once, serves every book.
  m_valid = xmlSchemaNewValidCtxt(m_schema);
  QVERIFY(m_valid != nullptr);
  xmlSchemaSetValidStructuredErrors(m_valid, CollectError, &m_errors);

  // Genre codes of the schema.
  const QByteArray genresXsd = QFile::encodeName(ProgramDir() + QStringLiteral("FictionBookGenres.xsd"));
  // XML_PARSE_NONET forbids network access. The XPath below collects the value attributes of the
  // enumerations inside the simple type named GenreCode.
  xmlDocPtr doc = xmlReadFile(genresXsd.constData(), nullptr, XML_PARSE_NONET);
  QVERIFY2(doc != nullptr, genresXsd.constData());
  xmlXPathContextPtr xpath = xmlXPathNewContext(doc);
  xmlXPathRegisterNs(xpath, BAD_CAST "xs", BAD_CAST "http://www.w3.org/2001/XMLSchema");
  xmlXPathObjectPtr found =
      xmlXPathEvalExpression(BAD_CAST "//xs:simpleType[@name='GenreCode']/xs:restriction/xs:enumeration/@value", xpath);
  if (found != nullptr && found->nodesetval != nullptr) {
    for (int i = 0; i < found->nodesetval->nodeNr; ++i) {
      xmlChar* value = xmlNodeGetContent(found->nodesetval->nodeTab[i]);
      m_schemaGenres.append(QString::fromUtf8(reinterpret_cast<const char*>(value)));
      xmlFree(value);
    }
  }
  xmlXPathFreeObject(found);
  xmlXPathFreeContext(xpath);
  xmlFreeDoc(doc);
  QVERIFY(!m_schemaGenres.isEmpty());

  m_fileGenres = ReadGenreFile(ProgramDir() + QStringLiteral("genres.rus.txt"));
  QVERIFY(!m_fileGenres.isEmpty());
}

void TstSchemaVerdicts::cleanupTestCase() {
  xmlSchemaFreeValidCtxt(m_valid);
  xmlSchemaFree(m_schema);
  if (g_defaultLoader != nullptr) xmlSetExternalEntityLoader(g_defaultLoader);
  xmlSetStructuredErrorFunc(nullptr, nullptr);
}

// Only books whose well_formed field begins with "well-formed" become rows. The expected verdict
// and the published first error come from the xsd_fb20 fields of the manifest.
void TstSchemaVerdicts::verdictMatchesPublishedSchema_data() {
  SHELVIX_NEEDS_CORPUS();
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("zipped");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QString>("firstError");

  QFile manifest(CorpusManifest());
  QVERIFY(manifest.open(QIODevice::ReadOnly));
  const QJsonArray books = QJsonDocument::fromJson(manifest.readAll()).array();
  QVERIFY(!books.isEmpty());
  for (const QJsonValue& v : books) {
    const QJsonObject book = v.toObject();
    // "well-formed" and "well-formed XML 1.0, namespace error" both parse.
    if (!book.value(QStringLiteral("well_formed")).toString().startsWith(QStringLiteral("well-formed"))) continue;
    const QString file = book.value(QStringLiteral("file")).toString();
    QTest::newRow(qPrintable(file)) << CorpusBooksDir() + file << book.value(QStringLiteral("zipped")).toBool()
                                    << book.value(QStringLiteral("xsd_fb20")).toString()
                                    << book.value(QStringLiteral("xsd_fb20_first_error")).toString();
  }
}

void TstSchemaVerdicts::verdictMatchesPublishedSchema() {
  QFETCH(QString, path);
  QFETCH(bool, zipped);
  QFETCH(QString, expected);
  QFETCH(QString, firstError);

  QByteArray data;
  if (zipped) {
    data = ReadSingleZipEntry(path);
  } else {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    data = file.readAll();
  }
  QVERIFY2(!data.isEmpty(), qPrintable(path));

  // The list is cleared before parsing and again before validating, so its first entry is the
  // validator's first message.
  m_errors.clear();
  xmlDocPtr doc = xmlReadMemory(data.constData(), int(data.size()), QFile::encodeName(path).constData(), nullptr,
                                XML_PARSE_NONET | XML_PARSE_BIG_LINES);
  QVERIFY2(doc != nullptr, qPrintable(m_errors.join(QLatin1Char('\n'))));

  m_errors.clear();
  const int rc = xmlSchemaValidateDoc(m_valid, doc);
  xmlFreeDoc(doc);
  // A negative result means the validator itself failed, which is distinct from a positive result
  // for an invalid document.
  QVERIFY2(rc >= 0, "internal validation error");

  const QString verdict = rc == 0 ? QStringLiteral("valid") : QStringLiteral("invalid");
  QVERIFY2(verdict == expected,
           qPrintable(QStringLiteral("ours: %1, published: %2. %3").arg(verdict, expected, m_errors.value(0))));

  // A schema complaint recorded for the published schema (not a namespace error of
  // the parser) must be our first complaint too; the record may be cut short.
  if (firstError.startsWith(QStringLiteral("element "))) {
    // The published record may be truncated, so after both texts go through ComparablePart ours
    // only needs to start with theirs.
    QVERIFY(!m_errors.isEmpty());
    const QString ours = ComparablePart(m_errors.first());
    const QString theirs = ComparablePart(firstError);
    QVERIFY2(ours.startsWith(theirs), qPrintable(QStringLiteral("ours: %1\npublished: %2").arg(ours, theirs)));
  }
}

// One row per schema code, taken from the list filled in initTestCase.
void TstSchemaVerdicts::genreCodeListedOnce_data() {
  QTest::addColumn<QString>("code");
  for (const QString& code : std::as_const(m_schemaGenres)) QTest::newRow(qPrintable(code)) << code;
}

// Each schema code must appear exactly once in the genres file, with Cyrillic Russian text,
// non-Cyrillic English text, and a group that has both a name and an id.
void TstSchemaVerdicts::genreCodeListedOnce() {
  QFETCH(QString, code);
  QList<GenreEntry> matches;
  for (const GenreEntry& e : std::as_const(m_fileGenres))
    if (e.code == code) matches.append(e);
  QCOMPARE(matches.size(), 1);
  const GenreEntry& e = matches.first();
  QVERIFY2(HasCyrillic(e.descRu), qPrintable(e.descRu));
  QVERIFY(!e.descEn.isEmpty());
  QVERIFY(!HasCyrillic(e.descEn));
  QVERIFY(!e.groupName.isEmpty());
  QVERIFY(!e.groupId.isEmpty());
}

// Checks the opposite direction: every code in the file must be allowed by the schema. Together
// with genreCodeListedOnce, this makes the file and the schema name the same set of codes.
void TstSchemaVerdicts::genreFileHasNoUnknownCodes() {
  QStringList unknown;
  for (const GenreEntry& e : std::as_const(m_fileGenres))
    if (!m_schemaGenres.contains(e.code)) unknown.append(e.code);
  QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TstSchemaVerdicts)
#include "tst_schema_verdicts.moc"
